// The record button's menu and Record Wave and MIDI through the program's own
// start-up, offscreen: the null audio device's input plays a WAV the test
// writes, MIDI arrives on the loopback input. Each mode records what its name
// says: audio alone, audio with the MIDI played, or a click track.
#include <QAction>
#include <QMenu>
#include <filesystem>

#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "editing/click_track.h"
#include "platform/devices/audio.h"
#include "platform/devices/midi.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/transport.h"
#include "views/tracks/track_vu.h"

namespace vx {
namespace {

// Runs the program on a null audio device fed by a noise WAV and on a loopback MIDI input, makes
// four takes in one song and judges each by what landed on the tracks. SetUp prepares devices and
// port choice before the test body calls StartUp. RecordWith drives the three menu takes through
// Trigger, while the shortcut take is spelled out because its track must be read during the run.
// Notes and Regions then count events in the shared Song. The takes build on each other: the last
// returns to track 3, which by then holds the second take's note.
class RecordModesEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    setenv("VXW_MIDI", "capture", 1);
    inWav_ = test::TestHome() + "record_modes_in.wav";
    setenv("VXW_AUDIO_IN_WAV", inWav_.c_str(), 1);
    // The variables come first, so that the rescans and the base set-up run with them in place.
    AudioRescanDevices();
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini_ = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini_, "[Input Ports]\nLoopback In 1\n[Output Ports]\nCapture Out 1\n");
    in_ = FindMidiInDevice("Loopback In 1");
    // Loud stereo noise: the input holds signal from its first frame.
    test::WriteFileBytes(inWav_, test::MakeWav(2, 44100, 16, test::NoiseBytes(4 * 44100, 2, 77, 20000)));
  }
  void TearDown() override {
    Song.MoveTakeToMatchingTrackOption = true;
    ProgramTest::TearDown();
    unsetenv("VXW_AUDIO_IN_WAV");
    std::error_code ec;
    std::filesystem::remove(ini_, ec);
    MidiRescanDevices();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    // Qt ignores trigger() on a disabled action, so without this check the failure would show only
    // as a later timeout.
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 3; ++i) Pump();
  }
  // Starts the mode's take, plays a note on the loopback input while it
  // records for about ms, keeps whatever it asks about and stops.
  void RecordWith(const char* item, int ms, bool playNote, const std::function<void()>& beforeStop = nullptr) {
    Trigger(item);
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load(); }, 10000)) << item;
    // A condition that never holds makes WaitFor use its whole time: with ms at 1200, 600 ms pass
    // here and 600 more below.
    WaitFor([] { return false; }, ms / 2);
    if (playNote) {
      ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in_), {0x90, 76, 100}));
      WaitFor([] { return false; }, 100);
      ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in_), {0x80, 76, 0}));
    }
    WaitFor([] { return false; }, ms / 2);
    // Runs before Stop, for state that can be seen only while the take records.
    if (beforeStop) beforeStop();
    // Queued ahead because boxes may open while Stop is being handled; leftovers are cleared below
    // so they cannot answer the next take's boxes.
    for (int i = 0; i < 4; ++i) AnswerBox(QMessageBox::Yes);
    Trigger("MenuStop");
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
    for (int i = 0; i < 10; ++i) Pump();
    answers.clear();
  }
  static int Notes(int track) {
    int n = 0;
    // The walk ends at the track's tail, not at a null next; an empty track has a null head and
    // gives 0. The mask drops the channel, so 0x93 counts as a note-on like 0x90.
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      n += (e->EventType & 0xF0) == 0x90;
    return n;
  }
  static int Regions(int track) {
    int n = 0;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      n += e->EventType == kAudioEventType;
    return n;
  }
  std::string inWav_, ini_;
  int in_ = -1;
};

