// The File menu's own commands and the window and device items, driven
// through the menus and keys of the real program started offscreen: the
// next and previous song file, backups, the clipboard as a song, scrap files,
// the default template and the template chooser, the GM/GS/XG resets on
// every capture port, the Ctrl+digit and piano-roll launchers, Save As of
// every type it offers, and the Key field after every way of loading a song.
#include <QClipboard>
#include <QComboBox>
#include <QUrl>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <filesystem>

#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "engine/vxseq32.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/ui/karaoke_dialog.h"
#include "tests/mainwindow/ui/told_windows.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "setup/ui/position_panels.h"
#include "song/generation_settings.h"
#include "songfiles/accomp_song.h"
#include "songfiles/converter_client.h"
#include "songfiles/seq_format.h"
#include "songfiles/ui/melody_soloist_dialog.h"
#include "tests/audio/wav_test_helpers.h"
#include "core/input_state.h"
#include "song/event_list.h"
#include "core/folders.h"
#include "song/shared_globals.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "core/window_handles.h"
#include "views/performance/jukebox.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "mainwindow/measure_offset.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/ui/led_meters.h"
#include "platform/devices/midi.h"
#include "platform/paths.h"
#include "settings/ini_settings.h"
#include "settings/program_start.h"
#include "song/song_clipboard.h"
#include "song/track_settings.h"
#include "songfiles/seq_writer.h"
#include "tests/mainwindow/smf_bytes.h"
#include "settings/song_file_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/ui/template_dialog.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {
namespace {

class FileCommandsEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE_OUTS", "A,B", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\nB\n");
    dir = test::MakeTempDir("filecmds");
    std::error_code ec;
    std::filesystem::remove(SettingsFolderPath() + "$OPTIONS.SEQ", ec);
  }

  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);
    std::filesystem::remove(SettingsFolderPath() + "$OPTIONS.SEQ", ec);
    unsetenv("VXW_MIDI_CAPTURE_OUTS");
    MidiRescanDevices();
  }

  QAction* Item(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }

  void Trigger(const char* name) {
    if (QAction* a = Item(name)) a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // Presses a key on the main window as the user does.
  void Key(int key, Qt::KeyboardModifiers mods) {
    // A file dialog closing leaves no active window until the form is activated.
    form->activateWindow();
    Pump();
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
    for (int i = 0; i < 3; ++i) Pump();
  }

  // Waits (pumping) until the song file changes; the next-file request runs
  // on the first timer tick after half a second.
  bool WaitForSong(const std::string& before) {
    for (int i = 0; i < 400 && CurrentSongFile == before; ++i) {
      Pump();
      QThread::msleep(5);
    }
    return CurrentSongFile != before;
  }

  void WriteMidi(const std::string& path) {
    const auto bytes = test::SmfTestFile();
    test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  }

  // The transport bar's Key field as it reads.
  std::string KeyField() const { return form->PositionPanels->KeyButton()->text().toStdString(); }

  // Answers the MusicXML load dialog with every part.
  void AnswerXmlLoad() {
    answers.push_back([this](QDialog* d) {
      auto* load = qobject_cast<TLoadXMLDialog*>(d);
      if (!load) {
        unexpected.push_back("not the MusicXML load dialog");
        d->reject();
        return;
      }
      for (int i = 0; i < load->ListBox1->count(); ++i) load->ListBox1->item(i)->setSelected(true);
      for (QPushButton* b : load->findChildren<QPushButton*>())
        if (b->text().remove('&') == "OK") b->click();
    });
  }

  std::string ini, dir;
};

// A one-part lead sheet in B-flat (two flats), one bar of 4/4.
std::string BFlatLeadSheet() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>Lead</part-name>"
         "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
         "<key><fifths>-2</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>"
         "<clef><sign>G</sign><line>2</line></clef></attributes><note><pitch><step>B</step><alter>-1</alter>"
         "<octave>4</octave></pitch><duration>4</duration><type>whole</type></note></measure></part>"
         "</score-partwise>\n";
}

TEST_F(FileCommandsEndToEnd, ShiftF8AndCtrlShiftF8StepThroughTheFolderAndWrap) {
  for (const char* n : {"b.mid", "A.MID", "c.mid"}) WriteMidi(dir + n);
  test::WriteFileBytes(dir + "other.seq", "not a midi file");
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "A.MID");
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, dir + "A.MID");

  struct Step {
    bool next;
    const char* expected;
  } steps[] = {{true, "b.mid"}, {true, "c.mid"}, {true, "A.MID"}, {false, "c.mid"}, {false, "b.mid"}};
  for (const Step& s : steps) {
    const std::string before = CurrentSongFile;
    if (s.next) Key(Qt::Key_F8, Qt::ShiftModifier);
    else Key(Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitForSong(before)) << s.expected << " " << (boxes.empty() ? std::string() : boxes.back())
                                     << " next=" << form->NextFileOK << " prev=" << form->PrevFileOK;
    EXPECT_EQ(CurrentSongFile, dir + s.expected);
    EXPECT_GT(TotalEventCount, 0) << "the song was read";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(FileCommandsEndToEnd, NextFileFailureCodesLeaveTheSong) {
  WriteMidi(dir + "only.mid");
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "only.mid");
  Trigger("MenuOpen");
  const int32_t events = TotalEventCount;
  // The only file of its type is its own next file.
  Key(Qt::Key_F8, Qt::ShiftModifier);
  for (int i = 0; i < 150; ++i) {
    Pump();
    QThread::msleep(5);
  }
  EXPECT_EQ(CurrentSongFile, dir + "only.mid");
  // Its folder loses every MIDI file: code 253; a name past them all: 252.
  boxes.clear();
  std::filesystem::rename(dir + "only.mid", dir + "only.txt");
  AnswerBox(QMessageBox::Ok);
  form->AdjacentFileRoutine(true);
  WriteMidi(dir + "a.mid");
  AnswerBox(QMessageBox::Ok);
  form->AdjacentFileRoutine(false);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("File Not Found: Code=253"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("File Not Found: Code=252"), std::string::npos) << boxes[1];
  EXPECT_EQ(CurrentSongFile, dir + "only.mid");
  EXPECT_EQ(TotalEventCount, events);
}

