/*
 * Exports the current track's audio between FromValue and ThruValue as WAV or compressed files. A
 * mono track uses its own slot; a stereo track keeps its right channel 48 slots higher. A slot is
 * rendered to a mono WAV in the temporary folder, which is then moved to the target, joined with
 * the other channel, or given to an encoder. The temporary names are fixed, so two exports must
 * not overlap. The song's sample width and rate must stay unchanged until a stereo file is
 * finished, as header and interleaving both read them.
 */
#include "audiowork/mixdown/track_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "audio/base/audio_time.h"
#include "audio/base/riff_file.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/mixdown/mixdown.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/song_texts.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"

namespace vx {

std::string LastExportedAudioFile;

// Room for the extension in the options record: a short string of up to 10 characters.
constexpr uint32_t kExportExtensionChars = 10;

// A stored text that is empty, a lone dot or without a leading dot falls back to WAV, so the
// result has at least two characters and callers may strip the dot.
std::string RememberedExportExtension() {
  const std::string ext = MainOptions.GetShortString(MainOpt::RenderExtension, kExportExtensionChars);
  return ext.size() > 1 && ext[0] == '.' ? ext : ".WAV";
}

void RememberExportExtension(const std::string& ext) {
  MainOptions.SetShortString(MainOpt::RenderExtension, kExportExtensionChars, ext.substr(0, kExportExtensionChars));
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The extension with its dot ("" when none).
std::string ExtensionOf(const std::string& path) {
  // A dot before the last slash belongs to a folder: "/a.b/song" has no extension, "/a.b/song.WAV"
  // gives ".WAV".
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::string WithoutExtension(const std::string& path) { return path.substr(0, path.size() - ExtensionOf(path).size()); }

// The clamp to 1..48 also keeps the right channel's slot, 48 higher, within 49..96.
int CurrentTrack() { return Song.TrackVars ? std::clamp<int>(Song.TrackVars->CurrentTrack, 1, 48) : 1; }

bool IsStereoTrack(int t) { return Song.TrackVars && Song.TrackVars->TrackType[t] == 3; }

// Calls the same routine as RenderSlot, but with an empty file name and the first flag false, for
// its return value alone. A negative result counts as 0.
int32_t RegionsInRange(int slot) {
  int64_t bytes = 0;
  int32_t start = 0;
  return std::max(0, RenderTrackAudioRangeToFile("", Song.TrackEventHeads[slot], Song.TrackEventTails[slot], FromValue, ThruValue,
                                                 bytes, start, false, false, false));
}

// A stereo track counts as empty only when both its slots are. The message is shown here, so
// callers just stop on true.
bool NoDataInRange(int t) {
  if (RegionsInRange(t) > 0 || (IsStereoTrack(t) && RegionsInRange(t + 48) > 0)) return false;
  ShowFlashMessage(7000, PS(5349) + " " + PS(5163) + " " + std::to_string(t));
  return true;
}

// Moves a finished file over the target: renamed when both lie on one file
// system, else copied into a new file beside the target first; the target is
// replaced only by a whole file, which keeps the replaced file's mode.
bool PlaceFile(const std::string& source, const std::string& target) {
  std::error_code ec;
  // A rename cannot cross file systems, and the temporary folder may lie on another one than the
  // target; the copy below covers that case.
  if (PrepareFileToReplace(source, target) && ::rename(source.c_str(), target.c_str()) == 0) return true;
  // Copying into a separate file means that a copy that breaks off, on a full disk for instance,
  // leaves the target as it was.
  const std::string part = CreateEmptyFileBeside(target);
  if (part.empty()) return false;
  std::filesystem::copy_file(source, part, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || !CommitFileReplacing(part, target)) {
    std::filesystem::remove(part, ec);
    return false;
  }
  std::filesystem::remove(source, ec);
  return true;
}

// The slot's range rendered to a WAV in the temporary folder and put at
// target; false (with message 5358) when nothing was written.
bool RenderSlot(int slot, bool renderFlag, const std::string& temp, const std::string& target, bool padEnd = false) {
  int64_t bytes = 0;
  int32_t start = 0;
  const int32_t n = RenderTrackAudioRangeToFile(temp, Song.TrackEventHeads[slot], Song.TrackEventTails[slot], FromValue, ThruValue,
                                                bytes, start, true, renderFlag, padEnd);
  // With temp equal to target the render stays in the temporary folder for a later join or
  // conversion, and no move is needed.
  if (n <= 0 || (temp != target && !PlaceFile(temp, target))) {
    std::error_code ec;
    // Removing the file matters for stereo: the join takes whatever lies under the fixed name, so
    // a leftover would end up as this track's channel.
    std::filesystem::remove(temp, ec);
    ShowFlashMessage(10000, PS(5358));
    return false;
  }
  return true;
}

std::string TempName(const char* name) { return TempFolderPath() + name; }

// Fills the 18-byte WAV format record: tag 1 is PCM, and the last two bytes say that no extra data
// follows. For 24-bit stereo at 44,100 Hz, b is 3, the byte rate 3 x 44,100 x 2 = 264,600 and the
// frame size 6.
void PutFormat(uint8_t rec[18], uint16_t channels) {
  const uint32_t b = uint32_t(std::lround(SongFileBits / 8.0));
  PutLE16(rec, 1);
  PutLE16(rec + 2, channels);
  PutLE32(rec + 4, uint32_t(SongSampleRate));
  PutLE32(rec + 8, b * uint32_t(SongSampleRate) * channels);
  PutLE16(rec + 12, uint16_t(b * channels));
  PutLE16(rec + 14, SongFileBits);
  PutLE16(rec + 16, 0);
}

// Opens a stereo WAV under construction with its data chunk entered.
bool BeginStereoWave(TRiffFile& f, TRiffChunk& riff, TRiffChunk& data, const std::string& name) {
  if (!f.Create(name)) {
    ShowErrorBox(PS(1146), "");
    return false;
  }
  // Asks for a buffer of half a second of audio, at least 4096 bytes. A refusal is reported but
  // does not stop the export.
  if (!f.SetBuffer(size_t(std::max<int64_t>(4096, AudioBytesPerSecond() / 2)))) ShowFlashMessage(7000, PS(988));
  TRiffChunk fmt;
  uint8_t rec[18];
  PutFormat(rec, 2);
  // Holds the message number of the first step that failed; the chain skips the steps after it.
  // The format chunk must be left before the data chunk is created, or the data would be nested
  // inside it.
  const char* failed = nullptr;
  if (f.CreateRiff(riff, kFourCCWave) != TRiffResult::Ok) failed = "1147";
  else if (f.CreateChunk(fmt, kFourCCFmt) != TRiffResult::Ok) failed = "1148";
  else if (!f.Write(rec, sizeof rec)) failed = "1149";
  else if (f.Ascend(fmt) != TRiffResult::Ok || f.CreateChunk(data, kFourCCData) != TRiffResult::Ok) failed = "1150";
  if (failed) {
    ShowErrorBox(PS(std::atoi(failed)), "");
    f.Close(false);
    return false;
  }
  return true;
}

// The chunks are closed from the inside out, data before RIFF, because the outer size includes the
// inner chunk. The result of the final close counts too, since buffered data may reach the disk
// only then.
bool EndStereoWave(TRiffFile& f, TRiffChunk& riff, TRiffChunk& data) {
  if (f.Ascend(data) != TRiffResult::Ok || f.Ascend(riff) != TRiffResult::Ok) {
    f.Close(false);
    return false;
  }
  return f.Close(true);
}

// One channel's data: its file and bytes left.
struct TChannelReader {
  std::FILE* file = nullptr;
  int64_t left = 0;
  // A missing, unreadable or empty file leaves the byte count at 0 and is no error here: that
  // channel then reads as silence.
  explicit TChannelReader(const std::string& name) {
    WaveFileInfoRec info{};
    if (!std::filesystem::exists(name) || !ReadWaveFileInfo(name, info) || info.DataSize <= 0) return;
    file = std::fopen(name.c_str(), "rb");
    if (file && std::fseek(file, info.DataOffset, SEEK_SET) == 0) left = info.DataSize;
  }
  ~TChannelReader() {
    if (file) std::fclose(file);
  }
  // Fills n bytes, silence after the end.
  void Read(uint8_t* dest, size_t n) {
    // With 100 bytes left and 400 wanted, 100 are read and the other 300 set to zero.
    size_t got = 0;
    if (file && left > 0) got = std::fread(dest, 1, size_t(std::min<int64_t>(left, int64_t(n))), file);
    left -= int64_t(got);
    std::fill(dest + got, dest + n, 0);
  }
};

// Expects the extension in capitals with its dot. Whatever is neither MP3 nor WMA goes to the MP4
// encoder, and an encoder hook that is not installed counts as a failure.
bool Convert(const std::string& ext, const std::string& source, const std::string& target) {
  bool ok = false;
  if (ext == ".MP3") ok = ConvertMixdownFile(source, target, false, false);
  else if (ext == ".WMA") ok = MixdownHooks.EncodeWaveToWMA && MixdownHooks.EncodeWaveToWMA(source, target);
  else ok = MixdownHooks.ConvertWaveToMP4 && MixdownHooks.ConvertWaveToMP4(source, target);
  // A failed conversion keeps its source: the WAV is named in the message.
  ShowFlashMessage(10000, ok ? target + " " + PS(5357)
                             : PS(5359) + " " + source + " " + PS(5339) + " " + target + " " + PS(5360));
  std::error_code ec;
  // The MP3 route has already deleted its source after a success; the error code lets this second
  // removal pass quietly.
  if (ok) std::filesystem::remove(source, ec);
  return ok;
}

// "song.WAV" with "_L" becomes "song_L.WAV".
std::string WithSuffix(const std::string& name, const std::string& suffix) {
  return WithoutExtension(name) + suffix + ExtensionOf(name);
}

// The export's save dialog; waveOnly (an export that goes on to the loop
// information dialog) offers WAV files alone.
std::string AskExportName(const std::string& proposed, bool waveOnly) {
  // The empty name reads as a cancelled dialog to the callers.
  if (!MixdownHooks.AskSaveFileName) return {};
  const std::string wave = PS(986) + " (.WAV)|*.WAV|";
  if (waveOnly) return MixdownHooks.AskSaveFileName(proposed, PS(1569), wave, "WAV");
  const std::string filter = wave + PS(1676) + " (.MP3)|*.MP3|" + PS(2575) + " (.WMA)|*.WMA|" +
                             PS(5354) + " (.MP4)|*.MP4|" + PS(5355) + " (.M4A)|*.M4A|";
  const std::string defExt = RememberedExportExtension().substr(1);
  return MixdownHooks.AskSaveFileName(proposed, PS(1569), filter, defExt);
}

// The current track's name in the default export folder, with ext, made unique.
std::string ExportNameWith(const std::string& ext);

void AfterWaveExport(const std::string& file, bool forceAcidize) {
  ShowFlashMessage(10000, PS(5356) + " " + file + ".");
  LastExportedAudioFile = file;
  // Opened when the caller asks for it or the user's pop-up option is on.
  if (MixdownHooks.OpenAcidizeDialog) MixdownHooks.OpenAcidizeDialog(file, forceAcidize);
}

}  // namespace

// Writes the headers around a data chunk of no bytes, so the result is a stereo WAV of zero
// length.
bool CreateEmptyWave(const std::string& FileName) {
  TRiffFile f;
  TRiffChunk riff, data;
  return BeginStereoWave(f, riff, data, FileName) && EndStereoWave(f, riff, data);
}

// Interleaves two mono WAVs at the song's sample width and deletes both after a success; after a
// failure they stay. One of them may be missing or shorter, and its part is then silent. The inner
// block closes both readers before the files are removed.
bool JoinMonoWavesToStereo(const std::string& Left, const std::string& Right, const std::string& Output) {
  bool ok = false;
  {
    TChannelReader l(Left), r(Right);
    if (l.left <= 0 && r.left <= 0) return false;
    TRiffFile f;
    TRiffChunk riff, data;
    if (!BeginStereoWave(f, riff, data, Output)) {
      ShowErrorBox(PS(1927), "");
      return false;
    }
    // At least 1, as the loop below divides by it.
    const int b = std::max(1, int(std::lround(SongFileBits / 8.0)));
    const size_t frames = 16384;
    std::vector<uint8_t> lb(frames * b), rb(frames * b), out(frames * b * 2);
    ok = true;
    while (ok && (l.left > 0 || r.left > 0)) {
      // The longer channel sets the length. In 16-bit with 40,000 bytes left and 10,000 right, the
      // first pass takes 32,768 bytes of each, the right padded with zeros, and the second the
      // remaining 7,232.
      const int64_t want = std::min<int64_t>(int64_t(frames) * b, std::max(l.left, r.left));
      // Rounds down to whole samples. A broken sample at the end, such as 2 bytes in 24-bit, gives
      // 0 and must end the loop, as it would never be used up.
      const size_t n = size_t(want) / b * b;
      if (n == 0) break;
      l.Read(lb.data(), n);
      r.Read(rb.data(), n);
      // In 16-bit, left sample i lands at byte 4i and right sample i at byte 4i + 2.
      for (size_t i = 0; i < n / b; ++i) {
        std::copy_n(lb.data() + i * b, b, out.data() + i * 2 * b);
        std::copy_n(rb.data() + i * b, b, out.data() + i * 2 * b + b);
      }
      ok = f.Write(out.data(), n * 2);
    }
    if (ok) ok = EndStereoWave(f, riff, data);
    else f.Close(false);
  }
  if (!ok) {
    ShowErrorBox(PS(1927), "");
    return false;
  }
  std::error_code ec;
  std::filesystem::remove(Left, ec);
  std::filesystem::remove(Right, ec);
  return true;
}

// The number is added even when the plain name is free: "song.WAV" gives "song_0.WAV", or
// "song_1.WAV" if that exists. After a million taken names the name comes back unchanged.
std::string NumberedExportName(const std::string& Name) {
  const std::string base = WithoutExtension(Name), ext = ExtensionOf(Name);
  for (int i = 0; i < 1000000; ++i) {
    const std::string candidate = base + "_" + std::to_string(i) + ext;
    if (!std::filesystem::exists(candidate)) return candidate;
  }
  return Name;
}

std::string DefaultExportFolder() {
  std::error_code ec;
  // A remembered folder that has gone away is passed over.
  std::string folder = RememberFoldersOption() ? LastSaveFolderOption() : std::string();
  // The error code form keeps an unreadable path from throwing; it then counts as no folder.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = CurrentFolderPath();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

namespace {

std::string ExportNameWith(const std::string& ext) {
  std::string name = TrackNames[CurrentTrack()];
  std::replace(name.begin(), name.end(), ':', '_');
  // The track's name never leads out of the export folder.
  name = SafeFileNamePart(name, PS(474));
  return NumberedExportName(DefaultExportFolder() + name + ext);
}

}  // namespace

std::string DefaultExportName() { return ExportNameWith(RememberedExportExtension()); }

// Writes WAV data whatever extension the name has, and leaves the remembered export extension
// alone. True means that at least one file was written.
bool SaveAudioTrackAsWave(const std::string& FileName, bool RenderFlag, bool Interleave, bool MonoOnly) {
  const int t = CurrentTrack();
  if (NoDataInRange(t)) {
    WaitDispatchingMessages(500);
    return false;
  }
  std::string name = FileName;
  if (name.empty() && MixdownHooks.AskSaveFileName)
    name = MixdownHooks.AskSaveFileName("", PS(1569), PS(986) + " (.WAV)|*.WAV|", "WAV");
  if (name.empty()) return false;
  // For a stereo track, MonoOnly saves the left channel alone.
  if (!IsStereoTrack(t) || MonoOnly) return RenderSlot(t, RenderFlag, TempName("TEMPL.WAV"), name);
  if (!Interleave) {
    // Both results are stored first: calling the two renders inside the || would skip the right
    // channel once the left succeeded.
    const bool left = RenderSlot(t, RenderFlag, TempName("TEMPL.WAV"), WithSuffix(name, "_L"));
    const bool right = RenderSlot(t + 48, RenderFlag, TempName("TEMPR.WAV"), WithSuffix(name, "_R"));
    return left || right;
  }
  const std::string l = TempName("TEMPL.WAV"), r = TempName("TEMPR.WAV");
  const bool a = RenderSlot(t, RenderFlag, l, l), b = RenderSlot(t + 48, RenderFlag, r, r);
  // One rendered channel is enough, as the join fills the other with silence.
  return (a || b) && JoinMonoWavesToStereo(l, r, name);
}

// The name "*" opens the dialog with a proposed name, an empty one opens it without, and any other
// is used as given. False means an empty range or no name; true does not promise a file, since
// failures after that point are told by messages alone.
bool ExportAudioTrack(const std::string& FileName, bool RenderFlag, bool Interleave, bool ForceAcidize, bool PadEnd) {
  const int t = CurrentTrack();
  if (NoDataInRange(t)) return false;
  std::string name = FileName;
  if (name == "*") name = AskExportName(ForceAcidize ? ExportNameWith(".WAV") : DefaultExportName(), ForceAcidize);
  else if (name.empty()) name = AskExportName("", ForceAcidize);
  if (name.empty()) return false;
  const std::string ext = Upper(ExtensionOf(name));
  // Stored before rendering, so the next proposal follows this choice even if the export fails. A
  // name without an extension is exported as WAV and keeps its name as typed.
  RememberExportExtension(ext.empty() ? ".WAV" : ext);
  const bool wave = ext == ".WAV" || ext.empty();
  const std::string l = TempName("TEMPL.WAV"), r = TempName("TEMPR.WAV");
  if (!IsStereoTrack(t)) {
    if (wave) {
      if (RenderSlot(t, RenderFlag, l, name, PadEnd)) AfterWaveExport(name, ForceAcidize);
    } else if (RenderSlot(t, RenderFlag, l, l, PadEnd)) {
      Convert(ext, l, name);
    }
    return true;
  }
  // Both channels go through the follow-up separately, so when both succeed the right file is the
  // one remembered as last exported.
  if (wave && !Interleave) {
    const std::string ln = WithSuffix(name, "_L"), rn = WithSuffix(name, "_R");
    if (RenderSlot(t, RenderFlag, l, ln, PadEnd)) AfterWaveExport(ln, ForceAcidize);
    if (RenderSlot(t + 48, RenderFlag, r, rn, PadEnd)) AfterWaveExport(rn, ForceAcidize);
    return true;
  }
  const bool a = RenderSlot(t, RenderFlag, l, l, PadEnd), b = RenderSlot(t + 48, RenderFlag, r, r, PadEnd);
  // RenderSlot has already shown its message for both channels.
  if (!a && !b) return true;
  // Only compressed formats get here, as separate WAV files were handled above.
  if (!Interleave) {
    if (a) Convert(ext, l, WithSuffix(name, "_L"));
    if (b) Convert(ext, r, WithSuffix(name, "_R"));
    return true;
  }
  if (wave) {
    if (JoinMonoWavesToStereo(l, r, name)) AfterWaveExport(name, ForceAcidize);
    return true;
  }
  // The encoder takes one file, so the channels are joined in the temporary folder first. If the
  // encoding fails, this stereo WAV stays there and the message names it.
  const std::string stereo = TempName("TEMPSTEREO.WAV");
  if (JoinMonoWavesToStereo(l, r, stereo)) Convert(ext, stereo, name);
  return true;
}

}  // namespace vx
