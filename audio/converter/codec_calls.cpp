/*
 * Decodes audio files into 16-bit PCM WAVs and encodes such WAVs into a chosen wave format, raw
 * MP3 or WMA. The chosen format travels as a raw block in CodecVars.DlgPWaveFormatEx: a chooser or
 * a saved batch format fills it, QueryDirectConvert and ConvertTmpToFinal read it, and ACMSignOut
 * empties it. The WMA entry points put their file names in CodecVars, let a form or the stored
 * batch settings start the encoding, and return the success flag EncodeOne leaves there. As this
 * state is global, conversions have to run one after another.
 */
#include "audio/converter/codec_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "audio/base/riff_file.h"
#include "audio/converter/conversion_engine.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/converter_support.h"
#include "audio/converter/request_file.h"
#include "audio/converter/tools_3_to_6.h"
#include "audio/formats/mpeg_file.h"
#include "audio/formats/wmf_codec.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "platform/media/media_codec_list.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_errors.h"
#include "platform/static_init.h"
#include "platform/wave_limits.h"

namespace vx::conv {

namespace fs = std::filesystem;

VX_CONSTINIT TCodecVars CodecVars;
namespace {
// Callbacks into the user interface, tested before each call: without ChooseFormat a choice counts
// as cancelled, without AskYesNo the answer is no, and without a WMA form nothing is encoded where
// one is needed.
TCodecDialogs g_dialogs;

// A 16-bit PCM WAV header of 44 bytes; the sizes are patched at the end.
// The format is one a WAV can hold (WaveFormatFits) and the size at most
// kMaxWaveDataBytes.
std::string PcmHeader(int channels, int rate, uint32_t dataBytes) {
  // For 44,100 Hz stereo the byte rate is 176,400 and the block size 4. The RIFF size is the data
  // plus the 36 header bytes that follow the size field.
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  PutLE32(h + 4, dataBytes + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLE32(h + 16, 16);
  PutLE16(h + 20, 1);
  PutLE16(h + 22, static_cast<uint16_t>(channels));
  PutLE32(h + 24, static_cast<uint32_t>(rate));
  PutLE32(h + 28, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2u);
  PutLE16(h + 32, static_cast<uint16_t>(channels * 2));
  PutLE16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLE32(h + 40, dataBytes);
  return std::string(reinterpret_cast<char*>(h), 44);
}

// Decodes `source` into a 16-bit PCM WAV; when `channels` and `rate` are
// given, the decoded stream must have them. Reports through
// ReportConversionError; a failed run deletes the output.
bool DecodeToPcmWav(const std::string& source, const std::string& dest, int channels = 0, int rate = 0) {
  media::TMediaDecoder dec;
  const int32_t opened = dec.Open(source);
  // Read before the result of Open is checked, because the refusal below needs the rate and
  // channel count to say what does not fit.
  const media::TPcmFormat pf = dec.Format();
  // A stream whose rate or channels a WAV's header cannot hold is refused
  // before its header is made.
  if (opened == media::kMediaFormatTooLarge) {
    ReportConversionError(WaveHeaderRefusedText(
        source, WaveFormatProblem(static_cast<uint32_t>(pf.SampleRate), static_cast<uint32_t>(pf.Channels), 16)));
    return false;
  }
  // A zero channel count or rate means that the caller accepts whatever the stream has.
  if (opened != 0 || (channels && pf.Channels != channels) || (rate && pf.SampleRate != rate)) {
    ReportConversionError(PS(3106) + "\n" + source);
    return false;
  }
  ClearFileAttributes(dest);
  std::FILE* f = std::fopen(dest.c_str(), "wb");
  if (!f) {
    ReportConversionError(PS(3096));
    return false;
  }
  // The length is not known yet, so a header with size 0 holds the place; it is overwritten after
  // the last block.
  bool ok = std::fwrite(PcmHeader(pf.Channels, pf.SampleRate, 0).data(), 1, 44, f) == 44;
  int64_t total = 0, size = SizeOfFile(source), step = std::max<int64_t>(1, size / 100);
  // One step is a hundredth of the decoded bytes when the duration is known: 441,000 stereo frames
  // give 441,000 * 4 / 100 = 17,640 bytes. Otherwise the source file's size stands in. The minimum
  // of 1 matters, as a step of 0 would keep the loop below from ending.
  int64_t frames = dec.DurationFrames(), bytesPerStep = frames > 0 ? std::max<int64_t>(1, frames * pf.BlockAlign() / 100) : step;
  OpenConverterProgress(PS(3103));
  bool aborted = false;
  std::vector<int16_t> block;
  int32_t n = 0;
  int64_t sinceStep = 0;
  while (ok && (n = dec.Read(block)) > 0) {
    size_t want = block.size() * 2;
    ok = std::fwrite(block.data(), 1, want, f) == want;
    total += static_cast<int64_t>(want);
    // One block may cover several steps, and what is left over carries on to the next block.
    for (sinceStep += static_cast<int64_t>(want); sinceStep >= bytesPerStep; sinceStep -= bytesPerStep) {
      StepConverterProgress();
      if (ConverterProgressWantsAbort()) aborted = true;
    }
    if (aborted) break;
  }
  CloseConverterProgress();
  // Read ends the loop with 0 at the end of the stream and a negative value on an error. The limit
  // keeps the data size, and the RIFF size 36 above it, within the header's 32-bit fields.
  if (n < 0 || total > 0x7FFFFFF0) ok = false;
  if (ok && !aborted) {
    std::string h = PcmHeader(pf.Channels, pf.SampleRate, static_cast<uint32_t>(total));
    ok = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, 44, f) == 44;
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok || aborted) {
    // The file has to be closed before it is removed, since Windows refuses to delete an open one.
    std::remove(dest.c_str());
    ReportConversionError(aborted ? PS(3093) : PS(3094));
    return false;
  }
  return true;
}

// Adapts the converter's progress window to the callback table the WMA writer takes. The table is
// static, so the returned pointer stays valid; the second argument of the open callback is
// ignored.
const TWMFProgress* ConverterBar() {
  static const TWMFProgress bar = {
      [](const std::string& caption, int32_t) { OpenConverterProgress(caption); },
      [] { StepConverterProgress(); },
      [] { CloseConverterProgress(); },
  };
  return &bar;
}

// Decoding in the converter shows its own caption, not the file's name.
const TWMFProgress* ConverterReadBar() {
  static const TWMFProgress bar = {
      [](const std::string&, int32_t) { OpenConverterProgress(PS(15260)); },
      [] { StepConverterProgress(); },
      [] { CloseConverterProgress(); },
  };
  return &bar;
}

}  // namespace

void SetCodecDialogs(const TCodecDialogs& dialogs) { g_dialogs = dialogs; }
const TCodecDialogs& CodecDialogs() { return g_dialogs; }

// The message box is used only while the flag is set, and every report clears it. A chain of
// errors in one run thus stops the user at most once, and the later ones just flash by.
void ReportConversionError(const std::string& text) {
  if (NotYetDisplayedErrorStringBox)
    ErrorStringMessageBox(text);
  else
    ShowFlashMessage(7000, text);
  NotYetDisplayedErrorStringBox = false;
}

// ---- Library sign-in ----

bool ACMSignIn() { return !media::ListWaveEncoders().empty(); }

void ACMSignOut() {
  // The end of every tool run: the next run starts with cleared choices.
  CodecVars.WriteRawMP3 = CodecVars.VisitedRawMP3Dlg = CodecVars.ExportingMP3 = false;
  // ConvertTmpToFinal and QueryDirectConvert return false on an empty block, so a format must be
  // chosen again first. The WMA fields and ConverterIsStandalone are not reset here.
  CodecVars.DlgPWaveFormatEx.clear();
}

// ---- MP3 source formats ----

const std::array<TMP3Entry, 41> MP3WaveFormatArray = {{
    {44100, 2, 128}, {44100, 2, 112}, {44100, 2, 96}, {22050, 2, 64}, {22050, 2, 56}, {22050, 2, 48},
    {11025, 2, 32},  {11025, 2, 24},  {44100, 1, 64}, {44100, 1, 56}, {44100, 1, 48}, {22050, 1, 32},
    {22050, 1, 24},  {11025, 1, 20},  {11025, 1, 16}, {11025, 1, 8},  {48000, 2, 128}, {48000, 2, 112},
    {48000, 2, 96},  {24000, 2, 64},  {24000, 2, 56}, {24000, 2, 48}, {12000, 2, 32}, {12000, 2, 24},
    {48000, 1, 64},  {48000, 1, 56},  {48000, 1, 48}, {24000, 1, 32}, {24000, 1, 24}, {32000, 2, 128},
    {32000, 2, 112}, {16000, 2, 48},  {8000, 2, 32},  {8000, 2, 24},  {32000, 1, 64}, {32000, 1, 56},
    {32000, 1, 48},  {16000, 1, 32},  {16000, 1, 24}, {16000, 1, 16}, {8000, 1, 8},
}};

// Lays out a 30-byte MP3 wave format for one table entry; the last 2 of the 32 bytes stay zero.
// The index is not checked and must be 0 to 40.
std::array<uint8_t, 32> MP3WaveFormatBlock(int entry) {
  std::array<uint8_t, 32> b{};
  const TMP3Entry& e = MP3WaveFormatArray[static_cast<size_t>(entry)];
  int framesPerBlock = entry == 13 ? 2 : 1;
  // An MPEG-1 Layer III frame (32,000 Hz and up) holds 1,152 samples, and one at the lower rates
  // 576. Divided by 8 bits per byte, that gives the factors 144 and 72.
  int k = e.SampleRate >= 32000 ? 144 : 72;
  PutLE16(&b[0], 0x55);
  PutLE16(&b[2], static_cast<uint16_t>(e.Channels));
  PutLE32(&b[4], static_cast<uint32_t>(e.SampleRate));
  // Kilobits per second to bytes per second: 128 * 1000 / 8 = 128 * 125 = 16,000.
  PutLE32(&b[8], static_cast<uint32_t>(e.BitRate * 125));
  PutLE16(&b[12], 1);
  PutLE16(&b[14], 0);
  // Count of the bytes that follow the 18-byte basic structure. ConvertTmpToFinal reads it back to
  // size the fmt chunk: 18 + 12 = 30.
  PutLE16(&b[16], 12);
  PutLE16(&b[18], 1);
  PutLE32(&b[20], 2);
  // Bytes per block, rounded down. Entry 0 gives 144 * 128,000 / 44,100 = 417; entry 13, with two
  // frames per block, gives 2 * 130 = 260.
  PutLE16(&b[24], static_cast<uint16_t>(framesPerBlock * (k * e.BitRate * 1000 / e.SampleRate)));
  PutLE16(&b[26], static_cast<uint16_t>(framesPerBlock));
  PutLE16(&b[28], 1393);
  return b;
}

// ---- Decoders ----

bool ConvertWMAOrMP3ToWav(const std::string& source, const std::string& tempWav) {
  Wmf.WMFSourceName = source;
  Wmf.WMFDestName = tempWav;
  TWMAReader reader(source, tempWav);
  if (reader.fReadyToGo != 0) return false;
  reader.KeepPartialOutput = false;
  return reader.ReadSamples(ConverterReadBar()) == 0;
}

// Takes only files whose header matches a table entry exactly; 44,100 Hz stereo at 192 kbit/s, for
// one, is refused. The entry's rate and channels are then demanded of the decoder, so a file whose
// stream differs from its header fails too.
bool MakeMP3Convert(const std::string& source, const std::string& tempWav) {
  TMPEGData data;
  if (FReadData(data, source) == -1) {
    ReportConversionError(PS(3106) + "\n" + source);
    return false;
  }
  // Mode 3 in an MPEG audio header is single channel; the other three modes all carry two.
  int channels = data.Mode == 3 ? 1 : 2;
  const auto it = std::find_if(MP3WaveFormatArray.begin(), MP3WaveFormatArray.end(), [&](const TMP3Entry& e) {
    return e.SampleRate == data.SampleRate && e.Channels == channels && e.BitRate == data.BitRate;
  });
  if (it == MP3WaveFormatArray.end()) {
    ReportConversionError(PS(3106) + "\n" + source);
    return false;
  }
  return DecodeToPcmWav(source, tempWav, it->Channels, it->SampleRate);
}

// The parse serves only as a gate: its details are dropped, and the decoder finds the format
// itself. Unlike in MakeMP3Convert, any rate and channel count that fits a WAV passes.
bool MakeTmpConvert(const std::string& source, const std::string& tempWav) {
  TInfoWaveEvent info;
  if (!ParseThisFileToWaveInfo(source, info, 0)) return false;
  return DecodeToPcmWav(source, tempWav);
}

// ---- Format choice ----

namespace {

// Stores the choice twice, in CodecVars.DlgPWaveFormatEx for the encoder and in `format` for the
// caller. On false `format` is untouched, but the block already holds the preset instead of the
// earlier choice, so a caller must not go on to encode.
bool ChooseInto(bool mp3Only, TTargetFormat& format) {
  CodecVars.DlgPWaveFormatEx.assign(kBigWaveFormatBytes, 0);
  // The preset is entry 4: 22,050 Hz stereo at 56 kbit/s.
  auto entry4 = MP3WaveFormatBlock(4);
  std::copy(entry4.begin(), entry4.end(), CodecVars.DlgPWaveFormatEx.begin());
  int codec = 0, fmt = 0;
  // The converter program always shows the system's chooser (our chooser
  // under its title); so does the program while Shift and Control are held.
  const bool systemChooser = CodecVars.ConverterIsStandalone || (ShiftIsDown() && CtrlIsDown());
  const std::string title = systemChooser ? PS(3109) : "Select a format";
  if (!g_dialogs.ChooseFormat || !g_dialogs.ChooseFormat(title, mp3Only, codec, fmt)) return false;
  // The chooser's codec index counts within this filtered list, so the filter has to match the one
  // the dialog applies for mp3Only.
  std::vector<const media::TCodecEntry*> list;
  for (const auto& e : media::ListWaveEncoders())
    if (!mp3Only || e.FormatTag == 0x55) list.push_back(&e);
  if (codec < 0 || codec >= static_cast<int>(list.size()) || fmt < 0 ||
      fmt >= static_cast<int>(list[static_cast<size_t>(codec)]->Formats.size())) {
    ShowFlashMessage(10000, "No codecs found for this file format.");
    return false;
  }
  const media::TCodecEntry& e = *list[static_cast<size_t>(codec)];
  const media::TCodecFormat& f = e.Formats[static_cast<size_t>(fmt)];
  ReqFile.ConversionFormatString = e.TagName + " : " + f.Name;
  // Cleared again because a chosen block may be shorter than the preset, whose last bytes would
  // otherwise remain behind it.
  std::fill(CodecVars.DlgPWaveFormatEx.begin(), CodecVars.DlgPWaveFormatEx.end(), 0);
  std::copy_n(f.WaveFormat.begin(), std::min<size_t>(f.WaveFormat.size(), kBigWaveFormatBytes), CodecVars.DlgPWaveFormatEx.begin());
  format.FormatTag = e.FormatTag;
  format.Channels = f.Channels;
  format.SampleRate = f.SampleRate;
  // For a compressed format this is the width of the PCM fed to the encoder, which
  // ConvertTmpToFinal requires to be 16.
  format.Bits = e.FormatTag == 1 ? f.Bits : 16;
  std::copy_n(CodecVars.DlgPWaveFormatEx.begin(), sizeof format.Block, format.Block);
  return true;
}

}  // namespace

bool RunSaveDialog(TTargetFormat& format) { return ChooseInto(false, format); }

bool BatchRunSaveDialog(TTargetFormat& format) {
  bool ok = ChooseInto(true, format);
  // Marking the question as already answered keeps ConvertTmpToFinal from asking in the middle of
  // a batch; it then writes bare .mp3 files. A cancelled dialog leaves the flags as they were.
  if (ok) CodecVars.ExportingMP3 = CodecVars.VisitedRawMP3Dlg = CodecVars.WriteRawMP3 = true;
  return ok;
}

// Does the work of BatchRunSaveDialog from a stored format instead of a dialog. `savedFormat` must
// point to at least 32 bytes, and to no fewer than format.Block holds. If the format is not in the
// codec list, ConversionFormatString keeps its old text.
void SetMP3BatchOutputDefault(const uint8_t* savedFormat, TTargetFormat& format) {
  CodecVars.DlgPWaveFormatEx.assign(kBigWaveFormatBytes, 0);
  std::copy_n(savedFormat, 32, CodecVars.DlgPWaveFormatEx.begin());
  std::memcpy(format.Block, savedFormat, sizeof format.Block);
  format.FormatTag = static_cast<uint16_t>(GetLE16(savedFormat));
  format.Channels = static_cast<int32_t>(GetLE16(savedFormat + 2));
  format.SampleRate = static_cast<int32_t>(GetLE32(savedFormat + 4));
  format.Bits = 16;
  if (const media::TCodecFormat* f = media::FindCodecFormat(savedFormat, 32))
    ReqFile.ConversionFormatString = media::FormatTagName(format.FormatTag) + " : " + f->Name;
  CodecVars.ExportingMP3 = CodecVars.VisitedRawMP3Dlg = CodecVars.WriteRawMP3 = true;
}

// ---- Encoder ----

bool QueryDirectConvert(const std::string& source) {
  // 18 bytes is the size of the basic wave format structure; anything shorter means that no format
  // has been chosen.
  if (CodecVars.DlgPWaveFormatEx.size() < 18) return false;
  TInfoWaveEvent info;
  if (!ParseThisFileToWaveInfo(source, info, 0)) return false;
  const media::TCodecFormat* f = media::FindCodecFormat(CodecVars.DlgPWaveFormatEx.data(), CodecVars.DlgPWaveFormatEx.size());
  // True when the source can go to ConvertTmpToFinal without a temporary WAV: it is 16-bit PCM and
  // already has the target's rate and channels. A stereo source for a mono target gives false.
  return f && info.wFormatTag == 1 && info.FormatBits == 16 && info.FormatChannels == f->Channels &&
         static_cast<int32_t>(info.SamplingRate) == f->SampleRate;
}

// Encodes a 16-bit PCM WAV into the chosen format, either as bare MP3 or inside a WAV. With bare
// MP3 the extension is replaced, so song.wav becomes song.mp3 and nothing is written under `dest`
// itself; the caller is told only success or failure.
bool ConvertTmpToFinal(const std::string& source, const std::string& dest) {
  if (CodecVars.DlgPWaveFormatEx.size() < 18) return false;
  const uint16_t tag = static_cast<uint16_t>(GetLE16(CodecVars.DlgPWaveFormatEx.data()));
  std::string out = dest;
  if (tag == 0x55) {
    CodecVars.ExportingMP3 = true;
    // Asked at most once per run: the answer holds for the following files until ACMSignOut clears
    // the flag.
    if (!CodecVars.VisitedRawMP3Dlg) {
      CodecVars.VisitedRawMP3Dlg = true;
      if (CodecVars.ConverterIsStandalone)
        CodecVars.WriteRawMP3 = g_dialogs.AskYesNo && g_dialogs.AskYesNo(PS(3111));
      else
        CodecVars.WriteRawMP3 = true;
    }
    if (CodecVars.WriteRawMP3) out = fs::path(dest).replace_extension(".mp3").string();
  }
  TInfoWaveEvent info;
  if (!ParseThisFileToWaveInfo(source, info, 0) || info.wFormatTag != 1 || info.FormatBits != 16) {
    ReportConversionError(PS(3096));
    return false;
  }
  const media::TCodecFormat* f = media::FindCodecFormat(CodecVars.DlgPWaveFormatEx.data(), CodecVars.DlgPWaveFormatEx.size());
  if (!f) {
    ReportConversionError(PS(3106));
    return false;
  }
  media::TEncodeSettings s;
  s.Encoder = f->Encoder;
  s.BitRate = f->BitRate;
  s.SampleRate = f->SampleRate;
  s.Channels = f->Channels;
  media::TMediaEncoder enc;
  // The encoder gets the source's format here and the target's in `s`. Its output is fetched with
  // TakePackets and written below, so this function keeps control of the file and its header.
  int32_t r = enc.Open("", s, media::TPcmFormat{static_cast<int32_t>(info.SamplingRate), info.FormatChannels, 16});
  if (r != 0) {
    ReportConversionError(r == media::kEncoderMissing ? PS(3097) : PS(3106));
    return false;
  }
  std::FILE* in = std::fopen(source.c_str(), "rb");
  ClearFileAttributes(out);
  std::FILE* o = std::fopen(out.c_str(), "wb");
  if (!in || !o) {
    if (in) std::fclose(in);
    if (o) std::fclose(o);
    ReportConversionError(PS(3096));
    return false;
  }
  const uint32_t extra = GetLE16(&CodecVars.DlgPWaveFormatEx[16]);
  // The cap keeps the copy into the header within kBigWaveFormatBytes, the size the choosers
  // allocate, whatever the extra count in the block says.
  const uint32_t fmtBytes = 18 + std::min<uint32_t>(extra, kBigWaveFormatBytes - 18);
  const uint32_t srcAlign = static_cast<uint32_t>(info.FormatChannels * 2);
  const uint32_t srcSize = static_cast<uint32_t>(std::max<int32_t>(0, info.WaveDataSize));
  uint32_t dataSizePos = 0;
  bool ok = true;
  // Bare MP3 gets no header. dataSizePos then stays 0, which no real header can produce, and so
  // tells the end of the function that there is nothing to patch.
  if (!CodecVars.WriteRawMP3 || tag != 0x55) {
    std::vector<uint8_t> h;
    auto add = [&h](const void* p, size_t n) { h.insert(h.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    auto add32 = [&](uint32_t v) { uint8_t b[4]; PutLE32(b, v); add(b, 4); };
    add("RIFF", 4);
    // Provisional, like the data size of 0 below; both are rewritten once the encoded length is
    // known.
    add32(extra + 30 + (tag != 1 ? 8 : 0));
    add("WAVEfmt ", 8);
    add32(fmtBytes);
    add(CodecVars.DlgPWaveFormatEx.data(), fmtBytes);
    // Compressed data does not reveal its playing length by its size, so a fact chunk gives it in
    // frames: 1,764,000 bytes of 16-bit stereo make 441,000.
    if (tag != 1) {
      add("fact", 4);
      add32(4);
      add32(srcSize / srcAlign);  // source frames
    }
    add("data", 4);
    dataSizePos = static_cast<uint32_t>(h.size());
    add32(0);
    ok = std::fwrite(h.data(), 1, h.size(), o) == h.size();
  }
  // The stream: blocks of the source through the encoder. Silence going to
  // MP3 becomes low-level noise so the encoder never sees exact zeros.
  const uint32_t srcBuf = 16384 * 4;
  std::vector<int16_t> buf(srcBuf / 2);
  std::minstd_rand rng(std::random_device{}());
  // Progress counts source bytes, not encoded ones. Under 100 bytes the step is one more than the
  // source, so it is never reached, and it is never 0, which would trap the loop that subtracts
  // it.
  uint32_t position = 0, total = 0, step = srcSize / 100 >= 1 ? srcSize / 100 : srcSize + 1, sinceStep = 0;
  bool aborted = false;
  OpenConverterProgress(PS(3103));
  std::fseek(in, info.FileDataOffset, SEEK_SET);
  while (ok && position < srcSize) {
    uint32_t want = std::min(srcSize - position, srcBuf);
    std::fill(buf.begin(), buf.end(), 0);
    // A short read is a failure, since the fact chunk already promises the full length.
    if (std::fread(buf.data(), 1, want, in) != want) {
      ok = false;
      break;
    }
    uint32_t frames = want / srcAlign;
    // The remainder 0 to 7 less 4 gives a value from -4 to 3, far below what can be heard at 16
    // bits. Samples that are not zero stay as they are.
    if (CodecVars.ExportingMP3)
      for (uint32_t i = 0; i < frames * info.FormatChannels; ++i)
        if (buf[i] == 0) buf[i] = static_cast<int16_t>(static_cast<int>(rng() % 8) - 4);
    ok = enc.Write(buf.data(), static_cast<int32_t>(frames)) == 0;
    std::vector<uint8_t> packets = enc.TakePackets();
    if (ok && !packets.empty()) ok = std::fwrite(packets.data(), 1, packets.size(), o) == packets.size();
    total += static_cast<uint32_t>(packets.size());
    position += want;
    for (sinceStep += want; sinceStep >= step; sinceStep -= step) {
      StepConverterProgress();
      if (ConverterProgressWantsAbort()) aborted = true;
    }
    if (aborted) break;
  }
  if (ok && !aborted) {
    // Finish makes the encoder hand over what it still buffers. It has to come before the sizes
    // are patched, because these last packets add to the total.
    ok = enc.Finish() == 0;
    std::vector<uint8_t> packets = enc.TakePackets();
    if (ok && !packets.empty()) ok = std::fwrite(packets.data(), 1, packets.size(), o) == packets.size();
    total += static_cast<uint32_t>(packets.size());
  }
  CloseConverterProgress();
  if (ok && !aborted && dataSizePos != 0) {
    uint8_t b[4];
    // The RIFF size is the file length less 8. For MP3 in a WAV the data size sits at byte 66 and
    // the data starts at 70, so 1,000 encoded bytes make a file of 1,070 and a RIFF size of 66 - 4
    // + 1,000 = 1,062.
    PutLE32(b, dataSizePos - 4 + total);
    ok = std::fseek(o, 4, SEEK_SET) == 0 && std::fwrite(b, 1, 4, o) == 4;
    PutLE32(b, total);
    ok = ok && std::fseek(o, dataSizePos, SEEK_SET) == 0 && std::fwrite(b, 1, 4, o) == 4;
  }
  std::fclose(in);
  if (std::fclose(o) != 0) ok = false;
  if (!ok || aborted) {
    // Removes `out`, not `dest`, as the extension may have been changed above.
    std::remove(out.c_str());
    ReportConversionError(aborted ? PS(3093) : PS(3094));
    return false;
  }
  return true;
}

// ---- WMA ----

std::string TitleStr, AuthorStr, DescriptionStr, CopyrightStr;
// These start at the values of the last quality item; WMAEncode and WMAEncodeWithSettings
// overwrite them before they encode.
int32_t WMABitRate = 128000, WMANumChannels = 2, WMASourceSampleRate = 44100;

TWMAQualityItem WMAQualityItem(int item) {
  static const TWMAQualityItem items[8] = {
      {1, 1, 8000, 6000},   {2, 1, 32000, 20000}, {3, 2, 22050, 20000}, {4, 2, 32000, 32000},
      {5, 2, 44100, 48000}, {6, 2, 44100, 64000}, {7, 2, 44100, 96000}, {8, 2, 44100, 128000},
  };
  // Items count from 0 but their profiles from 1, so item 0 is profile 1. An item out of range
  // gets the best quality, profile 8.
  return item >= 0 && item < 8 ? items[item] : items[7];
}

namespace {
// Indexed by profile. Entries 0 and 8 are the same, so profile 0 acts as another name for 8;
// WMAProfileFromGUID depends on this.
const char* const kProfileGUIDs[9] = {
    "407B9450-8BDC-4EE5-88B8-6F527BD941F2", "EABA9FBF-B64F-49B3-AA0C-73FBDD150AD0",
    "7EA3126D-E1BA-4716-89AF-F65CEE0C0C67", "7E4CAB5C-35DC-45BB-A7C0-19B28070D0CC",
    "60907F9F-B352-47E5-B210-0EF1F47E9F9D", "5EE06BE5-492B-480A-8A8F-12F373ECF9D4",
    "09BB5BC4-3176-457F-8DD6-3CD919123E2D", "1FC81930-61F2-436F-9D33-349F2A1C0F10",
    "407B9450-8BDC-4EE5-88B8-6F527BD941F2",
};
}  // namespace

// Returns the GUID as it lies in memory on Windows, or all zeros for a profile outside 0 to 8.
std::array<uint8_t, 16> WMAProfileGUID(int profile) {
  std::array<uint8_t, 16> g{};
  if (profile < 0 || profile > 8) return g;
  std::string hex;
  for (const char* p = kProfileGUIDs[profile]; *p; ++p)
    if (*p != '-') hex += *p;
  uint8_t raw[16];
  for (int i = 0; i < 16; ++i) raw[i] = static_cast<uint8_t>(std::stoi(hex.substr(static_cast<size_t>(2 * i), 2), nullptr, 16));
  // The first three groups are stored little-endian, the rest as written.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // The text 407B9450-8BDC becomes the bytes 50 94 7B 40 DC 8B.
  for (int i = 0; i < 16; ++i) g[static_cast<size_t>(i)] = raw[order[i]];
  return g;
}

// The search starts at 1, so the GUID shared by profiles 0 and 8 comes back as 8. An unknown GUID
// gives -1, which callers must handle before using it as an index.
int WMAProfileFromGUID(const std::array<uint8_t, 16>& guid) {
  for (int p = 1; p <= 8; ++p)
    if (WMAProfileGUID(p) == guid) return p == 0 ? 8 : p;
  return -1;
}

namespace {

bool EncodeOne(int profile, int rate, int channels) {
  // Cleared first, so that every early return below leaves the callers of the forms with a
  // failure.
  CodecVars.WMAConversionSuccessful = false;
  std::string converted;
  if (!WMASampleRateConvert(CodecVars.WMAOriginalSrcWaveFileName, rate, channels, converted)) return false;
  // This is either a resampled copy or the original itself, so DeleteConvertedCopy has to compare
  // the two names before it removes anything.
  CodecVars.WMAInFileName = converted;
  const TWMAProfile& p = WMAQualityProfiles[profile >= 0 && profile <= 8 ? profile : 0];
  TWMAWriter writer(CodecVars.WMAInFileName, CodecVars.WMAOutFileName, p, TitleStr, AuthorStr, DescriptionStr, CopyrightStr);
  if (writer.fReadyToGo == 2) {
    // No WMA encoder in this FFmpeg: the conversion error dialog.
    if (ConverterServices().ShowConvErrDlg) ConverterServices().ShowConvErrDlg();
    return false;
  }
  if (writer.fReadyToGo != 0) return false;
  CodecVars.WMAConversionSuccessful = writer.WriteSamples(ConverterBar(), PS(15262) + "0") == 0;
  // A WMA that cannot be opened again is no success.
  if (CodecVars.WMAConversionSuccessful) {
    media::TMediaDecoder check;
    if (check.Open(CodecVars.WMAOutFileName) != 0) {
      CodecVars.WMAConversionSuccessful = false;
      if (ConverterServices().ShowConvErrDlg) ConverterServices().ShowConvErrDlg();
    }
  }
  return CodecVars.WMAConversionSuccessful;
}

}  // namespace

// Encodes with one of the eight quality items. In a batch it also stores the item's settings, from
// which BatchConvertToWMA encodes the later songs without a form. `label` changes only on success.
bool WMAEncode(int item, std::string& label, bool batch) {
  const TWMAQualityItem q = WMAQualityItem(item);
  WMABitRate = q.BitRate;
  WMANumChannels = q.Channels;
  WMASourceSampleRate = q.SampleRate;
  if (batch) {
    BatchCompressSettings.WMAWriterQualityGUID = WMAProfileGUID(q.Profile);
    BatchCompressSettings.WMABitRate = q.BitRate;
    BatchCompressSettings.WMANumChannels = q.Channels;
    BatchCompressSettings.WMASourceSampleRate = q.SampleRate;
  }
  bool ok = EncodeOne(q.Profile, q.SampleRate, q.Channels);
  if (ok) {
    std::string size = std::to_string(SizeOfFile(CodecVars.WMAOutFileName));
    // Sets thousands separators from the right, so an insertion does not shift the places still to
    // come: 1234567 becomes 1234,567 and then 1,234,567.
    for (int i = static_cast<int>(size.size()) - 3; i > 0; i -= 3) size.insert(static_cast<size_t>(i), ",");
    label = PS(4456) + "\r\n\r\n" + CodecVars.WMAOutFileName + "\r\n\r\n" + PS(4457) + size + PS(4458);
  }
  return ok;
}

// Rate and channels come from the stored batch settings, not from the quality table, so they have
// to suit the profile passed in.
bool WMAEncodeWithSettings(int profile, bool) {
  WMABitRate = BatchCompressSettings.WMABitRate;
  WMANumChannels = BatchCompressSettings.WMANumChannels;
  WMASourceSampleRate = BatchCompressSettings.WMASourceSampleRate;
  return EncodeOne(profile, WMASourceSampleRate, WMANumChannels);
}

namespace {
void DeleteConvertedCopy() {
  // The comparison protects the user's own source, which is used directly when no resampling was
  // needed. Clearing the name afterwards makes a second call harmless.
  if (!CodecVars.WMAInFileName.empty() && CodecVars.WMAInFileName != CodecVars.WMAOriginalSrcWaveFileName) std::remove(CodecVars.WMAInFileName.c_str());
  CodecVars.WMAInFileName.clear();
}
void TakeRequestTags() {
  TitleStr = TitleMeta;
  AuthorStr = AuthorMeta;
  DescriptionStr = DescriptionMeta;
  CopyrightStr = CopyrightMeta;
}
}  // namespace

// Encoding happens only while the form runs, and the flag carries its result back. Without a form,
// or if it is closed before encoding, the false set beforehand is returned. The extension always
// becomes .WMA.
bool ConvertToWMA(const std::string& source, const std::string& dest) {
  CodecVars.WMAInFileName.clear();
  CodecVars.WMAOriginalSrcWaveFileName = source;
  TakeRequestTags();
  CodecVars.WMAConversionSuccessful = false;
  CodecVars.WMAOutFileName = fs::path(dest).replace_extension(".WMA").string();
  if (g_dialogs.RunWMAForm) {
    CodecVars.NowRunningWMAForm = true;
    g_dialogs.RunWMAForm();
  }
  CodecVars.NowRunningWMAForm = false;
  // Done only after the form has returned, since the encoder reads from the copy while it is open.
  DeleteConvertedCopy();
  return CodecVars.WMAConversionSuccessful;
}

bool BatchConvertToWMA(const std::string& source, const std::string& dest) {
  CodecVars.WMAInFileName.clear();
  CodecVars.WMAOriginalSrcWaveFileName = source;
  TakeRequestTags();
  CodecVars.WMAConversionSuccessful = false;
  CodecVars.WMAOutFileName = fs::path(dest).replace_extension(".WMA").string();
  // The form appears for the first song and whenever the stored settings cannot be used; other
  // songs are encoded silently.
  if (AudioBatchIsFirstSong != 0 || !BatchSettingsUsable(BatchCompressSettings, false)) {
    if (g_dialogs.RunWMABatchForm) {
      CodecVars.NowRunningWMABatchForm = true;
      g_dialogs.RunWMABatchForm();
    }
  } else {
    int profile = WMAProfileFromGUID(BatchCompressSettings.WMAWriterQualityGUID);
    // A GUID that is not in the table falls back to profile 0, which has the same GUID as profile
    // 8.
    WMAEncodeWithSettings(profile < 0 ? 0 : profile, true);
  }
  CodecVars.NowRunningWMABatchForm = false;
  DeleteConvertedCopy();
  return CodecVars.WMAConversionSuccessful;
}

}  // namespace vx::conv