TEST_F(FileCommandsEndToEnd, OpenBackupFileLeavesTheSongUntitled) {
  ASSERT_TRUE(StartUp());
  const std::string backups = ProgramFolderPath() + "VXBackup/";
  std::filesystem::remove_all(backups);
  // A backup written from a song that holds the test notes.
  AnswerFile(dir + "x.mid");
  WriteMidi(dir + "x.mid");
  Trigger("MenuOpen");
  const int32_t events = TotalEventCount;
  ASSERT_GT(events, 0);
  std::filesystem::create_directories(backups);
  ASSERT_TRUE(SaveSEQFile(backups + "song.BKS", false));
  const std::string cwd = std::filesystem::current_path().string();
  std::string startFolder;
  answers.push_back([&startFolder, backups](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    startFolder = fd->directory().absolutePath().toStdString() + "/";
    fd->selectFile(QString::fromStdString(backups + "song.BKS"));
    static_cast<QDialog*>(fd)->accept();
  });
  Trigger("MenuFileOpenBackup");
  EXPECT_EQ(startFolder, backups);
  EXPECT_TRUE(CurrentSongFile.empty());
  EXPECT_EQ(TotalEventCount, events);
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST_F(FileCommandsEndToEnd, OpenFromClipboardMakesAnUntitledSongWithThruAtBar1000) {
  ASSERT_TRUE(StartUp());
  const auto bytes = test::SmfTestFile();
  auto* mime = new QMimeData;
  mime->setData("audio/midi", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  Pump();
  const int a = FindMidiOutDevice("A"), b = FindMidiOutDevice("B");
  WaitForBufferToEmpty();
  WaitForEngineIdle();
  for (int d : {a, b}) ClearCapturedMidiOut(d);
  Trigger("MenuOpenFromClipBoard");
  EXPECT_TRUE(CurrentSongFile.empty());
  EXPECT_GT(TotalEventCount, 0);
  EXPECT_EQ(ThruValue, Song.TempoVars->PPQ * 4 * 999);
  // Local control goes out on every port: off with MIDI thru on, else on.
  WaitForBufferToEmpty();
  const uint8_t local = Song.Switches->ThruOn ? 0 : 127;
  for (int d : {a, b}) {
    bool sent = false;
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      sent |= r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0xB0 && r.Bytes[1] == 122 && r.Bytes[2] == local;
    EXPECT_TRUE(sent) << "port " << d;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// MIDI on the desktop clipboard that ends inside its second track: the
// error is shown, and the new song keeps and shows what was read before it.
TEST_F(FileCommandsEndToEnd, OpenFromClipboardKeepsWhatWasReadBeforeTheDataEnd) {
  ASSERT_TRUE(StartUp());
  auto be = [](uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  };
  const std::string first = std::string("\x00\x90\x3C\x64\x83\x60\x80\x3C\x00\x00\x90\x3E\x64\x83\x60\x80\x3E\x00"
                                         "\x00\xFF\x2F\x00", 22);
  // The second track announces 100 bytes; the data end after one note-on.
  const std::string data = "MThd" + be(6, 4) + be(1, 2) + be(2, 2) + be(480, 2) + "MTrk" + be(uint32_t(first.size()), 4) +
                           first + "MTrk" + be(100, 4) + std::string("\x00\x91\x40\x50", 4);
  auto* mime = new QMimeData;
  mime->setData("audio/midi", QByteArray(data.data(), qsizetype(data.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  Pump();
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuOpenFromClipBoard");
  EXPECT_TRUE(answers.empty()) << "no error was shown";
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), PS(745)), boxes.end());
  std::vector<std::pair<int32_t, int>> notes;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) notes.emplace_back(e->TimeStamp, e->ByteB);
  EXPECT_EQ(notes, (std::vector<std::pair<int32_t, int>>{{0, 60}, {480, 62}}));
  ASSERT_NE(Song.TrackEventHeads[2], nullptr) << "the note read before the end stays";
  EXPECT_EQ(Song.TrackEventHeads[2]->ByteB, 0x40);
  // The windows show the song: the song end follows the notes read.
  EXPECT_GE(Song.TimeVars->EndTick, 480);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(FileCommandsEndToEnd, LoadScrapReadsMidAndSeqAndATextFileOnlyEmptiesTheClipboard) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "scrap.mid");
  AnswerFile(dir + "scrap.mid");
  Trigger("MenuOpen");
  ASSERT_TRUE(SaveSEQFile(dir + "scrap.seq", false));
  Trigger("MenuNew");
  struct Case {
    const char* file;
    bool loads;
  } cases[] = {{"scrap.mid", true}, {"scrap.txt", false}, {"scrap.seq", true}};
  test::WriteFileBytes(dir + "scrap.txt", "text");
  for (const Case& c : cases) {
    AnswerFile(dir + c.file);
    Trigger("MenuLoadScrap");
    if (c.loads) {
      EXPECT_GE(ClipboardEventCount, static_cast<int32_t>(test::SmfTestNotes().size())) << c.file;
      EXPECT_TRUE(form->MenuPaste->isEnabled()) << c.file;
    } else {
      EXPECT_EQ(ClipboardEventCount, 0) << c.file;
    }
    EXPECT_EQ(TotalEventCount, 0) << "the song is untouched by " << c.file;
  }
}

TEST_F(FileCommandsEndToEnd, SaveAsDefaultThenNewStartsFromIt) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "tpl.mid");
  AnswerFile(dir + "tpl.mid");
  Trigger("MenuOpen");
  const int32_t events = TotalEventCount;
  ASSERT_GT(events, 0);
  AnswerBox(QMessageBox::Yes);
  Trigger("MenuSaveAsDefault");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(SettingsFolderPath() + "$OPTIONS.SEQ"), std::string::npos) << boxes.back();
  EXPECT_EQ(CurrentSongFile, dir + "tpl.mid") << "the song keeps its own name";
  ASSERT_TRUE(std::filesystem::exists(SettingsFolderPath() + "$OPTIONS.SEQ"));
  Trigger("MenuNew");
  EXPECT_TRUE(CurrentSongFile.empty());
  EXPECT_EQ(TotalEventCount, events);
}

