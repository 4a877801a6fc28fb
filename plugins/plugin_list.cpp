/*
 * Finds the installed plug-ins and keeps them in text files in the program folder, one
 * "name=location" entry per line. TPlugList loads these files and, depending on its mode, compares
 * the raw count stored in them with a fresh one. When they do not match, Update has
 * TFilterMapper2Enum read every candidate's description, run the usable ones in a separate test
 * process and sort them into effects and instruments. Plug-ins that fail the test go into the
 * exclusion file, which later scans read first. The count file and the load marker are written to
 * disk ahead of risky steps, so that a crash leaves a trace for the next start.
 */
#include "plugins/plugin_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/plugins/lv2_host.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TPluginListVars PluginListVars;
namespace {

constexpr const char* kDXList = "DXPluginList.ini";
constexpr const char* kDXiList = "DXiPluginList.ini";
constexpr const char* kVSTList = "VSTPluginList.ini";
constexpr const char* kVSTiList = "VSTiPluginList.ini";
constexpr const char* kExcludeFile = "DXPlugExclude.ini";
constexpr const char* kLogFile = "PluginScanLog.log";
constexpr const char* kMaxFile = "MaxPluginsToScan.txt";
constexpr const char* kMarkerFile = "PluginLoadMarker.txt";

std::string Lower(std::string s) {
  // The cast matters: bytes above 127, as in UTF-8 names, would be negative as plain char, and
  // std::tolower is undefined for those.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only a regular file, or a link to one, counts; a folder of that name does not.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TextOr(int id, const char* fallback) {
  // The designed English text unless the catalogue holds the message.
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  // A message that is held but empty falls back to the English text too.
  return s.empty() ? fallback : s;
}

// The entry has a name and an empty value, so choosing it yields no plug-in.
std::string NoneEntry() { return TextOr(15067, "None="); }

// Keys of the exclusion file, cached and read again when the file changes.
struct TExcludeCache {
  std::set<std::string> Uris;
  // Modification time of the file when Uris was read; it means something only while Loaded is
  // true.
  struct timespec Stamp {};
  bool Loaded = false;
};
TExcludeCache& ExcludeCache() {
  static TExcludeCache c;
  return c;
}

// An entry without '=' gives an empty name.
std::string NameOf(const std::string& entry) {
  std::string n, v;
  SplitAtLastEquals(entry, n, v);
  return n;
}

}  // namespace

std::string PluginFilePath(const std::string& name) { return ProgramFolderPath() + name; }

void WritePluginScanLog(const std::string& text, bool startNew, bool addSpacer) {
  const std::string path = PluginFilePath(kLogFile);
  EnsureFolder(ProgramFolderPath());
  // Deleting the old file first lets the append below serve both for a new log and for a further
  // line.
  if (startNew) ::unlink(path.c_str());
  // Opened and closed for every line, so the log survives a crash of the scan.
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", text.c_str());
    if (addSpacer) std::fputs(" \n", f);
    std::fclose(f);
  }
}

// Takes the scan limit from the first line of the count file. "Max=12" gives 12, while "Max=12x"
// or "Max=" sets no limit. If the file is missing or starts differently, the limit already in
// force stays.
void ReadMaxPluginsToScan() {
  std::vector<std::string> lines;
  ReadFileLines(PluginFilePath(kMaxFile), lines, 256);
  if (lines.empty() || lines[0].rfind("Max=", 0) != 0) return;
  const std::string rest = lines[0].substr(4);
  // A value that is not a whole number limits nothing.
  char* end = nullptr;
  // strtol reports overflow only through errno and never clears it, so it is reset first.
  errno = 0;
  const long v = std::strtol(rest.c_str(), &end, 10);
  // The bounds also keep the value within int for the cast below. Small negative numbers are
  // accepted and make the scan count nothing.
  if (rest.empty() || errno != 0 || *end != '\0' || v > kNoScanLimit || v < -1000000)
    PluginListVars.MaxPluginsToScan = kNoScanLimit;
  else
    PluginListVars.MaxPluginsToScan = static_cast<int>(v);
}

