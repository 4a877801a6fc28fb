/*
 * Hosts LV2 plug-ins through lilv: one world, loaded on demand, answers the listing and lookup
 * calls, and TLv2Instance runs a single plug-in. Create checks that the host can run the plug-in,
 * instantiates it, connects its ports to buffers in TImpl and activates it. A caller then sets an
 * output buffer, queues MIDI or a transport position, and calls Deliver, which fills the inputs,
 * runs the plug-in and copies the result out. Control values, the rings of TUiLink and the
 * worker's queues link the audio and main threads. An embedded UI, shown through suil, works on
 * the same controls and rings.
 */
#include "platform/plugins/lv2_host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace vx {

// Both floating-point units are saved, because plug-in code may use SSE, x87 or both. The guard is
// a scope object: the caller's settings come back when it is destroyed, on early returns as well.
TPluginFpGuard::TPluginFpGuard() : SavedCsr(_mm_getcsr()), SavedCw(0) {
  __asm__ __volatile__("fnstcw %0" : "=m"(SavedCw));
  // All SSE exceptions masked and pending flags cleared; x87 0x133F: all
  // exceptions masked, 64-bit significand, round to nearest.
  _mm_setcsr((SavedCsr | 0x1F80u) & ~0x3Fu);
  const uint16_t cw = 0x133F;
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw));
}

// Flags the plug-in raised on the x87 side are cleared before the old control word is loaded. If
// that word unmasks an exception whose flag is still set, the next x87 instruction would trap in
// the host. MXCSR returns with the flags it had before.
TPluginFpGuard::~TPluginFpGuard() {
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(SavedCw));
  _mm_setcsr(SavedCsr);
}

namespace {

// Process-wide URID table: the same URI keeps its number for every instance.
struct TUridTable {
  std::mutex Lock;
  std::map<std::string, LV2_URID> Ids;
  // An id is the index of its URI here. The empty entry takes index 0, so the first URI mapped
  // gets 1 and 0 stays free to mean "no URID", as LV2 has it.
  std::vector<std::string> Uris{""};
};
TUridTable& Urids() {
  static TUridTable t;
  return t;
}
// Looks the URI up and adds it when new, both under one lock, so two threads mapping the same new
// URI get the same number. The lock can block, which is why Create maps what the audio path needs
// in advance.
LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri) {
  if (!uri) return 0;
  TUridTable& t = Urids();
  std::lock_guard<std::mutex> g(t.Lock);
  auto it = t.Ids.find(uri);
  if (it != t.Ids.end()) return it->second;
  const auto id = static_cast<LV2_URID>(t.Uris.size());
  t.Uris.emplace_back(uri);
  t.Ids.emplace(uri, id);
  return id;
}
const char* UnmapUri(LV2_URID_Unmap_Handle, LV2_URID id) {
  TUridTable& t = Urids();
  std::lock_guard<std::mutex> g(t.Lock);
  return id > 0 && id < t.Uris.size() ? t.Uris[id].c_str() : nullptr;
}
LV2_URID_Map g_map{nullptr, &MapUri};
LV2_URID_Unmap g_unmap{nullptr, &UnmapUri};

// The lilv world, loaded once; nil when it fails.
struct TWorld {
  LilvWorld* World = nullptr;
  LilvNode* AudioPort = nullptr;
  LilvNode* ControlPort = nullptr;
  LilvNode* AtomPort = nullptr;
  LilvNode* CVPort = nullptr;
  LilvNode* InputPort = nullptr;
  LilvNode* OutputPort = nullptr;
  LilvNode* MidiEvent = nullptr;
  LilvNode* TimePosition = nullptr;
  LilvNode* Supports = nullptr;
  LilvNode* InstrumentClass = nullptr;
  LilvNode* ConnectionOptional = nullptr;
  LilvNode* Toggled = nullptr;
  LilvNode* Integer = nullptr;
  LilvNode* Logarithmic = nullptr;
  LilvNode* SampleRateProp = nullptr;
  LilvNode* PresetClass = nullptr;
  LilvNode* Label = nullptr;
};
// The world made, without its bundles read (what telling whether plug-ins
// can be hosted at all needs).
LilvWorld* BareWorld() {
  // Made once and shared with World(), which reads the bundles into this same object. A failure is
  // kept too: later calls get the same null pointer.
  static LilvWorld* const world = lilv_world_new();
  return world;
}

// Reading every installed bundle takes a while: it is done when a plug-in is
// first looked up or listed, not at start-up.
TWorld* World() {
  static std::once_flag once;
  static TWorld w;
  // Runs once even when several threads ask together; the others wait until it is done. When the
  // world could not be made, the nodes stay null and this function answers null from then on, so
  // callers test the result before they use a node.
  std::call_once(once, [] {
    w.World = BareWorld();
    if (!w.World) return;
    lilv_world_load_all(w.World);
    w.AudioPort = lilv_new_uri(w.World, LV2_CORE__AudioPort);
    w.ControlPort = lilv_new_uri(w.World, LV2_CORE__ControlPort);
    w.AtomPort = lilv_new_uri(w.World, LV2_ATOM__AtomPort);
    w.CVPort = lilv_new_uri(w.World, LV2_CORE__CVPort);
    w.InputPort = lilv_new_uri(w.World, LV2_CORE__InputPort);
    w.OutputPort = lilv_new_uri(w.World, LV2_CORE__OutputPort);
    w.MidiEvent = lilv_new_uri(w.World, LV2_MIDI__MidiEvent);
    w.TimePosition = lilv_new_uri(w.World, LV2_TIME__Position);
    w.Supports = lilv_new_uri(w.World, LV2_ATOM__supports);
    w.InstrumentClass = lilv_new_uri(w.World, LV2_CORE__InstrumentPlugin);
    w.ConnectionOptional = lilv_new_uri(w.World, LV2_CORE__connectionOptional);
    w.Toggled = lilv_new_uri(w.World, LV2_CORE__toggled);
    w.Integer = lilv_new_uri(w.World, LV2_CORE__integer);
    w.Logarithmic = lilv_new_uri(w.World, LV2_PORT_PROPS__logarithmic);
    w.SampleRateProp = lilv_new_uri(w.World, LV2_CORE__sampleRate);
    w.PresetClass = lilv_new_uri(w.World, LV2_PRESETS__Preset);
    w.Label = lilv_new_uri(w.World, "http://www.w3.org/2000/01/rdf-schema#label");
  });
  return w.World ? &w : nullptr;
}

const std::set<std::string>& OfferedFeatures() {
  // A plug-in that requires a feature outside this set is refused by Describe, so the set has to
  // agree with what Create really provides. hardRTCapable, isLive and inPlaceBroken carry no data
  // and have no entry in Create's feature array. The last one holds because each audio port is
  // given a buffer of its own.
  static const std::set<std::string> f = {LV2_URID__map,          LV2_URID__unmap,         LV2_OPTIONS__options,
                                          LV2_BUF_SIZE__boundedBlockLength, LV2_CORE__hardRTCapable,
                                          LV2_CORE__isLive,       LV2_CORE__inPlaceBroken, LV2_WORKER__schedule};
  return f;
}

enum class TPortKind { Audio, Control, Atom, CV, Other };

struct TPortDesc {
  TPortKind Kind = TPortKind::Other;
  bool Input = false;
  bool Midi = false;
  bool Time = false;  // an atom input that takes the transport position
  bool Optional = false;
  bool PerSampleRate = false;
  float Default = 0, Min = 0, Max = 0;
  std::string Symbol;
};

// A control marked lv2:sampleRate gives its range and default as fractions of
// the sample rate; the host multiplies them by the rate it runs the plug-in at.
std::vector<TPortDesc> DescribePorts(TWorld* w, const LilvPlugin* p, double sampleRate) {
  // The result has one entry per port, in port order. Other code relies on this: an index into the
  // vector is also the LV2 port index used for connecting ports and for UI events.
  const uint32_t n = lilv_plugin_get_num_ports(p);
  std::vector<float> mins(n), maxs(n), defs(n);
  lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
  std::vector<TPortDesc> ports(n);
  for (uint32_t i = 0; i < n; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
    TPortDesc& d = ports[i];
    d.Input = lilv_port_is_a(p, port, w->InputPort);
    // The classes are tried in this order and the first match decides. A port of none of them
    // keeps the kind Other, which Describe accepts only when the port is optional.
    if (lilv_port_is_a(p, port, w->AudioPort)) d.Kind = TPortKind::Audio;
    else if (lilv_port_is_a(p, port, w->ControlPort)) d.Kind = TPortKind::Control;
    else if (lilv_port_is_a(p, port, w->AtomPort)) d.Kind = TPortKind::Atom;
    else if (lilv_port_is_a(p, port, w->CVPort)) d.Kind = TPortKind::CV;
    d.Midi = d.Kind == TPortKind::Atom && lilv_port_supports_event(p, port, w->MidiEvent);
    d.Time = d.Kind == TPortKind::Atom && d.Input && lilv_port_supports_event(p, port, w->TimePosition);
    d.Optional = lilv_port_has_property(p, port, w->ConnectionOptional);
    // lilv reports a missing value as NaN. A missing minimum or maximum becomes 0 and a missing
    // default becomes the minimum, so no NaN reaches the comparisons and clamps below.
    d.Min = std::isnan(mins[i]) ? 0.0f : mins[i];
    d.Max = std::isnan(maxs[i]) ? 0.0f : maxs[i];
    d.Default = std::isnan(defs[i]) ? d.Min : defs[i];
    d.PerSampleRate = d.Kind == TPortKind::Control && lilv_port_has_property(p, port, w->SampleRateProp);
    if (d.PerSampleRate) {
      // For example, a maximum given as 0.5 becomes 24000 at a rate of 48000. This has to come
      // before the clamp, so that the default and its limits are in the same unit.
      const float rate = static_cast<float>(sampleRate);
      d.Min *= rate;
      d.Max *= rate;
      d.Default *= rate;
    }
    // A port without a usable range has Max no greater than Min. Its default is then left as
    // given: clamping 0.7 to the range 0 to 0 would lose it, and std::clamp requires limits in
    // order.
    if (d.Max > d.Min) d.Default = std::clamp(d.Default, d.Min, d.Max);
    d.Symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
  }
  return ports;
}