TEST_F(FileCommandsEndToEnd, NewTemplateStartsASongFromTheChosenTemplate) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "t.mid");
  AnswerFile(dir + "t.mid");
  Trigger("MenuOpen");
  const int32_t events = TotalEventCount;
  // A song saved elsewhere first: Save As Template still saves into the
  // templates folder, where New Template finds it.
  AnswerFile(dir + "song.SEQ");
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(dir + "song.SEQ"));
  answers.push_back([](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    fd->selectFile("Band");
    static_cast<QDialog*>(fd)->accept();
  });
  Trigger("MenuSaveAsTemplate");
  EXPECT_TRUE(std::filesystem::exists(TemplateFolder() + "Band.SEQ"));
  EXPECT_FALSE(std::filesystem::exists(dir + "Band.SEQ"));
  Trigger("MenuNew");
  ASSERT_EQ(TotalEventCount, 0);
  answers.push_back([](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("ListBox1");
    ASSERT_NE(list, nullptr);
    QListWidgetItem* item = list->findItems("Band.SEQ", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    test::SaveScreenshot(d, "template_list");
    list->setCurrentItem(item);
    emit list->itemClicked(item);
  });
  Trigger("MenuNewTemplate");
  EXPECT_TRUE(CurrentSongFile.empty());
  EXPECT_EQ(TotalEventCount, events);
  std::filesystem::remove_all(TemplateFolder());
}

// A song file dropped on the window (over the Tracks window, which takes
// only audio and MIDI files) opens as File > Open opens it, after the question
// about the changed song.
TEST_F(FileCommandsEndToEnd, ASongFileDroppedOnTheWindowOpens) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "t.mid");
  AnswerFile(dir + "t.mid");
  Trigger("MenuOpen");
  const int32_t events = TotalEventCount;
  ASSERT_GT(events, 0);
  const std::string song = dir + "dropped.SEQ";
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(song));
  Trigger("MenuNew");
  ASSERT_EQ(TotalEventCount, 0);
  InsertEvent(1, 0x90, 40, 100, 0, 60, false);
  Song.SongModified = true;
  QWidget* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  const size_t asked = boxes.size();
  AnswerBox(QMessageBox::No);  // the changed song is not saved
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
  const QPoint at = tracks->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &drop);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(boxes.size(), asked + 1);
  EXPECT_EQ(CurrentSongFile, song);
  EXPECT_EQ(TotalEventCount, events);
  EXPECT_FALSE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(FileCommandsEndToEnd, ResetMessagesGoOutByteExactOnEveryPort) {
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(PortVars->OutPortCount, 2);
  const int a = FindMidiOutDevice("A"), b = FindMidiOutDevice("B");
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"MenuSendGMModeOnMessage", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"MenuSendGSModeOnMessage", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
      {"MenuSendXGModeOnMessage", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
  };
  // What the start-up queued (the master tuning) goes out before the captures are cleared.
  WaitForBufferToEmpty();
  WaitForEngineIdle();
  for (const auto& [item, bytes] : cases) {
    for (int d : {a, b}) ClearCapturedMidiOut(d);
    Trigger(item);
    for (int d : {a, b}) {
      const auto sent = CapturedMidiOut(d);
      ASSERT_EQ(sent.size(), 1u) << item << " on " << d;
      EXPECT_EQ(sent[0].Bytes, bytes) << item;
    }
  }
}