void WriteMaxPluginsToScanFile(const std::string& text, bool startNew) {
  const std::string path = PluginFilePath(kMaxFile);
  EnsureFolder(ProgramFolderPath());
  // With startNew the file ends up holding this one line, which is all ReadMaxPluginsToScan looks
  // at.
  if (startNew) ::unlink(path.c_str());
  // Written in place and closed at once: the number must be on disk before
  // the next plug-in is looked at.
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", text.c_str());
    std::fclose(f);
  }
}

// Splits at the last '=', because a plug-in's name may contain one: "A=B=/x/y.so" gives name "A=B"
// and value "/x/y.so". Text without '=', or with its only one in front, leaves both parts empty.
void SplitAtLastEquals(const std::string& text, std::string& name, std::string& value) {
  const size_t p = text.rfind('=');
  if (p == std::string::npos) {
    name.clear();
    value.clear();
    return;
  }
  name = text.substr(0, p);
  value = p == 0 ? std::string() : text.substr(p + 1);
}

std::vector<std::string> ReadPluginListFile(const std::string& path) {
  std::vector<std::string> lines;
  std::string data;
  // A file that cannot be read gives an empty list, so callers cannot tell it from an empty one.
  if (!ReadWholeFile(path, data, 64u << 20).Ok()) return lines;
  for (std::string& l : SplitFileLines(data, 4096)) {
    // Blank lines and NULs from a damaged file are no entries.
    l.erase(std::remove(l.begin(), l.end(), '\0'), l.end());
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
    if (!l.empty()) lines.push_back(std::move(l));
  }
  return lines;
}

bool WritePluginListFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& l : lines) data += l + "\n";
  EnsureFolder(ProgramFolderPath());
  return WriteFileReplacing(path, data);
}

// Inserts by binary search, so the list must already be in lower-case order, as it is when built
// from empty by this function alone. The whole entry is compared without regard to case: two
// plug-ins of the same name but different URIs both stay, and of two entries differing only in
// case the first is kept.
void AddSortedUnique(std::vector<std::string>& list, const std::string& entry) {
  const std::string key = Lower(entry);
  auto it = std::lower_bound(list.begin(), list.end(), key,
                             [](const std::string& a, const std::string& k) { return Lower(a) < k; });
  if (it != list.end() && Lower(*it) == key) return;
  list.insert(it, entry);
}

bool IsPluginExcluded(const std::string& uri) {
  TExcludeCache& c = ExcludeCache();
  const std::string path = PluginFilePath(kExcludeFile);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // Seconds and nanoseconds must both match for the cached keys to be used again.
  const bool same = exists && c.Loaded && st.st_mtim.tv_sec == c.Stamp.tv_sec && st.st_mtim.tv_nsec == c.Stamp.tv_nsec;
  // Without a file nothing is excluded, and a file that appears later is read whatever its time
  // stamp.
  if (!exists) {
    c.Uris.clear();
    c.Loaded = false;
  } else if (!same) {
    c.Uris.clear();
    for (const std::string& e : ReadPluginListFile(path)) {
      // "URI=name": the URI is everything before the first '=' after its scheme.
      const size_t p = e.find('=');
      c.Uris.insert(p == std::string::npos ? e : e.substr(0, p));
    }
    c.Stamp = st.st_mtim;
    c.Loaded = true;
  }
  return c.Uris.count(uri) > 0;
}

void AddPluginToExcludeFile(const std::string& uri, const std::string& name) {
  if (IsPluginExcluded(uri)) return;
  std::vector<std::string> list;
  // The file is read again and re-sorted entry by entry, since it may have been edited by hand and
  // AddSortedUnique relies on the order.
  for (const std::string& e : ReadPluginListFile(PluginFilePath(kExcludeFile))) AddSortedUnique(list, e);
  AddSortedUnique(list, uri + "=" + (name.empty() ? uri : name));
  WritePluginListFile(PluginFilePath(kExcludeFile), list);
  // Forces the next query to read the file, even if the write fell within the same time stamp as
  // the last read.
  ExcludeCache().Loaded = false;
}

