/*
 * Runs the tools that compress, resample and stretch audio files. Most work passes through
 * RunPcmStage, which reads a wave file in blocks of floats, mixes channels, resamples where needed
 * and commits the output only after a complete run. Tools 3 and 6 write PCM targets that way
 * directly, and for other formats make a temporary PCM file that an encoder turns into the final
 * one. The settings chosen for a batch's first song are kept in a file for its later songs.
 * Outcomes go to ReqFile.PlugSuccess, and messages through ShowFirstError, so the most specific
 * message has to come first.
 */
#include "audio/converter/tools_3_to_6.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <memory>
#include <vector>

#include "audio/converter/codec_calls.h"
#include "audio/converter/conversion_engine.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_resampler.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/request_file.h"
#include "platform/paths.h"

namespace vx::conv {

// Holds the record of the current batch between reading or choosing it and saving it; RunTool6
// clears it before a new choice so that no part of an older one is saved along.
TBatchCompressSettings BatchCompressSettings;

namespace {

// Writes the low byte first whatever the machine's own order: 44100 (0xAC44) becomes 44 AC 00 00.
void PutLE32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
int32_t GetLE32(const uint8_t* p) {
  // The top byte is made unsigned before the shift, because 128 or more shifted by 24 does not fit
  // a signed int.
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Channel layouts of the PCM stage.
enum TMixMode { kStereoToMono = 1, kMonoToMono = 2, kMonoToStereo = 3, kStereoToStereo = 4 };

// Any channel count other than 2 is treated as mono, so callers must refuse sources of more than
// two channels before the stage runs.
int MixModeFor(int srcChans, int dstChans) {
  const bool srcStereo = srcChans == 2;
  if (dstChans == 2) return srcStereo ? kStereoToStereo : kMonoToStereo;
  return srcStereo ? kStereoToMono : kMonoToMono;
}

// How many blocks in a row may ask for no input and give no output before the stage is stopped as
// failed.
constexpr int kMaxIdleBlocks = 64;

// One item of the PCM stage: a source read, mixed, resampled and written as
// PCM at the target's rate, channels and bits.
struct TPcmStage {
  int SrcNumChans = 1, DstNumChans = 1;
  int SrcNumBytesPerMonoSamp = 2, DstNumBytesPerMonoSamp = 2;
  int32_t SrcSampRate = 44100, DstSampRate = 44100;
  bool IsFloat = false;
  int MixMode = kMonoToMono;
  bool AlwaysResample = false;  // tool 4 passes every block through the resampler
  double DurationRatio = 1.0;
  int32_t PitchCents = 0;
  int32_t StretchMode = proc_mode_kProDefaultMode;
  bool WriteOvu = false;
  std::string ProgressText;
};

// Source frames (in) to the target's channels (buf, large enough).
void MixFrames(const TPcmStage& st, const std::vector<float>& in, int32_t frames, std::vector<float>& buf) {
  // Samples are interleaved, left before right. Down-mixing takes the mean, so 0.5 and -0.1 give
  // 0.2 and two full-scale channels cannot exceed full scale.
  for (int32_t f = 0; f < frames; ++f) {
    switch (st.MixMode) {
      case kStereoToMono: buf[static_cast<size_t>(f)] = (in[2 * f] + in[2 * f + 1]) * 0.5f; break;
      case kMonoToMono: buf[static_cast<size_t>(f)] = in[static_cast<size_t>(f)]; break;
      case kMonoToStereo:
        buf[2 * static_cast<size_t>(f)] = buf[2 * static_cast<size_t>(f) + 1] = in[static_cast<size_t>(f)];
        break;
      default:
        buf[2 * static_cast<size_t>(f)] = in[2 * f];
        buf[2 * static_cast<size_t>(f) + 1] = in[2 * f + 1];
        break;
    }
  }
}

// The pass a whole-source stretcher studies, over a reader of its own; false
// on a read error, a refusal or an abort (`aborted` tells which).
bool StudySource(const TPcmStage& st, TSourceReader& reader, TConvResampler& resampler, TItemProgress& progress,
                 bool& aborted) {
  std::vector<float> in, buf;
  bool studied = false;
  while (reader.NumInFileBytesRead < reader.InFileDataSizeBytes) {
    const int32_t n = reader.ReadInBuf(kBlockFrames, in);
    if (n < 0) return false;
    // n counts bytes of 4-byte floats, while the progress counts bytes of the source: 1024 stereo
    // frames are 8192 float bytes, which for 16-bit samples means 4096 bytes of the file.
    if (!progress.Advance(static_cast<int64_t>(n) * st.SrcNumBytesPerMonoSamp / 4)) {
      aborted = true;
      return false;
    }
    const int32_t frames = n / 4 / st.SrcNumChans;
    if (buf.size() < static_cast<size_t>(kBlockFrames * st.DstNumChans))
      buf.resize(static_cast<size_t>(kBlockFrames * st.DstNumChans));
    MixFrames(st, in, frames, buf);
    // True with the block that completes the source; it is passed on so that the resampler knows
    // the study ends there.
    studied = reader.NumInFileBytesRead >= reader.InFileDataSizeBytes;
    if (!resampler.Study(buf.data(), frames, studied)) return false;
  }
  // When the loop had nothing to read, the end of the study is still announced, with an empty
  // block.
  return studied || resampler.Study(nullptr, 0, true);
}

// Pulls the source through mixing, the optional resampler and the conversion to PCM, then drains
// what the resampler still holds. With a study reader, the whole source is first run through
// StudySource. Returns false after an abort or an error, each with its own message; the caller
// then discards the output.
bool ProcessPcmData(const TPcmStage& st, TSourceReader& reader, TConvResampler* resampler, TOutFile& out,
                    TOvuWriter* ovu, TSourceReader* studyReader) {
  // A study pass reads the source once more.
  TItemProgress progress(reader.InFileDataSizeBytes * (studyReader ? 2 : 1));
  std::vector<float> in, buf;
  std::vector<uint8_t> bytes;
  bool hadFileError = false, aborted = false;
  // An abort during the study is kept apart from an error, so that the user gets the message that
  // fits.
  if (studyReader && resampler && !StudySource(st, *studyReader, *resampler, progress, aborted))
    hadFileError = !aborted;
  int idleBlocks = 0;
  // Writes one block of finished frames. The level data is taken from the floats before they are
  // reduced to the target's width.
  auto emit = [&](const float* data, int32_t frames) {
    const int32_t samples = frames * st.DstNumChans;
    if (ovu) ovu->DoOVU(data, samples);
    // Starts as the size of the floats, 4 bytes a sample; target samples of 1 to 3 bytes need
    // less, so the byte buffer is large enough.
    int32_t n = samples * 4;
    if (bytes.size() < static_cast<size_t>(n)) bytes.resize(static_cast<size_t>(n));
    FormatConvertFromFloat(data, bytes.data(), n, st.DstNumBytesPerMonoSamp);
    return out.Write(bytes.data(), static_cast<size_t>(n));
  };
  while (!hadFileError && !aborted && reader.NumInFileBytesRead < reader.InFileDataSizeBytes) {
    const int32_t block = resampler ? resampler->BlockFrames() : kBlockFrames;
    // The resampler decides how many source frames it wants for its next block; without one, fixed
    // blocks are read.
    const int32_t N = resampler ? resampler->InputFramesNeeded(block) : kBlockFrames;
    // A stretcher holding enough input asks for none; it must not ask for none
    // for ever while giving nothing.
    idleBlocks = N == 0 ? idleBlocks + 1 : 0;
    if (N < 0 || idleBlocks > kMaxIdleBlocks) {
      hadFileError = true;
      break;
    }
    // With nothing to read the pass still goes on to Process with 0 frames, which lets a stretcher
    // hand out what it holds.
    const int32_t n = N == 0 ? 0 : reader.ReadInBuf(N, in);
    if (n < 0) {
      hadFileError = n == -2;
      break;
    }
    if (!progress.Advance(static_cast<int64_t>(n) * st.SrcNumBytesPerMonoSamp / 4)) {
      aborted = true;
      break;
    }
    const int32_t framesRead = n / 4 / st.SrcNumChans;
    // buf holds the input of Process and then its output, so it needs room for N frames and for up
    // to four blocks of result: with block 1024, N 512 and stereo that is 8192 floats.
    const size_t capacity = static_cast<size_t>(std::max(N, 4 * block)) * static_cast<size_t>(st.DstNumChans);
    // Every stage reads only the frames read; nothing needs clearing.
    if (buf.size() < capacity) buf.resize(capacity);
    MixFrames(st, in, framesRead, buf);
    int32_t outFrames = framesRead;
    if (resampler) {
      // Only the frames read: a short last block is not padded, so the output
      // length follows the source (and equal rates keep it unchanged).
      outFrames = resampler->Process(buf.data(), framesRead);
      if (outFrames < 0) {
        hadFileError = true;
        break;
      }
    }
    if (!emit(buf.data(), outFrames)) {
      hadFileError = true;
      break;
    }
    // Any output proves that the stretcher is moving, so the count of idle blocks starts again.
    if (outFrames > 0) idleBlocks = 0;
  }
  // The tail is fetched only when the whole source went in. FinalOverflow is called until it gives
  // 0 frames; a negative result is an error.
  if (!hadFileError && !aborted && resampler && reader.NumInFileBytesRead >= reader.InFileDataSizeBytes) {
    const size_t blockSamples = static_cast<size_t>(4 * resampler->BlockFrames() * st.DstNumChans);
    if (buf.size() < blockSamples) buf.resize(blockSamples);
    for (;;) {
      const int32_t frames = resampler->FinalOverflow(buf.data());
      if (frames < 0) hadFileError = true;
      if (frames <= 0) break;
      if (!emit(buf.data(), frames)) {
        hadFileError = true;
        break;
      }
    }
  }
  if (aborted) ShowFirstError(TFirstErrorBox::Error, PS(3093));
  if (hadFileError) ShowFirstError(TFirstErrorBox::Error, PS(3094));
  return !hadFileError && !aborted;
}

// Runs the PCM stage of one source into `outputName`; true when the output
// is complete and in place.
bool RunPcmStage(const TPcmStage& st, const TItemSource& source, const std::string& outputName) {
  const TInfoWaveEvent& info = source.Info;
  // Used as a divisor below, so the caller must have accepted the source format first; zero
  // channels or zero bytes per sample must not get here.
  const int64_t frameBytes = static_cast<int64_t>(st.SrcNumChans) * st.SrcNumBytesPerMonoSamp;
  // Whole frames only: 1001 data bytes at 4 bytes a frame are 250 frames, and the odd byte is not
  // read.
  int64_t frames = info.WaveDataSize / frameBytes;
  // Stretching or pitch-shifting the whole source runs the stretcher offline:
  // it studies the source first and must be told its true length, so a data
  // size beyond the file's end counts only the frames the file holds.
  const bool offlineStretch = st.AlwaysResample && (st.DurationRatio != 1.0 || st.PitchCents != 0);
  if (offlineStretch) {
    struct stat sb {};
    // If stat fails, the claimed length stands. Otherwise a file of 1044 bytes whose data begins
    // at 44 yields at most 250 frames of 4 bytes; the lower bound of 0 covers a data offset beyond
    // the end.
    if (::stat(source.FileName.c_str(), &sb) == 0)
      frames = std::min(frames, std::max<int64_t>(0, int64_t(sb.st_size) - info.FileDataOffset) / frameBytes);
  }
  // A source without one sample (no data chunk, a damaged format chunk)
  // converts to nothing: a failure, and no empty output is made.
  if (frames <= 0) {
    ShowFirstError(TFirstErrorBox::Error, source.FileName + ": " + kNoSamplesText);
    return false;
  }
  // A first figure for the header, from the rates alone: 44100 frames from 44100 to 48000 Hz give
  // 48000. The stretch ratio is not in it, and AdjustWavDataSize follows once the file is closed.
  const int64_t outFrames =
      static_cast<int64_t>(std::nearbyint(static_cast<double>(st.DstSampRate) / st.SrcSampRate * frames));
  const int64_t outBytes = outFrames * st.DstNumChans * st.DstNumBytesPerMonoSamp;

  TSourceReader reader;
  TOutFile out;
  std::unique_ptr<TOvuWriter> ovu;
  if (!reader.Open(source.FileName, info.FileDataOffset, frames * frameBytes, st.SrcNumChans,
                   st.SrcNumBytesPerMonoSamp, st.IsFloat)) {
    ShowFirstError(TFirstErrorBox::Error, PS(989) + " " + source.FileName);
    return false;
  }
  if (!out.Create(outputName) || !WriteWAVHeader(out, outBytes, st.DstNumChans, st.DstSampRate,
                                                 st.DstNumBytesPerMonoSamp)) {
    ShowFirstError(TFirstErrorBox::Error, PS(3096) + " " + outputName);
    return false;
  }
  if (st.WriteOvu) {
    // The dot counts as an extension only behind the last slash: "/a/song.wav" becomes
    // "/a/song.ovu", while "/a.b/song" becomes "/a.b/song.ovu".
    const size_t dot = outputName.rfind('.');
    const size_t slash = outputName.rfind('/');
    const std::string stem =
        (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? outputName
                                                                                    : outputName.substr(0, dot);
    ovu = std::make_unique<TOvuWriter>();
    if (!ovu->Create(stem + ".ovu")) {
      ShowFirstError(TFirstErrorBox::Error, PS(3096) + " " + stem + ".ovu");
      return false;
    }
  }
  OpenConverterProgress(st.ProgressText);
  std::unique_ptr<TConvResampler> resampler;
  // With equal rates and no forced resampling, blocks go straight from mixing to the output.
  const bool needResampler = st.AlwaysResample || st.SrcSampRate != st.DstSampRate;
  // The study needs a reader of its own, because the first one must still stand at the start of
  // the data when the real pass begins.
  TSourceReader studyReader;
  bool studyOpened = true;
  if (offlineStretch) {
    resampler = TConvResampler::CreateOffline(st.SrcSampRate, st.DstSampRate, st.DstNumChans == 2, kBlockFrames,
                                              st.PitchCents, st.StretchMode, st.DurationRatio, 4, frames);
    studyOpened = resampler && studyReader.Open(source.FileName, info.FileDataOffset, frames * frameBytes,
                                                st.SrcNumChans, st.SrcNumBytesPerMonoSamp, st.IsFloat);
    if (resampler && !studyOpened) ShowFirstError(TFirstErrorBox::Error, PS(989) + " " + source.FileName);
  } else if (needResampler) {
    resampler = TConvResampler::Create(st.SrcSampRate, st.DstSampRate, st.DstNumChans == 2, kBlockFrames,
                                       st.PitchCents, st.StretchMode, st.DurationRatio, 4);
  }
  // The order of the tests matters: ProcessPcmData runs only with every needed part in place,
  // since a null resampler would there mean plain copying.
  bool ok = (!needResampler || resampler) && studyOpened &&
            ProcessPcmData(st, reader, resampler.get(), out, ovu.get(), offlineStretch ? &studyReader : nullptr);
  if (needResampler && !resampler) ShowFirstError(TFirstErrorBox::ErrorString, PS(3092));
  resampler.reset();
  studyReader.Close();
  // Close is called in any case and stands first in the test; its message appears only when
  // nothing failed earlier. The same holds for the output below.
  if (!reader.Close() && ok) {
    ShowFirstError(TFirstErrorBox::Information, PS(3089));
    ok = false;
  }
  if (!out.Close() && ok) {
    ShowFirstError(TFirstErrorBox::Information, PS(3087));
    ok = false;
  }
  // Works on the temporary name, after Close and before Commit, so the header is settled before
  // the file gets its final name.
  if (ok) AdjustWavDataSize(out.TempName(), -1);
  if (ovu && !ovu->Finish() && ok) {
    ShowFirstError(TFirstErrorBox::Information, PS(3088));
    ok = false;
  }
  CloseConverterProgress();
  // Nothing is committed until the samples, the header and any level file have been finished
  // without error.
  if (ok) ok = out.Commit() && (!ovu || ovu->File.Commit());
  if (!ok) {
    out.Discard();
    if (ovu) ovu->File.Discard();
  }
  return ok;
}

// Tools 3 and 6 (MP3): every item through the PCM stage to the chosen format.
void CnvACMConvertAndSave(const TTargetFormat& format) {
  ReqFile.PlugSuccess = false;
  for (int i = 1; i <= ReqFile.InputData->NumberOfInputFiles; ++i) {
    const std::string input = ResolveInProgramFolder(GetaInputName(i));
    const std::string output = ResolveInProgramFolder(GetaOutputName(i));
    TItemSource source;
    source.FileName = input;
    // Parsing comes first because the other checks need its result. An output that is the input
    // itself is refused, since it would replace the source.
    if (!ParseThisFileToWaveInfo(input, source.Info, 0) || !SourceFormatSupported(source.Info, 2) ||
        NamesSameFile(input, output)) {
      ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
      return;
    }
    // Format tag 1 is PCM in WAVE files, so the stage's output is already the final file and no
    // encoder is needed.
    const bool pcmTarget = format.FormatTag == 1;
    // A source for which this query holds goes to the encoder as it is, without a temporary copy.
    if (!pcmTarget && QueryDirectConvert(input)) {
      if (!ConvertTmpToFinal(input, output)) {
        ShowFirstError(TFirstErrorBox::Information, PS(4691));
        return;
      }
      ReqFile.PlugSuccess = true;
      continue;
    }
    TPcmStage st;
    st.SrcNumChans = source.Info.FormatChannels;
    st.DstNumChans = format.Channels == 2 ? 2 : 1;
    st.MixMode = MixModeFor(st.SrcNumChans, st.DstNumChans);
    st.SrcNumBytesPerMonoSamp = SourceBytesPerSample(source.Info);
    // Tag 3 marks IEEE float samples, which cannot be told from integers of the same width by
    // their size.
    st.IsFloat = source.Info.wFormatTag == 3;
    const int targetBytes = format.Bits / 8;
    // Widths of 8, 16 and 24 bits are taken over; anything else, including a compressed format
    // that states 0 bits, gets 16-bit PCM.
    st.DstNumBytesPerMonoSamp = (targetBytes >= 1 && targetBytes <= 3) ? targetBytes : 2;
    st.SrcSampRate = static_cast<int32_t>(source.Info.SamplingRate);
    st.DstSampRate = format.SampleRate;
    st.ProgressText = PS(15264) + GetaInputName(i) + " ...";
    if (!OutputRateSupported(st.DstSampRate)) {
      ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
      return;
    }
    std::string pcmName = output;
    // An empty name means that no temporary file could be made; the next line turns that into a
    // failure without running the stage.
    if (!pcmTarget) pcmName = CreateUniqueTempFile(AudioTempFolderPath(), "compress", ".wav");
    ReqFile.PlugSuccess = !pcmName.empty() && RunPcmStage(st, source, pcmName);
    if (!pcmTarget && !pcmName.empty()) {
      if (ReqFile.PlugSuccess && !ConvertTmpToFinal(pcmName, output)) {
        ReqFile.PlugSuccess = false;
        ShowFirstError(TFirstErrorBox::Information, PS(4691));
      }
      // The temporary file is removed whether or not the encoding succeeded.
      std::remove(pcmName.c_str());
    }
    if (!ReqFile.PlugSuccess) return;
  }
}

}  // namespace

void RunTool3() {
  // Set first, so that each early return, including a cancelled format choice, is reported as a
  // failure.
  ReqFile.PlugSuccess = false;
  if (!ACMSignIn()) {
    ShowFirstError(TFirstErrorBox::Information, PS(3121));
    return;
  }
  TTargetFormat format;
  const bool chosen = CompressionMethodStr == "MP3" ? BatchRunSaveDialog(format) : RunSaveDialog(format);
  if (chosen) CnvACMConvertAndSave(format);
}

// The encoder reports its own failures; a cancelled encoding fails quietly.
void RunTool5() {
  // Takes item 1 only; NumberOfInputFiles has no part in this tool.
  ReqFile.PlugSuccess = ConvertToWMA(ResolveInProgramFolder(GetaInputName(1)), ResolveInProgramFolder(GetaOutputName(1)));
}

// Converts one song of a batch. The first song asks for the format and saves it; later ones, each
// possibly in a new run of the converter, load it from the settings file. A later song that finds
// no usable record is treated as a first one and asks again.
void RunTool6() {
  ReqFile.PlugSuccess = false;
  const bool mp3 = CompressionMethodStr == "MP3";
  if (mp3 && !ACMSignIn()) {
    ShowFirstError(TFirstErrorBox::Information, PS(3121));
    return;
  }
  const std::string input = ResolveInProgramFolder(GetaInputName(1));
  const std::string output = ResolveInProgramFolder(GetaOutputName(1));
  bool firstSong = AudioBatchIsFirstSong != 0;
  if (!firstSong) {
    uint8_t bytes[kBatchSettingsBytes];
    // The buffer is zeroed first, so a missing file gives a record of zeros; BatchSettingsUsable
    // refuses it and the song counts as the first.
    BlockReadFromClosedFileToArray(BatchSettingsFileName(), bytes, kBatchSettingsBytes, true, 0);
    BatchCompressSettings = BatchSettingsFromBytes(bytes, kBatchSettingsBytes);
    firstSong = !BatchSettingsUsable(BatchCompressSettings, mp3);
  }
  if (!firstSong) {
    if (!mp3) {
      ReqFile.PlugSuccess = BatchConvertToWMA(input, output);
    } else {
      TTargetFormat format;
      SetMP3BatchOutputDefault(BatchCompressSettings.MP3_Big_WaveFormatEx.data(), format);
      CnvACMConvertAndSave(format);
    }
  } else if (!mp3) {
    // The quality asked for stays for the batch's later songs, even when this
    // song could not be encoded (a cancelled choice leaves a record they ask again for).
    BatchCompressSettings = TBatchCompressSettings{};
    ReqFile.PlugSuccess = BatchConvertToWMA(input, output);
    const auto bytes = BatchSettingsToBytes(BatchCompressSettings);
    BlockWriteFromArrayToClosedFile(BatchSettingsFileName(), bytes.data(), kBatchSettingsBytes, 0);
  } else {
    TTargetFormat format;
    if (BatchRunSaveDialog(format)) {
      BatchCompressSettings = TBatchCompressSettings{};
      // Copies the size of format.Block, which must therefore not exceed the MP3 array of the
      // record.
      std::memcpy(BatchCompressSettings.MP3_Big_WaveFormatEx.data(), format.Block, sizeof format.Block);
      // The record is saved after this call whatever its result, so a song that fails does not
      // make the next one ask again. After a cancelled choice nothing is written.
      CnvACMConvertAndSave(format);
      const auto bytes = BatchSettingsToBytes(BatchCompressSettings);
      BlockWriteFromArrayToClosedFile(BatchSettingsFileName(), bytes.data(), kBatchSettingsBytes, 0);
    }
  }
}

// Converts each item to the rate and bit depth of the request, with optional stretch and pitch
// shift, keeping its channel count. Each path after PrepareSource has to call ReleaseSource, and
// the loop ends at the first item that fails.
void CnvSRConvertAndSave() {
  ReqFile.PlugSuccess = false;
  for (int i = 1; i <= ReqFile.InputData->NumberOfInputFiles; ++i) {
    TItemSource source;
    const TSourceResult r = PrepareSource(i, true, source);
    if (r != TSourceResult::Ready) {
      ReleaseSource(source);
      return;
    }
    const TInfoWaveEvent& info = source.Info;
    const std::string input = ResolveInProgramFolder(GetaInputName(i));
    const std::string output = ResolveInProgramFolder(GetaOutputName(i));
    TPcmStage st;
    st.SrcNumChans = st.DstNumChans = info.FormatChannels;
    st.MixMode = st.SrcNumChans == 2 ? kStereoToStereo : kMonoToMono;
    st.SrcNumBytesPerMonoSamp = SourceBytesPerSample(info);
    st.IsFloat = info.wFormatTag == 3;
    st.DstNumBytesPerMonoSamp = OutputBytesPerSample(ReqFile.DABitResolution);
    st.SrcSampRate = static_cast<int32_t>(info.SamplingRate);
    st.DstSampRate = ReqFile.DASamplingRate;
    // Even at equal rates the blocks must go through the resampler, since that is where stretch
    // and pitch shift happen.
    st.AlwaysResample = true;
    st.DurationRatio = ReqFile.TimeStretchDurationRatio;
    st.PitchCents = PitchShiftCents;
    // Level data is written for mono outputs only.
    st.WriteOvu = st.DstNumChans == 1;
    // Every stretch runs the stretch stage's default mode: the request's
    // quality numbers the program's own stretcher kinds, not these modes.
    st.StretchMode = proc_mode_kProDefaultMode;
    st.ProgressText = PS(15263);
    // More than two channels, 32-bit integer sources and outputs of other
    // than 8, 16 or 24 bits have no defined handling: refused.
    if (!SourceFormatSupported(info, 2) || st.DstNumBytesPerMonoSamp == 0 || !OutputRateSupported(st.DstSampRate) ||
        output.empty() || NamesSameFile(output, input) || NamesSameFile(output, source.FileName)) {
      ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
      ReleaseSource(source);
      return;
    }
    ReqFile.PlugSuccess = RunPcmStage(st, source, output);
    ReleaseSource(source);
    if (!ReqFile.PlugSuccess) return;
  }
}

// Gives a file that fits the wanted rate and channels as 16-bit PCM: either the input itself or a
// new temporary file, named in result. Go by the return value, because PlugSuccess stays false
// when the input already fits. A caller that deletes result afterwards must first check that it
// differs from input.
bool WMASampleRateConvert(const std::string& input, int32_t rate, int32_t channels, std::string& result) {
  ReqFile.PlugSuccess = false;
  result = input;
  TItemSource source;
  source.FileName = input;
  if (!ParseThisFileToWaveInfo(input, source.Info, 0)) {
    ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
    return false;
  }
  const TInfoWaveEvent& info = source.Info;
  // Needs all four to match: integer PCM, 16 bits, the rate and the channel count. A 16-bit stereo
  // file at 44100 Hz is converted when 48000 Hz or mono is asked for.
  if (static_cast<int32_t>(info.SamplingRate) == rate && info.FormatBits == 16 && info.wFormatTag == 1 &&
      info.FormatChannels == channels)
    return true;
  if (!SourceFormatSupported(info, 2) || !OutputRateSupported(rate) || (channels != 1 && channels != 2)) {
    ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
    return false;
  }
  TPcmStage st;
  st.SrcNumChans = info.FormatChannels;
  st.DstNumChans = channels;
  st.MixMode = MixModeFor(st.SrcNumChans, channels);
  st.SrcNumBytesPerMonoSamp = SourceBytesPerSample(info);
  st.IsFloat = info.wFormatTag == 3;
  st.DstNumBytesPerMonoSamp = 2;
  st.SrcSampRate = static_cast<int32_t>(info.SamplingRate);
  st.DstSampRate = rate;
  st.ProgressText = PS(4692);
  const std::string target = CreateUniqueTempFile(AudioTempFolderPath(), "ratefit", ".wav");
  ReqFile.PlugSuccess = !target.empty() && RunPcmStage(st, source, target);
  if (ReqFile.PlugSuccess)
    result = target;
  else if (!target.empty())
    std::remove(target.c_str());
  return ReqFile.PlugSuccess;
}

// Lays the record out at fixed offsets, independent of how the compiler pads the struct: 16 bytes
// of GUID, three 32-bit numbers at 16, 20 and 24, then 530 bytes from 28. The last field ends at
// 558, which kBatchSettingsBytes must cover. BatchSettingsFromBytes has to use the same offsets.
std::array<uint8_t, kBatchSettingsBytes> BatchSettingsToBytes(const TBatchCompressSettings& s) {
  std::array<uint8_t, kBatchSettingsBytes> b{};
  std::memcpy(b.data(), s.WMAWriterQualityGUID.data(), 16);
  PutLE32(b.data() + 16, s.WMABitRate);
  PutLE32(b.data() + 20, s.WMANumChannels);
  PutLE32(b.data() + 24, s.WMASourceSampleRate);
  std::memcpy(b.data() + 28, s.MP3_Big_WaveFormatEx.data(), 530);
  return b;
}

TBatchCompressSettings BatchSettingsFromBytes(const uint8_t* bytes, size_t size) {
  std::array<uint8_t, kBatchSettingsBytes> b{};
  // A shorter input leaves the rest zero: with 20 bytes the bit rate is read but the channel count
  // is 0, so the WMA settings count as unusable. Extra bytes are ignored.
  std::memcpy(b.data(), bytes, std::min<size_t>(size, kBatchSettingsBytes));
  TBatchCompressSettings s;
  std::memcpy(s.WMAWriterQualityGUID.data(), b.data(), 16);
  s.WMABitRate = GetLE32(b.data() + 16);
  s.WMANumChannels = GetLE32(b.data() + 20);
  s.WMASourceSampleRate = GetLE32(b.data() + 24);
  std::memcpy(s.MP3_Big_WaveFormatEx.data(), b.data() + 28, 530);
  return s;
}

// Looks only at the half the song needs. A batch begun as MP3 leaves the WMA numbers at 0, so a
// WMA song after it has to choose anew, and the other way round.
bool BatchSettingsUsable(const TBatchCompressSettings& s, bool mp3) {
  if (mp3) {
    const uint8_t* f = s.MP3_Big_WaveFormatEx.data();
    // The block follows the WAVEFORMATEX layout: channels in bytes 2 and 3, the sample rate in
    // bytes 4 to 7, low byte first.
    const int channels = f[2] | (f[3] << 8);
    const int32_t rate = GetLE32(f + 4);
    return channels > 0 && rate > 0;
  }
  return s.WMANumChannels > 0 && s.WMASourceSampleRate > 0;
}

// Lies in the program folder, so it outlasts a single run; BootUpPath must have been set by
// ReadInputTxtFile before.
std::string BatchSettingsFileName() { return ReqFile.BootUpPath + "BatchCmpSettings.bin"; }

}  // namespace vx::conv
