// Songs opened by hand (File > Open, the recent files, the next file, a
// backup) or by the jukebox, in the program started offscreen: a song that
// brought no plug-in set-up of its own gets the default instruments back once
// it is read, with the title saying so while a heavy sampler is loaded; a song
// that brought its set-up keeps it. The sampler here is the test synth
// loaded under the heavy sampler's name as default synth 1; a song of its own
// keeps the test synth in synth group 2.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <filesystem>

#include "audioengine/soft_synth_schedule.h"
#include "core/message_catalogue.h"
#include "mainwindow/load_a_file.h"
#include "plugins/plugin_host.h"
#include "settings/song_file_settings.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "songfiles/seq_writer.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "transport/position_displays.h"
#include "views/performance/folder_listing.h"
#include "views/performance/jukebox.h"
#include "views/performance/ui/jukebox_window.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

const bool g_openedLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

constexpr const char* kSynth = "urn:vxw:test:synth";

// Each reset of the plug-in host while a test watches: whether the song had
// been read by then, and the title shown meanwhile.
struct TResetSeen {
  bool AfterLoad;
  std::string Title;
};
std::vector<TResetSeen> g_resets;
void (*g_realReset)() = nullptr;

class OpenedSongInstrumentsEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_openedLv2Path);
    ProgramTest::SetUp();
    SetModalTimeout(60000);
    Jukebox.Reset();
    dir = MakeTempDir("opened_instruments");
    const std::vector<uint8_t> midi = SmfTestFile();
    for (const char* name : {"Plain.MID", "Plain2.MID"}) WriteFileBytes(dir + name, std::string(midi.begin(), midi.end()));
  }
  void TearDown() override {
    if (g_realReset) ResetPluginHostToDefault = g_realReset;
    g_realReset = nullptr;
    g_resets.clear();
    Jukebox.Reset();
    ProgramTest::TearDown();
  }

  // Starts the program with the sampler as default synth 1, writes Own.SEQ
  // (the test synth in group 68 kept with the song) and then watches the
  // host's resets.
  void StartWithSampler() {
    ASSERT_TRUE(StartUp());
    ASSERT_NE(DXPluginHostForm, nullptr);
    SetSongOptByte(kOptRealTimeEffects, 1);
    ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, kSynth, "SampleTank Test"));
    DXPluginHostForm->SavePluginDefaults(false);
    ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(68, 0, kSynth, "VX Test Synth"));
    Song.TrackVars->TrackType[1] = 1;
    Song.TrackVars->Port[1] = 18;
    ASSERT_NE(InsertEvent(1, 0x90, 60, 100, 0, 120, false), nullptr);
    ASSERT_TRUE(SaveSEQFile(dir + "Own.SEQ", false));
    Song.SongModified = false;
    g_realReset = ResetPluginHostToDefault;
    ResetPluginHostToDefault = [] {
      g_resets.push_back({LastLoadSucceeded, PositionDisplays.Title});
      g_realReset();
    };
  }

  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // The titles shown by the resets that ran after the song was read.
  static std::vector<std::string> TitlesOfResetsAfterLoad() {
    std::vector<std::string> titles;
    for (const TResetSeen& r : g_resets)
      if (r.AfterLoad) titles.push_back(r.Title);
    return titles;
  }

  // What one opening left: the song named, its own group kept or not, and
  // the reset after the load with the sampler's title (or none).
  void ExpectOpened(const std::string& how, const std::string& file, bool ownSetUp) {
    SCOPED_TRACE(how + " " + file);
    ASSERT_EQ(FileNameOfPath(CurrentSongFile.empty() ? file : CurrentSongFile), file);
    EXPECT_EQ(SongFileVars.SongFileSettings.PluginStateLoaded, ownSetUp);
    const TTransGraphGroup* own = DXPluginHostForm->Group(68);
    EXPECT_EQ(own != nullptr && own->PlugCLSIDStr[0] == kSynth, ownSetUp);
    const TTransGraphGroup* sampler = DXPluginHostForm->Group(67);
    ASSERT_NE(sampler, nullptr) << "the default synth stays loaded";
    if (ownSetUp) {
      EXPECT_TRUE(TitlesOfResetsAfterLoad().empty());
    } else {
      const std::string busy = PS(5623) + "   " + PS(3744);
      EXPECT_EQ(TitlesOfResetsAfterLoad(), std::vector<std::string>{busy});
    }
    EXPECT_EQ(PositionDisplays.Title.find(PS(5623)), std::string::npos) << "the title is restored";
    g_resets.clear();
  }

  std::string dir;
};