// The texts are fragments for the middle of a log line, as in "Plugin X (uri) crashed in its test
// run".
const char* ProbeResultText(TProbeResult r) {
  switch (r) {
    case TProbeResult::Ok: return "ran";
    case TProbeResult::Failed: return "failed to run";
    case TProbeResult::Crashed: return "crashed";
    case TProbeResult::Hung: return "did not finish in time (hung)";
    case TProbeResult::NotRun: return "could not be tested";
  }
  return "";
}

// ---------------------------------------------------------------------------
// Scan

namespace {

// What the scan looks at now, in the progress window's caption.
void ScanCaption(const std::string& text) {
  if (PluginListVars.ScanCaption) PluginListVars.ScanCaption(text);
}

void AdvanceScanProgress(int done, int total) {
  if (PluginListVars.ScanProgress) PluginListVars.ScanProgress(15063, done, total);
}

}  // namespace

// Always reads the candidates' URIs and counts them; descriptions are read and plug-ins run only
// for a complete scan. TPlugList uses the short form to learn cheaply whether its stored lists
// still fit.
TFilterMapper2Enum::TFilterMapper2Enum(bool useExcludeList, bool displayProgressDialog, bool doCompleteScan) {
  // The short form shows no progress. TPlugList::Update switches this on when it goes on with the
  // same object.
  UseProgress = displayProgressDialog && doCompleteScan;
  for (const std::string& e : ReadPluginListFile(PluginFilePath(kExcludeFile))) AddSortedUnique(ExcludeStrList, e);
  Available = Lv2WorldAvailable();
  if (!Available) {
    if (UiServices.ErrorBox)
      UiServices.ErrorBox(TextOr(15068, "Failed creating IFilterMapper2 object."), TextOr(15061, "Error"));
    return;
  }
  const auto progress = [this](int textId) {
    if (UseProgress && PluginListVars.ScanProgress) PluginListVars.ScanProgress(textId, 0, 0);
  };
  progress(15069);
  WritePluginScanLog("Plugin Scan Log", true, true);
  WritePluginScanLog("Reading the installed LV2 plug-in descriptions...", false, false);
  Candidates = Lv2PluginUris();
  WritePluginScanLog("  ... LV2 plug-in descriptions read", false, true);
  progress(15062);
  WritePluginScanLog("Counting candidate plugins in the Enum...", false, false);
  // The limit must be read before the counting, which rewrites the count file when there is no
  // limit and removes it after a full pass.
  ReadMaxPluginsToScan();
  if (PluginListVars.MaxPluginsToScan < kNoScanLimit)
    WritePluginScanLog("Plugin Enum Max was set by " + PluginFilePath(kMaxFile), false, false);
  CountItemsInRawEnum();
  progress(0);
  WritePluginScanLog(" ... " + std::to_string(DXRawPlugCount) + " candidate plugins were counted.", false, true);
  WritePluginScanLog(
      "If the number of plugins did not change since the last successful scan, this is an error-free end of the log.",
      false, true);
  if (doCompleteScan) EnumThePlugins(useExcludeList);
}

// Both raw counts get the same number, since effects and instruments are not told apart yet. With
// no limit and 3 candidates the file goes through Max=0, 1, 2 and 3 and is then deleted. If the
// program dies on the way, the last number stays and is the limit at the next start. With "Max=2"
// and 5 candidates the count stops at 2 and the file remains.
void TFilterMapper2Enum::CountItemsInRawEnum() {
  // A negative limit counts nothing and leaves the file in place.
  if (PluginListVars.MaxPluginsToScan < 0) {
    DXRawPlugCount = DXiRawPlugCount = 0;
    return;
  }
  const bool unlimited = PluginListVars.MaxPluginsToScan == kNoScanLimit;
  if (unlimited) WriteMaxPluginsToScanFile("Max=0", true);
  int counted = 0;
  for (size_t i = 0; i < Candidates.size(); ++i) {
    ++counted;
    if (unlimited) WriteMaxPluginsToScanFile("Max=" + std::to_string(counted), true);
    if (counted >= PluginListVars.MaxPluginsToScan) {
      // The limit stays in force for later starts.
      DXRawPlugCount = DXiRawPlugCount = counted;
      return;
    }
  }
  DXRawPlugCount = DXiRawPlugCount = counted;
  WritePluginScanLog("Counted " + std::to_string(counted) + " plugins successfully.", false, false);
  ::unlink(PluginFilePath(kMaxFile).c_str());
}

// Works in three passes: filter the candidates by exclusion and description, run those left in the
// test process, then sort them by result. It may run on an object that has only counted so far,
// and starts with empty result lists each time.
void TFilterMapper2Enum::EnumThePlugins(bool useExcludeList) {
  DXNameAndCLSIDStrList.clear();
  DXiNameAndCLSIDStrList.clear();
  // The window shows from the start: reading some hundred plug-ins'
  // descriptions takes seconds, in which it is kept painted.
  const bool shown = UseProgress && PluginListVars.ScanProgress;
  if (shown) PluginListVars.ScanProgress(15063, 0, 0);
  auto painted = std::chrono::steady_clock::now();
  WritePluginScanLog("Scanning candidate plugins...", false, true);
  // The inner max keeps a negative limit from turning into a huge size_t: -1 becomes 0 and nothing
  // is scanned.
  const size_t limit = std::min(Candidates.size(), static_cast<size_t>(std::max(0, PluginListVars.MaxPluginsToScan)));
  std::set<std::string> excluded;
  // Exclusion entries have the URI in front, so the key ends at the first '='. An entry without
  // one is taken whole.
  for (const std::string& e : ExcludeStrList) excluded.insert(e.substr(0, e.find('=')));
  std::vector<TLv2PluginInfo> toProbe;
  for (size_t i = 0; i < limit; ++i) {
    // Repainting at most every 50 ms keeps the window alive without slowing the scan.
    if (shown && std::chrono::steady_clock::now() - painted >= std::chrono::milliseconds(50)) {
      PluginListVars.ScanProgress(15063, 0, 0);
      painted = std::chrono::steady_clock::now();
    }
    const std::string& uri = Candidates[i];
    WritePluginScanLog("Checking plugin GUID " + uri + " ...", false, false);
    if (useExcludeList && excluded.count(uri)) {
      ScanCaption(TextOr(15064, "Excluded Plugin") + " " + uri);
      WritePluginScanLog(" ... Plugin is in the Exclude list, so it is ignored", false, true);
      continue;
    }
    WritePluginScanLog(" ... Reading FriendlyName ...", false, false);
    TLv2PluginInfo info;
    if (!FindLv2Plugin(uri, info) || info.Name.empty()) {
      ScanCaption(TextOr(15065, "Plugin CLSID or Name Invalid"));
      WritePluginScanLog(" ... GUID or FriendlyName is Invalid, or the plugin needs what this host lacks: skipped",
                         false, true);
      continue;
    }
    WritePluginScanLog(" ... FriendlyName = " + info.Name, false, false);
    WritePluginScanLog(" ... Checking if the plugin is DXi ...", false, false);
    // An effect without audio input has nothing to process, whereas an instrument needs none.
    if (!info.Instrument && info.AudioInputs == 0) {
      WritePluginScanLog(" ... Plugin has no audio input and no MIDI input: skipped", false, true);
      continue;
    }
    ScanCaption(info.Name);
    toProbe.push_back(info);
  }
  // Each plug-in's code runs first in the plug-in test program.
  std::vector<std::string> uris;
  for (const auto& p : toProbe) uris.push_back(p.Uri);
  WritePluginScanLog("Running " + std::to_string(uris.size()) + " plugins once in a test process...", false, true);
  const int total = static_cast<int>(uris.size());
  if (shown) PluginListVars.ScanProgress(15063, 0, total);
  std::string notTested;
  // Results are matched to toProbe by index, so uris must keep the same order and length.
  const std::vector<TProbeResult> results =
      ProbePluginsOutOfProcess(uris, shown ? &AdvanceScanProgress : nullptr, &notTested);
  if (shown) PluginListVars.ScanProgress(0, total, total);
  for (size_t i = 0; i < toProbe.size(); ++i) {
    const TLv2PluginInfo& p = toProbe[i];
    if (results[i] == TProbeResult::NotRun) {
      // Nothing is known of it: neither listed nor excluded, so the next scan tries it.
      WritePluginScanLog("Plugin " + p.Name + " (" + p.Uri + ") " + ProbeResultText(results[i]) + ": not listed",
                         false, true);
      continue;
    }
    if (results[i] != TProbeResult::Ok) {
      WritePluginScanLog("Plugin " + p.Name + " (" + p.Uri + ") " + ProbeResultText(results[i]) +
                             " in its test run: added to the Exclude list",
                         false, true);
      AddPluginToExcludeFile(p.Uri, p.Name);
      // The exclusion file alone would not do: ExcludeStrList was read in the constructor, and
      // another pass on this object looks only there.
      AddSortedUnique(ExcludeStrList, p.Uri + "=" + p.Name);
      continue;
    }
    if (p.Instrument) {
      // List entries are name first, URI last, the reverse of the exclusion file.
      AddSortedUnique(DXiNameAndCLSIDStrList, p.Name + "=" + p.Uri);
      WritePluginScanLog(" ... " + p.Name + ": Plugin IS DXi, added to DXiPluginList.ini", false, false);
    } else {
      AddSortedUnique(DXNameAndCLSIDStrList, p.Name + "=" + p.Uri);
      WritePluginScanLog(" ... " + p.Name + ": Plugin IS NOT DXi, added to DXPluginList.ini", false, false);
    }
  }
  DXValidPlugCount = static_cast<int>(DXNameAndCLSIDStrList.size());
  DXiValidPlugCount = static_cast<int>(DXiNameAndCLSIDStrList.size());
  if (!notTested.empty()) {
    WritePluginScanLog(notTested, false, true);
    if (UiServices.ErrorBox) UiServices.ErrorBox(notTested, TextOr(15061, "Error"));
  }
  WritePluginScanLog("The plugin scan apparently succeeded without fatal errors.", false, true);
}

// ---------------------------------------------------------------------------
// Lists

namespace {

// Loads a VST list, dropping entries whose file is gone (the file keeps them).
void LoadVstList(const std::string& file, std::vector<std::string>& list, int& count) {
  list.clear();
  for (const std::string& e : ReadPluginListFile(PluginFilePath(file))) {
    std::string n, path;
    SplitAtLastEquals(e, n, path);
    // Entries without a name are dropped as well. Sorting happens here, so the order in memory can
    // differ from that of the file.
    if (!n.empty() && FileExists(path)) AddSortedUnique(list, e);
  }
  count = static_cast<int>(list.size());
}

// Reads the count that Update writes as the last line: "RawPlugCount=57" gives 57. An empty list,
// another last line or trailing characters give 0, which the constructor takes as no usable count.
int StoredRawCount(const std::vector<std::string>& list) {
  if (list.empty()) return 0;
  std::string n, v;
  SplitAtLastEquals(list.back(), n, v);
  if (n != "RawPlugCount") return 0;
  char* end = nullptr;
  const long c = std::strtol(v.c_str(), &end, 10);
  return v.empty() || *end ? 0 : static_cast<int>(c);
}

}  // namespace

// Mode 0 takes the stored lists as they are, mode 1 takes them only if the stored raw counts equal
// a fresh count, and mode 2 scans. Modes 0 and 1 turn into 2 when the files do not fit. The VST
// lists are loaded in every mode, as the scan does not touch them.
TPlugList::TPlugList(int thePlugEnumMode) : PlugEnumMode(thePlugEnumMode) {
  LoadVstList(kVSTList, VSTNameAndPathStrList, VSTValidPlugCount);
  LoadVstList(kVSTiList, VSTiNameAndPathStrList, VSTiValidPlugCount);
  if (PlugEnumMode == 0 || PlugEnumMode == 1) {
    DXNameAndCLSIDStrList = ReadPluginListFile(PluginFilePath(kDXList));
    DXiNameAndCLSIDStrList = ReadPluginListFile(PluginFilePath(kDXiList));
  }
  if (PlugEnumMode == 0) {
    // The last line is the raw count, not a plug-in, and must go before the list is used. One list
    // may already be trimmed when the other turns out empty; that does no harm, since Update
    // replaces both.
    for (auto* l : {&DXNameAndCLSIDStrList, &DXiNameAndCLSIDStrList}) {
      if (l->empty()) PlugEnumMode = 2;
      else l->pop_back();
    }
  } else if (PlugEnumMode == 1) {
    const int dxRaw = StoredRawCount(DXNameAndCLSIDStrList), dxiRaw = StoredRawCount(DXiNameAndCLSIDStrList);
    if (dxRaw == 0 && dxiRaw == 0) {
      PlugEnumMode = 2;
    } else {
      // Counts only, with no descriptions read and no plug-in run.
      FFilterMapper2Enum = std::make_unique<TFilterMapper2Enum>(true, false, false);
      // With 120 stored and 121 counted, for example, the lists are built anew.
      if (dxRaw != FFilterMapper2Enum->DXRawPlugCount) PlugEnumMode = 2;
      else DXNameAndCLSIDStrList.pop_back();
      if (PlugEnumMode != 2) {
        if (dxiRaw != FFilterMapper2Enum->DXiRawPlugCount) PlugEnumMode = 2;
        else DXiNameAndCLSIDStrList.pop_back();
      }
      // On a mismatch the object is kept, so that Update can go on from its finished count instead
      // of counting again.
      if (PlugEnumMode == 1) FFilterMapper2Enum.reset();
    }
  }
  if (PlugEnumMode == 2) {
    Update();
  } else {
    // A list file must start with the "None" entry; a damaged one gets it back.
    for (auto* l : {&DXNameAndCLSIDStrList, &DXiNameAndCLSIDStrList})
      if (l->empty() || NameOf((*l)[0]) != NameOf(NoneEntry())) l->insert(l->begin(), NoneEntry());
    // These counts include the "None" entry, as they do after Update.
    DXValidPlugCount = static_cast<int>(DXNameAndCLSIDStrList.size());
    DXiValidPlugCount = static_cast<int>(DXiNameAndCLSIDStrList.size());
  }
}

TPlugList::~TPlugList() = default;

namespace {
// Returns a copy. Without a TPlugList the list is read from disk at each call, so lookups work
// before one exists.
std::vector<std::string> VstListOf(const TPlugList* list, bool synth) {
  if (list) return synth ? list->VSTiNameAndPathStrList : list->VSTNameAndPathStrList;
  std::vector<std::string> l;
  int count = 0;
  LoadVstList(synth ? kVSTiList : kVSTList, l, count);
  return l;
}
}  // namespace

std::string VstPathForListedName(const TPlugList* list, const std::string& name, bool synth) {
  if (name.empty()) return "";
  for (const std::string& e : VstListOf(list, synth)) {
    std::string n, path;
    SplitAtLastEquals(e, n, path);
    // The name must match exactly, including case; the first entry that has a path wins.
    if (n == name && !path.empty()) return path;
  }
  return "";
}

bool IsListedVstPath(const TPlugList* list, const std::string& path) {
  if (path.empty()) return false;
  // Effects and instruments are both searched, as the caller gives only a path.
  for (bool synth : {false, true})
    for (const std::string& e : VstListOf(list, synth)) {
      std::string n, p;
      SplitAtLastEquals(e, n, p);
      if (p == path) return true;
    }
  return false;
}

void TPlugList::Update() {
  // An object left by the constructor has already counted and lacks only the scan proper;
  // otherwise a new one does everything.
  if (FFilterMapper2Enum) {
    FFilterMapper2Enum->UseProgress = true;
    FFilterMapper2Enum->EnumThePlugins(true);
  } else {
    FFilterMapper2Enum = std::make_unique<TFilterMapper2Enum>(true, true, true);
  }
  TFilterMapper2Enum& e = *FFilterMapper2Enum;
  PlugEnumMode = 2;
  auto rebuild = [&](std::vector<std::string>& own, const std::vector<std::string>& found, int raw, int& valid,
                     int& rawOut, const char* file) {
    rawOut = raw;
    // The "None" entry counts as valid, while the raw count goes only into the file's copy. With 3
    // plug-ins found, own and valid come to 4 and the file has 5 lines.
    own = found;
    own.insert(own.begin(), NoneEntry());
    valid = static_cast<int>(own.size());
    std::vector<std::string> lines = own;
    lines.push_back("RawPlugCount=" + std::to_string(raw));
    WritePluginListFile(PluginFilePath(file), lines);
  };
  rebuild(DXNameAndCLSIDStrList, e.DXNameAndCLSIDStrList, e.DXRawPlugCount, DXValidPlugCount, DXRawPlugCount, kDXList);
  rebuild(DXiNameAndCLSIDStrList, e.DXiNameAndCLSIDStrList, e.DXiRawPlugCount, DXiValidPlugCount, DXiRawPlugCount,
          kDXiList);
  FFilterMapper2Enum.reset();
}

