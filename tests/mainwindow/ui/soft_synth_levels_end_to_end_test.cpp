// Soft synths through the program's start-up, offscreen, on the null audio
// device and the capture MIDI device: a General MIDI file of a Debian package
// merged through the default soft synth keeps its headroom (the built-in
// synthesizer's, which plays the same file below full scale); Stop ends the
// synths' voices, so the next Play starts in silence; the merge's question
// about silent MIDI tracks leads through the MIDI Devices dialog into the
// merge, comes only while a MIDI track would be silent, No merges the song as
// it is routed, and the save dialog proposes the song's name.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/message_catalogue.h"
#include "platform/devices/audio.h"
#include "platform/devices/midi_synth.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

const bool g_levelsLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

// A General MIDI song of many channels (drums, bass, strings, leads).
constexpr const char* kGeneralMidiFile = "/usr/share/games/openttd/baseset/openmsx/flying_scotsman.mid";
constexpr const char* kTestSynth = "VX Test Synth";

struct TLevels {
  size_t Samples = 0, FullScale = 0;
  int Peak = 0;
};

TLevels LevelsOf(const std::vector<int16_t>& s, size_t from = 0, size_t count = SIZE_MAX) {
  TLevels l;
  for (size_t i = from; i < s.size() && i - from < count; ++i) {
    const int a = std::abs(int(s[i]));
    l.Peak = std::max(l.Peak, a);
    if (a >= 32767) ++l.FullScale;
    ++l.Samples;
  }
  return l;
}

// The 16-bit samples of a merged WAV.
std::vector<int16_t> WavSamples(const std::string& path) {
  TWav w;
  std::string why;
  if (!ParseWav(ReadFileBytes(path), w, why) || w.Bits != 16) return {};
  std::vector<int16_t> s(w.Data.size() / 2);
  std::memcpy(s.data(), w.Data.data(), s.size() * 2);
  return s;
}

class SoftSynthLevels : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_levelsLv2Path);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 10; ++i) Pump();
    unsetenv("VXW_AUDIO_WAV");
    ProgramTest::TearDown();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Starts the program with real-time effects on (the MIDI Devices dialog
  // then lists the soft synths).
  void StartWithSoftSynths() {
    ASSERT_TRUE(StartUp());
    MainOptions.SetByte(MainOpt::RealTimeEffects, 1);
  }
  void OpenSong(const std::string& path) {
    AnswerFile(path);
    Trigger("MenuOpen");
    ASSERT_EQ(CurrentSongFile, path);
  }
  // The next dialog is MIDI Devices: the default synth chosen by name and
  // the re-routing of MIDI playback to it set, then OK.
  void AnswerMidiDevices(const std::string& synth, bool reroute) {
    answers.push_back([this, synth, reroute](QDialog* d) {
      auto* combo = d->findChild<QComboBox*>("DxiCombo");
      auto* check = d->findChild<QCheckBox*>("ReRouteCheckbox");
      if (!combo || !check) {
        d->reject();
        return;
      }
      const int item = combo->findText(QString::fromStdString(synth));
      if (item < 0) {
        missingSynth = true;
        d->reject();
        return;
      }
      combo->setCurrentIndex(item);
      check->setChecked(reroute);
      // Every MIDI input stays open.
      if (auto* inputs = d->findChild<QListWidget*>("ListBoxID101"))
        for (int i = 0; i < inputs->count(); ++i) inputs->item(i)->setSelected(true);
      d->accept();
    });
  }
  // Options > MIDI Devices as a user opens it.
  void ChooseDefaultSynth(const std::string& synth) {
    AnswerMidiDevices(synth, true);
    Trigger("MenuMIDIDevices");
  }
  // The next dialog is the merge's save dialog: the name it proposes is
  // kept, the file chosen. With skipQuestions a message box before it is
  // answered No.
  void AnswerSaveAs(const std::string& path, bool skipQuestions = false) {
    answers.push_back([this, path, skipQuestions](QDialog* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      if (!fd && skipQuestions) {
        AnswerSaveAs(path, true);
        answers.push_front(std::move(answers.back()));
        answers.pop_back();
        Press(d, QMessageBox::No);
        return;
      }
      if (!fd) {
        d->reject();
        return;
      }
      if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) proposed.push_back(edit->text().toStdString());
      fd->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(fd)->accept();
    });
  }
  // File > Audio Files > Merge ... to Stereo Wave File; the offer to test
  // the file afterwards answered No.
  void Merge(const std::string& out, bool skipQuestions = false) {
    AnswerSaveAs(out, skipQuestions);
    AnswerBox(QMessageBox::No);
    Trigger("MenuMergeWave");
  }
  bool Asked(size_t box) const { return box < boxes.size() && boxes[box].find(PS(3355)) != std::string::npos; }

  std::string dir = MakeTempDir("synth_levels");
  std::vector<std::string> proposed;
  bool missingSynth = false;
};