// Fills the summary; false when the host cannot run the plug-in.
bool Describe(TWorld* w, const LilvPlugin* p, TLv2PluginInfo& info) {
  // Cleared first, because the counts below are added to and a caller may hand in a summary that
  // was used before. On a false return the summary can be partly filled.
  info = {};
  info.Uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
  if (info.Uri.size() > kLv2MaxUriLength) return false;
  if (LilvNode* name = lilv_plugin_get_name(p)) {
    info.Name = lilv_node_as_string(name);
    lilv_node_free(name);
  }
  if (const LilvNode* lib = lilv_plugin_get_library_uri(p)) {
    // lilv_file_uri_parse hands over a newly allocated path, which has to be released with
    // lilv_free. The URI node itself belongs to lilv and is not freed here.
    if (char* file = lilv_file_uri_parse(lilv_node_as_uri(lib), nullptr)) {
      info.Library = file;
      lilv_free(file);
    }
  }
  bool ok = true;
  LilvNodes* req = lilv_plugin_get_required_features(p);
  // The loop runs on after a mismatch instead of returning, so the collection is freed in one
  // place.
  LILV_FOREACH(nodes, i, req) {
    if (!OfferedFeatures().count(lilv_node_as_uri(lilv_nodes_get(req, i)))) ok = false;
  }
  lilv_nodes_free(req);
  if (!ok) return false;
  // The rate matters little here: it scales only control ranges, and this loop looks at nothing
  // but port kinds and directions.
  for (const TPortDesc& d : DescribePorts(w, p, 44100)) {
    // An unknown port that is not optional ends the check, since Create connects such ports to
    // null and only an optional port may be left that way.
    if (d.Kind == TPortKind::Audio) (d.Input ? info.AudioInputs : info.AudioOutputs)++;
    else if (d.Kind == TPortKind::Atom && d.Input && d.Midi) info.MidiInput = true;
    else if (d.Kind == TPortKind::Other && !d.Optional) return false;
  }
  const LilvPluginClass* cls = lilv_plugin_get_class(p);
  const bool instrumentClass = cls && lilv_node_equals(lilv_plugin_class_get_uri(cls), w->InstrumentClass);
  // MIDI input is needed in either case. A plug-in with MIDI and no audio input counts as an
  // instrument by itself; one with MIDI and two audio inputs counts only when its class says so.
  info.Instrument = info.MidiInput && (info.AudioInputs == 0 || instrumentClass);
  // At least one audio output is a condition of running: Deliver reads the first output buffer
  // without testing that there is one.
  return info.AudioOutputs > 0;
}

const LilvPlugin* FindPlugin(TWorld* w, const std::string& uri) {
  // The node is only a search key and is freed after the lookup. The plug-in record returned
  // belongs to the world, so callers keep the pointer without freeing it.
  LilvNode* node = lilv_new_uri(w->World, uri.c_str());
  if (!node) return nullptr;
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w->World), node);
  lilv_node_free(node);
  return p;
}

// Size of one atom port's buffer, including the 8-byte atom header. The UI rings and their scratch
// buffers are sized from it, so a message that fits a port also fits the scratch space on its way.
constexpr size_t kAtomBufBytes = 16384;

}  // namespace

// Answers without reading any bundle, so it stays cheap at start-up; the full load waits for
// World().
bool Lv2WorldAvailable() { return BareWorld() != nullptr; }

std::vector<TLv2PluginInfo> ListLv2Plugins() {
  std::vector<TLv2PluginInfo> out;
  TWorld* w = World();
  if (!w) return out;
  const LilvPlugins* all = lilv_world_get_all_plugins(w->World);
  LILV_FOREACH(plugins, i, all) {
    TLv2PluginInfo info;
    // Plug-ins that Describe refuses are left out, so this list can be shorter than the one from
    // Lv2PluginUris, which applies no such test.
    if (Describe(w, lilv_plugins_get(all, i), info)) out.push_back(info);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return out;
}

bool FindLv2Plugin(const std::string& uri, TLv2PluginInfo& info) {
  TWorld* w = World();
  // The length is tested before the lookup, the same limit that Describe and Create apply.
  if (!w || uri.empty() || uri.size() > kLv2MaxUriLength) return false;
  const LilvPlugin* p = FindPlugin(w, uri);
  return p && Describe(w, p, info);
}

std::vector<std::string> Lv2PluginUris() {
  std::vector<std::string> out;
  TWorld* w = World();
  if (!w) return out;
  const LilvPlugins* all = lilv_world_get_all_plugins(w->World);
  LILV_FOREACH(plugins, i, all) out.emplace_back(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(all, i))));
  return out;
}

