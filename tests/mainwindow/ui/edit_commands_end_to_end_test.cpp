// The Edit, Track and Block menus' editing commands as a user meets them: the
// program's own start-up offscreen, a MIDI file opened from the File menu, a
// range set in the From/Thru dialog, then Cut (closing the gap), Paste three
// times in overwrite mode, Slide, Swap Tracks, Insert Blank Track, Erase and
// Key Signature, each through its menu item and dialog; the result heard on
// the capture device, undone step by step and kept by Save As and reopening.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "settings/track_services.h"
#include <QListWidget>
#include "views/midi/bar_window_core.h"
#include "editing/clipboard_options.h"
#include "chords/chord_clipboard.h"
#include "song/song_chords.h"
#include "song/marker_edit.h"
#include "core/song_texts.h"
#include "core/ui/controls_by_tag.h"
#include "editing/song_range_edits.h"
#include "song/song_clipboard.h"
#include "editing/data_filter.h"
#include "editing/ui/data_filter_dialog.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/ui/track_dialogs.h"
#include "editing/ui/transform_dialogs.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/ui/main_form.h"
#include "notation/engine/ui/staff_drawing.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/devices/midi.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/recorded_takes.h"

namespace vx {
namespace {

constexpr int32_t kBar = 1920;  // 4/4 at 480 ticks per quarter

// (tick, status, pitch, velocity, duration) of one slot.
using TNote = std::tuple<int32_t, int, int, int, int>;
std::vector<TNote> SlotNotes(int slot) {
  std::vector<TNote> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    out.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->Dur);
  return out;
}
std::map<int, std::vector<TNote>> SongNotes() {
  std::map<int, std::vector<TNote>> out;
  for (int t = 1; t <= kTrackSlotCount; ++t)
    if (Song.TrackEventHeads[t]) out[t] = SlotNotes(t);
  return out;
}

// Format 1 at 480 ticks per quarter and 480 quarters a minute: a tempo track,
// track A (channel 1) with a quarter note on every beat of bars 1..6 (pitches
// 48..71 in turn), track B (channel 2) with pitch 36 at the start of each bar.
std::string SixBarFile() {
  auto chunk = [](std::vector<uint8_t> body) {
    std::string s = "MTrk";
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
    s.append(body.begin(), body.end());
    return s;
  };
  std::string f = std::string("MThd\0\0\0\6\0\1\0\3\1\xE0", 14);
  f += chunk({0x00, 0xFF, 0x51, 0x03, 0x01, 0xE8, 0x48, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> a;
  for (int i = 0; i < 24; ++i) {
    const uint8_t p = static_cast<uint8_t>(48 + i);
    // A quarter note: on at the beat (240 ticks after the previous note's end), off 240 ticks later.
    if (i == 0) a.push_back(0x00);
    else a.insert(a.end(), {0x81, 0x70});
    a.insert(a.end(), {0x90, p, 100, 0x81, 0x70, 0x80, p, 0});
  }
  a.insert(a.end(), {0x00, 0xFF, 0x2F, 0x00});
  f += chunk(a);
  std::vector<uint8_t> b;
  for (int i = 0; i < 6; ++i)
    for (uint8_t x : {uint8_t(0x00), uint8_t(0x91), uint8_t(36), uint8_t(90), uint8_t(0x8E), uint8_t(0x00),
                      uint8_t(0x81), uint8_t(36), uint8_t(0)})
      b.push_back(x);
  for (uint8_t x : {0x00, 0xFF, 0x2F, 0x00}) b.push_back(x);
  f += chunk(b);
  return f;
}

void SetField(QDialog* d, int tag, int value) {
  auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(d, tag));
  ASSERT_NE(e, nullptr) << tag;
  e->setText(QString::number(value));
}

class EditCommandsEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The next dialog is answered by `fill` and then accepted.
  template <typename Form>
  void Answer(std::function<void(Form*)> fill) {
    answers.push_back([fill](QDialog* d) {
      auto* f = qobject_cast<Form*>(d);
      if (!f) {
        d->reject();
        return;
      }
      fill(f);
      test::SaveScreenshot(f, f->objectName());
      f->accept();
    });
  }
  std::string UndoCaption() const { return form->MenuUndo->text().toStdString(); }

  // The six-bar file opened from the File menu, track B (channel 2) and an
  // empty mono audio track three tracks on both selected, B current; false
  // when the song did not open as written.
  bool OpenWithAnEmptyAudioTrack(const char* name, int& b, int& audio) {
    const std::string midi = test::MakeTempDir(name) + "six.mid";
    test::WriteFileBytes(midi, SixBarFile());
    if (!StartUp()) return false;
    AnswerFile(midi);
    Trigger("MenuOpen");
    b = 0;
    for (int t = 1; t <= kSongTrackCount; ++t)
      if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x91) b = t;
    audio = b + 3;
    if (b == 0 || Song.TrackEventHeads[audio]) return false;
    Song.TrackVars->TrackType[audio] = 2;  // as the track-type menu leaves an empty mono track
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == b || t == audio;
    Song.TrackVars->CurrentTrack = b;
    return true;
  }
};