// Cache Patches Now with the clock stopped hands the song's tracks to the
// engine: a track that follows its events' channel then gets its program on
// the channel of a note the engine had not been given before.
TEST_F(FileCommandsEndToEnd, CachePatchesNowHandsTheSongsTracksToTheEngine) {
  ASSERT_TRUE(StartUp());
  Trigger("MenuNew");
  Song.TrackVars->Port[3] = 1;
  Song.TrackVars->Channel[3] = 0;
  Song.TrackVars->Patch[3] = 10;
  InsertEvent(3, 0x94, 60, 100, 0, 60, false);
  AssignTrackPointer(nullptr, nullptr, nullptr, 3);
  WaitForBufferToEmpty();
  WaitForEngineIdle();
  auto programSent = [] {
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
    SendPatch(3, 10);
    WaitForBufferToEmpty();
    WaitForEngineIdle();
    std::vector<std::vector<uint8_t>> out;
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (!r.Bytes.empty() && (r.Bytes[0] & 0xF0) == 0xC0) out.push_back(r.Bytes);
    return out;
  };
  EXPECT_EQ(programSent(), (std::vector<std::vector<uint8_t>>{{0xC0, 10}})) << "the engine knew the note already";
  QAction* item = form->findChild<QAction*>("MenuCachePatchesNow");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(form->OptionsMenu->actions().contains(item));
  EXPECT_EQ(item->text().toStdString(), "&Cache Patches Now");
  Trigger("MenuCachePatchesNow");
  EXPECT_EQ(programSent(), (std::vector<std::vector<uint8_t>>{{0xC4, 10}}));
  EXPECT_EQ(ChangeCursor(IDC_ARROW), IDC_ARROW) << "the wait cursor stayed";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(FileCommandsEndToEnd, CtrlDigitsBringUpTheStandingWindowsThatExist) {
  ASSERT_TRUE(StartUp());
  struct Case {
    int key;
    TStandingWindow which;
  } cases[] = {{Qt::Key_4, TStandingWindow::TempoMap},
               {Qt::Key_8, TStandingWindow::Mixer},
               {Qt::Key_9, TStandingWindow::TrackSheet},
               {Qt::Key_2, TStandingWindow::Bars},
               {Qt::Key_3, TStandingWindow::Chords},
               {Qt::Key_7, TStandingWindow::Guitar},
               {Qt::Key_1, TStandingWindow::Tracks}};
  for (const Case& c : cases) {
    QWidget* w = form->StandingWindow(c.which);
    ASSERT_NE(w, nullptr);
    Key(c.key, Qt::ControlModifier);
    QMdiSubWindow* active = form->ClientArea->activeSubWindow();
    ASSERT_NE(active, nullptr) << c.key;
    EXPECT_EQ(active->widget(), w) << "Ctrl+" << char(c.key);
    EXPECT_FALSE(active->isMinimized());
    // Opening the Window menu ticks the active window's item alone, each
    // item carrying its key hint once.
    emit form->WindowMenu->aboutToShow();
    for (int i = 0; i < kStandingWindowCount; ++i) {
      QAction* item = form->WindowLaunchers[i];
      if (!item || i == static_cast<int>(TStandingWindow::MeterMap)) continue;
      EXPECT_EQ(item->isChecked(), i == static_cast<int>(c.which)) << item->text().toStdString();
      EXPECT_EQ(item->text().count("(Ctrl-"), 1) << item->text().toStdString();
    }
  }
  // Ctrl+G does nothing.
  QMdiSubWindow* before = form->ClientArea->activeSubWindow();
  Key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(form->ClientArea->activeSubWindow(), before);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(FileCommandsEndToEnd, PianoRollReusesTheWindowOfTheOneTrackAndStopsAtTen) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "p.mid");
  AnswerFile(dir + "p.mid");
  Trigger("MenuOpen");
  const auto& rolls = form->EditWindows.List(TEditWindowKind::PianoRoll).Windows;
  // Only the current track chosen: its roll comes forward again.
  Key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  Key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_EQ(rolls.size(), 1u);
  // Two tracks chosen: every command opens a new window, up to ten.
  Song.TrackVars->Selected[Song.TrackVars->CurrentTrack == 2 ? 3 : 2] = true;
  for (int i = 0; i < 9; ++i) Key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_EQ(rolls.size(), 10u);
  AnswerBox(QMessageBox::Ok);
  Key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(rolls.size(), 10u);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("maximum of 10 Piano Roll Windows"), std::string::npos) << boxes.back();
}