std::vector<TLv2ControlInfo> Lv2Controls(const std::string& uri, double sampleRate) {
  std::vector<TLv2ControlInfo> out;
  TWorld* w = World();
  const LilvPlugin* p = w ? FindPlugin(w, uri) : nullptr;
  if (!p) return out;
  // A rate of zero or less falls back to 44100, as in Create. Passing the rate an instance runs at
  // gives the same ranges as that instance uses for controls that scale with the rate.
  const std::vector<TPortDesc> ports = DescribePorts(w, p, sampleRate > 0 ? sampleRate : 44100);
  for (uint32_t i = 0; i < ports.size(); ++i) {
    if (ports[i].Kind != TPortKind::Control) continue;
    const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
    TLv2ControlInfo c;
    c.Symbol = ports[i].Symbol;
    if (LilvNode* n = lilv_port_get_name(p, port)) {
      c.Name = lilv_node_as_string(n);
      lilv_node_free(n);
    }
    c.Min = ports[i].Min;
    // A missing or empty range is widened to one unit, so Max is greater than Min for the caller
    // and the clamp below has limits in order. A port with 0 for both is shown as 0 to 1.
    c.Max = ports[i].Max > ports[i].Min ? ports[i].Max : ports[i].Min + 1.0f;
    c.Default = std::clamp(ports[i].Default, c.Min, c.Max);
    c.Output = !ports[i].Input;
    c.Toggled = lilv_port_has_property(p, port, w->Toggled);
    c.Integer = lilv_port_has_property(p, port, w->Integer);
    // A logarithmic scale needs a minimum above zero, as the logarithm of 0 does not exist. A port
    // marked so with a range from 0 is offered as linear.
    c.Logarithmic = lilv_port_has_property(p, port, w->Logarithmic) && c.Min > 0;
    c.Hertz = ports[i].PerSampleRate;
    out.push_back(c);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> Lv2BuiltInPresets(const std::string& uri) {
  std::vector<std::pair<std::string, std::string>> out;
  TWorld* w = World();
  const LilvPlugin* p = w ? FindPlugin(w, uri) : nullptr;
  if (!p) return out;
  LilvNodes* presets = lilv_plugin_get_related(p, w->PresetClass);
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    // A preset's own description can sit in a file that the world has only heard of. It has to be
    // loaded before the label query below, or the label may not be found.
    lilv_world_load_resource(w->World, preset);
    // The URI stands in as the label when the preset has none, so each entry has something to show
    // and sort by.
    std::string label = lilv_node_as_uri(preset);
    if (LilvNodes* labels = lilv_world_find_nodes(w->World, preset, w->Label, nullptr)) {
      if (lilv_nodes_size(labels) > 0) label = lilv_node_as_string(lilv_nodes_get_first(labels));
      lilv_nodes_free(labels);
    }
    out.emplace_back(lilv_node_as_uri(preset), label);
  }
  lilv_nodes_free(presets);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

namespace {
std::string BundleUri(std::string folder) {
  if (folder.empty()) return folder;
  if (folder.back() != '/') folder += '/';
  return "file://" + folder;
}

std::vector<std::string>& LoadedBundleFolders() {
  static std::vector<std::string> folders;
  return folders;
}
}  // namespace

bool Lv2LoadBundleFolder(const std::string& folder) {
  TWorld* w = World();
  struct stat st {};
  // lilv_world_load_bundle returns nothing, so the presence of manifest.ttl is what tells a bundle
  // from any other folder before the call.
  if (!w || ::stat((folder + "/manifest.ttl").c_str(), &st) != 0) return false;
  LilvNode* b = lilv_new_uri(w->World, BundleUri(folder).c_str());
  if (!b) return false;
  lilv_world_load_bundle(w->World, b);
  lilv_node_free(b);
  std::vector<std::string>& loaded = LoadedBundleFolders();
  // Listed once even when the same folder is loaded again. The comparison is on the text as given,
  // so "/a/b" and "/a/b/" are two entries.
  if (std::find(loaded.begin(), loaded.end(), folder) == loaded.end()) loaded.push_back(folder);
  return true;
}

bool Lv2UnloadBundleFolder(const std::string& folder) {
  TWorld* w = World();
  if (!w) return false;
  LilvNode* b = lilv_new_uri(w->World, BundleUri(folder).c_str());
  if (!b) return false;
  const bool ok = lilv_world_unload_bundle(w->World, b) == 0;
  lilv_node_free(b);
  std::vector<std::string>& loaded = LoadedBundleFolders();
  // The folder leaves the list whether or not lilv reported success; only the return value tells
  // the two cases apart.
  loaded.erase(std::remove(loaded.begin(), loaded.end(), folder), loaded.end());
  return ok;
}

std::vector<std::string> Lv2LoadedBundleFolders() { return LoadedBundleFolders(); }

namespace {

// Records of (port, atom bytes) passed from one writer thread to one reader
// thread through a fixed ring of bytes: neither side waits or allocates.
class TMessageRing {
 public:
  explicit TMessageRing(size_t bytes) : Buf(bytes) {}
  bool Write(uint32_t port, const void* data, uint32_t size) {
    // Both counters only grow and are reduced to a place in the buffer in Put and Get, so w - r is
    // the number of bytes in use. With 65536 bytes, w at 70000 and r at 60000, 10000 are in use
    // and 55536 are free. The acquire load pairs with the reader's release store: space counts as
    // free only after its bytes were copied out.
    const size_t w = Written.load(std::memory_order_relaxed), r = Taken.load(std::memory_order_acquire);
    // A record is 8 bytes of port and size followed by the data. When it does not fit whole it is
    // refused, so the reader does not meet half a record.
    if (Buf.size() - (w - r) < 8 + size_t{size}) return false;
    Put(w, &port, 4);
    Put(w + 4, &size, 4);
    Put(w + 8, data, size);
    // Stored last, with release order: a reader that sees the new count also sees the bytes
    // written before it.
    Written.store(w + 8 + size, std::memory_order_release);
    return true;
  }
  // The next record into out; one longer than cap is passed over. False when
  // none is left.
  bool Next(uint32_t& port, uint8_t* out, uint32_t cap, uint32_t& size) {
    for (;;) {
      const size_t r = Taken.load(std::memory_order_relaxed), w = Written.load(std::memory_order_acquire);
      if (r == w) return false;
      Get(r, &port, 4);
      Get(r + 4, &size, 4);
      // A record too long for the caller still moves Taken past its bytes. Otherwise it would stay
      // at the front and block those behind it.
      const bool fits = size <= cap;
      if (fits) Get(r + 8, out, size);
      Taken.store(r + 8 + size, std::memory_order_release);
      if (fits) return true;
    }
  }

 private:
  void Put(size_t at, const void* src, size_t n) {
    // A copy that reaches the end of the buffer goes on at its start. At index 65530 of 65536, an
    // 8-byte copy puts 6 bytes at the end and 2 at the front; when nothing is left over, the
    // second copy has length 0.
    const size_t i = at % Buf.size(), first = std::min(n, Buf.size() - i);
    std::memcpy(&Buf[i], src, first);
    std::memcpy(Buf.data(), static_cast<const uint8_t*>(src) + first, n - first);
  }
  void Get(size_t at, void* dst, size_t n) const {
    const size_t i = at % Buf.size(), first = std::min(n, Buf.size() - i);
    std::memcpy(dst, &Buf[i], first);
    std::memcpy(static_cast<uint8_t*>(dst) + first, Buf.data(), n - first);
  }
  std::vector<uint8_t> Buf;
  std::atomic<size_t> Written{0}, Taken{0};
};

// The queues between a plug-in and its own UI, made for plug-ins with atom
// ports other than a MIDI input.
struct TUiLink {
  // Written by the thread that runs the UI and read by the audio thread in TakeUiMessages. Each
  // ring allows one writer and one reader, so no further thread may post here.
  TMessageRing ToPlugin{4 * kAtomBufBytes};
  TMessageRing ToUi{8 * kAtomBufBytes};
  // True while a UI is there to read. While it is false, PassOutputsOn writes nothing, so ToUi
  // does not fill up with messages that nobody takes.
  std::atomic<bool> Listening{false};
  alignas(8) uint8_t AudioScratch[sizeof(LV2_Atom_Event) + kAtomBufBytes];  // audio thread
  std::vector<uint8_t> MainScratch = std::vector<uint8_t>(kAtomBufBytes);  // main thread
};

}  // namespace

namespace {

// The plug-in's non-real-time work (loading a sample, say): requests made
// while a block runs go to a thread of the instance's own; their answers
// reach the plug-in before its next block. Requests made on the main thread
// (restoring a state) are worked at once. The audio path only tries the
// locks: a request that finds them taken is refused, answers wait a block.
class TLv2Worker {
 public:
  ~TLv2Worker() { Stop(); }
  // Called once the plug-in exists, since the handle comes from it. The interface is null for a
  // plug-in without a worker; Schedule then answers with an error and Run starts no thread.
  // Requests made while the plug-in is still being instantiated are refused for the same reason.
  void Start(LV2_Handle handle, const LV2_Worker_Interface* iface) {
    Handle = handle;
    Iface = iface;
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> l(RequestLock);
      // Set under RequestLock, so the thread cannot test its condition, miss the change and then
      // sleep. Requests still queued are dropped: the thread looks at Ending before the queue.
      Ending = true;
    }
    Wake.notify_all();
    if (Thread.joinable()) Thread.join();
  }
  LV2_Worker_Status Schedule(uint32_t size, const void* data) {
    if (!Iface || !Iface->work) return LV2_WORKER_ERR_UNKNOWN;
    // Outside a block the work is done right here, and WorkLock keeps it apart from work on the
    // instance's thread. The answers go through Respond all the same, so the plug-in gets them at
    // the start of the next block.
    if (!InBlock.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> l(WorkLock);
      return Iface->work(Handle, &Respond, this, size, data);
    }
    std::unique_lock<std::mutex> l(RequestLock, std::try_to_lock);
    // The limit of 64 waiting requests keeps the queue bounded when work falls behind. The plug-in
    // sees the refusal as "no space" and can ask again in a later block.
    if (!l.owns_lock() || Requests.size() >= 64) return LV2_WORKER_ERR_NO_SPACE;
    Requests.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (!Thread.joinable()) return LV2_WORKER_ERR_NO_SPACE;
    // Unlocked before the notification, so the woken thread does not run straight into a lock that
    // is still held.
    l.unlock();
    Wake.notify_one();
    return LV2_WORKER_SUCCESS;
  }
  // Main thread, once the plug-in runs: the thread that works requests.
  void Run() {
    // Can be called again while the thread lives, which happens when a deactivated instance is
    // activated once more.
    if (Thread.joinable() || !Iface) return;
    Thread = std::thread([this] {
      std::unique_lock<std::mutex> l(RequestLock);
      for (;;) {
        Wake.wait(l, [this] { return Ending || !Requests.empty(); });
        if (Ending) return;
        std::vector<uint8_t> r = std::move(Requests.front());
        Requests.pop_front();
        // The request is taken out and the lock given back before the work starts. Work may take
        // long, and Schedule on the audio path could not get the lock in the meantime.
        l.unlock();
        {
          std::lock_guard<std::mutex> w(WorkLock);
          Iface->work(Handle, &Respond, this, static_cast<uint32_t>(r.size()), r.data());
        }
        l.lock();
      }
    });
  }
  // Audio path, around a block.
  void BeginBlock() {
    // Set before the answers are delivered, so a request the plug-in makes from within
    // work_response is queued and not worked on the audio thread.
    InBlock.store(true, std::memory_order_release);
    if (!Iface || !Iface->work_response) return;
    std::unique_lock<std::mutex> l(ResponseLock, std::try_to_lock);
    if (!l.owns_lock()) return;
    while (!Responses.empty()) {
      std::vector<uint8_t> r = std::move(Responses.front());
      Responses.pop_front();
      Iface->work_response(Handle, static_cast<uint32_t>(r.size()), r.data());
    }
  }
  void EndBlock() {
    // end_run belongs to the block as well, so it comes before InBlock is cleared; a request made
    // in it is still queued.
    if (Iface && Iface->end_run) Iface->end_run(Handle);
    InBlock.store(false, std::memory_order_release);
  }
  LV2_Worker_Schedule Feature{this, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
                                return static_cast<TLv2Worker*>(h)->Schedule(size, data);
                              }};

 private:
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
    auto* w = static_cast<TLv2Worker*>(h);
    // This waits for the lock, while BeginBlock only tries it. If the two meet, the audio path
    // goes on and picks the answer up one block later.
    std::lock_guard<std::mutex> l(w->ResponseLock);
    w->Responses.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return LV2_WORKER_SUCCESS;
  }
  LV2_Handle Handle = nullptr;
  const LV2_Worker_Interface* Iface = nullptr;
  std::atomic<bool> InBlock{false};
  std::mutex RequestLock, ResponseLock, WorkLock;
  std::condition_variable Wake;
  std::deque<std::vector<uint8_t>> Requests, Responses;
  bool Ending = false;
  std::thread Thread;
};

}  // namespace