TEST_F(EditCommandsEndToEnd, CutPasteSlideSwapInsertEraseKeyThenUndoAndSave) {
  const std::string dir = test::MakeTempDir("edit_commands_e2e");
  const std::string midi = dir + "six.mid";
  test::WriteFileBytes(midi, SixBarFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int a = 0, b = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x90) a = t;
    if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x91) b = t;
  }
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_EQ(SlotNotes(a).size(), 24u);
  const auto originalA = SlotNotes(a);
  const auto originalB = SlotNotes(b);
  // No Tracks window yet: the track is made current as its row click would.
  Song.TrackVars->CurrentTrack = a;

  // Block > From = Value: bars 2..3.
  Answer<TMyForm>([](TMyForm* f) {
    SetField(f, 205, 2), SetField(f, 207, 1), SetField(f, 209, 0);
    SetField(f, 211, 3), SetField(f, 213, 4), SetField(f, 215, 479);
  });
  Trigger("MenuFromValue");
  ASSERT_EQ(FromValue, kBar);
  ASSERT_EQ(ThruValue, 3 * kBar - 1);

  // Edit > Cut with the gap closed: bars 2..3 leave track A, later bars move back.
  // The recovery copy follows every cut and paste, with or without audio.
  std::error_code ec;
  std::filesystem::remove(RecoverySongPath(), ec);
  Answer<TCUT>([](TCUT* f) { f->CloseGapRadioButton->setChecked(true); });
  Trigger("MenuCut");
  EXPECT_TRUE(std::filesystem::exists(RecoverySongPath())) << "no recovery copy after Cut";
  std::filesystem::remove(RecoverySongPath(), ec);
  std::vector<TNote> expectA;
  for (int i = 0; i < 4; ++i) expectA.emplace_back(i * 480, 0x90, 48 + i, 100, 240);
  for (int i = 12; i < 24; ++i) expectA.emplace_back(i * 480 - 2 * kBar, 0x90, 48 + i, 100, 240);
  EXPECT_EQ(SlotNotes(a), expectA);
  EXPECT_EQ(SlotNotes(b), originalB) << "a track that is not selected keeps its timing";
  EXPECT_NE(UndoCaption().find(PS(351)), std::string::npos) << UndoCaption();
  const auto afterCut = SlotNotes(a);

  // Edit > Paste: three repetitions at bar 5, overwriting.
  Answer<TPASTE>([](TPASTE* f) {
    SetField(f, 205, 5), SetField(f, 207, 1), SetField(f, 209, 0);
    f->MemoID200->setText("3");
    f->Overwriteexistingdata->setChecked(true);
  });
  Trigger("MenuPaste");
  EXPECT_TRUE(std::filesystem::exists(RecoverySongPath())) << "no recovery copy after Paste";
  expectA.erase(std::remove_if(expectA.begin(), expectA.end(), [](const TNote& n) { return std::get<0>(n) >= 4 * kBar; }),
                expectA.end());
  for (int r = 0; r < 3; ++r)
    for (int i = 4; i < 12; ++i) expectA.emplace_back(4 * kBar + r * 2 * kBar + (i - 4) * 480, 0x90, 48 + i, 100, 240);
  EXPECT_EQ(SlotNotes(a), expectA);
  EXPECT_NE(UndoCaption().find(PS(357)), std::string::npos) << UndoCaption();
  const auto afterPaste = SlotNotes(a);

  // Edit > Slide: the range (still bars 2..3) moves 120 ticks on.
  Answer<TSLIDE>([](TSLIDE* f) { f->MemoID101->setText("120"); });
  Trigger("MenuSlide");
  for (auto& n : expectA)
    if (std::get<0>(n) >= kBar && std::get<0>(n) < 3 * kBar) std::get<0>(n) += 120;
  std::stable_sort(expectA.begin(), expectA.end(),
                   [](const TNote& x, const TNote& y) { return std::get<0>(x) < std::get<0>(y); });
  EXPECT_EQ(SlotNotes(a), expectA);
  EXPECT_NE(UndoCaption().find(PS(356)), std::string::npos) << UndoCaption();
  const auto afterSlide = SlotNotes(a);
  const std::string slideCaption = UndoCaption();

  // Track > Swap Tracks 1 and 2 (no undo level: the caption stays).
  const auto track1 = SlotNotes(1), track2 = SlotNotes(2);
  const std::string name1 = TrackNames[1], name2 = TrackNames[2];
  Answer<TSwapTracksForm>([](TSwapTracksForm* f) {
    f->Edit1->setText("1");
    f->Edit2->setText("2");
  });
  Trigger("MenuSwapTracks");
  EXPECT_EQ(SlotNotes(1), track2);
  EXPECT_EQ(SlotNotes(2), track1);
  EXPECT_EQ(TrackNames[1], name2);
  EXPECT_EQ(UndoCaption(), slideCaption);
  if (a <= 2) a = 3 - a;
  if (b <= 2) b = 3 - b;

  // Track > Insert Blank Track at track A: A and every later track move up one.
  Song.TrackVars->CurrentTrack = a;
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuInsertBlankTrack");
  EXPECT_TRUE(SlotNotes(a).empty());
  EXPECT_EQ(SlotNotes(a + 1), afterSlide);
  ++a;
  if (b >= a - 1) ++b;
  EXPECT_EQ(SlotNotes(b), originalB);
  EXPECT_EQ(UndoCaption(), slideCaption);

  // Track > Erase: track B empties under one undo level.
  const auto beforeErase = SongNotes();
  Song.TrackVars->CurrentTrack = b;
  Trigger("MenuErase");
  EXPECT_TRUE(SlotNotes(b).empty());
  EXPECT_NE(UndoCaption().find(PS(3435)), std::string::npos) << UndoCaption();
  const auto beforeKey = SongNotes();

  // Key Signature C to G, MIDI only, "Yes" for up 7.
  ASSERT_EQ(SongKeySig, 0);
  Answer<TKEY>([](TKEY* f) {
    f->ComboBoxID105->setCurrentIndex(8);
    f->RadioButton2->setChecked(true);
  });
  AnswerBox(QMessageBox::Yes);
  Trigger("KeySignature1");
  EXPECT_EQ(SongKeySig, 1);
  auto expectKey = afterSlide;
  for (auto& n : expectKey) std::get<2>(n) += 7;
  EXPECT_EQ(SlotNotes(a), expectKey);
  EXPECT_NE(UndoCaption().find(PS(5169)), std::string::npos) << UndoCaption();
  const auto finalSong = SongNotes();

  // Played to the capture device: every note in its edited order and time.
  // A busy machine may delay a note now and then, so nine in ten must be
  // within 40 ms and none more than 250 ms off; a run the machine's load
  // spoiled is played again (at most three times) before timing counts.
  constexpr double kUsPerTick = 125000.0 / 480.0;
  std::vector<std::pair<int64_t, int>> heard;
  size_t close = 0;
  double worst = 0;
  const int32_t start = Song.TimeVars->CurrentTick.load();
  for (int attempt = 0; attempt < 3; ++attempt) {
    Song.TimeVars->CurrentTick.store(start);
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
    form->PlayButtonClick();
    QElapsedTimer waited;
    waited.start();
    heard.clear();
    while (heard.size() < expectKey.size() && waited.elapsed() < 20000) {
      Pump();
      heard.clear();
      for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
        for (const CapturedMidiRec& r : CapturedMidiOut(d))
          if (r.Bytes.size() == 3 && r.Bytes[0] == 0x90 && r.Bytes[2] > 0) heard.emplace_back(r.TimeUs, r.Bytes[1]);
    }
    form->StopButtonClick();
    Pump();
    ASSERT_EQ(heard.size(), expectKey.size());
    std::sort(heard.begin(), heard.end());
    close = 0;
    worst = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(heard[i].second, std::get<2>(expectKey[i]));
      const double want = (std::get<0>(expectKey[i]) - std::get<0>(expectKey[0])) * kUsPerTick;
      const double off = std::abs(static_cast<double>(heard[i].first - heard[0].first) - want);
      worst = std::max(worst, off);
      if (off <= 40000.0) ++close;
    }
    if (close * 10 >= heard.size() * 9 && worst < 250000.0) break;
  }
  EXPECT_LT(worst, 250000.0);
  EXPECT_GE(close * 10, heard.size() * 9);

  // Save As .SEQ.
  const std::string saved = dir + "edited.seq";
  AnswerFile(saved);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(saved));

  // Undo each step in turn: the key, the erase, the slide, the paste, the cut.
  Trigger("MenuUndo");
  EXPECT_EQ(SongNotes(), beforeKey);
  EXPECT_EQ(SongKeySig, 0) << "the key the music was in comes back with it";
  Trigger("MenuUndo");
  EXPECT_EQ(SongNotes(), beforeErase);
  Trigger("MenuUndo");
  EXPECT_EQ(SlotNotes(a), afterPaste);
  Trigger("MenuUndo");
  EXPECT_EQ(SlotNotes(a), afterCut);
  Trigger("MenuUndo");
  EXPECT_EQ(SlotNotes(a), originalA);
  EXPECT_EQ(SlotNotes(b), originalB);

  // Reopened, the saved file holds the edited song.
  AnswerBox(QMessageBox::No);  // do not save the undone song
  AnswerFile(saved);
  Trigger("MenuOpen");
  EXPECT_EQ(SongNotes(), finalSong);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A copy announces itself on the desktop clipboard with our own format and a
