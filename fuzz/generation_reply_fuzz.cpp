// Arbitrary text as the accompaniment program's reply ("HNOutput.txt", the
// lines after the status line) imported into the song under the generation
// options the first two bytes choose. An "@" stands for the private folder,
// which holds a small generated-track file "A.TRK", so that track lines reach
// the import.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "fuzz_song.h"

#include "accompaniment/generation_reply.h"
#include "accompaniment/trk_file.h"
#include "accompaniment/trk_import.h"
#include "core/song_texts.h"
#include "song/mixer_table.h"

using namespace vx;

namespace {

bool Init() {
  std::vector<TTrkRecord> records;
  for (int i = 0; i < 16; ++i) {
    TTrkRecord r;
    r.Time = i * 120;
    r.Status = static_cast<uint8_t>(0x90 | (i % 3));
    r.Data1 = static_cast<uint8_t>(40 + i);
    r.Data2 = 90;
    r.Part = static_cast<uint8_t>(i % 4);
    r.Duration = 100;
    records.push_back(r);
  }
  WriteTrkFile(vx_fuzz::FuzzHome() + "A.TRK", records);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  (void)ready;
  if (size < 2) return 0;
  vx_fuzz::FreshSong(120);
  InitMixerTable();
  for (int t = 1; t <= 48; ++t) {
    ResetMixerTrackEntries(Song.MixerTable, t, 1);
    TrackNames[t].clear();
  }
  PartialGenerationFlag = BarRangeGeneration = RiffChooserMode = RiffSurveyPass = false;
  const uint8_t a = data[0], b = data[1];
  TReplyContext c;
  c.SoloistNumber = (a & 1) ? 3 : -1;
  c.SinglePart = (a & 2) ? 2 : -1;
  c.Mode = 1 + (a >> 2) % 4;
  c.WholeSongGeneration = a & 16;
  c.SelfpartMode = a & 32;
  c.MultipleRiffsMode = a & 64;
  c.StylesChangePatches = a & 128;
  c.HarmonyTrackMode = 1 + b % 3;
  c.PartialRegion = b & 4;
  c.From = 480;
  c.Thru = 480 * 6;
  c.SongHasEnding = b & 8;
  c.SilentCountIn = b & 16;
  c.LeadInBarCount = (b >> 5) % 3;
  c.SectionCount = 2;
  c.SectionFirstBar = 1;
  c.SectionLastBar = 8;
  c.ChorusEndBar = 8;
  std::vector<std::string> lines(1);
  for (size_t i = 2; i < size; ++i) {
    const char ch = static_cast<char>(data[i]);
    if (ch == '\n') lines.emplace_back();
    else if (ch == '@') lines.back() += vx_fuzz::FuzzHome();
    else if (ch != '\r') lines.back() += ch;
  }
  TReplyResults results;
  TReplyOps ops;
  ops.AskYesNo = [](const std::string&) { return true; };
  ops.IsTrackSelected = [](int t) { return t % 2 == 1; };
  ImportGenerationReply(lines, c, results, ops);
  vx_fuzz::FreshSong();
  return 0;
}
