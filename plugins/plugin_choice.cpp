/*
 * Offers the listed plug-ins as numbered choices, loads a choice into a slot of a host group, and
 * keeps the group names and the stored presets. A list position counts "None" as 0, then the DX
 * entries, then the VST entries, then one entry for adding a VST. SlotListEntries writes that
 * order, PluginAtListPosition reads it and PositionOf searches it, so the three must change
 * together. The plug-in list and the names are made on first use and shared by the whole process,
 * with no lock here.
 */
#include "plugins/plugin_choice.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "audio/dsp/sample_conversion.h"
#include "core/message_catalogue.h"
#include "platform/plugins/lv2_host.h"
#include "platform/profile.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_list.h"
#include "plugins/transform_graph.h"
#include "settings/ini_variables.h"

namespace vx {

namespace {

std::unique_ptr<TPlugList> g_list;
std::string g_names[kGroupCount];
bool g_namesSet = false;

std::string TextOr(int id, const char* fallback) {
  // The designed English text unless the catalogue holds the message.
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  return s.empty() ? fallback : s;
}

std::string NoneName() { return TextOr(15026, "None"); }

// A host that is being destroyed counts as no host, so each caller needs only the null test.
TPluginHost* Host() {
  TPluginHost* h = DXPluginHostForm;
  return h && !h->InProcessOfDestroying ? h : nullptr;
}

std::string EntryName(const std::string& e) {
  std::string n, v;
  SplitAtLastEquals(e, n, v);
  return n;
}
std::string EntryValue(const std::string& e) {
  std::string n, v;
  SplitAtLastEquals(e, n, v);
  return v;
}

const std::vector<std::string>& DxList(bool synth) {
  TPlugList& l = ThePlugList();
  return synth ? l.DXiNameAndCLSIDStrList : l.DXNameAndCLSIDStrList;
}
const std::vector<std::string>& VstList(bool synth) {
  TPlugList& l = ThePlugList();
  return synth ? l.VSTiNameAndPathStrList : l.VSTNameAndPathStrList;
}

// Position of a URI (or VST path) in a slot list; 0 when not listed.
int PositionOf(bool synth, const std::string& value) {
  if (value.empty()) return 0;
  const auto& dx = DxList(synth);
  // Entry 0 of the DX list stands for no plug-in and is passed over, which leaves 0 free to mean
  // "not listed". VST positions go on from the DX list's size: with 5 DX entries the first VST is
  // at 5.
  for (size_t i = 1; i < dx.size(); ++i)
    if (EntryValue(dx[i]) == value) return static_cast<int>(i);
  const auto& vst = VstList(synth);
  for (size_t i = 0; i < vst.size(); ++i)
    if (EntryValue(vst[i]) == value) return static_cast<int>(dx.size() + i);
  return 0;
}

// The registry path serves as a section name in the INI file, one section for each plug-in.
std::string PresetSection(const std::string& uri) {
  return "HKEY_CURRENT_USER\\software\\DirectShow\\Presets\\" + uri;
}

// A preset name as a key of the INI file: no '=', no leading ';' or '['.
std::string PresetKey(std::string name) {
  for (char& c : name)
    if (c == '=' || c == '\r' || c == '\n') c = '_';
  while (!name.empty() && (name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && (name.back() == ' ')) name.pop_back();
  // Done after the trimming, which can bring such a character to the front: " ;x" becomes ";x" and
  // then "_x".
  if (!name.empty() && (name.front() == ';' || name.front() == '[')) name.front() = '_';
  return name;
}

}  // namespace

// The transform graph code gets a plain pointer to the list, while g_list stays the owner.
TPlugList& ThePlugList() {
  if (!g_list) {
    g_list = std::make_unique<TPlugList>(PlugEnumMode);
    SetTransGraphPlugList(g_list.get());
  }
  return *g_list;
}

bool PlugListMade() { return g_list != nullptr; }

// The graph's pointer is cleared before the list goes, so it is not left pointing at freed memory.
// References taken from ThePlugList end here too; a later call makes a new list.
void FreePlugList() {
  SetTransGraphPlugList(nullptr);
  g_list.reset();
}

bool IsSynthGroupNumber(int g) { return g >= 67 && g <= 82; }

std::string DefaultGroupName(int g) {
  if (g >= 1 && g <= 48) return TextOr(15021, "Track Insert") + " " + std::to_string(g);
  if (g == 49 || g == 50) return TextOr(15022, "Aux") + " " + std::to_string(g - 48);
  if (g >= 51 && g <= 66) return TextOr(15023, "Output Insert") + " " + std::to_string(g - 50);
  if (IsSynthGroupNumber(g)) {
    std::string n = TextOr(15118, "DXi / VSTi Synth") + " " + std::to_string(g - 66);
    if (g == 82) n += " " + TextOr(15119, "(Default)");
    return n;
  }
  // The Aux numbers go on from groups 49 and 50, which are Aux 1 and 2: group 83 is Aux 3 and
  // group 88 is Aux 8.
  if (g >= 83 && g <= 88) return TextOr(15022, "Aux") + " " + std::to_string(g - 80);
  if (g == 89) return TextOr(15117, "Input Monitor Insert");
  return "";
}

// Gives the groups their default names, or a synth group the name of the plug-in in its first
// slot. When alsoInitSynthNames is false, a synth group present in the host keeps its name,
// provided the names were set once before.
void InitTrackNames(bool alsoInitSynthNames) {
  TPluginHost* h = Host();
  for (int g = 1; g <= kGroupCount; ++g) {
    // A synth group keeps the name of the synth it holds.
    if (IsSynthGroupNumber(g) && !alsoInitSynthNames && g_namesSet && h && h->Group(g)) continue;
    g_names[g - 1] = DefaultGroupName(g);
    if (IsSynthGroupNumber(g) && h) {
      TTransGraphGroup* grp = h->Group(g);
      if (grp && grp->Slot(0)) {
        g_names[g - 1] = grp->PlugNameStr[0];
        if (g == 82) g_names[g - 1] += " " + TextOr(15119, "(Default)");
      }
    }
  }
  g_namesSet = true;
}

std::string GroupName(int g) {
  if (g < 1 || g > kGroupCount) return "";
  if (!g_namesSet) InitTrackNames(true);
  return g_names[g - 1];
}

void SetGroupName(int g, const std::string& name) {
  if (g < 1 || g > kGroupCount) return;
  if (!g_namesSet) InitTrackNames(true);
  // An empty name brings back the default for track groups 1 to 48; other groups keep the name
  // they have.
  g_names[g - 1] = name.empty() && g <= 48 ? DefaultGroupName(g) : name.empty() ? g_names[g - 1] : name;
}

// The ">> " and " <<" around the name of a group in use are taken off again by PluginMenuEntries,
// so both must use the same marks.
std::string GroupListEntry(int g) {
  TPluginHost* h = Host();
  const std::string name = GroupName(g);
  if (!h || h->GetTrackInputNumChans(g) == 0)
    return name + " " + (g <= 48 ? TextOr(15024, "[MIDI]") : TextOr(15025, "[Unavailable]"));
  if (h->Group(g)) return ">> " + name + " <<";
  return name;
}

void RefreshSynthPortName(int g) {
  if (!IsSynthGroupNumber(g)) return;
  std::string entry = GroupListEntry(g);
  if (entry.size() > 32) entry.resize(32);
  // Synth groups 67 to 82 fill the port names at indexes 17 to 32.
  Ini.OutputPortNames[static_cast<size_t>(g - 50)] = entry;
}

std::vector<std::string> SlotListEntries(bool synthList) {
  std::vector<std::string> out;
  const auto& dx = DxList(synthList);
  out.push_back(NoneName());
  // Starts at 1 because "None" already holds the place of entry 0; that keeps each index here
  // equal to its list position.
  for (size_t i = 1; i < dx.size(); ++i) out.push_back(EntryName(dx[i]));
  const std::string tag = synthList ? TextOr(15120, "< VSTi >") : TextOr(15114, "< VST >");
  for (const std::string& e : VstList(synthList)) out.push_back(tag + " " + EntryName(e));
  out.push_back(synthList ? TextOr(15121, "Add VSTi Plugin...") : TextOr(15113, "Add VST Plugin..."));
  return out;
}

// Only the synth menu numbers its plug-ins by list position and marks the current one. In the
// other menu every plug-in entry carries 0, so its number does not tell which was picked.
std::vector<TPluginMenuEntry> PluginMenuEntries(bool synthList, const std::string& currentPluginName,
                                                int& numPlugins) {
  std::vector<TPluginMenuEntry> out;
  const auto& dx = DxList(synthList);
  const auto& vst = VstList(synthList);
  // The number answers "can any plug-in of this kind be chosen": "None" does not count.
  numPlugins = static_cast<int>(dx.size()) - 1 + static_cast<int>(vst.size());
  // The shown name without " (Default)" and without the ">> " and " <<" of a list entry.
  std::string current = currentPluginName;
  const std::string def = " " + TextOr(15119, "(Default)");
  // Searched for anywhere, not just at the end, because a list entry puts its closing mark after
  // it, as in ">> Name (Default) <<".
  if (const size_t at = current.find(def); at != std::string::npos) current.erase(at, def.size());
  // The two marks take 3 characters each: ">> Synth 1 <<" has 13, and the 7 from index 3 on are
  // "Synth 1".
  if (current.size() > 6 && current.rfind(">> ", 0) == 0) current = current.substr(3, current.size() - 6);
  while (!current.empty() && current.back() == ' ') current.pop_back();
  while (!current.empty() && current.front() == ' ') current.erase(current.begin());
  const std::string tag = synthList ? TextOr(15120, "< VSTi >") : TextOr(15114, "< VST >");
  // The synth menu leaves "None" out; the other menu starts with it.
  for (size_t i = synthList ? 1 : 0; i < dx.size(); ++i) {
    const std::string name = i == 0 ? NoneName() : EntryName(dx[i]);
    out.push_back({name, synthList ? static_cast<int>(i) : 0, synthList && name == current});
  }
  for (size_t k = 0; k < vst.size(); ++k) {
    const std::string name = EntryName(vst[k]);
    out.push_back({tag + " " + name, synthList ? static_cast<int>(dx.size() + k) : 0, synthList && name == current});
  }
  // The synth menu's add entry is its list position plus 1000000, which keeps it apart from the
  // plug-ins: 5 DX and 3 VST entries give 1000008.
  const int addPos = static_cast<int>(dx.size() + vst.size());
  out.push_back({synthList ? TextOr(15121, "Add VSTi Plugin...") : TextOr(15113, "Add VST Plugin..."),
                 synthList ? 1000000 + addPos : 999999, false});
  return out;
}

// Only the first slot of a synth group holds a synth; its other slots choose from the effect
// lists.
bool SlotUsesSynthList(int g, int slotOneBased) { return slotOneBased == 1 && IsSynthGroupNumber(g); }

// The result 0 has several causes: no host, a number out of range, an empty slot, or a loaded
// plug-in that the lists do not hold.
int GetPluginComboIndex(int g, int slotOneBased) {
  TPluginHost* h = Host();
  if (!h || g < 1 || g > kGroupCount || slotOneBased < 1 || slotOneBased > 4) return 0;
  TTransGraphGroup* grp = h->Group(g);
  if (!grp) return 0;
  const std::string& uri = grp->PlugCLSIDStr[slotOneBased - 1];
  if (uri.empty() || uri == NoneName()) return 0;
  return PositionOf(SlotUsesSynthList(g, slotOneBased), uri);
}

// With 5 DX and 3 VST entries, positions 1 to 4 are DX, 5 to 7 are VST and 8 is the add entry.
// Anything else gives an empty choice, the same as "None".
TPluginChoice PluginAtListPosition(int g, int slotOneBased, int pos) {
  TPluginChoice c;
  const bool synth = SlotUsesSynthList(g, slotOneBased);
  const auto& dx = DxList(synth);
  const auto& vst = VstList(synth);
  const int dxCount = static_cast<int>(dx.size());
  if (pos <= 0) return c;
  if (pos < dxCount) {
    c.Uri = EntryValue(dx[static_cast<size_t>(pos)]);
    c.Name = EntryName(dx[static_cast<size_t>(pos)]);
  } else if (pos - dxCount < static_cast<int>(vst.size())) {
    c.Uri = EntryValue(vst[static_cast<size_t>(pos - dxCount)]);
    c.Name = EntryName(vst[static_cast<size_t>(pos - dxCount)]);
    c.IsVst = true;
  } else if (pos == dxCount + static_cast<int>(vst.size())) {
    c.IsAdd = true;
  }
  return c;
}

// Returns true only when the slot holds a plug-in afterwards, so choosing "None" also gives false.
// What tells a failed load apart is notConnected, which is written only then; the caller should
// pass it in empty.
bool LoadAPlugin(int g, int slotOneBased, int pos, std::string* notConnected) {
  TPluginHost* h = Host();
  if (!h || g < 1 || g > kGroupCount || slotOneBased < 1 || slotOneBased > 4) return false;
  // The group must exist before a slot can be changed. If it ends up without plug-ins, it is freed
  // again below.
  if (!h->PossiblyCreateTGG(g)) return false;
  // A synth is swapped only after the audio path has had time to leave it.
  if (slotOneBased == 1 && IsSynthGroupNumber(g)) WaitProcessingMessages(500);
  const TPluginChoice c = PluginAtListPosition(g, slotOneBased, pos);
  h->ChangePlugIn(g, slotOneBased - 1, c.Uri, c.Name);
  TTransGraphGroup* grp = h->Group(g);
  const bool filled = grp && grp->Slot(slotOneBased - 1);
  if (!filled && !c.Uri.empty() && notConnected) *notConnected = c.Name;
  const bool any = grp && grp->NumPlugsInTGG.load() > 0;
  // A synth group is named after its plug-in, or by its number when the first slot is empty: group
  // 70 becomes "Synth 4".
  if (IsSynthGroupNumber(g)) {
    std::string n = TextOr(15127, "Synth") + " " + std::to_string(g - 66);
    if (any && grp->Slot(0)) n = grp->PlugNameStr[0];
    if (g == 82) n += " " + TextOr(15119, "(Default)");
    SetGroupName(g, n);
  }
  // Comes after the naming, which still reads grp.
  if (!any) h->FreeGroup(g);
  return any && filled;
}

// Empties each slot whose plug-in is missing from the lists that slot chooses from. It does not
// call FreeGroup, even when no plug-in remains.
void DropUnlistedPlugins(int g) {
  TPluginHost* h = Host();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  if (!grp) return;
  for (int s = 1; s <= 4; ++s) {
    const std::string uri = grp->PlugCLSIDStr[s - 1];
    if (uri.empty()) continue;
    if (PositionOf(SlotUsesSynthList(g, s), uri) == 0) h->ChangePlugIn(g, s - 1, "", "");
  }
}

// The names come back as PresetKey stored them, so a preset saved as "a=b" is listed as "a_b".
// Lines without a name before the '=' are passed over.
std::vector<std::string> RegistryPresetNames(const std::string& uri) {
  std::vector<std::string> out;
  for (const std::string& line : GetPrivateProfileSection(PresetSection(uri), RegistryIniPath())) {
    const size_t p = line.find('=');
    if (p != std::string::npos && p > 0) out.push_back(line.substr(0, p));
  }
  return out;
}

// Stores the bytes as hex text, two digits each: 10 and 255 become "0AFF". Empty data is refused
// because loading and deleting take an empty value for a missing preset. Names that PresetKey maps
// to one key share an entry, so "a=b" replaces "a_b".
bool SaveRegistryPreset(const std::string& uri, const std::string& name, const std::vector<uint8_t>& data) {
  const std::string key = PresetKey(name);
  if (uri.empty() || key.empty() || data.empty()) return false;
  std::string hex;
  hex.reserve(data.size() * 2);
  char b[3];
  for (uint8_t v : data) {
    std::snprintf(b, sizeof b, "%02X", v);
    hex += b;
  }
  return WritePrivateProfileString(PresetSection(uri), key.c_str(), hex.c_str(), RegistryIniPath());
}

// The output is cleared first and again on a bad digit, so after a failure it is empty and never
// holds part of a preset.
bool LoadRegistryPreset(const std::string& uri, const std::string& name, std::vector<uint8_t>& data) {
  data.clear();
  const std::string hex = GetPrivateProfileString(PresetSection(uri), PresetKey(name), "", RegistryIniPath());
  if (hex.empty() || hex.size() % 2) return false;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  data.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nib(hex[i]), lo = nib(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      data.clear();
      return false;
    }
    // The first digit is the high half: "3C" gives 3 * 16 + 12 = 60.
    data.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

bool DeleteRegistryPreset(const std::string& uri, const std::string& name) {
  // Looked up first, so that deleting a preset that is not there reports false.
  if (GetPrivateProfileString(PresetSection(uri), PresetKey(name), "", RegistryIniPath()).empty()) return false;
  return WritePrivateProfileString(PresetSection(uri), PresetKey(name).c_str(), nullptr, RegistryIniPath());
}

// Slots count from 0 here, not from 1 as in LoadAPlugin. True means that the slot held a plug-in,
// not that the preset was written, since SavePreset's outcome is not passed on.
bool SaveSlotPreset(int g, int slot, const std::string& name) {
  TPluginHost* h = Host();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  TTransGraph* s = grp && slot >= 0 && slot < 4 ? grp->Slot(slot) : nullptr;
  if (!s) return false;
  std::lock_guard<std::mutex> lock(grp->Lock);
  s->SavePreset(name);
  return true;
}

bool LoadSlotPreset(int g, int slot, const std::string& name) {
  TPluginHost* h = Host();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  TTransGraph* s = grp && slot >= 0 && slot < 4 ? grp->Slot(slot) : nullptr;
  if (!s) return false;
  // The group's lock is held while the preset goes in, so other code that takes this lock does not
  // meet the slot halfway through the change.
  std::lock_guard<std::mutex> lock(grp->Lock);
  s->LoadPreset(name);
  return true;
}

bool DeleteSlotPreset(int g, int slot, const std::string& name) {
  TPluginHost* h = Host();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  TTransGraph* s = grp && slot >= 0 && slot < 4 ? grp->Slot(slot) : nullptr;
  if (!s) return false;
  s->DeletePreset(name);
  return true;
}

// Needs a live plug-in instance, not just a filled slot, and returns the instance's own answer,
// unlike the calls above.
bool ApplySlotBuiltInPreset(int g, int slot, const std::string& presetUri) {
  TPluginHost* h = Host();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  TTransGraph* s = grp && slot >= 0 && slot < 4 ? grp->Slot(slot) : nullptr;
  if (!s || !s->Instance()) return false;
  std::lock_guard<std::mutex> lock(grp->Lock);
  return s->Instance()->ApplyBuiltInPreset(presetUri);
}

}  // namespace vx