struct TLv2Instance::TImpl {
  TWorld* W = nullptr;
  const LilvPlugin* Plugin = nullptr;
  LilvInstance* Instance = nullptr;
  TLv2PluginInfo Info;
  std::vector<TPortDesc> Ports;
  // The plug-in holds pointers to these elements, so the vector must not grow or shrink after
  // Create has connected the ports.
  std::vector<float> Controls;  // one value per port (control ports only used)
  std::vector<int> AudioIn, AudioOut;
  std::vector<std::vector<float>> InBufs, OutBufs;
  std::vector<float> Silence;
  struct TAtomBuf {
    uint32_t Port;
    bool Input;
    bool Midi;
    bool Time;
    // Aligned to 8 bytes, as atoms must be. Each buffer is allocated separately, so the address
    // given to the plug-in stays valid when the vector of buffers grows.
    alignas(8) uint8_t Data[kAtomBufBytes];
  };
  std::vector<std::unique_ptr<TAtomBuf>> Atoms;
  double Rate = 44100;
  int Chans = 2;
  bool Active = false;
  // The caller's buffer, held from SetOutputBuffer until IsDataReady. OutCapacity and Received
  // count bytes, not samples or frames.
  float* Out = nullptr;
  int32_t OutCapacity = 0;
  int32_t Received = 0;
  // The sample frame of the next block (set when streaming starts), handed
  // to plug-ins that take the transport position with every block.
  int64_t NextFrame = 0;
  bool TakesTime = false;
  LV2_URID MidiEventUrid = 0, SequenceUrid = 0, ChunkUrid = 0, EventTransferUrid = 0;
  // Time positions are forged on the audio path: every URID is mapped when
  // the instance is made.
  LV2_Atom_Forge Forge{};
  struct {
    LV2_URID Position, Frame, Speed, Bar, BarBeat, BeatUnit, BeatsPerBar, BeatsPerMinute;
  } TimeUrids{};
  std::unique_ptr<TUiLink> Link;
  TLv2Ui::TImpl* Ui = nullptr;  // the plug-in's own UI while one is open (main thread)
  // Control outputs as last written by the plug-in, read by the main thread.
  std::unique_ptr<std::atomic<float>[]> OutputValues;
  // options
  int32_t MaxBlock = kLv2MaxBlockFrames, MinBlock = 0;
  float RateF = 44100;
  // The entries point at MaxBlock, MinBlock and RateF in this same object, and the features below
  // point at one another. The object therefore has to stay at one address, which holding it
  // through a unique_ptr ensures.
  LV2_Options_Option Options[4]{};
  LV2_Feature MapF{LV2_URID__map, &g_map}, UnmapF{LV2_URID__unmap, &g_unmap};
  LV2_Feature OptionsF{LV2_OPTIONS__options, Options};
  LV2_Feature BoundedF{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  // Declared before WorkerF, because members are initialised in order and WorkerF takes the
  // address of a field inside the worker.
  std::unique_ptr<TLv2Worker> Worker = std::make_unique<TLv2Worker>();
  LV2_Feature WorkerF{LV2_WORKER__schedule, &Worker->Feature};
  const LV2_Feature* Features[6]{};

  void ResetAtomInputs() {
    for (auto& a : Atoms) {
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a->Data);
      if (a->Input) {
        seq->atom.type = SequenceUrid;
        // An empty sequence still has its 8-byte body header, and atom.size counts that but not
        // the atom's own header. Appending an event reads this size to find the end, so it has to
        // be right before anything is queued.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
      }
    }
  }
  // What the UI sent, appended to the atom inputs for the coming block (audio thread).
  void TakeUiMessages() {
    if (!Link) return;
    uint32_t port = 0, size = 0;
    uint8_t* scratch = Link->AudioScratch;
    // The atom is read to 8 bytes into the scratch, right behind the time stamp. The scratch is
    // then a complete event that can be appended without another copy.
    while (Link->ToPlugin.Next(port, scratch + sizeof(int64_t), kAtomBufBytes, size)) {
      auto* ev = reinterpret_cast<LV2_Atom_Event*>(scratch);
      ev->time.frames = 0;
      for (auto& a : Atoms) {
        if (a->Port != port || !a->Input) continue;
        // The capacity leaves out the atom header because it is compared with atom.size, which
        // does not count the header. The result is not looked at: a message that finds the port's
        // buffer full is dropped.
        lv2_atom_sequence_append_event(reinterpret_cast<LV2_Atom_Sequence*>(a->Data), kAtomBufBytes - sizeof(LV2_Atom), ev);
        break;
      }
    }
  }
  // What the plug-in wrote to its atom outputs and control outputs during
  // the block, passed on to the main thread (audio thread).
  void PassOutputsOn() {
    // The plug-in writes Controls directly during its block, so the main thread reads these atomic
    // copies instead. This runs with or without a UI, as GetOutputControl depends on it.
    for (size_t i = 0; i < Ports.size(); ++i)
      if (Ports[i].Kind == TPortKind::Control && !Ports[i].Input) OutputValues[i].store(Controls[i], std::memory_order_relaxed);
    if (!Link || !Link->Listening.load(std::memory_order_acquire)) return;
    for (auto& a : Atoms) {
      if (a->Input) continue;
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a->Data);
      // A port still typed as a chunk was not written by the plug-in in this block. The size is
      // checked against the buffer before it is used to find the end.
      if (seq->atom.type != SequenceUrid || seq->atom.size < sizeof(LV2_Atom_Sequence_Body) ||
          seq->atom.size > kAtomBufBytes - sizeof(LV2_Atom))
        continue;
      const uint8_t* end = a->Data + sizeof(LV2_Atom) + seq->atom.size;
      LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
        const uint8_t* body = reinterpret_cast<const uint8_t*>(&ev->body);
        // First the event's header must lie inside the sequence, then its body. Only after the
        // first test may the body size be read.
        if (body + sizeof(LV2_Atom) > end || body + sizeof(LV2_Atom) + ev->body.size > end) break;
        // The whole atom goes out, header and body, without its time stamp. If the ring is full
        // the message is lost, as the audio thread cannot wait for the UI.
        Link->ToUi.Write(a->Port, &ev->body, static_cast<uint32_t>(sizeof(LV2_Atom) + ev->body.size));
      }
    }
  }
  bool PostFromUi(uint32_t port, const void* atom, uint32_t size) {
    if (!Link || !atom || size < sizeof(LV2_Atom) || size > kAtomBufBytes) return false;
    const auto* head = static_cast<const LV2_Atom*>(atom);
    // The size in the atom's header must match the size the caller passed, because the header's
    // size is what gets used when the event is appended. A body of 4 bytes makes 12 in all.
    if (head->size != size - sizeof(LV2_Atom)) return false;
    for (auto& a : Atoms)
      if (a->Port == port && a->Input) return Link->ToPlugin.Write(port, atom, size);
    return false;
  }
  // Forges a time:Position at frame 0 (the frame and speed, then the bar,
  // beat, meter and tempo when `music` is given) and appends it to every
  // time-taking atom input. No allocation: safe on the audio thread.
  bool AppendPosition(int64_t frame, float speed, const TTimePosition* music) {
    alignas(8) uint8_t buf[256] = {};
    auto* ev = reinterpret_cast<LV2_Atom_Event*>(buf);
    ev->time.frames = 0;
    // The forge writes behind the time stamp, so its space is the buffer less those 8 bytes: 248
    // of 256. Setting the buffer also starts the shared forge afresh for this call.
    lv2_atom_forge_set_buffer(&Forge, reinterpret_cast<uint8_t*>(&ev->body), sizeof buf - sizeof ev->time);
    LV2_Atom_Forge_Frame frm;
    if (!lv2_atom_forge_object(&Forge, &frm, 0, TimeUrids.Position)) return false;
    lv2_atom_forge_key(&Forge, TimeUrids.Frame);
    lv2_atom_forge_long(&Forge, frame);
    lv2_atom_forge_key(&Forge, TimeUrids.Speed);
    if (!lv2_atom_forge_float(&Forge, speed)) return false;
    if (music) {
      lv2_atom_forge_key(&Forge, TimeUrids.Bar);
      lv2_atom_forge_long(&Forge, music->Bar);
      lv2_atom_forge_key(&Forge, TimeUrids.BarBeat);
      lv2_atom_forge_float(&Forge, music->BarBeat);
      lv2_atom_forge_key(&Forge, TimeUrids.BeatUnit);
      lv2_atom_forge_int(&Forge, music->BeatUnit);
      lv2_atom_forge_key(&Forge, TimeUrids.BeatsPerBar);
      lv2_atom_forge_float(&Forge, music->BeatsPerBar);
      lv2_atom_forge_key(&Forge, TimeUrids.BeatsPerMinute);
      if (!lv2_atom_forge_float(&Forge, music->BeatsPerMinute)) return false;
    }
    // Closes the object. Its size was brought up to date as the properties were written, so the
    // event is ready to be appended as it stands.
    lv2_atom_forge_pop(&Forge, &frm);
    bool told = false;
    for (auto& a : Atoms)
      if (a->Input && a->Time)
        told |= lv2_atom_sequence_append_event(reinterpret_cast<LV2_Atom_Sequence*>(a->Data),
                                               kAtomBufBytes - sizeof(LV2_Atom), ev) != nullptr;
    return told;
  }
  // The block's place in the stream (its first sample frame, rolling) at
  // the start of each time-taking atom input.
  void PutPosition() { AppendPosition(NextFrame, 1.0f, nullptr); }
  void PrepareAtomOutputs() {
    for (auto& a : Atoms) {
      if (a->Input) continue;
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a->Data);
      // Before a run, an output port offers its space as a chunk whose size is the room behind the
      // header, 16376 bytes. The plug-in overwrites both fields with what it wrote, so this is
      // needed again for each block.
      seq->atom.type = ChunkUrid;
      seq->atom.size = kAtomBufBytes - sizeof(LV2_Atom);
    }
  }
};