// Standard MIDI File; a program whose song clipboard is empty pastes the file.
// Cut while the notation window is in front with a pitch range highlighted:
// the user agrees to filter by that range, and only the notes inside it leave
// the track; the next cut filters nothing again.
TEST_F(EditCommandsEndToEnd, CutInFrontOfAHighlightedNotationRangeCutsOnlyThoseNotes) {
  const std::string dir = test::MakeTempDir("edit_commands_notation_cut");
  const std::string midi = dir + "six.mid";
  test::WriteFileBytes(midi, SixBarFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int a = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x90) a = t;
  ASSERT_GT(a, 0);
  const auto original = SlotNotes(a);
  ChangeCurrentTrack(a);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* staff = form->findChild<TStaffWindow*>();
  ASSERT_NE(staff, nullptr);
  for (QMdiSubWindow* sub : form->ClientArea->subWindowList())
    if (sub->widget() == staff) form->ClientArea->setActiveSubWindow(sub);
  for (int i = 0; i < 5; ++i) Pump();
  // Bars 2..3 hold pitches 52..59; the highlight covers 52..55.
  FromValue = kBar;
  ThruValue = 3 * kBar - 1;
  StaffDraw.FromThruLowNote = 52;
  StaffDraw.FromThruHighNote = 55;
  std::string asked;
  Answer<TCUT>([](TCUT* f) { f->KeepGapRadioButton->setChecked(true); });
  answers.push_back([&asked](QDialog* d) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) asked = box->text().toStdString();
    Press(d, QMessageBox::Yes);
  });
  Answer<TDATAFILTER>([](TDATAFILTER*) {});
  Trigger("MenuCut");
  EXPECT_TRUE(answers.empty()) << "the question or the filter dialog was not shown";
  EXPECT_EQ(asked, PS(1855));
  std::vector<TNote> expect;
  for (const TNote& n : original)
    if (!(std::get<0>(n) >= kBar && std::get<0>(n) < 3 * kBar && std::get<2>(n) <= 55)) expect.push_back(n);
  EXPECT_EQ(SlotNotes(a), expect);
  EXPECT_FALSE(FilterVars.UseNotationDataFilter) << "the notation filter serves that cut only";

  // Declined: the whole range of the track is cut.
  answers.clear();
  Answer<TCUT>([](TCUT* f) { f->KeepGapRadioButton->setChecked(true); });
  AnswerBox(QMessageBox::No);
  Trigger("MenuCut");
  for (const TNote& n : SlotNotes(a)) EXPECT_FALSE(std::get<0>(n) >= kBar && std::get<0>(n) < 3 * kBar) << std::get<0>(n);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(EditCommandsEndToEnd, CopiedBarsReachAnEmptyClipboardThroughTheDesktop) {
  const std::string dir = test::MakeTempDir("edit_commands_clip");
  const std::string midi = dir + "six.mid";
  test::WriteFileBytes(midi, SixBarFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int a = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x90) a = t;
  ASSERT_GT(a, 0);
  Song.TrackVars->CurrentTrack = a;
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  Answer<TCOPY>([](TCOPY*) {});
  Trigger("MenuCopy");
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat("application/x-vxw-song-clipboard"));
  EXPECT_TRUE(mime->hasFormat("audio/midi"));
  EXPECT_TRUE(mime->data("audio/midi").startsWith("MThd"));

  // As in a second copy of the program: nothing of its own to paste.
  EmptyWholeSongClipboard();
  Answer<TPASTE>([](TPASTE* f) {
    SetField(f, 205, 7), SetField(f, 207, 1), SetField(f, 209, 0);
    f->MemoID200->setText("1");
    f->Mergewithexistingdata->setChecked(true);
  });
  Trigger("MenuPaste");
  std::vector<int> pasted;
  for (const auto& n : SlotNotes(a))
    if (std::get<0>(n) >= 6 * kBar) pasted.push_back(std::get<2>(n));
  EXPECT_EQ(pasted, (std::vector<int>{52, 53, 54, 55}));
  EXPECT_EQ(ClipboardEventCount, 0) << "the outside clipboard is not kept";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Another program's MIDI at 96 ticks a quarter, pasted into a song at 480:
// the notes land on the song's beats with the song's lengths.
TEST_F(EditCommandsEndToEnd, OutsideMidiAtAnotherResolutionPastesOnTheSongsBeats) {
  const std::string dir = test::MakeTempDir("edit_commands_clip_res");
  const std::string midi = dir + "six.mid";
  test::WriteFileBytes(midi, SixBarFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int a = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x90) a = t;
  ASSERT_GT(a, 0);
  Song.TrackVars->CurrentTrack = a;
  // Four eighth notes a quarter apart (pitches 80..83) at 96 ticks a quarter.
  std::vector<uint8_t> body;
  for (int i = 0; i < 4; ++i) {
    const uint8_t p = static_cast<uint8_t>(80 + i);
    body.insert(body.end(), {uint8_t(i == 0 ? 0 : 48), 0x90, p, 100, 48, 0x80, p, 0});
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string data = std::string("MThd\0\0\0\6\0\1\0\2\0\x60", 14);
  data += std::string("MTrk\0\0\0\x0B\0\xFF\x51\x03\x07\xA1\x20\0\xFF\x2F\0", 19);
  data += "MTrk";
  for (int sh = 24; sh >= 0; sh -= 8) data.push_back(static_cast<char>(body.size() >> sh));
  data.append(body.begin(), body.end());
  auto* mime = new QMimeData;
  mime->setData("audio/midi", QByteArray(data.data(), qsizetype(data.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  EmptyWholeSongClipboard();
  Answer<TPASTE>([](TPASTE* f) {
    SetField(f, 205, 7), SetField(f, 207, 1), SetField(f, 209, 0);
    f->MemoID200->setText("1");
    f->Mergewithexistingdata->setChecked(true);
  });
  Trigger("MenuPaste");
  std::vector<std::pair<int32_t, int>> pasted;
  for (const auto& n : SlotNotes(a))
    if (std::get<2>(n) >= 80) pasted.emplace_back(std::get<0>(n) - 6 * kBar, std::get<4>(n));
  EXPECT_EQ(pasted, (std::vector<std::pair<int32_t, int>>{{0, 240}, {480, 240}, {960, 240}, {1440, 240}}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Extract Channels through the channel table into an empty audio track that is
// selected with the source: the track becomes a MIDI track holding the channel,
// and Undo gives back the empty audio track, Redo the extracted notes.
TEST_F(EditCommandsEndToEnd, ExtractIntoAnEmptyAudioTrackIsUndoneToTheAudioTrack) {
  int b = 0, audio = 0;
  ASSERT_TRUE(OpenWithAnEmptyAudioTrack("edit_commands_extract", b, audio));
  const auto originalB = SlotNotes(b);
  FromValue = 0;
  ThruValue = 6 * kBar;

  Answer<TEXTRACT>([](TEXTRACT* f) {
    f->UseDataFilter->setChecked(false);
    f->UseChannelTable->setChecked(true);
  });
  Answer<TCHANNELTABLE>([audio](TCHANNELTABLE* f) { SetField(f, 102, audio); });  // channel 2
  Trigger("MenuExtract");
  EXPECT_EQ(Song.TrackVars->TrackType[audio], 1);
  EXPECT_EQ(SlotNotes(audio), originalB);
  EXPECT_TRUE(SlotNotes(b).empty());
  EXPECT_NE(UndoCaption().find(PS(361)), std::string::npos) << UndoCaption();

  Trigger("MenuUndo");
  EXPECT_EQ(Song.TrackVars->TrackType[audio], 2) << "Undo gives back the audio track";
  EXPECT_TRUE(SlotNotes(audio).empty());
  EXPECT_EQ(SlotNotes(b), originalB);

  Trigger("MenuRedo");
  EXPECT_EQ(Song.TrackVars->TrackType[audio], 1);
  EXPECT_EQ(SlotNotes(audio), originalB);
  EXPECT_TRUE(SlotNotes(b).empty());
}

// Fill writes a controller ramp into the selected tracks, an audio track among
// them; Undo takes the controllers out of the audio track as well.
TEST_F(EditCommandsEndToEnd, FillOfControllersIntoAnAudioTrackIsUndone) {
  int b = 0, audio = 0;
  ASSERT_TRUE(OpenWithAnEmptyAudioTrack("edit_commands_fill", b, audio));
  const auto originalB = SlotNotes(b);
  FromValue = 0;
  ThruValue = 999;

  Answer<TFILL>([](TFILL* f) {
    f->Controller->click();
    f->MemoID104->setText("0");
    f->MemoID105->setText("127");
    f->MemoID106->setText("1");
  });
  Answer<TINTEGEREDIT>([](TINTEGEREDIT* n) { n->MemoID217->setText("7"); });
  Trigger("MenuFill");
  ASSERT_EQ(SlotNotes(audio).size(), 128u);
  EXPECT_EQ(SlotNotes(audio).back(), TNote(999, 0xB0, 7, 127, 0));
  EXPECT_EQ(SlotNotes(b).size(), originalB.size() + 128);
  EXPECT_NE(UndoCaption().find(PS(358)), std::string::npos) << UndoCaption();

  Trigger("MenuUndo");
  EXPECT_TRUE(SlotNotes(audio).empty()) << "the audio track's controllers are undone";
  EXPECT_EQ(Song.TrackVars->TrackType[audio], 2);
  EXPECT_EQ(SlotNotes(b), originalB);
}

// A one-track file at 480 ticks a quarter: a note at the start and the
// marker "Bridge" at bar 3.
std::string MarkedFile() {
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14);
  const std::vector<uint8_t> body = {0x00, 0x92, 0x3C, 0x64, 0x83, 0x60, 0x82, 0x3C, 0x00, 0x9A, 0x20, 0xFF, 0x06,
                                     0x06, 'B',  'r',  'i',  'd',  'g',  'e',  0x00, 0xFF, 0x2F, 0x00};
  f += "MTrk";
  for (int sh = 24; sh >= 0; sh -= 8) f.push_back(static_cast<char>(body.size() >> sh));
  f.append(body.begin(), body.end());
  return f;
}

// The remembered choices of the Copy, Cut and Paste dialogs last as long as
// the process: a test that changes them puts them back for the tests after it.
struct TKeptClipboardChoices {
  bool Copy[7] = {CopyEvents, CopyTempo, CopyMarkers, CopyChords, CopyPartMarkers, CopyNodes, CopyUseFilter};
  bool Cut[6] = {CutEvents, CutTempo, CutMarkers, CutChords, CutPartMarkers, CutNodes};
  bool Paste[5] = {PasteEvents, PasteTempo, PasteMarkers, PasteChords, PasteNodes};
  TClipboardOptions Options = ClipOpts;
  ~TKeptClipboardChoices() {
    CopyEvents = Copy[0], CopyTempo = Copy[1], CopyMarkers = Copy[2], CopyChords = Copy[3];
    CopyPartMarkers = Copy[4], CopyNodes = Copy[5], CopyUseFilter = Copy[6];
    CutEvents = Cut[0], CutTempo = Cut[1], CutMarkers = Cut[2], CutChords = Cut[3], CutPartMarkers = Cut[4];
    CutNodes = Cut[5];
    PasteEvents = Paste[0], PasteTempo = Paste[1], PasteMarkers = Paste[2], PasteChords = Paste[3];
    PasteNodes = Paste[4];
    ClipOpts = Options;
  }
};

// The markers, chord symbols, part markers and track names of the song.
struct TExtras {
  std::vector<std::pair<int32_t, std::string>> Markers;
  std::vector<uint16_t> Chords;
  std::vector<uint8_t> PartMarks;
  int32_t LastPartMark = 0;
  std::vector<std::string> Names;
  bool operator==(const TExtras&) const = default;
};
TExtras Extras() {
  TExtras x;
  for (int32_t i = 0; i < MarkerList.Count; ++i) x.Markers.emplace_back(MarkerList.Markers[i].Tick, MarkerList.Markers[i].Name);
  x.Chords.assign(SongChords, SongChords + 64);
  x.PartMarks.assign(PartMarkers, PartMarkers + 16);
  x.LastPartMark = LastPartMarkerBar;
  x.Names.assign(std::begin(TrackNames), std::end(TrackNames));
  return x;
}

// Undo gives back the markers, chords and part markers of each command that
// changes them, and Redo the command's own: Cut with its boxes, a cut or a
// paste of part markers alone, and an import that brings in a file's markers.
TEST_F(EditCommandsEndToEnd, UndoGivesBackMarkersChordsAndPartMarkersOfTheCommandsThatChangeThem) {
  const TKeptClipboardChoices kept;
  const std::string dir = test::MakeTempDir("edit_commands_extras");
  const std::string midi = dir + "six.mid";
  const std::string marked = dir + "marked.mid";
  test::WriteFileBytes(midi, SixBarFile());
  test::WriteFileBytes(marked, MarkedFile());
  const auto cut = [this](bool events, bool markers, bool chords, bool partMarkers) {
    Answer<TCUT>([=](TCUT* f) {
      f->EventsCheckBox->setChecked(events);
      f->MarkersCheckBox->setChecked(markers);
      f->ChordSymbolsCheckbox->setChecked(chords);
      f->PartMarkersCheckBox->setChecked(partMarkers);
      f->CloseGapRadioButton->setChecked(true);
    });
    Trigger("MenuCut");
  };
  const struct {
    const char* Name;
    std::function<void()> Run;
  } rows[] = {
      {"Cut with markers, chord symbols and part markers", [&] { cut(true, true, true, true); }},
      {"Cut of part markers alone", [&] { cut(false, false, false, true); }},
      {"Paste of copied part markers without chord symbols",
       [&] {
         Answer<TCOPY>([](TCOPY* f) {
           f->Events->setChecked(true);
           f->PartMarkersCheckBox->setChecked(true);
           f->ChordSymbolsCheckbox->setChecked(false);
         });
         Trigger("MenuCopy");
         Answer<TPASTE>([](TPASTE* f) {
           SetField(f, 205, 5), SetField(f, 207, 1), SetField(f, 209, 0);
           f->Events->setChecked(false);
           f->MarkersCheckbox->setChecked(false);
           f->ChordSymbolsCheckbox->setChecked(false);
         });
         Trigger("MenuPaste");
       }},
      {"Import of a file with a marker",
       [&] {
         AnswerFile(marked);
         form->MenuImport->trigger();
         for (int i = 0; i < 5; ++i) Pump();
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Each row starts as after a clean exit: the previous row's recovery song is gone.
    std::error_code ec;
    std::filesystem::remove(RecoverySongPath(), ec);
    ASSERT_TRUE(StartUp());
    AnswerFile(midi);
    Trigger("MenuOpen");
    int a = 0;
    for (int t = 1; t <= kSongTrackCount; ++t)
      if (Song.TrackEventHeads[t] && Song.TrackEventHeads[t]->EventType == 0x90) a = t;
    ASSERT_GT(a, 0);
    Song.TrackVars->CurrentTrack = a;
    for (int t = 1; t <= kTrackSlotCount; ++t) Song.TrackVars->Selected[t] = t == a;
    InsertMarker("Verse", 2 * kBar);
    InsertMarker("Chorus", 4 * kBar);
    for (int slot = 2; slot <= 12; ++slot) SongChords[slot] = 0x0101;
    UpdateLastChordSlot();
    PartMarkers[1] = 1;
    PartMarkers[4] = 2;
    UpdateLastPartMarkerBar(0);
    FromValue = kBar;
    ThruValue = 3 * kBar - 1;
    const TExtras before = Extras();

    row.Run();
    const TExtras after = Extras();
    EXPECT_FALSE(after == before) << "the command changed none of them";
    ASSERT_TRUE(form->MenuUndo->isEnabled());
    Trigger("MenuUndo");
    EXPECT_TRUE(Extras() == before) << "Undo left markers, chords or part markers as the command made them";
    Trigger("MenuRedo");
    EXPECT_TRUE(Extras() == after) << "Redo did not give the command's markers, chords or part markers back";
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    form.reset();
  }
}

// With the chords window in front, Copy and Paste offer chord symbols checked
// and take them along, while the remembered choice elsewhere stays off.
TEST_F(EditCommandsEndToEnd, CopyAndPasteInFrontOfTheChordsWindowTakeChordSymbolsAndKeepTheChoiceElsewhere) {
  const TKeptClipboardChoices kept;
  const std::string midi = test::MakeTempDir("edit_commands_chords") + "six.mid";
  test::WriteFileBytes(midi, SixBarFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  for (int slot = 0; slot <= 24; ++slot) SongChords[slot] = 0;
  SongChords[2] = 0x0101;
  UpdateLastChordSlot();
  CopyChords = PasteChords = false;
  Trigger("ChordsWindow1");
  QWidget* sheet = form->StandingWindow(TStandingWindow::Chords);
  ASSERT_NE(sheet, nullptr);
  form->ActivateMdiChild(sheet);
  Pump();
  FromValue = 0;
  ThruValue = 2 * kBar - 1;
  bool copyOffered = false, pasteOffered = false;
  Answer<TCOPY>([&](TCOPY* f) { copyOffered = f->ChordSymbolsCheckbox->isChecked(); });
  Trigger("MenuCopy");
  EXPECT_TRUE(copyOffered) << "the Copy dialog did not offer chord symbols";
  EXPECT_GT(ChordClip.ChordClipboardCount, 0) << "no chord symbols copied";
  EXPECT_FALSE(CopyChords) << "the remembered Copy choice changed";
  Answer<TPASTE>([&](TPASTE* f) {
    pasteOffered = f->ChordSymbolsCheckbox->isChecked();
    SetField(f, 205, 5), SetField(f, 207, 1), SetField(f, 209, 0);
    f->Mergewithexistingdata->setChecked(true);
  });
  Trigger("MenuPaste");
  EXPECT_TRUE(pasteOffered) << "the Paste dialog did not offer chord symbols";
  EXPECT_FALSE(PasteChords) << "the remembered Paste choice changed";
  int pasted = 0;
  for (int slot = 16; slot < 24; ++slot) pasted += SongChords[slot] == 0x0101 ? 1 : 0;
  EXPECT_EQ(pasted, 1) << "the chord symbol did not land in bar 5";

  // Elsewhere the boxes show the remembered choice.
  form->ClientArea->setActiveSubWindow(nullptr);
  Pump();
  bool copyShown = true;
  Answer<TCOPY>([&](TCOPY* f) { copyShown = f->ChordSymbolsCheckbox->isChecked(); });
  Trigger("MenuCopy");
  EXPECT_FALSE(copyShown);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Choosing a recent range in its list shows it at once: the bar numbers of
// From and Thru follow while the list is still open.
TEST_F(EditCommandsEndToEnd, ChoosingARecentRangeShowsItsBarsAtOnce) {
  const TKeptClipboardChoices kept;
  ASSERT_TRUE(StartUp());
  const int32_t kBar = 4 * Song.TempoVars->PPQ;
  FromValue = kBar;
  ThruValue = 2 * kBar - 1;
  PushRecentFromThru();
  FromValue = 3 * kBar;
  ThruValue = 5 * kBar - 1;
  PushRecentFromThru();
  uint16_t shownFrom = 0, shownThru = 0;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TRecentFromThruRangeDlg*>(d);
    if (!f) return d->reject();
    f->ListBox1->setCurrentRow(0);  // the newest range, bars 4..5
    shownFrom = BarWin.FromBarNumber;
    shownThru = BarWin.ThruBarNumber;
    f->reject();
  });
  Trigger("MenuBlockRecentFromThruRange");
  EXPECT_EQ(shownFrom, 4);
  EXPECT_EQ(shownThru, 5);
  EXPECT_EQ(FromValue, 3 * kBar) << "Cancel puts the range back";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A one-track paste of MIDI into an empty audio track makes it a MIDI track
// as the track-type menu would: its expression, off while it was an audio
// track, comes back full, so the pasted notes sound.
TEST_F(EditCommandsEndToEnd, OneTrackPasteIntoAnEmptyAudioTrackMakesASoundingMidiTrack) {
  const TKeptClipboardChoices kept;
  int b = 0, audio = 0;
  ASSERT_TRUE(OpenWithAnEmptyAudioTrack("edit_commands_paste_audio", b, audio));
  AdjustTrackForTypeChange(audio, 1, 2);
  ASSERT_EQ(Song.MixerTable.ExpressionOrAux4Send[audio], 0);
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == b;
  FromValue = 0;
  ThruValue = kBar - 1;
  Answer<TCOPY>([](TCOPY* f) { f->Events->setChecked(true); });
  Trigger("MenuCopy");
  ASSERT_GT(ClipboardEventCount, 0) << "nothing copied";
  Song.TrackVars->CurrentTrack = audio;
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Answer<TPASTE>([audio](TPASTE* f) {
    ASSERT_NE(f->TrNumMemo, nullptr);
    f->TrNumMemo->setText(QString::number(audio));
    f->Events->setChecked(true);
    SetField(f, 205, 2), SetField(f, 207, 1), SetField(f, 209, 0);
    f->Mergewithexistingdata->setChecked(true);
  });
  Trigger("MenuOneTrackPaste");
  EXPECT_TRUE(answers.empty()) << "the Paste dialog did not open";
  EXPECT_EQ(Song.TrackVars->TrackType[audio], 1);
  const auto pasted = SlotNotes(audio);
  EXPECT_TRUE(std::any_of(pasted.begin(), pasted.end(), [](const TNote& n) {
    return std::get<0>(n) == kBar && std::get<1>(n) == 0x91 && std::get<2>(n) == 36;
  })) << "the bar's note was not pasted at bar 2";
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[audio], 127);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
