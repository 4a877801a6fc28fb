// Audio regions through the program's start-up, offscreen: stale region files
// of an earlier run are erased at start-up (and nothing else of the folder),
// and a song with a mono and a stereo audio track keeps every sample through
// Insert Blank Bars, Save As, New and reopening, with no temporary region
// file left once its regions live in the song file.
#include <QAbstractButton>
#include <QLineEdit>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "audio/editing/insert_wave.h"
#include "audio/editing/range_copy.h"
#include "audio/engine/audio_time.h"
#include "audio/engine/wave_file.h"
#include "core/event_list.h"
#include "core/event_payload.h"
#include "core/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "platform/paths.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

struct TRegionView {
  int32_t Slot;
  int32_t Tick;
  std::string Data;
  bool operator==(const TRegionView&) const = default;
};

std::vector<TRegionView> SongRegions() {
  std::vector<TRegionView> out;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    for (EvPntr e = TrackEventHeads[s]; e; e = e == TrackEventTails[s] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      const std::string bytes = ReadFileBytes(w->TempFileName);
      out.push_back({s, e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    }
  return out;
}

std::set<std::string> NumberedTempFiles() {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(AudioTempFolderPath(), ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 5 && n[0] == '#' && std::isdigit(static_cast<unsigned char>(n[1]))) out.insert(n);
  }
  return out;
}

class AudioRegionsEndToEnd : public ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string Tone(const std::string& name, double seconds, int hz) {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine " +
               std::to_string(hz) + " vol 0.4");
    return path;
  }
  std::string dir = MakeTempDir("regions_e2e");
};

TEST_F(AudioRegionsEndToEnd, StaleRegionFilesAreErasedAtStartUpAndOthersKept) {
  const std::string folder = AudioTempFolderPath();
  WriteFileBytes(folder + "#7.WAV", "stale");
  WriteFileBytes(folder + "#7.OVU", "stale");
  WriteFileBytes(folder + "#notes.txt", "mine");
  ASSERT_TRUE(StartUp());
  EXPECT_FALSE(std::filesystem::exists(folder + "#7.WAV"));
  EXPECT_FALSE(std::filesystem::exists(folder + "#7.OVU"));
  EXPECT_EQ(ReadFileBytes(folder + "#notes.txt"), "mine");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(RecoverySongPath(), folder + "#RECOVER.SEQ");
  std::filesystem::remove(folder + "#notes.txt");
}

TEST_F(AudioRegionsEndToEnd, RegionsKeepEverySampleThroughInsertBarsSaveAndReopen) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  // Track 1 mono, track 2 stereo (slots 2 and 50).
  TrackVars->TrackType[1] = 2;
  TrackVars->TrackType[2] = 3;
  TrackVars->TrackType[50] = 3;
  ASSERT_TRUE(InsertWaveFileIntoTrack(240, kInsertWaveOverwrite, 1, Tone("m", 3.0, 440), false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2, Tone("l", 3.0, 330), false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 50, Tone("r", 3.0, 550), false, false, 0, false));
  const auto before = SongRegions();
  ASSERT_EQ(before.size(), 3u);

  // Track > Insert Blank Bars: one bar at bar 2 (ticks 480 .. 959 at 120 PPQ).
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("Edit1")->setText("2");
    d->findChild<QLineEdit*>("Edit2")->setText("1");
    qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
  });
  Trigger(form->InsertorDeleteBarsfromsong1);
  const auto inserted = SongRegions();
  ASSERT_EQ(inserted.size(), 6u);  // the mono region and both stereo sides cut at bar 2
  const int64_t cutMono = FileBytesAtTick(480) - FileBytesAtTick(240);
  EXPECT_EQ(inserted[0], (TRegionView{1, 240, before[0].Data.substr(0, size_t(cutMono))}));
  EXPECT_EQ(inserted[1], (TRegionView{1, 960, before[0].Data.substr(size_t(cutMono))}));
  const int64_t cutStereo = FileBytesAtTick(480);
  EXPECT_EQ(inserted[2], (TRegionView{2, 0, before[1].Data.substr(0, size_t(cutStereo))}));
  EXPECT_EQ(inserted[3], (TRegionView{2, 960, before[1].Data.substr(size_t(cutStereo))}));
  EXPECT_EQ(inserted[4], (TRegionView{50, 0, before[2].Data.substr(0, size_t(cutStereo))}));
  EXPECT_EQ(inserted[5], (TRegionView{50, 960, before[2].Data.substr(size_t(cutStereo))}));

  const std::string seq = dir + "audio.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(seq));
  for (int s : {1, 2, 50})
    for (EvPntr e = TrackEventHeads[s]; e; e = e == TrackEventTails[s] ? nullptr : e->next)
      EXPECT_EQ(GetWaveEvent(e)->TempFileName, seq);
  EXPECT_EQ(SongRegions(), inserted);

  Trigger(form->MenuNew);
  EXPECT_TRUE(NumberedTempFiles().empty()) << *NumberedTempFiles().begin();
  AnswerFile(seq);
  Trigger(form->MenuOpen);
  EXPECT_EQ(SongRegions(), inserted);
  EXPECT_TRUE(NumberedTempFiles().empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test