// Closes an open UI because its plug-in instance ends: the UI goes first (it
// may reach the instance while it closes), and from then on it shows nothing
// and sends nothing; PluginGone tells its owner to open the UI of the
// instance that replaces it.
void CloseUiForInstanceEnd(TLv2Ui::TImpl* ui);

TLv2Instance::TLv2Instance() : Impl(std::make_unique<TImpl>()) {}

TLv2Instance::~TLv2Instance() {
  // The UI may use the plug-in's handle while it closes, so it has to go before anything below
  // ends the plug-in.
  if (Impl->Ui) CloseUiForInstanceEnd(Impl->Ui);
  if (!Impl->Instance) return;
  TPluginFpGuard fp;
  Deactivate();
  // The worker thread calls into the plug-in, so it is stopped and joined before the instance is
  // freed.
  Impl->Worker->Stop();
  lilv_instance_free(Impl->Instance);
}

std::unique_ptr<TLv2Instance> TLv2Instance::Create(const std::string& uri, double sampleRate, std::string& why) {
  TWorld* w = World();
  if (!w) {
    why = "LV2 plug-ins are not available";
    return nullptr;
  }
  // A URI over the length limit is treated like one that is not installed, so the caller gets the
  // same message for both.
  const LilvPlugin* p = uri.size() <= kLv2MaxUriLength ? FindPlugin(w, uri) : nullptr;
  if (!p) {
    why = "plug-in not installed: " + uri;
    return nullptr;
  }
  // From here on, a failed return destroys this object. Its destructor stops early while there is
  // no lilv instance, so a half-built one needs no clean-up of its own.
  std::unique_ptr<TLv2Instance> inst(new TLv2Instance());
  TImpl& m = *inst->Impl;
  m.W = w;
  m.Plugin = p;
  if (!Describe(w, p, m.Info)) {
    why = "plug-in not supported: " + uri;
    return nullptr;
  }
  m.Rate = sampleRate > 0 ? sampleRate : 44100;
  m.RateF = static_cast<float>(m.Rate);
  // Mapping takes a lock and may allocate, so the URIDs that AddMidi, AppendPosition and the
  // output checks use are stored here once.
  m.MidiEventUrid = MapUri(nullptr, LV2_MIDI__MidiEvent);
  m.SequenceUrid = MapUri(nullptr, LV2_ATOM__Sequence);
  m.ChunkUrid = MapUri(nullptr, LV2_ATOM__Chunk);
  m.EventTransferUrid = MapUri(nullptr, LV2_ATOM__eventTransfer);
  lv2_atom_forge_init(&m.Forge, &g_map);
  m.TimeUrids = {MapUri(nullptr, LV2_TIME__Position), MapUri(nullptr, LV2_TIME__frame),
                 MapUri(nullptr, LV2_TIME__speed),    MapUri(nullptr, LV2_TIME__bar),
                 MapUri(nullptr, LV2_TIME__barBeat),  MapUri(nullptr, LV2_TIME__beatUnit),
                 MapUri(nullptr, LV2_TIME__beatsPerBar), MapUri(nullptr, LV2_TIME__beatsPerMinute)};
  const LV2_URID intType = MapUri(nullptr, LV2_ATOM__Int), floatType = MapUri(nullptr, LV2_ATOM__Float);
  m.Options[0] = {LV2_OPTIONS_INSTANCE, 0, MapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
                  &m.MaxBlock};
  m.Options[1] = {LV2_OPTIONS_INSTANCE, 0, MapUri(nullptr, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
                  &m.MinBlock};
  m.Options[2] = {LV2_OPTIONS_INSTANCE, 0, MapUri(nullptr, LV2_PARAMETERS__sampleRate), sizeof(float),
                  floatType, &m.RateF};
  // An entry with key 0 and a null value ends the list. The plug-in is given no count, so it must
  // stay last.
  m.Options[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
  m.Features[0] = &m.MapF;
  m.Features[1] = &m.UnmapF;
  m.Features[2] = &m.OptionsF;
  m.Features[3] = &m.BoundedF;
  m.Features[4] = &m.WorkerF;
  m.Features[5] = nullptr;
  {
    TPluginFpGuard fp;
    m.Instance = lilv_plugin_instantiate(p, m.Rate, m.Features);
  }
  if (!m.Instance) {
    why = "plug-in failed to start: " + uri;
    return nullptr;
  }
  // The lookup gives null when the plug-in has no worker interface. This must come before
  // Activate, because Run starts the thread only when the interface is known.
  m.Worker->Start(lilv_instance_get_handle(m.Instance), static_cast<const LV2_Worker_Interface*>(
                                                             lilv_instance_get_extension_data(m.Instance, LV2_WORKER__interface)));
  m.Ports = DescribePorts(w, p, m.Rate);
  m.Controls.assign(m.Ports.size(), 0.0f);
  m.Silence.assign(kLv2MaxBlockFrames, 0.0f);
  for (uint32_t i = 0; i < m.Ports.size(); ++i) {
    const TPortDesc& d = m.Ports[i];
    switch (d.Kind) {
      case TPortKind::Audio:
        if (d.Input) {
          m.AudioIn.push_back(static_cast<int>(i));
          m.InBufs.emplace_back(kLv2MaxBlockFrames, 0.0f);
          lilv_instance_connect_port(m.Instance, i, m.InBufs.back().data());
        } else {
          m.AudioOut.push_back(static_cast<int>(i));
          m.OutBufs.emplace_back(kLv2MaxBlockFrames, 0.0f);
          lilv_instance_connect_port(m.Instance, i, m.OutBufs.back().data());
        }
        break;
      case TPortKind::Control:
        // The control holds its default before the address is handed over, so the plug-in does not
        // read an unset value.
        m.Controls[i] = d.Default;
        lilv_instance_connect_port(m.Instance, i, &m.Controls[i]);
        break;
      case TPortKind::CV:
        lilv_instance_connect_port(m.Instance, i, m.Silence.data());
        break;
      case TPortKind::Atom: {
        auto a = std::make_unique<TImpl::TAtomBuf>();
        a->Port = i;
        a->Input = d.Input;
        a->Midi = d.Midi;
        a->Time = d.Time;
        m.TakesTime = m.TakesTime || d.Time;
        lilv_instance_connect_port(m.Instance, i, a->Data);
        m.Atoms.push_back(std::move(a));
        break;
      }
      case TPortKind::Other:
        lilv_instance_connect_port(m.Instance, i, nullptr);
        break;
    }
  }
  m.OutputValues = std::make_unique<std::atomic<float>[]>(m.Ports.size());
  // Output controls start with their default, so a UI or GetOutputControl has a value to show
  // before the first block.
  for (size_t i = 0; i < m.Ports.size(); ++i) m.OutputValues[i].store(m.Controls[i]);
  for (auto& a : m.Atoms)
    if (!a->Midi || !a->Input) m.Link = std::make_unique<TUiLink>();
  // The vectors above no longer grow: the connected addresses stay valid.
  for (size_t k = 0; k < m.InBufs.size(); ++k) lilv_instance_connect_port(m.Instance, static_cast<uint32_t>(m.AudioIn[k]), m.InBufs[k].data());
  for (size_t k = 0; k < m.OutBufs.size(); ++k) lilv_instance_connect_port(m.Instance, static_cast<uint32_t>(m.AudioOut[k]), m.OutBufs[k].data());
  // The atom buffers are zeroed at this point, which is not a valid sequence. Giving the inputs
  // their type and empty size comes before activation and before anything is queued.
  m.ResetAtomInputs();
  inst->Activate();
  return inst;
}

const TLv2PluginInfo& TLv2Instance::Info() const { return Impl->Info; }

// Only 1 means mono; other values are taken as stereo, so later code has two cases to handle.
void TLv2Instance::SetFormat(int channels) { Impl->Chans = channels == 1 ? 1 : 2; }
int TLv2Instance::Channels() const { return Impl->Chans; }
double TLv2Instance::SampleRate() const { return Impl->Rate; }

void TLv2Instance::ResetTime(int64_t sampleFrame) {
  // Emptying the atom inputs drops MIDI and positions queued for a block that was not run, so
  // nothing from before a jump sounds after it.
  Impl->ResetAtomInputs();
  Impl->Received = 0;
  Impl->NextFrame = sampleFrame;
}

void TLv2Instance::SetOutputBuffer(float* out, int32_t capacityBytes) {
  Impl->Out = out;
  // A negative capacity becomes 0, which makes Deliver run the plug-in but copy nothing out.
  Impl->OutCapacity = std::max(0, capacityBytes);
  Impl->Received = 0;
}

bool TLv2Instance::IsDataReady() {
  const bool ready = Impl->Received != 0;
  // The answer ends the use of the buffer: it is forgotten here, and a second call answers false
  // until a new buffer is set and a block delivered.
  Impl->Out = nullptr;
  Impl->OutCapacity = 0;
  Impl->Received = 0;
  return ready;
}

bool TLv2Instance::SetTimePosition(const TTimePosition& pos) {
  // The position waits in the atom inputs until the next Deliver. The answer is false when the
  // plug-in has no input for it or the input is full.
  return Impl->AppendPosition(pos.Frame, pos.Speed, &pos);
}

bool TLv2Instance::AddMidi(uint32_t packedShort) {
  TImpl& m = *Impl;
  for (auto& a : m.Atoms) {
    if (!a->Input || !a->Midi) continue;
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a->Data);
    const uint8_t status = packedShort & 0xFF;
    uint32_t len = 3;
    // The message length follows from the status byte: program change, channel pressure, 0xF1 and
    // 0xF3 have one data byte, 0xF4 and above have none, and the rest are given two.
    if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 || status == 0xF1 || status == 0xF3) len = 2;
    else if (status >= 0xF4) len = 1;
    struct {
      LV2_Atom_Event ev;
      uint8_t msg[4];
    } e{};
    e.ev.time.frames = 0;
    e.ev.body.type = m.MidiEventUrid;
    e.ev.body.size = len;
    // The status is the lowest byte, which comes first in memory on x86. The value 0x007F3C90
    // gives the bytes 90 3C 7F, a note-on for key 60 with velocity 127. Four bytes are copied but
    // only len of them count.
    std::memcpy(e.msg, &packedShort, 4);
    if (!lv2_atom_sequence_append_event(seq, kAtomBufBytes - sizeof(LV2_Atom), &e.ev)) return false;
    // Only the first MIDI input gets the message; further ones are not looked at.
    return true;
  }
  return false;
}