// The General MIDI file as the program opened it, played through the
// built-in synthesizer rendering to memory: below full scale. The headroom
// the soft synths are given is this one.
TEST_F(SoftSynthLevels, GeneralMidiFileThroughTheBuiltInSynthStaysBelowFullScale) {
  if (!std::filesystem::exists(kGeneralMidiFile)) GTEST_SKIP() << "openttd-openmsx is not installed";
  const std::string font = DefaultSoundFontPath();
  if (font.empty()) GTEST_SKIP() << "no General MIDI sound font";
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(OpenSong(kGeneralMidiFile));
  // Every channel message of tracks 1-48 at its time; a note-on's length
  // gives its note-off.
  struct TTimed {
    double Ms;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TTimed> events;
  for (int t = 1; t <= 48; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      const uint8_t status = e->EventType;
      if (status < 0x80 || status >= 0xF0) continue;
      const bool two = (status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0;
      events.push_back({TickToMsExact(e->TimeStamp), two ? std::vector<uint8_t>{status, e->ByteB, e->ByteC}
                                                          : std::vector<uint8_t>{status, e->ByteB}});
      if ((status & 0xF0) == 0x90 && e->ByteC > 0)
        events.push_back({TickToMsExact(e->TimeStamp + e->Dur), {status, e->ByteB, 0}});
    }
  std::stable_sort(events.begin(), events.end(), [](const TTimed& a, const TTimed& b) { return a.Ms < b.Ms; });
  ASSERT_GT(events.size(), 1000u);
  TSoftSynth synth;
  std::string why;
  ASSERT_TRUE(synth.Load(font, 44100, why)) << why;
  std::vector<float> l(256), r(256);
  size_t next = 0, frames = 0, full = 0, samples = 0;
  float peak = 0;
  while (next < events.size() || frames < 44100 * (events.back().Ms / 1000 + 2)) {
    for (; next < events.size() && events[next].Ms <= frames * 1000.0 / 44100; ++next)
      synth.Send(events[next].Bytes.data(), events[next].Bytes.size());
    ASSERT_TRUE(synth.Render(l.data(), r.data(), 256));
    for (size_t i = 0; i < 256; ++i)
      for (float x : {l[i], r[i]}) {
        peak = std::max(peak, std::fabs(x));
        if (std::fabs(x) >= 32767.0f / 32768) ++full;
        ++samples;
      }
    frames += 256;
  }
  EXPECT_EQ(full, 0u) << full * 100.0 / samples << " % of the samples at full scale, peak " << peak;
  EXPECT_GT(peak, 0.05f) << "the synthesizer played nothing";
}

class SoftSynthHeadroom : public SoftSynthLevels, public ::testing::WithParamInterface<const char*> {};

// The file merged through the default soft synth, all its tracks re-routed
// there, at the program's default levels: not one sample at full scale, and
// the synth is heard.
TEST_P(SoftSynthHeadroom, GeneralMidiFileMergesWithoutFullScaleSamples) {
  if (!std::filesystem::exists(kGeneralMidiFile)) GTEST_SKIP() << "openttd-openmsx is not installed";
  ASSERT_NO_FATAL_FAILURE(StartWithSoftSynths());
  ASSERT_NO_FATAL_FAILURE(OpenSong(kGeneralMidiFile));
  ASSERT_NO_FATAL_FAILURE(ChooseDefaultSynth(GetParam()));
  if (missingSynth) GTEST_SKIP() << GetParam() << " is not installed";
  ASSERT_TRUE(Song.Switches->RouteToSoftSynth.load());
  const std::string out = dir + "merged.wav";
  boxes.clear();
  ASSERT_NO_FATAL_FAILURE(Merge(out, true));
  const std::vector<int16_t> s = WavSamples(out);
  ASSERT_GT(s.size(), size_t(44100) * 2 * 30) << "the song was not merged whole";
  const TLevels l = LevelsOf(s);
  EXPECT_EQ(l.FullScale, 0u) << l.FullScale * 100.0 / l.Samples << " % of the samples at full scale";
  EXPECT_GT(l.Peak, 1000) << "the synth was not heard";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

INSTANTIATE_TEST_SUITE_P(Synths, SoftSynthHeadroom, ::testing::Values(kTestSynth, "MDA Piano"),
                         [](const auto& info) { return std::string(info.param).find("MDA") == 0 ? "MdaPiano" : "TestSynth"; });

// Played on the null device, a chord every 100 ms sounds when Stop comes;
// Play again from a bar with no notes: the first 100 ms of what the device
// plays hold nothing of the notes of the first run.
TEST_F(SoftSynthLevels, StopEndsTheSynthsVoicesBeforeTheNextPlay) {
  ASSERT_NO_FATAL_FAILURE(StartWithSoftSynths());
  ASSERT_NO_FATAL_FAILURE(ChooseDefaultSynth(kTestSynth));
  ASSERT_FALSE(missingSynth);
  // 120 BPM, 480 PPQ: a bar is two seconds. Chords through bars 1-2, nothing
  // in bars 3-4, a controller in bar 5 that keeps the song going.
  const int32_t ppq = Song.TempoVars->PPQ, bar = 4 * ppq;
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Channel[1] = 1;
  Song.TrackVars->PlayState[1] = 2;
  for (int32_t tick = 0; tick < 2 * bar; tick += ppq / 5)
    for (uint8_t key : {48, 55, 60, 64, 67})
      ASSERT_NE(InsertEvent(1, 0x90, key, 120, tick, uint16_t(ppq / 2), false), nullptr);
  ASSERT_NE(InsertEvent(1, 0xB0, 7, 100, 4 * bar, 0, false), nullptr);

  const std::string first = dir + "first.wav", second = dir + "second.wav";
  setenv("VXW_AUDIO_WAV", first.c_str(), 1);
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([&] {
    std::error_code ec;
    return std::filesystem::file_size(first, ec) > 44 + 44100 * 4 && !ec;
  }));
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
  FlushNullAudioWav();
  const std::vector<int16_t> before = PlayedSamples(first);
  ASSERT_GT(before.size(), size_t(4410) * 2);
  EXPECT_GT(LevelsOf(before, before.size() - 4410 * 2).Peak, 1000) << "no chord sounded when Stop came";

  Song.TimeVars->CurrentTick.store(2 * bar + ppq);
  setenv("VXW_AUDIO_WAV", second.c_str(), 1);
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([&] {
    std::error_code ec;
    return std::filesystem::file_size(second, ec) > 44 + 4410 * 4 * 3 && !ec;
  }));
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
  FlushNullAudioWav();
  const std::vector<int16_t> after = PlayedSamples(second);
  ASSERT_GE(after.size(), size_t(4410) * 2);
  EXPECT_LE(LevelsOf(after, 0, 4410 * 2).Peak, 8) << "the first run's notes sound at the next start";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The merge of the General MIDI file, its tracks on the built-in synth's
// ports: the question comes, No merges the song as it is routed (silent), and
// the save dialog proposes the song's name; merging again, Yes opens MIDI
// Devices, where the default synth is chosen and MIDI re-routed to it, and the
// merge goes on through it; a third merge asks nothing.
TEST_F(SoftSynthLevels, MergeQuestionLeadsThroughMidiDevicesIntoTheMerge) {
  if (!std::filesystem::exists(kGeneralMidiFile)) GTEST_SKIP() << "openttd-openmsx is not installed";
  ASSERT_NO_FATAL_FAILURE(StartWithSoftSynths());
  ASSERT_NO_FATAL_FAILURE(OpenSong(kGeneralMidiFile));
  const std::string name = std::filesystem::path(kGeneralMidiFile).stem().string() + ".WAV";

  const std::string asRouted = dir + "as_routed.wav";
  boxes.clear();
  AnswerBox(QMessageBox::No);
  ASSERT_NO_FATAL_FAILURE(Merge(asRouted));
  ASSERT_TRUE(Asked(0));
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_EQ(proposed[0], name);
  EXPECT_EQ(LevelsOf(WavSamples(asRouted)).Peak, 0) << "No merged MIDI tracks that no synth plays";

  const std::string routed = dir + "routed.wav";
  boxes.clear();
  AnswerBox(QMessageBox::Yes);
  AnswerMidiDevices(kTestSynth, true);
  ASSERT_NO_FATAL_FAILURE(Merge(routed));
  ASSERT_FALSE(missingSynth);
  ASSERT_TRUE(Asked(0));
  EXPECT_TRUE(Song.Switches->RouteToSoftSynth.load());
  ASSERT_TRUE(std::filesystem::exists(routed)) << "the merge ended after MIDI Devices";
  EXPECT_EQ(proposed.size(), 2u);
  EXPECT_GT(LevelsOf(WavSamples(routed)).Peak, 1000) << "the merge did not go through the chosen synth";

  const std::string again = dir + "again.wav";
  boxes.clear();
  ASSERT_NO_FATAL_FAILURE(Merge(again));
  EXPECT_FALSE(Asked(0)) << "asked again with every MIDI track on the default synth";
  ASSERT_TRUE(std::filesystem::exists(again));
  EXPECT_EQ(WavSamples(again), WavSamples(routed));
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