TEST_F(FileCommandsEndToEnd, WindowSetupSavedWithShiftF4ReopensItsPianoRoll) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "w.mid");
  AnswerFile(dir + "w.mid");
  Trigger("MenuOpen");
  const auto& rolls = form->EditWindows.List(TEditWindowKind::PianoRoll).Windows;
  Key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_EQ(rolls.size(), 1u);
  const std::string setup = dir + "mine.RWS";
  AnswerFile(setup);
  Key(Qt::Key_F4, Qt::ShiftModifier);
  ASSERT_TRUE(std::filesystem::exists(setup));
  for (QMdiSubWindow* sub : form->ClientArea->subWindowList())
    if (form->EditWindowWidget(rolls.front()) == sub->widget()) sub->close();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(rolls.empty());
  AnswerFile(setup);
  Trigger("MenuLoadWindowSetup");
  EXPECT_EQ(rolls.size(), 1u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A window setup whose first event list shows track t makes t the current
// track; the track left current is no longer selected, whatever it was when
// it became current, and the other selected tracks stay selected.
TEST_F(FileCommandsEndToEnd, WindowSetupMakesItsEventListsTrackCurrentAndDeselectsTheTrackLeft) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "w.mid");
  AnswerFile(dir + "w.mid");
  Trigger("MenuOpen");
  const auto& lists = form->EditWindows.List(TEditWindowKind::EventList).Windows;
  const auto closeLists = [&] {
    const auto open = lists;
    for (QMdiSubWindow* sub : form->ClientArea->subWindowList())
      for (HWND w : open)
        if (form->EditWindowWidget(w) == sub->widget()) sub->close();
    for (int i = 0; i < 5; ++i) Pump();
  };
  // One setup with an event list of track 2, one with an event list of track 3.
  for (int t : {2, 3}) {
    Song.TrackVars->CurrentTrack = t;
    Trigger("MenuEventList");
    ASSERT_EQ(lists.size(), 1u);
    AnswerFile(dir + "list" + std::to_string(t) + ".RWS");
    Key(Qt::Key_F4, Qt::ShiftModifier);
    closeLists();
    ASSERT_TRUE(lists.empty());
  }
  // Tracks 2 and 4 selected, track 1 current.
  Song.TrackVars->CurrentTrack = 1;
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == 2 || t == 4;
  AnswerFile(dir + "list2.RWS");
  Trigger("MenuLoadWindowSetup");
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  ASSERT_TRUE(Song.TrackVars->Selected[2]) << "the track made current keeps its selection";
  closeLists();
  AnswerFile(dir + "list3.RWS");
  Trigger("MenuLoadWindowSetup");
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 3);
  EXPECT_FALSE(Song.TrackVars->Selected[2]) << "the track left current is still selected";
  EXPECT_TRUE(Song.TrackVars->Selected[4]);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The VU meters shown or hidden when a setup was saved come back with it;
