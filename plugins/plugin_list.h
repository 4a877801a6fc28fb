#pragma once
// Plug-in discovery and the cached plug-in lists. Installed LV2 plug-ins are
// read from their descriptions (lilv); effects (audio in and out) form the
// DX list, instruments (MIDI in, audio out) the DXi list, each entry
// "name=URI". VST plug-ins are shared objects the user adds; their lists hold
// "name=path". All files lie in the program folder:
//   DXPluginList.ini, DXiPluginList.ini   "None=", the entries, "RawPlugCount=n"
//   VSTPluginList.ini, VSTiPluginList.ini the entries
//   DXPlugExclude.ini                     "URI=name" per excluded plug-in
//   PluginScanLog.log                     the last scan's log
//   MaxPluginsToScan.txt                  "Max=n": how many plug-ins a scan visits
//   PluginLoadMarker.txt                  the plug-in being loaded into a slot
//
// A plug-in's code first runs in a scan, in the plug-in test program with a
// time limit: a plug-in that crashes, hangs or fails there is logged and put
// on the exclusion list, so later scans skip it without running it. Loading into a
// slot writes the marker naming the plug-in and clears it after; a marker
// found at start-up means the program died loading that plug-in, which is then
// excluded.
//
// Everything here runs on the main thread.
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vx {

// "Max=" of the scan-limit file; 1,000,000 means no limit.
constexpr int kNoScanLimit = 1000000;

std::string PluginFilePath(const std::string& name);
void WritePluginScanLog(const std::string& text, bool startNew, bool addSpacer);
// Reads "MaxPluginsToScan.txt"; a value that is not a whole number counts as no limit.
void ReadMaxPluginsToScan();
void WriteMaxPluginsToScanFile(const std::string& text, bool startNew);
// Text cut at its last '=': Name before, Value after; Value is empty when the
// '=' is first or missing, Name empty when it is missing.
void SplitAtLastEquals(const std::string& text, std::string& name, std::string& value);

// Reads a list file (one entry per line, at most 64 MB); empty when missing.
std::vector<std::string> ReadPluginListFile(const std::string& path);
// Writes the lines through a temporary file; false when it cannot be written.
bool WritePluginListFile(const std::string& path, const std::vector<std::string>& lines);

// The excluded URIs (the keys of DXPlugExclude.ini), read again after every change.
bool IsPluginExcluded(const std::string& uri);
void AddPluginToExcludeFile(const std::string& uri, const std::string& name);

// Result of a plug-in's test run in the plug-in test program
// (platform/plugins/plugin_probe.h). NotRun: the test program could not be
// started or gave up before the plug-in's turn; nothing is known of it.
enum class TProbeResult { Ok, Failed, Crashed, Hung, NotRun };
const char* ProbeResultText(TProbeResult r);
// Runs each plug-in once in copies of the test program (up to four at once,
// each running a share of the list in turn; a crash or hang ends that copy
// and a new one goes on after that plug-in). A plug-in that crashed among
// others is run again alone before it counts as crashed. progress, when
// given, is told (done, total) after each plug-in but the last, and again at
// least every 50 ms while it waits, so that a window it shows stays painted.
// why, when given, receives the reason when some plug-ins were not run.
std::vector<TProbeResult> ProbePluginsOutOfProcess(const std::vector<std::string>& uris,
                                                   void (*progress)(int done, int total) = nullptr,
                                                   std::string* why = nullptr);
// Tests a VST library in the test program: loads and opens it there and
// reports whether it is an instrument. False when the library crashed, hung,
// is no VST plug-in, or the test program could not be started.
bool ProbeVstPluginOutOfProcess(const std::string& path, bool& isSynth, int timeoutMs = 5000);

// The scan (the filter-mapper enumerator of the plug-in lists).
class TFilterMapper2Enum {
 public:
  TFilterMapper2Enum(bool useExcludeList, bool displayProgressDialog, bool doCompleteScan);
  void EnumThePlugins(bool useExcludeList);
  void CountItemsInRawEnum();

  bool Available = false;  // lilv's world loaded
  bool UseProgress = false;
  std::vector<std::string> Candidates;  // URIs in lilv's order
  std::vector<std::string> DXNameAndCLSIDStrList, DXiNameAndCLSIDStrList;  // sorted, no duplicates
  std::vector<std::string> ExcludeStrList;                                 // "URI=name"
  int DXValidPlugCount = 0, DXRawPlugCount = 0, DXiValidPlugCount = 0, DXiRawPlugCount = 0;
};

class TPlugList {
 public:
  explicit TPlugList(int thePlugEnumMode);
  ~TPlugList();
  // Rescans the system and rewrites the DX and DXi list files.
  void Update();
  // Adds "name=path" (name = file name without extension) to the VST or VSTi
  // list; answers the combined index of the new or existing entry.
  int AddVSTToList(const std::string& plugPath, bool isASynth);
  void RemoveVSTFromList(int plugIndx, bool isASynth);

  std::vector<std::string> DXNameAndCLSIDStrList, DXiNameAndCLSIDStrList;  // entry 0 "None="
  std::vector<std::string> VSTNameAndPathStrList, VSTiNameAndPathStrList;
  int PlugEnumMode = 1;
  int DXValidPlugCount = 0, DXRawPlugCount = 0, DXiValidPlugCount = 0, DXiRawPlugCount = 0;
  int VSTValidPlugCount = 0, VSTiValidPlugCount = 0;

 private:
  std::unique_ptr<TFilterMapper2Enum> FFilterMapper2Enum;
};

// The VST (or, with synth, VSTi) library path listed under `name`: from the
// plug-in lists when made, else from the list file; empty when not listed
// or the file is gone.
std::string VstPathForListedName(const TPlugList* list, const std::string& name, bool synth);
// Whether `path` is a library listed in the VST or VSTi list.
bool IsListedVstPath(const TPlugList* list, const std::string& path);

// Load marker around running a plug-in's code in a slot.
void WritePluginLoadMarker(const std::string& uri);
void ClearPluginLoadMarker();
// At start-up: a marker left by a killed load excludes that plug-in; answers
// its name (empty when there was no marker).
std::string ExcludePluginLeftInLoadMarker();

struct TPluginListVars {
  int MaxPluginsToScan = kNoScanLimit;
  // Time a plug-in's test run may take before it counts as hung.
  int PluginProbeTimeoutMs = 5000;
  // Set by the host's creation: the plug-in excluded that way this start.
  std::string PluginExcludedAtStart{};
  // The scan's progress window, while the scan uses one: textId the message
  // it shows (15069 at the start, 15062 while counting, 15063 while the
  // plug-ins are tried, with how many of total are done; total 0 shows no
  // count), 0 closes it (the host window fills it in).
  void (*ScanProgress)(int textId, int done, int total) = nullptr;
  // The open progress window's caption: the plug-in the scan looks at, or
  // why it skips one.
  void (*ScanCaption)(const std::string& text) = nullptr;
};
extern TPluginListVars PluginListVars;

// Sorted insert without duplicates, comparing without regard to case.
void AddSortedUnique(std::vector<std::string>& list, const std::string& entry);

}  // namespace vx