void TLv2Instance::Activate() {
  // Create has already activated the instance, so a call from outside usually does nothing unless
  // Deactivate came before it.
  if (Impl->Active || !Impl->Instance) return;
  TPluginFpGuard fp;
  lilv_instance_activate(Impl->Instance);
  Impl->Worker->Run();
  Impl->Active = true;
}

void TLv2Instance::Deactivate() {
  if (!Impl->Active || !Impl->Instance) return;
  TPluginFpGuard fp;
  lilv_instance_deactivate(Impl->Instance);
  Impl->Active = false;
}

int32_t TLv2Instance::Deliver(const float* in, int32_t bytes) {
  TImpl& m = *Impl;
  if (!m.Instance || !m.Active || bytes <= 0) return -1;
  const int ch = m.Chans;
  // A sample is 4 bytes, so 4096 bytes of stereo are 512 frames. The number is held to
  // kLv2MaxBlockFrames, the length of the port buffers and the block limit the plug-in was told.
  const int frames = std::min(bytes / (4 * ch), kLv2MaxBlockFrames);
  if (frames <= 0) return -1;
  // Input: a stereo chain into one input is averaged; a mono chain into two
  // inputs feeds both; inputs beyond the chain's channels stay silent.
  const size_t nIn = m.InBufs.size();
  for (size_t k = 0; k < nIn; ++k) {
    float* dst = m.InBufs[k].data();
    // Without input, as for an instrument, the buffers are cleared, since they still hold the
    // samples of an earlier block.
    if (!in) {
      std::fill(dst, dst + frames, 0.0f);
    } else if (nIn == 1 && ch == 2) {
      for (int f = 0; f < frames; ++f) dst[f] = (in[2 * f] + in[2 * f + 1]) * 0.5f;
    } else if (ch == 1) {
      if (k < 2) std::copy(in, in + frames, dst);
      else std::fill(dst, dst + frames, 0.0f);
    } else if (k < 2) {
      for (int f = 0; f < frames; ++f) dst[f] = in[2 * f + static_cast<int>(k)];
    } else {
      std::fill(dst, dst + frames, 0.0f);
    }
  }
  // These steps fill the atom ports and so come before the run. Events that AddMidi and
  // SetTimePosition queued are already in the inputs, and the new ones are appended behind them.
  m.TakeUiMessages();
  if (m.TakesTime) m.PutPosition();
  m.PrepareAtomOutputs();
  {
    TPluginFpGuard fp;
    m.Worker->BeginBlock();
    lilv_instance_run(m.Instance, static_cast<uint32_t>(frames));
    m.Worker->EndBlock();
  }
  // The outputs are read first and the inputs emptied afterwards, so the events of this block are
  // not played again in the next one.
  m.PassOutputsOn();
  m.ResetAtomInputs();
  // Counted even when there is no output buffer, because the plug-in has moved on by these frames
  // all the same.
  m.NextFrame += frames;
  if (!m.Out) return 0;
  // Output: one output feeds both channels of a stereo chain; two outputs
  // into a mono chain are averaged.
  const int capFrames = std::min(frames, (m.OutCapacity - m.Received) / (4 * ch));
  // Several blocks can fill one buffer in turn. In a stereo buffer of 8192 bytes with 4096
  // received, 512 frames are left and the next sample goes to float 1024.
  float* out = m.Out + m.Received / 4;
  const size_t nOut = m.OutBufs.size();
  for (int f = 0; f < capFrames; ++f) {
    if (ch == 1) {
      out[f] = nOut >= 2 ? (m.OutBufs[0][f] + m.OutBufs[1][f]) * 0.5f : m.OutBufs[0][f];
    } else {
      out[2 * f] = m.OutBufs[0][f];
      out[2 * f + 1] = nOut >= 2 ? m.OutBufs[1][f] : m.OutBufs[0][f];
    }
  }
  if (capFrames > 0) m.Received += capFrames * 4 * ch;
  return 0;
}

namespace {

// lilv calls this for the ports while it takes a snapshot. Only control inputs are given, as
// outputs are the plug-in's own results; for others the null answer with size and type 0 says
// there is no value.
const void* GetPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  auto* m = static_cast<TLv2Instance::TImpl*>(user);
  for (size_t i = 0; i < m->Ports.size(); ++i) {
    if (m->Ports[i].Kind == TPortKind::Control && m->Ports[i].Input && m->Ports[i].Symbol == symbol) {
      *size = sizeof(float);
      *type = MapUri(nullptr, LV2_ATOM__Float);
      return &m->Controls[i];
    }
  }
  *size = 0;
  *type = 0;
  return nullptr;
}

void SetPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto* m = static_cast<TLv2Instance::TImpl*>(user);
  float v;
  // A stored value can have another number type than the port's float, so doubles and integers are
  // converted: an integer 3 becomes 3.0. Other types, or a size that does not match the type,
  // leave the control as it is.
  if (type == MapUri(nullptr, LV2_ATOM__Float) && size == sizeof(float)) std::memcpy(&v, value, sizeof v);
  else if (type == MapUri(nullptr, LV2_ATOM__Double) && size == sizeof(double)) {
    double d;
    std::memcpy(&d, value, sizeof d);
    v = static_cast<float>(d);
  } else if (type == MapUri(nullptr, LV2_ATOM__Int) && size == sizeof(int32_t)) {
    int32_t i;
    std::memcpy(&i, value, sizeof i);
    v = static_cast<float>(i);
  } else {
    return;
  }
  for (size_t i = 0; i < m->Ports.size(); ++i)
    if (m->Ports[i].Kind == TPortKind::Control && m->Ports[i].Input && m->Ports[i].Symbol == symbol)
      m->Controls[i] = v;
}

// The text form of a state has to have a URI as its subject; this fixed one serves for each state
// saved.
constexpr const char* kStateUri = "urn:vxw:plugin-state";

}  // namespace

bool TLv2Instance::SaveState(std::vector<uint8_t>& out) {
  TImpl& m = *Impl;
  out.clear();
  if (!m.Instance) return false;
  TPluginFpGuard fp;
  // The four null arguments are folders for files a plug-in may want to store, so none are set up.
  // The features go along because saving can call into the plug-in.
  LilvState* st = lilv_state_new_from_instance(m.Plugin, m.Instance, &g_map, nullptr, nullptr, nullptr, nullptr,
                                               &GetPortValue, &m, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                               m.Features);
  if (!st) return false;
  char* text = lilv_state_to_string(m.W->World, &g_map, &g_unmap, st, kStateUri, nullptr);
  lilv_state_free(st);
  if (!text) return false;
  // The closing zero is not stored. RestoreState is given the length and makes its own terminated
  // string from it.
  out.assign(text, text + std::strlen(text));
  lilv_free(text);
  return !out.empty();
}

bool TLv2Instance::RestoreState(const uint8_t* data, size_t size) {
  TImpl& m = *Impl;
  if (!m.Instance || !data || size == 0) return false;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TPluginFpGuard fp;
  LilvState* st = lilv_state_new_from_string(m.W->World, &g_map, text.c_str());
  if (!st) return false;
  // A state taken from another plug-in is not pushed into this one.
  const LilvNode* plug = lilv_state_get_plugin_uri(st);
  const bool same = plug && lilv_node_equals(plug, lilv_plugin_get_uri(m.Plugin));
  // Control values come back through SetPortValue and the rest goes straight to the plug-in.
  // Outside a block, work it requests meanwhile is done at once, because the worker feature is
  // among those passed.
  if (same) lilv_state_restore(st, m.Instance, &SetPortValue, &m, 0, m.Features);
  lilv_state_free(st);
  return same;
}

bool TLv2Instance::ApplyBuiltInPreset(const std::string& presetUri) {
  TImpl& m = *Impl;
  if (!m.Instance) return false;
  LilvNode* node = lilv_new_uri(m.W->World, presetUri.c_str());
  if (!node) return false;
  // The preset's data must be in the world before a state can be made from it, and it may not have
  // been loaded by a listing before.
  lilv_world_load_resource(m.W->World, node);
  TPluginFpGuard fp;
  LilvState* st = lilv_state_new_from_world(m.W->World, &g_map, node);
  lilv_node_free(node);
  if (!st) return false;
  lilv_state_restore(st, m.Instance, &SetPortValue, &m, 0, m.Features);
  lilv_state_free(st);
  return true;
}