// loading a setup that agrees with the screen changes nothing.
TEST_F(FileCommandsEndToEnd, WindowSetupPutsBackTheVuMetersItWasSavedWith) {
  ASSERT_TRUE(StartUp());
  const auto shown = [] { return Leds.VUWindowOpen && Leds.LevelMeters && Leds.LevelMeters->VUWindow && Leds.LevelMeters->VUWindow->isVisible(); };
  Trigger("MenuShowVUMeters");
  Pump();
  ASSERT_TRUE(shown());
  const std::string on = dir + "vu_on.RWS", off = dir + "vu_off.RWS";
  AnswerFile(on);
  Key(Qt::Key_F4, Qt::ShiftModifier);
  Trigger("MenuShowVUMeters");  // a second click closes the meters
  for (int i = 0; i < 3; ++i) Pump();
  ASSERT_FALSE(Leds.VUWindowOpen);
  AnswerFile(off);
  Key(Qt::Key_F4, Qt::ShiftModifier);
  ASSERT_TRUE(std::filesystem::exists(on) && std::filesystem::exists(off));

  AnswerFile(on);
  Trigger("MenuLoadWindowSetup");
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_TRUE(shown()) << "the setup saved with the meters shown did not show them";
  AnswerFile(on);
  Trigger("MenuLoadWindowSetup");
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_TRUE(shown()) << "loading an agreeing setup toggled the meters";
  AnswerFile(off);
  Trigger("MenuLoadWindowSetup");
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_FALSE(Leds.VUWindowOpen);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The VU meters open at the close open again at the next start, where they
// were.
TEST_F(FileCommandsEndToEnd, VuMetersOpenAtTheCloseComeBackInTheirPlace) {
  ASSERT_TRUE(StartUp());
  Trigger("MenuShowVUMeters");
  Pump();
  ASSERT_TRUE(Leds.VUWindowOpen && Leds.LevelMeters && Leds.LevelMeters->VUWindow);
  QWidget* vu = Leds.LevelMeters->VUWindow;
  const QRect placed(230, 170, vu->width() + 30, vu->height() + 20);
  vu->setGeometry(placed);
  Pump();
  ASSERT_EQ(vu->geometry(), placed);
  Trigger("MenuExit");
  form.reset();
  ResetMainWindowState();
  ASSERT_FALSE(Leds.VUWindowOpen);

  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(Leds.VUWindowOpen && Leds.LevelMeters && Leds.LevelMeters->VUWindow);
  EXPECT_TRUE(Leds.LevelMeters->VUWindow->isVisible());
  EXPECT_EQ(Leds.LevelMeters->VUWindow->geometry(), placed);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > New: the favourite window setup's piano switch is applied, the bar
// numbers of the last song's pickup go, and the jukebox ends with its list.
TEST_F(FileCommandsEndToEnd, NewAppliesTheFavouriteSetupAndForgetsTheLastSongsBarOffsetAndJukebox) {
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(Ini.PianoVisible, 1);
  Trigger("MenuHidePiano");
  ASSERT_EQ(Ini.PianoVisible, 0);
  AnswerFile(SettingsFolder + "FAVORITE.RWS");
  Key(Qt::Key_F4, Qt::ShiftModifier);
  ASSERT_TRUE(std::filesystem::exists(SettingsFolder + "FAVORITE.RWS"));
  Trigger("MenuHidePiano");
  ASSERT_EQ(Ini.PianoVisible, 1);
  const QString shownCaption = Item("MenuHidePiano")->text();

  // What the last song left: a pickup's offset and a running jukebox.
  SetMeasureOffset(-1);
  Jukebox.Active = true;
  Jukebox.PlayList = {dir + "a.mid", dir + "b.mid"};
  SongFileVars.SongFileSettings.AudioDrumStyleName = "Rock 1";
  Trigger("MenuNew");
  EXPECT_TRUE(SongFileVars.SongFileSettings.AudioDrumStyleName.empty()) << "the old song's drum style";
  EXPECT_EQ(Ini.PianoVisible, 0) << "the favourite setup hides the piano";
  EXPECT_NE(Item("MenuHidePiano")->text(), shownCaption) << "the menu item reads as the hidden state";
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::BarNumberOffset), 0);
  EXPECT_FALSE(Jukebox.Active);
  EXPECT_TRUE(Jukebox.PlayList.empty());
  EXPECT_TRUE(CurrentSongFile.empty());

  // Without a favourite setup the frame stays as it is.
  std::filesystem::remove(SettingsFolder + "FAVORITE.RWS");
  Trigger("MenuHidePiano");
  ASSERT_EQ(Ini.PianoVisible, 1);
  Trigger("MenuNew");
  EXPECT_EQ(Ini.PianoVisible, 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The click track belongs to its song: a song that names one brings it, and
// File > New, a MIDI file or a song without one leave none.
TEST_F(FileCommandsEndToEnd, TheClickTrackComesAndGoesWithItsSong) {
  ASSERT_TRUE(StartUp());
  WriteMidi(dir + "plain.mid");
  AnswerFile(dir + "plain.mid");
  Trigger("MenuOpen");
  ASSERT_TRUE(SaveSEQFile(dir + "plain.SEQ", false));
  ClickTrack = 1;
  ASSERT_TRUE(SaveSEQFile(dir + "clicked.SEQ", false));
  ClickTrack = 0;
  const struct {
    const char* open;  // nullptr: File > New
    int32_t click;
  } steps[] = {{"clicked.SEQ", 1}, {nullptr, 0},       {"clicked.SEQ", 1},
               {"plain.SEQ", 0},   {"clicked.SEQ", 1}, {"plain.mid", 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.open ? step.open : "File > New");
    Song.SongModified = false;
    if (step.open) {
      AnswerFile(dir + step.open);
      Trigger("MenuOpen");
    } else {
      Trigger("MenuNew");
    }
    EXPECT_EQ(ClickTrack, step.click);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Save As of a song file with each type of "Files of type" chosen and
// a name typed without an extension: the file written is of that type and has
// its extension, the song takes that name, and nothing else is written beside
// it.
// The song has a MIDI track (track 3) and an audio region (track 1), so that
// every type has something to write; a MIDI file keeps no audio (the first
// one erases the audio tracks after a question), so those types come last.
TEST_F(FileCommandsEndToEnd, SaveAsWritesTheChosenTypeForANameWithoutExtension) {
  ASSERT_TRUE(StartUp());
  // The compressed types convert in this process, where the test answers the
  // format chooser (the separate converter's own chooser waits for a person).
  SeparateConverterFolder = test::MakeTempDir("no_converter");
  struct TConverterBack {
    ~TConverterBack() { SeparateConverterFolder.clear(); }
  } converterBack;
  SetSongAudioFormat(44100, 16);
  const std::string tone = dir + "tone.wav";
  test::WriteFileBytes(tone, test::MakeWav(1, 44100, 16, test::NoiseBytes(44100, 1, 7, 6000)));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->PlayState[1] = 2;
  Song.TrackVars->TrackType[3] = 1;
  const int32_t q = Song.TempoVars->PPQ;
  for (int b = 0; b < 8; ++b) ASSERT_NE(InsertEvent(3, 0x90, 64 + b % 3, 100, b * 4 * q, 2 * q, false), nullptr);
  UpdateSongEnd();
  SongStyle = "BRISKSTD.STY";
  SongGenerationSettings.SetChorusBeginBar(1);
  SongGenerationSettings.SetChorusEndBar(8);

  const auto starts = [](const std::string& bytes, const std::string& head, size_t at = 0) {
    return bytes.size() >= at + head.size() && bytes.compare(at, head.size(), head) == 0;
  };
  const auto midiFormat = [&starts](const std::string& b) { return starts(b, "MThd") && b.size() > 9 ? int(b[9]) : -1; };
  const std::string asf("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8);
  const struct {
    int caption;      // the "Files of type" entry's message
    const char* ext;  // the extension the file gets
    std::function<bool(const std::string&)> isOfType;
  } cases[] = {
      {966, ".SEQ", [&](const std::string& b) { return starts(b, std::string(kSeqMagic, sizeof kSeqMagic)); }},
      {986, ".WAV", [&](const std::string& b) { return starts(b, "RIFF") && starts(b, "WAVE", 8); }},
      {2575, ".WMA", [&](const std::string& b) { return starts(b, asf); }},
      {1676, ".MP3",
       [&](const std::string& b) { return starts(b, "ID3") || (b.size() > 1 && uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0); }},
      {5354, ".MP4", [&](const std::string& b) { return starts(b, "ftyp", 4); }},
      {5355, ".M4A", [&](const std::string& b) { return starts(b, "ftyp", 4); }},
      {6070, ".XML", [&](const std::string& b) { return b.find("<score-partwise") != std::string::npos; }},
      {3234, ".KXM",
       [](const std::string& b) {
         TAccompSongRecord song;
         std::string why;
         return ParseAccompanimentSong(std::vector<uint8_t>(b.begin(), b.end()), "tune.KXM", song, why);
       }},
      {967, ".MID", [&](const std::string& b) { return midiFormat(b) == 1; }},
      {968, ".MID", [&](const std::string& b) { return midiFormat(b) == 0; }},
      {969, ".DP", [&](const std::string& b) { return midiFormat(b) == 1; }},
      {1281, ".KAR", [&](const std::string& b) { return midiFormat(b) == 1; }},
  };
  for (const auto& c : cases) {
    const std::string caption = PS(c.caption);
    SCOPED_TRACE(caption);
    const std::string folder = dir + std::to_string(c.caption) + "/";
    std::filesystem::create_directories(folder);
    answers.clear();
    unexpected.clear();
    // The song is a song file first, so that the dialog opens on its type;
    // the ".SEQ" typed decides, whichever type the dialog opened on.
    const std::string seq = dir + "song" + std::to_string(c.caption) + ".SEQ";
    AnswerFile(seq);
    Trigger("MenuSaveAs");
    ASSERT_EQ(CurrentSongFile, seq);
    boxes.clear();
    std::string offered;
    answers.push_back([&offered, caption, folder](QDialog* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      if (!fd) {
        d->reject();
        return;
      }
      for (const QString& f : fd->nameFilters())
        if (f.startsWith(QString::fromStdString(caption + " ("))) offered = f.toStdString();
      if (!offered.empty()) fd->selectNameFilter(QString::fromStdString(offered));
      fd->selectFile(QString::fromStdString(folder + "tune"));
      static_cast<QDialog*>(fd)->accept();
    });
    // What the type asks on its way: the tracks to write (melody track 3),
    // the karaoke remap kept as it is, the MP3 format; the silent MIDI track
    // and the test of the new file declined.
    for (int i = 0; i < 3; ++i)
      answers.push_back([this](QDialog* d) {
        if (auto* xml = qobject_cast<TSaveXMLDialog*>(d)) {
          xml->ListBox1->clearSelection();
          xml->ListBox1->item(2)->setSelected(true);
          for (QPushButton* b : xml->findChildren<QPushButton*>())
            if (b->text().remove('&') == "OK") b->click();
        } else if (auto* melody = qobject_cast<TMelodySoloistSetupDialog*>(d)) {
          melody->TrackNameCombo1->setCurrentIndex(3);
          melody->TrackNameCombo3->setCurrentIndex(0);  // no audio track beside it
          melody->OKButton->click();
        } else if (auto* kar = qobject_cast<TRemapKarDlg*>(d)) {
          kar->Close->click();
        } else if (QString(d->metaObject()->className()).endsWith("TACMFormatDialog")) {
          // The converter's format chooser: MPEG Layer-3 at its first format.
          for (QComboBox* codecs : d->findChildren<QComboBox*>())
            if (const int mp3 = codecs->findText("MPEG Layer-3", Qt::MatchContains); mp3 >= 0) codecs->setCurrentIndex(mp3);
          d->accept();
        } else if (qobject_cast<QMessageBox*>(d) || qobject_cast<TMsgBoxDlg*>(d)) {
          // A MIDI file keeps no audio: its types come last, and their
          // question about the audio tracks is answered Yes.
          Press(d, test::BoxText(d).toStdString().find(PS(1609)) == 0 ? QMessageBox::Yes : QMessageBox::No);
        } else {
          unexpected.push_back(std::string("an unexpected dialog: ") + d->metaObject()->className() + " " +
                               d->windowTitle().toStdString());
          d->reject();
        }
      });
    Trigger("MenuSaveAs");
    for (int i = 0; i < 20; ++i) Pump();
    ASSERT_FALSE(offered.empty()) << "Save As offers no such type";
    const std::string target = folder + "tune" + c.ext;
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(folder)) written.push_back(e.path().filename().string());
    ASSERT_TRUE(std::filesystem::exists(target)) << ::testing::PrintToString(written) << ::testing::PrintToString(boxes)
                                                 << ::testing::PrintToString(unexpected);
    EXPECT_TRUE(c.isOfType(test::ReadFileBytes(target))) << target << " is not of the type chosen";
    EXPECT_EQ(written, std::vector<std::string>{std::string("tune") + c.ext});
    EXPECT_EQ(CurrentSongFile, target);
    EXPECT_TRUE(form->windowTitle().endsWith(QString::fromStdString(std::string("tune") + c.ext)))
        << form->windowTitle().toStdString();
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  }
  answers.clear();
}

// Saving as a MIDI file erases the audio tracks: the audio end goes with them
// and the Tracks window and chord sheet redraw; saving as a karaoke file
// redraws them too (the lyrics windows follow the main window).
TEST_F(FileCommandsEndToEnd, MidiAndKaraokeSavesRedrawTheSongViews) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  const std::string tone = dir + "tone.wav";
  test::WriteFileBytes(tone, test::MakeWav(1, 44100, 16, test::NoiseBytes(44100, 1, 7, 6000)));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->TrackType[3] = 1;
  const int32_t q = Song.TempoVars->PPQ;
  for (int b = 0; b < 4; ++b) ASSERT_NE(InsertEvent(3, 0x90, 64, 100, b * 4 * q, 2 * q, false), nullptr);
  UpdateSongEnd();
  ASSERT_GT(Song.TimeVars->AudioEndTick, 0);

  static std::vector<std::pair<char, uint32_t>> got;
  got.clear();
  const HWND tracks = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    got.emplace_back('t', msg);
    return 0;
  });
  const HWND chords = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    got.emplace_back('c', msg);
    return 0;
  });
  const HWND oldTracks = TracksWindowHandle, oldChords = CopyChordsOpts.ChordsWindowHandle;
  TracksWindowHandle = tracks;
  CopyChordsOpts.ChordsWindowHandle = chords;
  const auto told = [](char who) { return std::count(got.begin(), got.end(), std::make_pair(who, uint32_t(WM_USER + 1))) > 0; };

  AnswerFile(dir + "plain.MID");
  AnswerBox(QMessageBox::Yes);  // the audio tracks go
  Trigger("MenuSaveAs");
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(dir + "plain.MID"));
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr) << "the audio track is erased";
  EXPECT_EQ(Song.TimeVars->AudioEndTick, 0) << "the erased audio's end stays";
  EXPECT_TRUE(told('t')) << "the Tracks window is not told";
  EXPECT_TRUE(told('c')) << "the chord sheet is not told";

  got.clear();
  AnswerFile(dir + "sing.KAR");
  answers.push_back([](QDialog* d) {
    if (auto* kar = qobject_cast<TRemapKarDlg*>(d)) kar->Close->click();
    else d->reject();
  });
  Trigger("MenuSaveAs");
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(dir + "sing.KAR"));
  EXPECT_TRUE(told('t')) << "the Tracks window is not told";
  EXPECT_TRUE(told('c')) << "the chord sheet is not told";

  TracksWindowHandle = oldTracks;
  CopyChordsOpts.ChordsWindowHandle = oldChords;
  UnregisterMessageTarget(tracks);
  UnregisterMessageTarget(chords);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Remap to .KAR format: Remap Now moves a track's events and settings
