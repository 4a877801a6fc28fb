/*
 * Runs one chord detection from the exchange folder to the finished project record. The record
 * names the audio, which is decoded whole, mixed to mono and analysed; the outcome is stored in
 * the same record and written back once. The results mark ties the steps together: it may already
 * be set on input to say that the song's bars are present, so failures in decoding or analysis
 * clear it, and storing sets it last. If a valid song grid exists, its bars are kept and only
 * chords and key are replaced.
 */
#include "chords/chordscope/chordscope_run.h"

#include <algorithm>
#include <cmath>

#include "platform/media/media_decoder.h"

namespace vx::chordscope {

namespace {

uint8_t CellType(TQuality q) {
  switch (q) {
    case TQuality::Minor: return kTypeMinor;
    case TQuality::Seventh: return kTypeSeventh;
    case TQuality::MinorSeventh: return kTypeMinorSeventh;
    default: return kTypeMajor;
  }
}

void ClearMark(const std::string& path, TRecord& project) {
  // With no mark set there is nothing to take back and the file is not rewritten. A write error is
  // dropped so that the caller's own reason for failing is the one reported.
  if (project.Int(kResultsMarkAt) != -1) return;
  project.SetInt(kResultsMarkAt, 0);
  std::string ignored;
  WriteRecordFile(path, project, ignored);
}

}  // namespace

void StoreAnalysis(const TAnalysis& analysis, bool keepBars, TRecord& project) {
  const int32_t count = std::min<int32_t>(static_cast<int32_t>(analysis.Bars.size()), kMaxBars);
  TBeatChord last;
  for (int32_t b = 1; b <= count; ++b) {
    const TDetectedBar& bar = analysis.Bars[static_cast<size_t>(b - 1)];
    const size_t at = TRecord::BarAt(b);
    if (!keepBars) {
      // Eighths per bar: 4/4 gives 8, 6/8 gives 6, and 7/4 would give 14 but is cut to the 12
      // cells a bar can hold.
      const int eighths = std::min(12, static_cast<int>(std::lround(4.0 / bar.Denominator * bar.Numerator * 2)));
      project.SetInt(at + kBarNumberAt, b - 1);
      project.SetInt(at + kBarNumeratorAt, bar.Numerator);
      project.SetInt(at + kBarDenominatorAt, bar.Denominator);
      project.SetInt(at + kEighthCountAt, std::max(1, eighths));
      const double quarters = 4.0 / bar.Denominator * bar.Numerator;
      // Tempo counts quarter notes: a 4/4 bar of 2,000 ms has 500 ms per quarter, so 120 BPM.
      project.SetReal(at + kBarTempoAt, bar.LengthMs > 0 ? 60000.0 / (bar.LengthMs / quarters) : 0.0);
      project.SetReal(at + kBarLengthAt, bar.LengthMs);
      project.SetInt(at + kBarMarkAt, -1);
      for (int e = 0; e < kCellsPerBar; ++e)
        project.SetReal(at + kEighthStartsAt + 8 * static_cast<size_t>(e),
                        e < eighths ? bar.StartMs + e * bar.LengthMs / std::max(1, eighths) : 0.0);
    }
    // For kept bars this is the count already in the record, so the cells follow the song's own
    // division.
    const int eighths = std::max(1, project.Int(at + kEighthCountAt));
    for (int e = 0; e < kCellsPerBar; ++e) project.SetCell(b, e, TChordCell{});
    // A cell where the chord changes, on the eighth its beat starts on.
    const int beats = static_cast<int>(bar.Chords.size());
    for (int j = 0; j < beats; ++j) {
      const TBeatChord& c = bar.Chords[static_cast<size_t>(j)];
      // The last chord is carried across bar lines, so a chord held into the next bar gets no
      // second cell there. A beat without a chord also becomes the last one, so the same chord
      // after a gap is written again.
      const bool changed = c.PitchClass != last.PitchClass || c.Quality != last.Quality;
      last = c;
      if (!changed || c.PitchClass < 0) continue;
      // Beat index 3 of 4 in a bar of 8 eighths lands on cell 3 * 8 / 4 = 6. Integer division
      // rounds down to a cell at or before the beat.
      const int cell = std::min(kCellsPerBar - 1, j * eighths / std::max(1, beats));
      TChordCell cellValue;
      cellValue.Root = static_cast<uint8_t>(RootOfPitchClass(c.PitchClass));
      cellValue.Type = CellType(c.Quality);
      project.SetCell(b, cell, cellValue);
    }
  }
  if (!keepBars) {
    project.SetInt(kBarCountAt, count);
    project.SetInt(kLeadInAt, 0);
    project.SetInt(kFirstBarFrameAt, 0);
    project.SetReal(kTempoAt, analysis.Tempo);
    if (count > 0) {
      const TDetectedBar& whole = analysis.Bars[static_cast<size_t>(count > 1 ? 1 : 0)];
      project.SetInt(kNumeratorAt, whole.Numerator);
      project.SetInt(kDenominatorAt, whole.Denominator);
    }
  }
  // The key as the tonic of its major scale (a minor key by its relative major).
  const int majorPc = (analysis.KeyPitchClass + (analysis.KeyMinor ? 3 : 0)) % 12;
  // A minor has pitch class 9; 9 + 3 wraps to 0, so it is stored as root index 1, C.
  project.SetInt(kKeyRootAt, RootOfPitchClass(majorPc));
  project.SetInt(kResultsMarkAt, -1);
}

int RunChordDetection(const std::string& folder, std::string& error) {
  const std::string path = folder + kProjectFileName;
  TRecord project(kProjectSize);
  if (ReadRecordFile(path, project) != kProjectSize) {
    error = path + ": missing or short";
    return kRunNoProject;
  }
  const std::string audio = project.ShortString(kAudioFileAt);
  media::TMediaDecoder decoder;
  if (audio.empty() || decoder.Open(audio) != 0) {
    error = (audio.empty() ? std::string("no audio file named") : audio + ": not an audio file");
    // The mark may have come in set together with the song's bars. Left standing, it would make
    // the importer take that input for results.
    ClearMark(path, project);
    return kRunNoAudio;
  }
  const media::TPcmFormat format = decoder.Format();
  std::vector<int16_t> all, block;
  for (;;) {
    const int32_t n = decoder.Read(block);
    if (n < 0) {
      error = audio + ": decoding failed";
      ClearMark(path, project);
      return kRunNoAudio;
    }
    if (n == 0) break;
    all.insert(all.end(), block.begin(), block.end());
  }
  const std::vector<float> signal = MonoAtAnalysisRate(all, format.Channels, format.SampleRate);
  // The decoded samples are released before the analysis, which needs only the mono signal.
  all.clear();
  all.shrink_to_fit();

  TAnalysisRequest request;
  const int32_t numerator = project.Int(kNumeratorAt), denominator = project.Int(kDenominatorAt);
  // A meter outside these limits leaves the request at its 4/4 default.
  if (numerator >= 1 && numerator <= 12) request.Numerator = numerator;
  if (denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16) request.Denominator = denominator;
  // The song's own bars: their start frames at the audio's rate.
  bool keepBars = false;
  TRecord grid(kSongGridSize);
  const int32_t songBars = project.Int(kBarCountAt);
  // Every condition must hold, or the bars are detected afresh: the project has bars, the grid is
  // complete, its kind is 3 and its tempo is not zero.
  if (songBars > 0 && ReadRecordFile(folder + kSongGridFileName, grid) == kSongGridSize && grid.Int(kGridKindAt) == 3 &&
      grid.Real(kGridTempoAt) != 0.0) {
    keepBars = true;
    for (int32_t b = 1; b <= std::min(songBars, kGridMaxBars); ++b)
      request.GridBarMs.push_back(1000.0 * grid.Int(kGridFramesAt + 4 * static_cast<size_t>(b - 1)) / format.SampleRate);
    // With kept bars, the first bar's numerator overrides the header's as the number of beats each
    // bar is cut into.
    const int32_t n = project.Int(TRecord::BarAt(1) + kBarNumeratorAt);
    if (n >= 1 && n <= 12) request.Numerator = n;
  }
  const TAnalysis analysis = AnalyzeRecording(signal, request);
  if (analysis.Bars.empty()) {
    error = audio + ": no bars found (too short or silent)";
    ClearMark(path, project);
    return kRunNothingFound;
  }
  StoreAnalysis(analysis, keepBars, project);
  if (!WriteRecordFile(path, project, error)) return kRunWriteFailed;
  return kRunOk;
}

}  // namespace vx::chordscope