bool ProbeLv2Plugin(const std::string& uri, std::string& why) {
  std::unique_ptr<TLv2Instance> inst = TLv2Instance::Create(uri, 44100, why);
  if (!inst) return false;
  // Room for 512 stereo frames, 4096 bytes each way. The input is silence, so the test is whether
  // a block came back and not what it sounds like.
  std::vector<float> in(512 * 2, 0.0f), out(512 * 2, 0.0f);
  inst->SetFormat(2);
  inst->Activate();
  inst->SetOutputBuffer(out.data(), static_cast<int32_t>(out.size() * 4));
  inst->Deliver(in.data(), static_cast<int32_t>(in.size() * 4));
  // True once Deliver has copied at least one frame, which it does only after the plug-in's run
  // has returned.
  const bool ok = inst->IsDataReady();
  inst->Deactivate();
  if (!ok) why = "plug-in did not process a block: " + uri;
  return ok;
}

bool TLv2Instance::SetControl(const std::string& symbol, float value) {
  for (size_t i = 0; i < Impl->Ports.size(); ++i)
    if (Impl->Ports[i].Kind == TPortKind::Control && Impl->Ports[i].Input && Impl->Ports[i].Symbol == symbol) {
      // Written straight into the connected element, so the plug-in sees it at its next run. No
      // range is applied here; the caller's value is taken as it is.
      Impl->Controls[i] = value;
      return true;
    }
  return false;
}

bool TLv2Instance::PostUiMessage(uint32_t port, const void* atom, uint32_t size) {
  return Impl->PostFromUi(port, atom, size);
}

void TLv2Instance::TakePluginMessages(const std::function<void(uint32_t, const void*, uint32_t)>& take) {
  TUiLink* link = Impl->Link.get();
  if (!link) return;
  uint32_t port = 0, size = 0;
  // The scratch buffer is used again for each message, so the pointer given to take is good only
  // until take returns. Messages come in the order the plug-in wrote them.
  while (link->ToUi.Next(port, link->MainScratch.data(), static_cast<uint32_t>(link->MainScratch.size()), size))
    take(port, link->MainScratch.data(), size);
}

void TLv2Instance::SetUiListening(bool on) {
  if (Impl->Link) Impl->Link->Listening.store(on, std::memory_order_release);
}

bool TLv2Instance::GetOutputControl(const std::string& symbol, float& value) const {
  for (size_t i = 0; i < Impl->Ports.size(); ++i)
    if (Impl->Ports[i].Kind == TPortKind::Control && !Impl->Ports[i].Input && Impl->Ports[i].Symbol == symbol) {
      // Read from the atomic copy made after each block, not from Controls, which the plug-in may
      // be writing at this moment.
      value = Impl->OutputValues[i].load(std::memory_order_relaxed);
      return true;
    }
  return false;
}

bool TLv2Instance::GetControl(const std::string& symbol, float& value) const {
  for (size_t i = 0; i < Impl->Ports.size(); ++i)
    if (Impl->Ports[i].Kind == TPortKind::Control && Impl->Ports[i].Symbol == symbol) {
      value = Impl->Controls[i];
      return true;
    }
  return false;
}

}  // namespace vx

// ---------------------------------------------------------------------------
// The plug-in's own UI

#ifdef VX_HAVE_SUIL
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>
#endif

namespace vx {

#ifdef VX_HAVE_SUIL

namespace {

constexpr const char* kX11Container = LV2_UI__X11UI;

// The shared libraries an ELF file names as needed (DT_NEEDED); empty when
// the file cannot be read as a 64-bit ELF object. Only the headers, the
// dynamic section and the names are read.
std::vector<std::string> NeededLibraries(const std::string& file) {
  std::vector<std::string> out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  // A short read counts as a failure, so a truncated file ends the parsing instead of leaving
  // structures half filled.
  auto readAt = [fd](void* to, size_t len, uint64_t off) {
    return ::pread(fd, to, len, static_cast<off_t>(off)) == static_cast<ssize_t>(len);
  };
  Elf64_Ehdr eh{};
  std::vector<Elf64_Phdr> ph;
  if (readAt(&eh, sizeof eh, 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
      eh.e_phentsize == sizeof(Elf64_Phdr)) {
    ph.resize(eh.e_phnum);
    if (!readAt(ph.data(), ph.size() * sizeof(Elf64_Phdr), eh.e_phoff)) ph.clear();
  }
  // Addresses in the dynamic section are virtual; the load segments map them to the file.
  auto offsetOf = [&ph](uint64_t addr, uint64_t& off) {
    for (const Elf64_Phdr& p : ph)
      if (p.p_type == PT_LOAD && addr >= p.p_vaddr && addr < p.p_vaddr + p.p_filesz) {
        // For example, a segment at address 0x3000 stored at file offset 0x2000 maps the address
        // 0x3100 to offset 0x2100. Only bytes present in the file qualify, hence the test against
        // p_filesz.
        off = addr - p.p_vaddr + p.p_offset;
        return true;
      }
    return false;
  };
  for (const Elf64_Phdr& p : ph) {
    // Only the dynamic segment is of use, and one over 1 MiB is passed over, which bounds the
    // memory taken for it.
    if (p.p_type != PT_DYNAMIC || p.p_filesz > (1u << 20)) continue;
    std::vector<Elf64_Dyn> dyn(p.p_filesz / sizeof(Elf64_Dyn));
    if (!readAt(dyn.data(), dyn.size() * sizeof(Elf64_Dyn), p.p_offset)) break;
    uint64_t strtab = 0, strOff = 0;
    // The string table is looked for in a pass of its own, since the entries may come in any order
    // and the names below are offsets into it.
    for (const Elf64_Dyn& d : dyn)
      if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    if (!offsetOf(strtab, strOff)) break;
    for (const Elf64_Dyn& d : dyn) {
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag != DT_NEEDED) continue;
      char name[256] = {};
      // Up to 255 bytes are read and the name ends at its first zero. A shorter read is accepted,
      // as the name may stand near the end of the file.
      const ssize_t got = ::pread(fd, name, sizeof name - 1, static_cast<off_t>(strOff + d.d_un.d_val));
      if (got > 0) out.emplace_back(name, strnlen(name, static_cast<size_t>(got)));
    }
    break;
  }
  ::close(fd);
  return out;
}

// A UI whose library brings in another toolkit's main loop (Gtk, or a Qt of
// another major version than this program's) cannot run inside this
// program: two toolkits would own the same windows and event loop.
bool UiFitsThisProcess(const LilvUI* ui) {
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
  if (!binary) return false;
  const std::string file = binary;
  lilv_free(binary);
  static std::map<std::string, bool> known;  // main thread only
  if (auto it = known.find(file); it != known.end()) return it->second;
  bool fits = true;
  // Names are matched from their start: "libgtk-3.so.0" rules the UI out and "libQt6Core.so.6"
  // does not. Only libraries named directly are looked at. A file that yields no names counts as
  // fitting.
  for (const std::string& lib : NeededLibraries(file))
    for (const char* foreign : {"libgtk-", "libgdk-", "libQt5", "libQt4", "libQtCore.so.4", "libQtGui.so.4"})
      if (lib.rfind(foreign, 0) == 0) fits = false;
  known.emplace(file, fits);
  return fits;
}

// The plug-in's first UI suil can put into an X11 window, with its type.
const LilvUI* EmbeddableUi(TWorld* w, const LilvPlugin* p, const LilvNode** uiType) {
  static LilvNode* container = lilv_new_uri(w->World, kX11Container);
  // lilv hands out a new collection per call; each plug-in's is kept for the
  // life of the world, so the UI records stay valid (main thread only).
  static std::map<const LilvPlugin*, LilvUIs*> collections;
  LilvUIs*& uis = collections[p];
  if (!uis) uis = lilv_plugin_get_uis(p);
  const LilvUI* found = nullptr;
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    // suil's answer is tested first, so a library file is opened only for a UI that could be shown
    // in the container at all.
    if (lilv_ui_is_supported(ui, suil_ui_supported, container, uiType) > 0 && UiFitsThisProcess(ui)) {
      found = ui;
      break;
    }
  }
  return found;
}

}  // namespace

bool Lv2HasEmbeddableUi(const std::string& uri) {
  TWorld* w = World();
  if (!w) return false;
  LilvNode* node = lilv_new_uri(w->World, uri.c_str());
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w->World), node);
  lilv_node_free(node);
  const LilvNode* type = nullptr;
  return p && EmbeddableUi(w, p, &type) != nullptr;
}

struct TLv2Ui::TImpl {
  TLv2Instance::TImpl* Plugin = nullptr;
  // Set when the instance ended first. The UI object lives on with its owner, who can ask for this
  // and open a new one.
  bool PluginGone = false;
  std::thread::id Opener;  // the thread that opened the UI (the main thread)
  SuilHost* Host = nullptr;
  SuilInstance* Instance = nullptr;
  const LV2UI_Idle_Interface* IdleIface = nullptr;
  std::vector<float> Shown;  // the control values the UI was last shown
  int W = 0, H = 0;
  LV2UI_Resize Resize{};
  LV2_Feature ParentF{LV2_UI__parent, nullptr};
  LV2_Feature ResizeF{LV2_UI__resize, &Resize};
  LV2_Feature IdleF{LV2_UI__idleInterface, nullptr};
  LV2_Feature InstanceF{LV2_INSTANCE_ACCESS_URI, nullptr};
  LV2_Feature MapF{LV2_URID__map, &g_map}, UnmapF{LV2_URID__unmap, &g_unmap};
  // Six features and the null pointer that ends the list.
  const LV2_Feature* Features[7]{};
};