TEST_F(RecordModesEndToEnd, EachModeRecordsWhatItsNameSays) {
  ASSERT_TRUE(StartUp());
  ASSERT_GE(in_, 0) << "no loopback input";
  ConfigVars.CountInBarCount = 0;
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, false);
  QMenu* menu = form->findChild<QMenu*>("RecordMenu");
  ASSERT_NE(menu, nullptr);
  QStringList captions;
  // Object names, not the visible texts, so the check does not depend on the wording.
  for (QAction* a : menu->actions()) captions << a->objectName();
  for (const char* item : {"RecordAudio1", "RecordAudioandMIDI1", "RecordClickTrack", "RecordMIDIOnly1"})
    EXPECT_TRUE(captions.contains(item)) << item << " is not in the record menu";
  // popup() returns at once, unlike exec(), so the menu can be pumped and captured while open.
  menu->popup(form->mapToGlobal(QPoint(100, 100)));
  Pump();
  test::SaveScreenshot(menu, "record_popup");
  menu->hide();

  {
    SCOPED_TRACE("Record Audio Only on an empty MIDI track");
    ChangeCurrentTrack(1);
    Song.TrackVars->TrackType[1] = 1;
    RecordWith("RecordAudio1", 1200, false);
    EXPECT_EQ(Song.TrackVars->TrackType[1], 3) << "an empty MIDI track records audio in stereo";
    EXPECT_EQ(Regions(1), 1);
    // A stereo take leaves a second region in the slot kSongTrackCount above its track.
    EXPECT_EQ(Regions(1 + kSongTrackCount), 1);
    EXPECT_EQ(Notes(1), 0);
  }
  {
    SCOPED_TRACE("Record Audio and MIDI on a MIDI track");
    ChangeCurrentTrack(3);
    Song.TrackVars->TrackType[3] = 1;
    // The take's audio is offered a track of its own without any set-up.
    // While it records, the Tracks window shows the input's level too.
    TrackVu.RecordedLevelCount = 0;  // none left from the take before
    RecordWith("RecordAudioandMIDI1", 1500, true, [] {
      EXPECT_TRUE(WaitFor([] { return TrackVu.RecordedLevelCount > 0; }, 5000))
          << "the input level of an audio and MIDI take on a MIDI track";
    });
    EXPECT_EQ(Song.TrackVars->TrackType[3], 1);
    EXPECT_EQ(Notes(3), 1) << "the note played on the loopback input";
    // The first take's two slots are left out. Each remaining slot with a region counts once, so
    // audio spread over two slots would give 2 and fail.
    int audioTracks = 0;
    for (int t = 1; t <= kTrackSlotCount; ++t)
      if (t != 1 && t != 1 + kSongTrackCount) audioTracks += Regions(t) > 0;
    EXPECT_EQ(audioTracks, 1) << "the audio of the pass went to a track of its own";
  }
  {
    SCOPED_TRACE("Record Click Track on an empty audio track");
    ChangeCurrentTrack(20);
    // Starts as mono audio (2) and must end as MIDI (1), with the note recorded and no region.
    Song.TrackVars->TrackType[20] = 2;
    RecordWith("RecordClickTrack", 1200, true);
    EXPECT_EQ(Song.TrackVars->TrackType[20], 1);
    EXPECT_EQ(Notes(20), 1);
    EXPECT_EQ(TrackNames[20], PS(5995));
    EXPECT_EQ(GetClickTrack(), 20);
    EXPECT_EQ(Regions(20), 0);
    EXPECT_FALSE(Song.ClickTrackRecording);
  }
  {
    SCOPED_TRACE("Rec Wave and MIDI (Ctrl+Shift+R) on a MIDI track with notes: the user picks an audio track");
    ChangeCurrentTrack(3);
    answers.push_back([](QDialog* d) {
      EXPECT_EQ(d->windowTitle().toStdString(), "Choose either an Audio or blank track to record audio onto");
      d->accept();  // the proposed track: the next audio or empty one
    });
    Trigger("RecordWaveAndMIDIShortcut");
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 10000));
    const int track = Song.TrackVars->RecordTrack;
    // The proposed track may already hold regions, so the check is relative: 1 before must become
    // 2. It is read during the take and relies on the new region being added at the stop.
    const int before = Regions(track);
    EXPECT_NE(track, 3);
    EXPECT_EQ(Song.TrackVars->CurrentTrack, track);
    EXPECT_EQ(Song.TrackVars->TrackType[track], 2) << "the chosen track records mono audio";
    WaitFor([] { return false; }, 800);
    for (int i = 0; i < 4; ++i) AnswerBox(QMessageBox::Yes);
    Trigger("MenuStop");
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_EQ(Regions(track), before + 1);
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx
