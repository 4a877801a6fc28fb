/*
 * Carries out one request from the exchange folder: the text is read and parsed, the style is
 * found and loaded, a plan is made from both, and the mode decides which generator runs and which
 * files are written. Song mode can return parts as wave instructions instead of tracks, and it
 * replies early for a single Vivopart, a Selfpart or a loop. Result files are written before the
 * reply that names them, and failures in RunRequest go through one lambda that writes a reply of
 * its own. Folder arguments must end with a separator, because names are simply appended to them.
 */
#include "accompaniment/generator/request_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "accompaniment/generator/audio_parts.h"
#include "accompaniment/generator/kxm_writer.h"
#include "accompaniment/generator/music.h"
#include "accompaniment/generator/picker_modes.h"
#include "accompaniment/generator/request.h"
#include "accompaniment/generator/style.h"
#include "accompaniment/kxm_layout.h"

namespace vx::gen {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// With the error_code overload a file system error does not throw; it counts as no file.
bool IsFile(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// The file of that name in the folder, its letter case ignored.
std::string FindInFolder(const std::string& folder, const std::string& name) {
  if (IsFile(folder + name)) return folder + name;
  std::error_code ec;
  // A folder that cannot be opened gives an empty loop and so an empty result. If several names
  // differ only in case, the first one the directory yields wins, and that order is unspecified.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (Upper(e.path().filename().string()) == Upper(name) && e.is_regular_file(ec)) return e.path().string();
  return "";
}

bool ReadText(const std::string& path, std::string& text) {
  // Binary mode keeps the bytes as they are; ParseRequest removes the carriage returns itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Every line ends with CR LF, the last one too. The whole reply is collected first and handed over
// in one write.
bool WriteReply(const std::string& path, const std::vector<std::string>& lines) {
  std::vector<uint8_t> bytes;
  for (const std::string& l : lines) {
    bytes.insert(bytes.end(), l.begin(), l.end());
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  return WriteFileAtomically(path, bytes);
}

// Takes the lead-in off each event's time and drops events that would fall before the song. With a
// lead-in of 480, an event at 600 moves to 120 and one at 400 is left out, not moved to 0.
std::vector<TTrkRecord> ToSongTime(const std::vector<TTrkRecord>& in, int leadIn) {
  std::vector<TTrkRecord> out;
  for (TTrkRecord r : in) {
    r.Time -= leadIn;
    if (r.Time >= 0) out.push_back(r);
  }
  return out;
}

// A trailing .TXT goes first, in any letter case, so "Song.KXM.txt" becomes "Song.KXM" and is
// kept, since its extension is .KX plus one character. Plain "Song" gets .KXM, or .KXS in Selfpart
// mode. An empty result means that the request gave no destination.
std::string DestinationOf(const TRequest& q) {
  std::string d = q.Destination;
  if (d.size() > 4 && Upper(d.substr(d.size() - 4)) == ".TXT") d.erase(d.size() - 4);
  if (d.empty()) return "";
  const std::string ext = Upper(fs::path(d).extension().string());
  if (ext.size() == 4 && ext.compare(0, 3, ".KX") == 0) return d;
  return d + (q.SelfpartMode ? ".KXS" : ".KXM");
}

TKxmSong MakeSongFile(const TRequest& q, const TStyle& style, const std::string& stylePath, const TSongPlan& plan,
                      const TGenerated& parts) {
  TKxmSong s;
  s.Title = q.SongTitle.empty() ? "Untitled Song" : q.SongTitle;
  const int key = kxm::KeyIndexOfName(q.Key);
  // An index of 0 or less becomes 1 here, while the key changes further down are stored as
  // returned.
  s.Key = key > 0 ? key : 1;
  s.Tempo = q.Tempo;
  s.StyleName = Upper(fs::path(stylePath).filename().string());
  // StyleNumber is set only for a built-in style; for others it keeps its default and StyleName
  // alone identifies the style.
  for (int i = 0; i < kxm::kBuiltInStyleCount; ++i)
    if (s.StyleName == std::string(kxm::kBuiltInStyles[i]) + ".STY") {
      s.StyleNumber = i;
      break;
    }
  // Has to run before the loops below, which index by bar and stop at s.Bars. Request items beyond
  // the last bar are skipped, and a later item for the same place replaces an earlier one.
  s.Resize(plan.SongBars);
  // A bar length is stored only where it differs from the style's: in a 4-beat style a 3-beat bar
  // is noted and a 4-beat bar is left alone.
  for (int b = 1; b <= s.Bars; ++b)
    if (plan.BarBeats[b] != style.Beats && plan.BarBeats[b] <= 4) s.BarBeats[b] = plan.BarBeats[b];
  // Beats 1 to 4 go to slots 0 to 3. ParseRequest has already refused bars and beats below 1, so
  // neither index can be negative.
  for (const TRequestChord& c : q.Chords)
    if (c.Bar <= s.Bars && c.Beat <= 4) s.Chords[c.Bar][c.Beat - 1] = c.Code;
  for (const TBarValue& m : q.PartMarkers)
    if (m.Bar <= s.Bars) s.PartMarker[m.Bar] = m.Value;
  // Bar 1 gets part marker 1 when the request sets none there.
  if (s.PartMarker[1] == 0) s.PartMarker[1] = 1;
  for (const TBarValue& t : q.BarTempos)
    if (t.Bar <= s.Bars) s.BarTempo[t.Bar] = t.Value;
  for (const TBarText& k : q.KeyChanges)
    if (k.Bar <= s.Bars) s.KeyChange[k.Bar] = kxm::KeyIndexOfName(k.Text);
  // std::clamp needs an upper bound that is not below the lower one, hence the max with 1. With 32
  // bars, a start of 40 becomes 32 and a start of 0 becomes 1.
  s.ChorusFirst = std::clamp(q.ChorusBegin, 1, std::max(1, s.Bars));
  s.ChorusLast = s.Bars;
  s.ChorusCount = 1;
  s.Ending = q.Ending;
  // Request notes and generated parts count from different lead-ins, so each is shifted by its
  // own: the fixed request value here, the plan's for the parts.
  s.Melody = ToSongTime(q.Melody, kRequestMelodyLeadIn);
  s.Soloist = ToSongTime(q.Soloist, kRequestMelodyLeadIn);
  for (int p = 0; p < kPartCount; ++p) s.Parts[p] = ToSongTime(parts.Parts[p], plan.LeadInTicks);
  return s;
}

}  // namespace

std::string FindGeneratorStyle(const std::string& hnFolder, const std::string& name, const std::string& fullPath) {
  if (IsFile(fullPath)) return fullPath;
  // Directories in the name are dropped, so the lookup stays within hnFolder and then its STYLES
  // folder.
  const std::string file = fs::path(name).filename().string();
  if (file.empty()) return "";
  std::string found = FindInFolder(hnFolder, file);
  if (found.empty()) found = FindInFolder(hnFolder + "STYLES/", file);
  return found;
}

TRunOutcome RunRequest(const std::string& exchange, const std::string& hnFolder, uint32_t ownHandle) {
  TRunOutcome r;
  const std::string replyPath = exchange + "HNOutput.txt";
  // Works on r by reference, so a ReplyWindow that is already set is returned with the failure. Ok
  // stays false, whether or not the reply could be written.
  auto fail = [&](const std::string& status, const std::string& why) {
    r.Reply = {status, "HNHandle=" + std::to_string(ownHandle), "Reason: " + why};
    WriteReply(replyPath, r.Reply);
    return r;
  };
  std::string text;
  if (!ReadText(exchange + "HNInput.Txt", text)) return fail("Error=-1", exchange + "HNInput.Txt cannot be read");
  TRequest q;
  std::string error;
  if (!ParseRequest(text, q, error)) return fail("Error=-2", error);
  // Set as soon as the request is parsed, so later failures still carry it; the two failures above
  // return 0.
  r.ReplyWindow = q.WindowHandle;
  // Picker modes are answered before the style lookup, so a missing style does not stop them.
  if (IsPickerMode(q.Mode)) {
    r.Reply = {"Error=0", "HNHandle=" + std::to_string(ownHandle)};
    const std::vector<std::string> answer = RunPickerMode(q, exchange, hnFolder);
    r.Reply.insert(r.Reply.end(), answer.begin(), answer.end());
    r.Ok = WriteReply(replyPath, r.Reply);
    return r;
  }
  const std::string styleName = q.Style.empty() ? "BRISKSTD.STY" : q.Style;
  const std::string stylePath = FindGeneratorStyle(hnFolder, styleName, q.FullStylePath);
  if (stylePath.empty()) return fail("Error=-5", "style not found: " + styleName);
  TStyle style;
  if (!ReadStyleFile(stylePath, style, error)) return fail("Error=-5", error);
  const TSongPlan plan = MakePlan(q, style);
  TGenerated parts;
  std::vector<std::string> lines;
  // Indexed by part, so the order has to match constants such as kBass and kDrums and the order in
  // which ParseStyleText fills Vivoparts. Each entry serves as both file name and reply key.
  static const char* kKeys[kPartCount] = {"HNBass", "HNDrums", "HNPiano", "HNGuitar", "HNStrings"};
  if (q.Mode == "Song") {
    GenerateAccompaniment(q, style, plan, parts);
    // Parts the style (or the request) gives to a Vivopart come back as
    // audio: a wave-instruction file each, after the volume table.
    std::string vivoparts = q.VivopartsFolder;
    // The emptiness test must come before back(), which is undefined on an empty string.
    if (!vivoparts.empty() && vivoparts.back() != '/') vivoparts += '/';
    if (vivoparts.empty()) vivoparts = hnFolder + "Vivoparts/";
    static const std::string kAudioKeys[kPartCount] = {"VivoHNBass", "VivoHNDrums", "VivoHNPiano", "VivoHNGuitar",
                                                 "VivoHNStrings"};
    std::vector<std::string> audio, sheets;
    // Marks the parts delivered as audio. The track loop further down skips them, so a part comes
    // back in one form or the other.
    bool audioPart[kPartCount] = {};
    // A Vivopart's Vivosheet: its notes as a track file, or none available.
    auto writeSheet = [&](const std::string& key, const TVivopartPhrases& phrases,
                          const std::vector<TWaveRiff>& riffs) {
      const std::string path = exchange + key + "_VS.TRK";
      // Without a sheet no track file is written, but the line is still added with 0 in its third
      // field. False is returned only when a write fails.
      if (phrases.HasSheet && !WriteTrkFile(path, RiffSheetNotes(riffs))) return false;
      sheets.push_back("Vivosheets=" + phrases.Title + "," + std::to_string(phrases.Number) + "," +
                       (phrases.HasSheet ? "1" : "0") + "," + path);
      return true;
    };
    // The reply line is added after the write succeeds, so audio never names a file that failed.
    auto writeAudio = [&](const std::string& key, const std::vector<TWaveRiff>& riffs) {
      const std::string path = exchange + key + "_WI.BIN";
      if (!WriteFileAtomically(path, WaveInstructionBytes(riffs, true))) return false;
      audio.push_back(key + "=" + path);
      return true;
    };
    if (q.SelfpartMode || q.VivopartOnly > 0) {
      // A Selfpart or loop comes back as the first part's audio, a single
      // Vivopart as the soloist's; nothing else is played.
      std::string error;
      if (q.SelfpartMode) {
        std::string folder;
        if (!q.SelfpartName.empty()) {
          folder = SelfpartFolderOf(hnFolder, q.SelfpartName);
        } else if (!q.LoopName.empty()) {
          std::string name = q.LoopName;
          // "Jazz\Options.txt" is cut to "Jazz", and backslashes that remain become slashes to
          // suit the path built below. The search for the ending is case-sensitive.
          const size_t options = name.find("\\Options.txt");
          if (options != std::string::npos) name.erase(options);
          std::replace(name.begin(), name.end(), '\\', '/');
          folder = vivoparts + "loops/" + name;
        }
        TLoopRecording loop;
        if (folder.empty() || !FindLoopRecording(folder, loop))
          return fail("Error=-8", (folder.empty() ? q.SelfpartName : folder) + " holds no recording");
        if (!writeAudio(kAudioKeys[kBass], PlanLoopRiffs(plan, loop))) return fail("Error=-6", "cannot write");
      } else {
        TVivopartPhrases phrases;
        if (!FindVivopartPhrases(vivoparts, q.VivopartOnly, phrases))
          return fail("Error=-8", "Vivopart " + std::to_string(q.VivopartOnly) + " not found");
        if (q.SameButDifferent > 0) {
          // A Motivset: alternative riffs of the Vivopart for the caller to
          // audition, each with its wave instructions and its Vivosheet.
          r.Reply = {"Error=0", "HNHandle=" + std::to_string(ownHandle)};
          // Takes count from 1 in file names and reply lines but from 0 in the planner. At most 7
          // are made, so a request for 10 gives RIFF1 to RIFF7.
          for (int n = 1; n <= std::min(q.SameButDifferent, 7); ++n) {
            const std::vector<TWaveRiff> riffs = PlanVivopartRiffs(plan, phrases, n - 1);
            const std::string wave = exchange + "RIFF" + std::to_string(n) + "_WI.BIN";
            const std::string sheet = exchange + "RIFF" + std::to_string(n) + "_VivoHNSoloist_VS.TRK";
            if (!WriteFileAtomically(wave, WaveInstructionBytes(riffs, true)) ||
                !WriteTrkFile(sheet, RiffSheetNotes(riffs)))
              return fail("Error=-6", wave + " cannot be written");
            r.Reply.push_back("VivoleadNumber=" + std::to_string(phrases.Number));
            r.Reply.push_back("VivoleadName=" + phrases.Title + " (take " + std::to_string(n) + ")");
            r.Reply.push_back("VivoHNSoloist=" + wave);
            // The riff's Vivosheet: riff number, available, Vivolead number, file.
            r.Reply.push_back("Vivosheets=" + std::to_string(n) + ",1," + std::to_string(phrases.Number) + "," + sheet);
          }
          // This reply is complete in itself: it has no VBA line, and the shared ending below is
          // not reached.
          r.Ok = WriteReply(replyPath, r.Reply);
          return r;
        }
        const std::vector<TWaveRiff> riffs = PlanVivopartRiffs(plan, phrases);
        if (!writeAudio("VivoHNSoloist", riffs)) return fail("Error=-6", "cannot write");
        if (q.AlsoVivosheets && !writeSheet("VivoHNSoloist", phrases, riffs))
          return fail("Error=-6", exchange + "VivoHNSoloist_VS.TRK cannot be written");
      }
      // Shared ending of the recording and single Vivopart cases. Returning from here keeps the
      // per-part track files and patch lines out of the reply.
      const std::string vba = exchange + "VBA.BIN";
      if (!WriteFileAtomically(vba, BarVolumeBytes())) return fail("Error=-6", vba + " cannot be written");
      lines.push_back("VBA=" + vba);
      lines.insert(lines.end(), audio.begin(), audio.end());
      lines.insert(lines.end(), sheets.begin(), sheets.end());
      r.Reply = {"Error=0", "HNHandle=" + std::to_string(ownHandle)};
      r.Reply.insert(r.Reply.end(), lines.begin(), lines.end());
      r.Ok = WriteReply(replyPath, r.Reply);
      return r;
    }
    // The loop does not run at all unless the request allows Vivoparts. A forced number above 0
    // wins over the style's: with 12 forced and 361 in the style, 12 is used.
    for (int p = 0; p < kPartCount && q.VivopartsOK; ++p) {
      const int number = q.ForcedVivoparts[p] > 0 ? q.ForcedVivoparts[p] : style.Vivoparts[p];
      TVivopartPhrases phrases;
      // Drums are never turned into audio. A number whose phrases are not found is no error: the
      // part stays unmarked and gets its ordinary track below.
      if (p == kDrums || number <= 0 || !FindVivopartPhrases(vivoparts, number, phrases)) continue;
      const std::vector<TWaveRiff> riffs = PlanVivopartRiffs(plan, phrases);
      // With Vivosheets each part's audio line follows its Vivolead's number.
      if (q.AlsoVivosheets) audio.push_back("VivoleadNumber=" + std::to_string(number));
      if (!writeAudio(kAudioKeys[p], riffs))
        return fail("Error=-6", exchange + kAudioKeys[p] + "_WI.BIN cannot be written");
      if (q.AlsoVivosheets && !writeSheet(kAudioKeys[p], phrases, riffs))
        return fail("Error=-6", exchange + kAudioKeys[p] + "_VS.TRK cannot be written");
      audioPart[p] = true;
    }
    for (int p = 0; p < kPartCount; ++p) {
      if (audioPart[p]) continue;
      const std::string path = exchange + kKeys[p] + ".TRK";
      if (!WriteTrkFile(path, parts.Parts[p])) return fail("Error=-6", path + " cannot be written");
      lines.push_back(std::string(kKeys[p]) + "=" + path);
    }
    // Without audio parts no volume table is written. The total is counted from audioPart because
    // audio can also hold VivoleadNumber lines.
    if (!audio.empty()) {
      const std::string vba = exchange + "VBA.BIN";
      if (!WriteFileAtomically(vba, BarVolumeBytes())) return fail("Error=-6", vba + " cannot be written");
      lines.push_back("TotalVivopartsWritten=" + std::to_string(std::count(audioPart, audioPart + kPartCount, true)));
      lines.push_back("VBA=" + vba);
      lines.insert(lines.end(), audio.begin(), audio.end());
      lines.insert(lines.end(), sheets.begin(), sheets.end());
    }
    // These lines are sent for parts played as audio too; only the drums have none.
    for (int p = 0; p < kPartCount; ++p) {
      if (p == kDrums) continue;
      lines.push_back("Patch=" + std::to_string(p) + "," + std::to_string(style.Patches[p]));
      lines.push_back("Bank0=" + std::to_string(p) + ",0");
    }
  } else if (q.Mode == "GenerateMIDISoloistNumber") {
    GenerateSoloist(q, plan, parts);
    const std::string path = exchange + "HNSoloist.TRK";
    if (!WriteTrkFile(path, parts.Soloist)) return fail("Error=-6", path + " cannot be written");
    lines.push_back("MIDISoloistTrack=" + path);
    lines.push_back("SoloistPatch=" + std::to_string(kSoloistProgram));
  } else if (q.Mode == "GenerateMIDIHarmonyNumber") {
    GenerateHarmony(q, plan, parts);
    const std::string path = exchange + "HNHarmony.TRK";
    if (!WriteTrkFile(path, parts.Harmony)) return fail("Error=-6", path + " cannot be written");
    lines.push_back("MIDIHarmonyTrack=" + path);
  } else if (q.Mode == "MakeKXMSongFile") {
    const std::string target = DestinationOf(q);
    // Both refusals come before the generation, so no song file is started for a request that
    // cannot be saved.
    if (target.empty()) return fail("Error=-2", "the request names no destination file");
    if (plan.SongBars > 255) return fail("Error=-7", "a song file holds at most 255 bars");
    GenerateAccompaniment(q, style, plan, parts);
    const TKxmSong song = MakeSongFile(q, style, stylePath, plan, parts);
    if (!WriteKxmFile(target, song, error)) return fail("Error=-6", error);
    lines.push_back("FileSaved=" + target);
  } else {
    // The mode is judged only here, after the style is loaded, so an unknown mode with a missing
    // style reports Error=-5 and not Error=-4.
    return fail("Error=-4", "unknown mode " + q.Mode);
  }
  r.Reply = {"Error=0", "HNHandle=" + std::to_string(ownHandle)};
  r.Reply.insert(r.Reply.end(), lines.begin(), lines.end());
  // If this write fails, Ok stays false although r.Reply already says Error=0, so callers have to
  // go by Ok.
  if (!WriteReply(replyPath, r.Reply)) return r;
  r.Ok = true;
  return r;
}

}  // namespace vx::gen