TEST_F(OpenedSongInstrumentsEndToEnd, SongsOpenedByHandGetTheDefaultInstrumentsUnlessTheyBroughtTheirOwn) {
  ASSERT_NO_FATAL_FAILURE(StartWithSampler());

  AnswerFile(dir + "Plain.MID");
  Trigger("MenuOpen");
  ExpectOpened("File > Open", "Plain.MID", false);

  AnswerFile(dir + "Own.SEQ");
  Trigger("MenuOpen");
  ExpectOpened("File > Open", "Own.SEQ", true);

  // The recent files: Own.SEQ is entry 1, Plain.MID entry 2; opening entry 2
  // puts the song it replaced back in front.
  Trigger("F2");
  ExpectOpened("Open Recent", "Plain.MID", false);
  Trigger("F1");
  ExpectOpened("Open Recent", "Own.SEQ", true);

  // The next file after Plain.MID in its folder.
  AnswerFile(dir + "Plain.MID");
  Trigger("MenuOpen");
  g_resets.clear();
  Trigger("MenuOpenNextFile");
  ASSERT_TRUE(WaitFor([&] { return CurrentSongFile == dir + "Plain2.MID"; }, 10000));
  ExpectOpened("Next File", "Plain2.MID", false);

  // A backup of the song with its own set-up opens untitled and keeps it.
  const std::string backups = ProgramFolderPath() + "VXBackup/";
  std::filesystem::create_directories(backups);
  std::filesystem::copy_file(dir + "Own.SEQ", backups + "Own.BKS", std::filesystem::copy_options::overwrite_existing);
  AnswerFile(backups + "Own.BKS");
  Trigger("MenuFileOpenBackup");
  ASSERT_TRUE(LastLoadSucceeded);
  ExpectOpened("Open Backup File", "Own.BKS", true);

  // File > New without a template brings no set-up: the song's own group
  // goes, the sampler's title shows once and is restored.
  ASSERT_NE(DXPluginHostForm->Group(68), nullptr);
  Trigger("MenuNew");
  EXPECT_TRUE(CurrentSongFile.empty());
  EXPECT_FALSE(SongFileVars.SongFileSettings.PluginStateLoaded);
  const TTransGraphGroup* own = DXPluginHostForm->Group(68);
  EXPECT_FALSE(own != nullptr && own->PlugCLSIDStr[0] == kSynth);
  EXPECT_EQ(std::count_if(g_resets.begin(), g_resets.end(),
                          [](const TResetSeen& r) { return r.Title.find(PS(5623)) != std::string::npos; }),
            1);
  EXPECT_EQ(PositionDisplays.Title.find(PS(5623)), std::string::npos);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(OpenedSongInstrumentsEndToEnd, TheJukeboxResetsTheInstrumentsForEachSongWithoutItsOwn) {
  ASSERT_NO_FATAL_FAILURE(StartWithSampler());
  bool ran = false;
  answers.push_back([&](QDialog* d) {
    auto* w = qobject_cast<TJukeboxWindow*>(d);
    if (!w) return d->reject();
    ran = true;
    w->MemoID101->setPlainText(QString::fromStdString(dir + "Own.SEQ;" + dir + "Plain.MID"));
    w->StartButton->click();
    ASSERT_TRUE(WaitFor([&] { return CurrentSongFile == dir + "Own.SEQ"; }));
    ExpectOpened("jukebox", "Own.SEQ", true);
    w->NextSongButton->click();
    ASSERT_TRUE(WaitFor([&] { return CurrentSongFile == dir + "Plain.MID"; }));
    ExpectOpened("jukebox", "Plain.MID", false);
    w->StopButton->click();
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
    w->OKButton->click();
  });
  Trigger("MenuJukebox");
  EXPECT_TRUE(ran);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