TLv2Ui::TLv2Ui() : Impl(std::make_unique<TImpl>()) {}

namespace {

// Frees the UI's suil instance and host while its plug-in instance still
// lives. Toolkits are not thread-safe: off the thread that opened the UI the
// UI is only let go (its memory stays) rather than torn down there.
void FreeSuilParts(TLv2Ui::TImpl& u) {
  TLv2Instance::TImpl* p = u.Plugin;
  // Turned off first, so the audio thread stops queuing messages for a UI that is about to go.
  if (p && p->Link) p->Link->Listening.store(false, std::memory_order_release);
  if (std::this_thread::get_id() == u.Opener) {
    // The UI may still send its last messages while it closes.
    TPluginFpGuard fp;
    // The instance goes before the host, because messages sent during closing still pass through
    // the host's callbacks. Those need Plugin as well, which is why it is cleared only at the end.
    if (u.Instance) suil_instance_free(u.Instance);
    if (u.Host) suil_host_free(u.Host);
  }
  u.Instance = nullptr;
  u.Host = nullptr;
  u.IdleIface = nullptr;
  // Cleared only when the plug-in still points at this UI. After this all pointers are null, so a
  // second call, as from the destructor after CloseUiForInstanceEnd, has nothing left to free.
  if (p && p->Ui == &u) p->Ui = nullptr;
  u.Plugin = nullptr;
}

// Loads a UI's library for the rest of the process. suil unloads the library
// when the UI closes, and with it the libraries it brought in; some of those
// (GObject-based ones such as pango) cannot be loaded a second time into the
// same process, so reopening the UI would crash or hang.
void PinUiLibrary(const char* binary) {
  static std::set<std::string> pinned;
  if (!binary || pinned.count(binary)) return;
  if (void* h = ::dlopen(binary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    ::dlclose(h);  // stays loaded: RTLD_NODELETE
    // Remembered only after a successful load, so a library that failed to open is tried again the
    // next time.
    pinned.insert(binary);
  }
}

}  // namespace

void CloseUiForInstanceEnd(TLv2Ui::TImpl* ui) {
  FreeSuilParts(*ui);
  ui->PluginGone = true;
}

TLv2Ui::~TLv2Ui() { FreeSuilParts(*Impl); }

int TLv2Ui::Width() const { return Impl->W; }
int TLv2Ui::Height() const { return Impl->H; }
bool TLv2Ui::PluginGone() const { return Impl->PluginGone; }

bool TLv2Ui::Idle() {
  TImpl& u = *Impl;
  if (!u.Plugin || !u.Instance) return false;
  TPluginFpGuard fp;
  TLv2Instance::TImpl& p = *u.Plugin;
  for (size_t i = 0; i < p.Controls.size() && i < p.Ports.size(); ++i) {
    if (p.Ports[i].Kind != TPortKind::Control) continue;
    // Inputs are written on this thread; outputs come through their copies.
    const float v = p.Ports[i].Input ? p.Controls[i] : p.OutputValues[i].load(std::memory_order_relaxed);
    // Only changes are sent. The shown values start as NaN, which equals nothing, so the first
    // call sends each control once.
    if (v == u.Shown[i]) continue;
    u.Shown[i] = v;
    // Protocol 0 is LV2's plain control value, a single float. The messages further down carry the
    // event-transfer URID instead, which marks them as whole atoms.
    suil_instance_port_event(u.Instance, static_cast<uint32_t>(i), sizeof(float), 0, &u.Shown[i]);
  }
  // The plug-in's messages to its UI (meters, displays, notifications).
  if (p.Link) {
    uint32_t port = 0, size = 0;
    std::vector<uint8_t>& scratch = p.Link->MainScratch;
    while (p.Link->ToUi.Next(port, scratch.data(), static_cast<uint32_t>(scratch.size()), size))
      suil_instance_port_event(u.Instance, port, size, p.EventTransferUrid, scratch.data());
  }
  // A non-zero answer is the UI's way of saying that it was closed, and the caller gets false just
  // as when the plug-in is gone.
  if (u.IdleIface && u.IdleIface->idle(suil_instance_get_handle(u.Instance)) != 0) return false;
  return true;
}

std::unique_ptr<TLv2Ui> TLv2Instance::OpenUi(uintptr_t parentWindow, std::string& why) {
  TWorld* w = World();
  const LilvNode* uiType = nullptr;
  const LilvUI* ui = w && Impl->Plugin ? EmbeddableUi(w, Impl->Plugin, &uiType) : nullptr;
  if (!ui || !parentWindow) {
    why = "the plug-in has no UI of its own for this window system";
    return nullptr;
  }
  // One UI at a time speaks for the instance: an older one closes first.
  if (Impl->Ui) CloseUiForInstanceEnd(Impl->Ui);
  // If a later step fails, this object's destructor frees the host and whatever else was made by
  // then.
  std::unique_ptr<TLv2Ui> out(new TLv2Ui());
  TLv2Ui::TImpl& u = *out->Impl;
  // Set before the UI is started, because the UI may write controls or look up ports while it is
  // being built, and the callbacks do nothing without it.
  u.Plugin = Impl.get();
  u.Opener = std::this_thread::get_id();
  u.Shown.assign(Impl->Controls.size(), std::nanf(""));
  // What the UI sets reaches the control inputs; its atom messages go to
  // the plug-in's atom inputs at the next block.
  u.Host = suil_host_new(
      [](SuilController c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
        auto* impl = static_cast<TLv2Ui::TImpl*>(c);
        TLv2Instance::TImpl* p = impl->Plugin;
        if (!p) return;
        // The test against 0 comes first, since protocol 0 means a plain float and must not be
        // taken for an atom.
        if (protocol != 0 && protocol == p->EventTransferUrid) {
          p->PostFromUi(port, buffer, size);
          return;
        }
        if (protocol != 0 || size != sizeof(float) || port >= p->Ports.size()) return;
        if (p->Ports[port].Kind != TPortKind::Control || !p->Ports[port].Input) return;
        float v;
        std::memcpy(&v, buffer, sizeof v);
        p->Controls[port] = v;
        // Noted as shown already, so Idle does not send the UI its own change back.
        impl->Shown[port] = v;
      },
      [](SuilController c, const char* symbol) -> uint32_t {
        auto* impl = static_cast<TLv2Ui::TImpl*>(c);
        if (!impl->Plugin) return LV2UI_INVALID_PORT_INDEX;
        const auto& ports = impl->Plugin->Ports;
        for (size_t i = 0; i < ports.size(); ++i)
          if (ports[i].Symbol == symbol) return static_cast<uint32_t>(i);
        return LV2UI_INVALID_PORT_INDEX;
      },
      nullptr, nullptr);
  u.Resize.handle = &u;
  u.Resize.ui_resize = [](LV2UI_Feature_Handle h, int width, int height) {
    auto* impl = static_cast<TLv2Ui::TImpl*>(h);
    // Only the wanted size is noted; the owner reads it through Width and Height and sizes the
    // window itself.
    impl->W = width;
    impl->H = height;
    return 0;
  };
  u.ParentF.data = reinterpret_cast<void*>(parentWindow);
  // Gives the UI direct access to the running plug-in, which works because both are in one
  // process. It is also why the UI has to be closed before the instance is freed.
  u.InstanceF.data = Impl->Instance ? lilv_instance_get_handle(Impl->Instance) : nullptr;
  int n = 0;
  for (LV2_Feature* f : {&u.MapF, &u.UnmapF, &u.ParentF, &u.ResizeF, &u.IdleF, &u.InstanceF}) u.Features[n++] = f;
  u.Features[n] = nullptr;
  char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
  // Done before suil opens the library, so that the first closing already leaves it loaded.
  PinUiLibrary(binary);
  {
    TPluginFpGuard fp;
    u.Instance = suil_instance_new(u.Host, &u, kX11Container, Impl->Info.Uri.c_str(),
                                   lilv_node_as_uri(lilv_ui_get_uri(ui)), lilv_node_as_uri(uiType), bundle, binary,
                                   u.Features);
  }
  lilv_free(bundle);
  lilv_free(binary);
  if (!u.Instance) {
    why = "the plug-in's UI did not start";
    // Cut off from the plug-in before it is destroyed, so the clean-up touches only the suil host.
    u.Plugin = nullptr;
    return nullptr;
  }
  u.IdleIface = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(u.Instance, LV2_UI__idleInterface));
  // Turned on only now that there is a UI to read the ring; a failed start leaves it off.
  if (Impl->Link) Impl->Link->Listening.store(true, std::memory_order_release);
  Impl->Ui = &u;
  // Brings the new UI up to date at once with the present control values, without waiting for the
  // owner's first idle call.
  out->Idle();
  return out;
}

#else

bool Lv2HasEmbeddableUi(const std::string&) { return false; }

struct TLv2Ui::TImpl {};
void CloseUiForInstanceEnd(TLv2Ui::TImpl*) {}
TLv2Ui::TLv2Ui() : Impl(std::make_unique<TImpl>()) {}
TLv2Ui::~TLv2Ui() = default;
bool TLv2Ui::Idle() { return false; }
bool TLv2Ui::PluginGone() const { return false; }
int TLv2Ui::Width() const { return 0; }
int TLv2Ui::Height() const { return 0; }
std::unique_ptr<TLv2Ui> TLv2Instance::OpenUi(uintptr_t, std::string& why) {
  why = "this program was built without plug-in UIs";
  return nullptr;
}

#endif

}  // namespace vx
