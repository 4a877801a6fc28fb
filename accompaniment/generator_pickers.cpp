#include "accompaniment/generator_pickers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_meter_map.h"
#include "accompaniment/generator_options.h"
#include "core/message_pump.h"
#include "core/dialog_globals.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/shared_records.h"
#include "song/tempo_map.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "platform/paths.h"
#include "song/generation_settings.h"
#include "song/mixer_table.h"
#include "platform/static_init.h"

namespace vx {

int32_t PartTimeBases[kPickerPartCount] = {};
uint8_t PartBluesy[kPickerPartCount] = {};
uint8_t PartDirectInput[kPickerPartCount] = {};
uint8_t PartSimple[kPickerPartCount] = {};
uint8_t PartMultipleVivoparts[kPickerPartCount][kMultipleVivopartCount] = {};
VX_CONSTINIT TGeneratorPickers GenPickers;

int32_t MidiHarmonyNumber = -1, MidiSoloistNumber = -1, MidiMegalanesNumber = -1;
std::string MidiHarmonyName, MidiSoloistName, MidiMegalanesName;
std::string AnyLoopName, SelfpartName;

TPickerHooks PickerHooks;

namespace {

using O = TGeneratorOption;

// The separator of the "Vivoparts=" fields: code 155 of the system code
// page, which arrives here as its UTF-8 form or as the single byte.
const std::string kFieldSeparatorUtf8 = "\xC2\x9B";

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

bool Starts(const std::string& line, const std::string& key) { return line.compare(0, key.size(), key) == 0; }

// The value of a line whose key starts it: the text after the first "=",
// trimmed; false when the line has another key.
bool Value(const std::string& line, const std::string& key, std::string& value) {
  if (!Starts(line, key)) return false;
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  value = Trim(line.substr(eq + 1));
  return true;
}

std::string AfterEquals(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
}

bool ReadInt(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t IntOr(const std::string& text, int32_t fallback) {
  int32_t v;
  return ReadInt(text, v) ? v : fallback;
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    size_t utf = text.find(kFieldSeparatorUtf8, at), raw = text.find('\x9B', at);
    // The byte 0x9B is also the second byte of the UTF-8 form.
    if (utf != std::string::npos && raw == utf + 1) raw = std::string::npos;
    size_t next = std::min(utf, raw);
    if (next == std::string::npos) {
      fields.push_back(text.substr(at));
      return fields;
    }
    fields.push_back(text.substr(at, next - at));
    at = next + (next == utf ? kFieldSeparatorUtf8.size() : 1);
  }
}

// The record beside the mixer table of a track 1..48.
uint8_t* TrackRecord(int track) {
  if (track < 1 || track > 48) return nullptr;
  return Song.MixerTable.GeneratedTrackInfo[track - 1];
}
constexpr int kRecVivopartNumber = 0, kRecTimeBase = 271, kRecBluesy = 276, kRecMultiple = 277,
              kRecDirectInput = 342, kRecSimple = 343;

void PutInt(uint8_t* rec, int off, int32_t v) {
  if (rec) std::memcpy(rec + off, &v, 4);
}
int32_t GetInt(const uint8_t* rec, int off) {
  int32_t v = 0;
  if (rec) std::memcpy(&v, rec + off, 4);
  return v;
}

// The accompaniment part whose audio a track plays (0 when none).
int AccompPartOfAudioTrack(int track) {
  if (track < 9 || track > 48) return 0;
  const int part = Song.MixerTable.GeneratedMark[track];
  return part >= 1 && part <= kPickerPartCount ? part : 0;
}

std::string WithSlash(const std::string& f) { return f.empty() || f.back() == '/' ? f : f + "/"; }

bool FolderChecks(bool vivoparts) {
  FillDefaultGeneratorFolders();
  int msg = 0;
  if (!FolderExists(GeneratorFolderPath())) msg = 3342;
  else if (!GeneratorFoldersValid()) msg = 5196;
  else if (vivoparts && !FolderExists(WithSlash(GenOptText(O::VivopartsFolder)))) msg = 3386;
  if (msg == 0) return true;
  ShowFlashMessage(10000, PS(msg));
  SetGenOptNumber(O::NoFoldersDialog, 0);
  RunGeneratorFolders(true);
  return false;
}

std::vector<std::string> CommonLines(bool drumStyleRequest) {
  std::vector<std::string> l = {"ProgramName=Tarnwell", "ProgramVersionNumber=1",
                                "ProgramEXEName=" + ProgramFolderPath() + (drumStyleRequest ? "DATA/VXW.exe" : "VXW.exe"),
                                "WindowHandleForMessages=" + std::to_string(MainWindowHandle)};
  return l;
}

void FolderLines(std::vector<std::string>& l, bool vivopartsAlways) {
  const std::string vp = GenOptText(O::VivopartsFolder), drums = GenOptText(O::DrumsFolder);
  if (!vp.empty() || vivopartsAlways) l.push_back("CustomDirectoryForVivoparts=" + vp);
  if (!drums.empty()) l.push_back("DrumsFolder=" + drums);
}

// How a picker waits and what it does after a good reply.
struct TExchangeStyle {
  bool Waiting = true;         // PickerWaiting is set during the wait
  bool SeekGenerator = false;  // look for the generator's window while waiting
  uint32_t SettleMs = 0;       // messages dispatched after the reply
  bool ForceForeground = false;  // then the main window is brought to the front
};

// Runs one picker request; false (nothing to read) on failure or closing.
bool Exchange(const std::string& mode, const std::vector<std::string>& lines, std::vector<std::string>& reply,
              const TExchangeStyle& style = {}) {
  GenPickers.PickerWaiting = style.Waiting;
  GenBridge.SeekGeneratorWhileWaiting = style.SeekGenerator;
  GenBridge.PickerRequest = true;
  const TGeneratorOutcome out = RunGeneratorRequest(mode, lines);
  GenPickers.PickerWaiting = false;
  GenBridge.SeekGeneratorWhileWaiting = false;
  GenBridge.PickerRequest = false;
  if (out.End != TRequestEnd::Done) return false;
  // The generator's chooser has just closed: let it go before the main
  // window takes the foreground back.
  if (style.SettleMs) {
    auto* enable = GeneratorBridgeHooks.EnableMainWindow;
    if (enable) enable(false);
    WaitDispatchingMessages(style.SettleMs);
    if (enable) enable(true);
  }
  if (style.ForceForeground && GeneratorBridgeHooks.ForceForegroundWindow) GeneratorBridgeHooks.ForceForegroundWindow();
  GenBridge.GenerationBusy = false;
  reply = out.Reply;
  return true;
}

std::string StyleFileName(const std::string& style) {
  const size_t slash = style.find_last_of("/\\");
  return slash == std::string::npos ? style : style.substr(slash + 1);
}

}  // namespace

// ---- replies ----

std::string ReadMidiStyleReply(const std::vector<std::string>& reply, const std::string& current, int& timeSig) {
  std::string result = current, v;
  timeSig = 0;
  for (const std::string& line : reply) {
    if (Value(line, "MIDIStyleName", v)) result = v == "UserWantsToPlaySongDemo" ? std::string() : v;
    else if (Value(line, "FullPathStyleName", v)) result = v;
    else if (Value(line, "SongFileName", v)) result = v;
    else if (Value(line, "StyleTypicalTempo", v)) GenPickers.StyleTypicalTempo = IntOr(v, GenPickers.StyleTypicalTempo);
    else if (Value(line, "MIDILongStyleName", v)) SetGenOptText(O::MidiLongStyleName, v.substr(0, 255));
    else if (Value(line, "ModechooserFilterString", v)) SetGenOptText(O::ModechooserFilter, v);
    else if (Value(line, "Modechooser2FilterString", v)) SetGenOptText(O::Modechooser2Filter, v);
    else if (Value(line, "StyleNameTimeSig", v)) timeSig = IntOr(v, 0);
  }
  return result;
}

std::string ReadAudioDrumStyleReply(const std::vector<std::string>& reply, bool choices, bool keepTrackNumbers,
                                    bool storeNames) {
  std::string result, v;
  for (const std::string& line : reply) {
    if (!choices && Value(line, "VivobeatsStyleName", v)) {
      result = v == "None" ? std::string() : v;
    } else if (Starts(line, "Vivoparts=")) {
      const std::vector<std::string> f = SplitFields(line.substr(10));
      int32_t index = -1, number = 0;
      if (f.size() < 2 || !ReadInt(Trim(f[0]), index) || index < 0 || index >= kPickerPartCount) continue;
      if (line.find("Yes", 10 + f[0].size()) == std::string::npos) continue;
      GenPickers.PartUsesVivopart[index] = 1;
      ReadInt(Trim(f[1]), number);
      if (choices) {
        GenPickers.StyleVivopartNumbers[index] = number;
      } else {
        if (!keepTrackNumbers) PutInt(TrackRecord(index + 1), kRecVivopartNumber, number);
        if (storeNames && f.size() >= 3) AccTracks.PartVivopartNames[index + 1] = Trim(f[2]);
      }
    } else if (!choices && Starts(line, "TrackType=")) {
      const std::string rest = line.substr(10);
      const size_t comma = rest.find(',');
      int32_t index = -1, value = 0;
      if (comma != std::string::npos && ReadInt(Trim(rest.substr(0, comma)), index) &&
          ReadInt(Trim(rest.substr(comma + 1)), value) && index >= 0 && index < kPickerPartCount && value == 1)
        GenPickers.PartTrackTypes[index] = 1;
    } else if (!choices && line == "StyleIsStraight=true") {
      SetGenOptNumber(O::StraightFeel, 1);
    } else if (!choices && line == "StyleIsStraight=false") {
      SetGenOptNumber(O::StraightFeel, 0);
    } else if (!choices && Value(line, "StyleTimeSigNumerator", v)) {
      GenPickers.StyleTimeSigNumerator = static_cast<uint8_t>(IntOr(v, GenPickers.StyleTimeSigNumerator));
    }
  }
  return result;
}

int32_t ReadAudioTrackReply(const std::vector<std::string>& reply, int part, int track, bool partMode) {
  int32_t result = -1;
  const bool store = track != -1;
  const int p = part - 1;
  const bool partOk = partMode && p >= 0 && p < kPickerPartCount;
  uint8_t* rec = store ? TrackRecord(track) : nullptr;
  // The part the track plays: its record gets the same values.
  const int playedPart = store ? AccompPartOfAudioTrack(track) : 0;
  uint8_t* partRec = playedPart ? TrackRecord(playedPart) : nullptr;
  auto putInt = [&](int off, int32_t v) {
    PutInt(rec, off, v);
    PutInt(partRec, off, v);
  };
  auto putByte = [&](int off, uint8_t v) {
    if (rec) rec[off] = v;
    if (partRec) partRec[off] = v;
  };
  std::string v;
  for (const std::string& line : reply) {
    if (Value(line, "VivopartsChosenNumber", v)) {
      if (!ReadInt(v, result)) result = -1;
      if (!store) continue;
      if (partOk) PartVivopartNumbers[p + 1] = result;
      putInt(kRecVivopartNumber, result);
    } else if (Value(line, "MultipleVP", v)) {
      std::vector<std::string> items;
      size_t at = 0;
      while (true) {
        const size_t c = v.find(',', at);
        items.push_back(Trim(v.substr(at, c == std::string::npos ? std::string::npos : c - at)));
        if (c == std::string::npos) break;
        at = c + 1;
      }
      for (size_t i = 1; i < items.size() && i <= static_cast<size_t>(kMultipleVivopartCount); ++i) {
        int32_t n;
        if (!ReadInt(items[i], n)) {
          result = -1;
          continue;
        }
        if (!store) continue;
        const uint8_t b = static_cast<uint8_t>(std::clamp(n, 0, 255));
        if (partOk) PartMultipleVivoparts[p][i - 1] = b;
        putByte(kRecMultiple + static_cast<int>(i) - 1, b);
      }
    } else if (Value(line, "TimeBase", v)) {
      if (!store) continue;
      const int32_t n = IntOr(v, 0);
      if (partOk) PartTimeBases[p] = n;
      putInt(kRecTimeBase, n);
    } else if (Value(line, "Blusey", v)) {
      if (!store) continue;
      const uint8_t n = static_cast<uint8_t>(IntOr(v, 0));
      if (partOk) PartBluesy[p] = n;
      putByte(kRecBluesy, n);
    } else if (Value(line, "DirectInput", v)) {
      if (!store) continue;
      const uint8_t n = static_cast<uint8_t>(IntOr(v, 0));
      if (partOk) PartDirectInput[p] = n;
      putByte(kRecDirectInput, n);
    } else if (Value(line, "Simple", v)) {
      if (!store) continue;
      const uint8_t n = static_cast<uint8_t>(IntOr(v, 0));
      if (partOk) PartSimple[p] = n;
      putByte(kRecSimple, n);
    } else if (Starts(line, "Vivoparts=")) {
      const std::vector<std::string> f = SplitFields(line.substr(10));
      if (f.size() != 3 || !store || track <= 0) continue;
      const int target = partMode ? track : AccompPartOfAudioTrack(track);
      if (target >= 1 && target <= kPickerPartCount) AccTracks.PartVivopartNames[target] = Trim(f[2]);
    } else if (line.find("VivopartsShowNA=") != std::string::npos) {
      SetGenOptNumber(O::VPPickerShowNA, IntOr(AfterEquals(line), 0));
    } else if (line.find("VivopartsaColIndex=") != std::string::npos) {
      SetGenOptNumber(O::VPPickerColumn, IntOr(AfterEquals(line), 0));
    } else if (line.find("VivopartsAscendingSort=") != std::string::npos) {
      SetGenOptNumber(O::VPPickerAscending, IntOr(AfterEquals(line), 0));
    } else if (line.find("VivopartsAssignFilterString=") != std::string::npos) {
      SetGenOptText(O::VPPickerFilter, AfterEquals(line).substr(0, 80));
    }
  }
  return result;
}

std::string ReadAudioDrumPickerReply(const std::vector<std::string>& reply) {
  std::string result, v;
  for (const std::string& line : reply) {
    if (Value(line, "VivobeatsStyleName", v)) {
      const std::string u = UpperCaseChars(v);
      result = u == "NONE" || u == "USERCANCELLED" ? std::string() : v;
    } else if (Starts(UpperCaseChars(line), "FORCEMIDIDRUMS=TRUE")) {
      SongGenerationSettings.SetSwitch(SongGen::AllowVivobeatsForSong, false);
    } else if (line.find("VBPickerFilterString=") != std::string::npos) {
      SetGenOptText(O::VBPickerFilter, AfterEquals(line).substr(0, 80));
    } else if (line.find("SimpleDrums=") != std::string::npos) {
      const std::string s = AfterEquals(line);
      if (s == "0") SongGenerationSettings.SetSwitch(SongGen::SimpleDrumsForSong, false);
      else if (s == "1") SongGenerationSettings.SetSwitch(SongGen::SimpleDrumsForSong, true);
    } else {
      static const std::pair<const char*, O> numbers[] = {
          {"xVBPickerShowBadTempo=", O::VBPickerShowBadTempo}, {"VivobeatsaColIndex=", O::VBPickerColumn},
          {"VivobeatsAscendingSort=", O::VBPickerAscending},   {"VBPickerShowNonFavs=", O::VBPickerShowNonFavs},
          {"VBPickerShowNA=", O::VBPickerShowNA},              {"VBPickerShowBadFeel=", O::VBPickerShowBadFeel},
      };
      for (const auto& [key, option] : numbers)
        if (line.find(key) != std::string::npos) {
          SetGenOptNumber(option, IntOr(AfterEquals(line), 0));
          break;
        }
    }
  }
  return result;
}

int32_t ReadNumberReply(const std::vector<std::string>& reply, const std::string& numberKey,
                        const std::string& nameKey, int32_t& number, std::string& name) {
  int32_t result = -1;
  std::string v;
  for (const std::string& line : reply) {
    if (Value(line, numberKey, v)) {
      if (!ReadInt(v, result)) result = -1;
      number = result;
    } else if (Value(line, nameKey, v)) {
      name = v;
    }
  }
  return result;
}

void ApplyChosenStyleTimeSig(int beats) {
  if (beats <= 0 || !MeterHead) return;
  GenPickers.ChosenStyleTimeSig = static_cast<uint8_t>(beats);
  // A pickup bar is no meter of its own: the song's meter is that of the
  // bars after it, and a change keeps the pickup.
  const MeterRec* shown = ShownMeterAtMeasure(1);
  if (shown->Numerator == beats && shown->Denominator == 4) return;
  const bool pickup = SongStartsWithPickup();
  const uint8_t pickupNum = MeterHead->Numerator, pickupDen = MeterHead->Denominator;
  if (PickerHooks.StopPlayback) PickerHooks.StopPlayback();
  bool events = false;
  for (int t = 1; t <= kTrackSlotCount && !events; ++t) events = Song.TrackEventHeads[t] != nullptr;
  if (events) {
    const std::string q = PS(5374) + " " + std::to_string(beats) + "/4" + PS(5375) + " " + std::to_string(beats) + "/4?";
    if (!AskYesNoQuestion(q)) return;
    ResetMeterMap();
  }
  if (pickup) {
    ResetMeterMapAfterPickup(pickupNum, pickupDen, static_cast<uint8_t>(beats), 4);
  } else {
    MeterHead->Numerator = static_cast<uint8_t>(beats);
    MeterHead->Denominator = 4;
  }
  ChaseMeterToTick(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  if (PickerHooks.MeterChanged) PickerHooks.MeterChanged();
}

// ---- pickers ----

bool RunMidiStyleChooser(std::string& result, size_t maxLen) {
  // The chooser is open already: it only comes to the top.
  if (GenPickers.StyleChooserBusy) {
    BringGeneratorToTop();
    return false;
  }
  if (PickerHooks.RememberForeground) PickerHooks.RememberForeground();
  struct TGiveBack {
    ~TGiveBack() {
      if (PickerHooks.RestoreForeground) PickerHooks.RestoreForeground();
    }
  } giveBack;
  if (!FolderChecks(true)) return false;
  if (!FileExistsFF(GeneratorFolderPath() + "HNW_Sty.LSW") && !AskYesNoQuestion(PS(5664))) return false;
  GenPickers.StyleChooserBusy = true;
  std::vector<std::string> lines = CommonLines(false);
  FolderLines(lines, true);
  const std::string f1 = GenOptText(O::ModechooserFilter), f2 = GenOptText(O::Modechooser2Filter);
  if (!f1.empty()) lines.push_back("ModechooserFilterString=" + f1);
  if (!f2.empty()) lines.push_back("Modechooser2FilterString=" + f2);
  std::vector<std::string> reply;
  BringGeneratorToTop();
  TExchangeStyle style;
  style.SeekGenerator = true;
  style.SettleMs = 1000;
  const bool ok = Exchange("MIDIStyleName", lines, reply, style);
  GenPickers.StyleChooserBusy = false;
  if (!ok) return false;
  int timeSig = 0;
  const std::string before = result;
  result = ReadMidiStyleReply(reply, result, timeSig).substr(0, maxLen);
  if (timeSig > 0) ApplyChosenStyleTimeSig(timeSig);
  return !result.empty() && result != before;
}

namespace {

std::string DrumStyleRequest(const std::string& styleFile, bool choices, bool keep, bool names) {
  if (!FolderChecks(true)) return {};
  std::fill(std::begin(GenPickers.PartUsesVivopart), std::end(GenPickers.PartUsesVivopart), 0);
  std::fill(std::begin(GenPickers.PartTrackTypes), std::end(GenPickers.PartTrackTypes), 0);
  if (choices) std::fill(std::begin(GenPickers.StyleVivopartNumbers), std::end(GenPickers.StyleVivopartNumbers), 0);
  std::vector<std::string> reply;
  TExchangeStyle style;
  style.Waiting = false;
  style.SettleMs = 500;
  style.ForceForeground = true;
  if (!Exchange("VivobeatsStyleName", AudioDrumStyleRequestLines(styleFile), reply, style)) return {};
  return ReadAudioDrumStyleReply(reply, choices, keep, names);
}

}  // namespace

std::vector<std::string> AudioDrumStyleRequestLines(const std::string& styleFile) {
  const std::string style = styleFile.empty() ? GenOptText(O::SongStyleFile) : styleFile;
  std::vector<std::string> lines = {"TWWantVivopartsInfo=1", "MIDIStyle=" + StyleFileName(style)};
  if (style.find_first_of("/\\") != std::string::npos) lines.push_back("FullPathStyleName=" + style);
  FolderLines(lines, false);
  lines.push_back("VivobeatsThreshold=3");
  for (const std::string& l : CommonLines(true)) lines.push_back(l);
  return lines;
}

std::string GetAudioDrumStyleName(const std::string& styleFile, bool keepTrackNumbers, bool storeNames) {
  return DrumStyleRequest(styleFile, false, keepTrackNumbers, storeNames);
}

void GetStyleVivopartChoices(const std::string& styleFile) { DrumStyleRequest(styleFile, true, false, false); }

TTrackVivopartOptions TrackVivopartOptions(int track) {
  TTrackVivopartOptions o;
  const uint8_t* rec = TrackRecord(track);
  if (!rec) return o;
  o.TimeBase = GetInt(rec, kRecTimeBase);
  o.Bluesy = rec[kRecBluesy];
  o.DirectInput = rec[kRecDirectInput];
  o.Simple = rec[kRecSimple];
  o.Multiple.assign(rec + kRecMultiple, rec + kRecMultiple + kMultipleVivopartCount);
  return o;
}

int32_t RunAudioTrackPicker(int part, int track, bool partMode) {
  if (!FolderChecks(true)) return -1;
  std::vector<std::string> lines = CommonLines(false);
  FolderLines(lines, false);
  lines.push_back("VivopartsShowNA=" + std::to_string(GenOptNumber(O::VPPickerShowNA)));
  lines.push_back("VivopartsaColIndex=" + std::to_string(GenOptNumber(O::VPPickerColumn)));
  lines.push_back("VivopartsAscendingSort=" + std::to_string(GenOptNumber(O::VPPickerAscending)));
  const std::string filter = GenOptText(O::VPPickerFilter);
  if (!filter.empty()) lines.push_back("VivopartsAssignFilterString=" + filter);
  if (track != -1) {
    const int p = part - 1;
    const bool fromPart = partMode && p >= 0 && p < kPickerPartCount;
    const uint8_t* rec = TrackRecord(track);
    const int32_t bluesy = fromPart ? PartBluesy[p] : rec ? rec[kRecBluesy] : 0;
    const int32_t base = fromPart ? PartTimeBases[p] : GetInt(rec, kRecTimeBase);
    const int32_t direct = fromPart ? PartDirectInput[p] : rec ? rec[kRecDirectInput] : 0;
    const int32_t simple = fromPart ? PartSimple[p] : rec ? rec[kRecSimple] : 0;
    const int32_t number = fromPart ? PartVivopartNumbers[p + 1] : GetInt(rec, kRecVivopartNumber);
    lines.push_back("Bluesy=" + std::to_string(bluesy));
    lines.push_back("TimeBase=" + std::to_string(base));
    lines.push_back("DirectInput=" + std::to_string(direct));
    lines.push_back("Simple=" + std::to_string(simple));
    std::string multiple = "MultipleVP=0";
    for (int i = 0; i < kMultipleVivopartCount; ++i)
      multiple += "," + std::to_string(fromPart ? PartMultipleVivoparts[p][i] : rec ? rec[kRecMultiple + i] : 0);
    lines.push_back(multiple);
    if (number > 0) lines.push_back("VivopartsChosenNumber=" + std::to_string(number));
  }
  std::vector<std::string> reply;
  if (!Exchange("VivopartsDialog", lines, reply)) return -1;
  return ReadAudioTrackReply(reply, part, track, partMode);
}

std::string RunAudioDrumPicker() {
  if (!FolderChecks(false)) return {};
  std::vector<std::string> lines;
  FolderLines(lines, false);
  const std::string current = GenOptText(O::VivobeatsStyle);
  if (!current.empty() && FolderExists(WithSlash(GenOptText(O::DrumsFolder)) + current))
    lines.push_back("VivobeatsStyle=" + current);
  for (const std::string& l : CommonLines(false)) lines.push_back(l);
  const MeterRec* meter = ShownMeterAtMeasure(1);
  lines.push_back(std::string("TimeSigNumerator=") + (meter && meter->Numerator == 3 && meter->Denominator == 4 ? "3" : "4"));
  lines.push_back(std::string("EvenFeel=") + (GenOptNumber(O::StraightFeel) ? "1" : "0"));
  if (TempoHead) {
    const TempoRec* second = TempoHead->next;
    if (second && MeterHead && second->Time == MeterHead->Numerator * MeterTicksPerBeat(*MeterHead))
      lines.push_back("Tempo=" + std::to_string(static_cast<int>(second->Tempo + 0.5)));
    lines.push_back("Tempo=" + std::to_string(static_cast<int>(TempoHead->Tempo + 0.5)));
  }
  const std::string filter = GenOptText(O::VBPickerFilter);
  if (!filter.empty()) lines.push_back("VBPickerFilterString=" + filter);
  lines.push_back("VivobeatsaColIndex=" + std::to_string(GenOptNumber(O::VBPickerColumn)));
  lines.push_back("VivobeatsAscendingSort=" + std::to_string(GenOptNumber(O::VBPickerAscending)));
  lines.push_back("VBPickerShowNonFavs=" + std::to_string(GenOptNumber(O::VBPickerShowNonFavs)));
  lines.push_back("VBPickerShowNA=" + std::to_string(GenOptNumber(O::VBPickerShowNA)));
  lines.push_back("xVBPickerShowBadTempo=" + std::to_string(GenOptNumber(O::VBPickerShowBadTempo)));
  lines.push_back("VBPickerShowBadFeel=" + std::to_string(GenOptNumber(O::VBPickerShowBadFeel)));
  const bool simple = GenOptNumber(O::SimpleDrumsAllSongs) || SongGenerationSettings.Switch(SongGen::SimpleDrumsForSong);
  lines.push_back(std::string("SimpleDrums=") + (simple ? "1" : "0"));
  std::vector<std::string> reply;
  if (!Exchange("VBPIcker", lines, reply)) return {};
  return ReadAudioDrumPickerReply(reply);
}

namespace {

int32_t NumberPicker(const std::string& mode, const std::string& numberKey, const std::string& nameKey,
                     int32_t& number, std::string& name) {
  if (!FolderChecks(false)) return -1;
  std::vector<std::string> lines = CommonLines(false);
  FolderLines(lines, false);
  std::vector<std::string> reply;
  if (!Exchange(mode, lines, reply)) return -1;
  return ReadNumberReply(reply, numberKey, nameKey, number, name);
}

}  // namespace

int32_t GetMidiHarmonyNumber() {
  return NumberPicker("GetMIDIHarmonyNumber", "MIDIHarmonyNumber", "MIDISoloistName", MidiHarmonyNumber,
                      MidiHarmonyName);
}
int32_t GetMidiSoloistNumber() {
  return NumberPicker("GetMIDISoloistNumber", "MIDISoloistNumber", "MIDISoloistName", MidiSoloistNumber,
                      MidiSoloistName);
}
int32_t GetMidiMegalanesNumber() {
  return NumberPicker("GetMIDIMegalanesNumber", "MIDIMegalanesNumber", "MIDIMegalanesName", MidiMegalanesNumber,
                      MidiMegalanesName);
}

std::string GetSelfpartOrLoopName(bool selfpart) {
  if (!FolderChecks(false)) return {};
  std::vector<std::string> lines = CommonLines(false);
  FolderLines(lines, false);
  std::vector<std::string> reply;
  TExchangeStyle style;
  style.SeekGenerator = true;
  if (!Exchange(selfpart ? "GetSelfpartsName" : "GetAnyLoopName", lines, reply, style)) return {};
  std::string result, v;
  for (const std::string& line : reply) {
    if (Value(line, "SelfpartsName", v)) result = SelfpartName = v;
    else if (Value(line, "AnyLoopName", v)) result = AnyLoopName = v;
  }
  return result;
}

std::string GetMidiLongStyleName() {
  if (!FolderChecks(false)) return {};
  std::vector<std::string> lines = CommonLines(false);
  FolderLines(lines, false);
  std::string style = StyleFileName(GenOptText(O::SongStyleFile));
  const size_t dot = style.rfind('.');
  if (dot != std::string::npos) style.erase(dot);
  lines.push_back("MIDIStyle=" + style + ".STY");
  std::vector<std::string> reply;
  TExchangeStyle how;
  how.Waiting = false;
  if (!Exchange("GetMIDILongStyleName", lines, reply, how)) return {};
  std::string result, v;
  for (const std::string& line : reply)
    if (Value(line, "MIDILongStyleName", v)) result = v;
  return result;
}

void WarnStyleTimeSigMismatch(const std::string& styleFile) {
  // The style's meter: what the lead-in bars will be played in.
  int beats = 4;
  if (ReadStyleFileBeats(styleFile, beats)) StyleBeatsPerBar = beats;
  if (!MeterHead) return;
  // A tempo change that starts bar 2 lets the lead-in keep its own pace.
  const bool tempoAtBar2 = TempoHead && TempoHead->next &&
                           TempoHead->next->Time == MeterHead->Numerator * MeterTicksPerBeat(*MeterHead);
  // The song's meter: a pickup bar reads as the bars after it.
  const MeterRec* meter = ShownMeterAtMeasure(1);
  const int n = meter->Numerator, d = meter->Denominator;
  if (LeadInBarCount(BarNumberOffset) > 0 && n != StyleBeatsPerBar && d != 4 && !tempoAtBar2)
    ShowFlashMessage(4000, PS(3348));
  if ((n == 6 || n == 12) && d == 8 && !tempoAtBar2) ShowFlashMessage(8000, PS(3349));
}

}  // namespace vx