// to its karaoke position, and the Mixer shows the moved track's volume there.
TEST_F(FileCommandsEndToEnd, RemapToKaraokeShowsTheMovedTracksInTheMixer) {
  ASSERT_TRUE(StartUp());
  Song.TrackVars->TrackType[9] = 1;
  const int32_t q = Song.TempoVars->PPQ;
  for (int b = 0; b < 4; ++b) ASSERT_NE(InsertEvent(9, 0x90, 64, 100, b * 4 * q, 2 * q, false), nullptr);
  Song.MixerTable.Volume[9] = 77;
  Song.MixerTable.Volume[3] = 100;
  form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]->trigger();
  Pump();
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  mixer->UpdateAllStrips();
  ASSERT_NE(mixer->StripOfTrack(3), nullptr);
  ASSERT_EQ(mixer->StripOfTrack(3)->VolLkbmBmpSlider->Val(), 100);
  test::TToldWindows told;
  // Track 9 becomes the karaoke file's third track (the melody).
  answers.push_back([](QDialog* d) {
    auto* kar = qobject_cast<TRemapKarDlg*>(d);
    if (!kar) {
      d->reject();
      return;
    }
    for (int i = 0; i < 6; ++i) kar->TrackEdits[static_cast<size_t>(i)]->setText(i == 2 ? "9" : "0");
    kar->ReMapNOW->click();
    kar->Close->click();
  });
  Trigger("MenuRemaptoKAR");
  ASSERT_TRUE(answers.empty());
  ASSERT_NE(Song.TrackEventHeads[3], nullptr);
  ASSERT_EQ(Song.MixerTable.Volume[3], 77);
  EXPECT_TRUE(told.Told("mixer", WM_USER + 1)) << told.List();
  EXPECT_EQ(mixer->StripOfTrack(3)->VolLkbmBmpSlider->Val(), 77) << "the Mixer shows the old track 3";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The transport bar's Key field shows the song's key whichever way the song