// Returns the position in a combined list in which the DX or DXi entries come before the VST ones.
// With 12 DX entries and 3 VST ones, a new plug-in lands at 3 and the result is 15.
int TPlugList::AddVSTToList(const std::string& plugPath, bool isASynth) {
  auto& list = isASynth ? VSTiNameAndPathStrList : VSTNameAndPathStrList;
  const int dx = isASynth ? DXiValidPlugCount : DXValidPlugCount;
  std::string base = plugPath.substr(plugPath.find_last_of('/') + 1);
  // Cuts the extension, so "/x/Foo.so" is listed as "Foo". A leading dot is not taken for an
  // extension, which would leave the name empty.
  if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  // A plug-in whose base name is already listed, whatever its case or folder, is not added again;
  // the existing entry's position is returned.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
    if (Lower(NameOf(list[static_cast<size_t>(i)])) == Lower(base)) return i + dx;
  // Appended rather than sorted in, so positions handed out earlier stay valid.
  list.push_back(base + "=" + plugPath);
  const char* file = isASynth ? kVSTiList : kVSTList;
  ::unlink(PluginFilePath(file).c_str());
  WritePluginListFile(PluginFilePath(file), list);
  (isASynth ? VSTiValidPlugCount : VSTValidPlugCount) = static_cast<int>(list.size());
  return static_cast<int>(list.size()) - 1 + dx;
}

// plugIndx counts within the VST list alone, without the DX offset that AddVSTToList adds to its
// result. A position outside the list changes nothing.
void TPlugList::RemoveVSTFromList(int plugIndx, bool isASynth) {
  auto& list = isASynth ? VSTiNameAndPathStrList : VSTNameAndPathStrList;
  if (plugIndx < 0 || plugIndx >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + plugIndx);
  const char* file = isASynth ? kVSTiList : kVSTList;
  ::unlink(PluginFilePath(file).c_str());
  (isASynth ? VSTiValidPlugCount : VSTValidPlugCount) = static_cast<int>(list.size());
  // When the last entry goes, the file stays deleted, which reads back as an empty list.
  if (!list.empty()) WritePluginListFile(PluginFilePath(file), list);
}

// ---------------------------------------------------------------------------
// Load marker

void WritePluginLoadMarker(const std::string& uri) {
  EnsureFolder(ProgramFolderPath());
  const std::string path = PluginFilePath(kMarkerFile);
  // Mode "w" drops any earlier marker, so the file names one plug-in at most.
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "%s\n", uri.c_str());
    // fflush hands the text to the system and fsync puts it on disk, so the marker is there even
    // if the program dies right after.
    std::fflush(f);
    ::fsync(::fileno(f));
    std::fclose(f);
  }
}

void ClearPluginLoadMarker() { ::unlink(PluginFilePath(kMarkerFile).c_str()); }

// A marker still present at this point names a plug-in whose load was never followed by
// ClearPluginLoadMarker. That plug-in is excluded and its name returned, or an empty string when
// there is no marker.
std::string ExcludePluginLeftInLoadMarker() {
  const std::vector<std::string> lines = ReadPluginListFile(PluginFilePath(kMarkerFile));
  // Removed before anything else is done, so that one marker is acted on only once.
  ClearPluginLoadMarker();
  if (lines.empty()) return "";
  const std::string uri = lines[0];
  TLv2PluginInfo info;
  // The URI stands in when the plug-in can no longer be found or has no name.
  const std::string name = FindLv2Plugin(uri, info) && !info.Name.empty() ? info.Name : uri;
  AddPluginToExcludeFile(uri, name);
  return name;
}

}  // namespace vx