// came: at start-up, opened from MusicXML and from a song file, from the
// recent files, and with File > New.
TEST_F(FileCommandsEndToEnd, TheKeyFieldShowsTheKeyOfEverySongLoaded) {
  const std::string xml = dir + "lead.musicxml";
  test::WriteFileBytes(xml, BFlatLeadSheet());
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(KeyField(), "C") << "the new song at start-up";

  AnswerFile(xml);
  AnswerXmlLoad();
  Trigger("MenuOpen");
  ASSERT_EQ(SongKeySig, -2);
  EXPECT_EQ(KeyField(), "Bb") << "opened from MusicXML";

  Song.SongModified = false;
  Trigger("MenuNew");
  EXPECT_EQ(KeyField(), "C") << "File > New";

  // A song file in E-flat, written by the program's own writer.
  SongKeySig = -3;
  const std::string seq = dir + "eflat.SEQ";
  ASSERT_TRUE(SaveSEQFile(seq, false));
  SongKeySig = 0;
  Song.SongModified = false;
  Trigger("MenuNew");
  ASSERT_EQ(KeyField(), "C");
  AnswerFile(seq);
  Trigger("MenuOpen");
  EXPECT_EQ(KeyField(), "Eb") << "opened from a song file";

  // The lead sheet from the File menu's recent files.
  int recent = 0;
  for (int k = 1; k <= RecentFiles.Count && !recent; ++k)
    if (RecentFiles.Entries[size_t(k - 1)] == xml) recent = k;
  ASSERT_GT(recent, 0) << "the lead sheet is not among the recent files";
  Song.SongModified = false;
  AnswerXmlLoad();
  Trigger(("F" + std::to_string(recent)).c_str());
  ASSERT_EQ(CurrentSongFile, xml);
  EXPECT_EQ(KeyField(), "Bb") << "opened from the recent files";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
