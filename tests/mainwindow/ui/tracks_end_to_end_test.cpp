// The Tracks window as a user meets it: the program's own start-up offscreen
// with a real multi-track MIDI file on the command line; the window is the
// active child with one row per track, the file's names and its notes; the
// strips' sliders, mute, solo and in-place name editing; zoom buttons and
// scroll bars; playback moves the marker and turns the pages. What reaches
// the MIDI port is read from the capture device.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QThread>
#include <QToolButton>
#include <QWheelEvent>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <filesystem>
#include <set>

#include "core/dialog_globals.h"
#include "core/song_texts.h"
#include "mixer/mixer_output.h"
#include "platform/devices/midi.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/track_notice.h"
#include "songfiles/small_files.h"
#include "platform/paths.h"
#include "transport/position_displays.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/color_dialogs.h"
#include <QMenu>

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;
const char kSong[] = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF local(at);
  QMouseEvent e(type, local, w->mapToGlobal(local), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The track names of the file (the title of every track after the first), by midicsv.
std::vector<std::string> FileTrackNames() {
  std::vector<std::string> names;
  FILE* p = popen((std::string("midicsv ") + kSong).c_str(), "r");
  if (!p) return names;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    const size_t at = s.find("Title_t, \"");
    if (at == std::string::npos || s.rfind("1,", 0) == 0) continue;
    names.push_back(s.substr(at + 10, s.rfind('"') - at - 10));
  }
  pclose(p);
  return names;
}

class TracksEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MidiRescanDevices();
    device = FindMidiOutDevice("Capture Out 1");
  }

  bool StartWithSong() {
    MainFormServices.CommandLine = {kSong};
    if (!StartUp()) return false;
    for (int i = 0; i < 20; ++i) {
      Pump();
      QThread::msleep(5);
    }
    tracks = TArrangerWindow::Instance;
    return tracks != nullptr;
  }

  // Note-ons sent on a channel (1..16) since the capture was cleared.
  int NotesOn(int channel) {
    int n = 0;
    for (const auto& r : CapturedMidiOut(device))
      if (r.Bytes.size() == 3 && r.Bytes[0] == (0x90 | (channel - 1)) && r.Bytes[2] > 0) ++n;
    return n;
  }

  // Plays from a tick for a while, then stops.
  void PlayFor(int32_t fromTick, int ms) {
    Song.TimeVars->CurrentTick.store(fromTick);
    ClearCapturedMidiOut(device);
    form->PlayButtonClick();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Pump();
      QThread::msleep(5);
    }
    form->StopButtonClick();
    Pump();
  }

  // A track whose channel no other track with events uses, with notes in bars 3..4.
  int UniqueTrack(int skip = 0) {
    for (int t = 1; t <= 48; ++t) {
      if (t == skip || !Song.TrackEventHeads[t]) continue;
      bool unique = true, notes = false;
      for (int o = 1; o <= 48; ++o)
        if (o != t && Song.TrackEventHeads[o] && TrackMidiChannel(o) == TrackMidiChannel(t)) unique = false;
      for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) {
        if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp >= 3840 && e->TimeStamp < 5000) notes = true;
        if (e == Song.TrackEventTails[t]) break;
      }
      if (unique && notes) return t;
    }
    return 0;
  }

  int device = -1;
  TArrangerWindow* tracks = nullptr;
};

TEST_F(TracksEndToEnd, OpensFirstWithARowPerTrackOfTheSong) {
  ASSERT_TRUE(std::filesystem::exists(kSong)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartWithSong());
  // The standing Tracks window is the active child and the first one made.
  QMdiSubWindow* active = form->ClientArea->activeSubWindow();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->widget(), tracks);
  // Its title bar shows the program's icon, not the toolkit's.
  ASSERT_FALSE(QApplication::windowIcon().isNull());
  EXPECT_EQ(active->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
  EXPECT_EQ(form->StandingWindow(TStandingWindow::Tracks), tracks);
  EXPECT_EQ(form->WindowLaunchers[static_cast<int>(TStandingWindow::Tracks)]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
  EXPECT_EQ(TracksWindowHandle, tracks->Handle());

  const auto names = FileTrackNames();
  ASSERT_EQ(names.size(), 13u);
  FromValue = ThruValue = 0;  // no highlight over the lanes
  // A tall main window and the Tracks window maximised in it, as a user
  // would for the whole song: every row fits.
  form->resize(form->width(), 1100);
  active->showMaximized();
  QApplication::processEvents();
  tracks->BlastTheEntireOVUScreen();
  const QImage shot = test::RenderWidget(tracks);
  test::SaveScreenshot(form.get(), "tracks_window_song");
  for (int t = 1; t <= 13; ++t) {
    TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(t);
    ASSERT_NE(strip, nullptr) << t;
    EXPECT_EQ(strip->TrackNumberLabel->text().toInt(), t);
    EXPECT_EQ(strip->TrackNameLabel->text().toStdString(), names[t - 1]);
    EXPECT_EQ(strip->y(), tracks->TrackNumToWindowYPos(t));
    // Every track with notes on the page shows note bars inside its row.
    bool onPage = false;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) {
      if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp <= tracks->ScreenThru) onPage = true;
      if (e == Song.TrackEventTails[t]) break;
    }
    int bars = 0;
    for (const TVisibleNote& n : tracks->PaintState.VisibleNotes) {
      if (n.Track != t) continue;
      ++bars;
      EXPECT_GE(n.Bar.top(), tracks->TrackNumToWindowYPos(t)) << t;
      EXPECT_LE(n.Bar.bottom(), tracks->TrackNumToWindowYPos(t + 1)) << t;
      const QPoint mid = n.Bar.center();
      if (n.Bar.width() > 2) EXPECT_EQ(shot.pixel(mid), QColor(0, 0, 0).rgb()) << t;
    }
    EXPECT_EQ(bars > 0, onPage) << t;
  }
  EXPECT_FALSE(tracks->StripOfTrack(14) && Song.TrackEventHeads[14]);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A fault while one row is drawn is shown with the window's caption between
// stars as the title, logged, and the rows below it are still drawn; the
// usual title comes back.
TEST_F(TracksEndToEnd, AFaultInOneRowIsReportedAndTheOtherRowsAreDrawn) {
  ASSERT_TRUE(StartWithSong());
  std::error_code ec;
  const std::string log = SettingsFolderPath() + kErrorLogName;
  std::filesystem::remove(log, ec);
  FromValue = ThruValue = 0;
  tracks->BlastTheEntireOVUScreen();
  test::RenderWidget(tracks);
  std::set<int> drawn;
  for (const TVisibleNote& n : tracks->PaintState.VisibleNotes) drawn.insert(n.Track);
  ASSERT_GE(drawn.size(), 2u);
  const int faulty = *drawn.begin(), below = *std::next(drawn.begin());
  tracks->PaintState.BeforeRow = [faulty](int32_t t) {
    if (t == faulty) throw std::runtime_error("Row drawing failed");
  };
  std::string titleDuringBox;
  answers.push_back([&titleDuringBox](QDialog* d) {
    titleDuringBox = PositionDisplays.Title;
    Press(d, QMessageBox::Ok);
  });
  tracks->BlastTheEntireOVUScreen();
  test::RenderWidget(tracks);
  std::set<int> after;
  for (const TVisibleNote& n : tracks->PaintState.VisibleNotes) after.insert(n.Track);
  EXPECT_EQ(after.count(faulty), 0u);
  EXPECT_EQ(after.count(below), 1u);
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }, 5000));
  tracks->PaintState.BeforeRow = nullptr;
  for (int i = 0; i < 5; ++i) Pump();
  const std::string starred = "**" + tracks->windowTitle().toStdString() + "**";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Row drawing failed"), std::string::npos) << boxes[0];
  EXPECT_EQ(titleDuringBox, starred);
  EXPECT_EQ(PositionDisplays.Title.find("**"), std::string::npos) << PositionDisplays.Title;
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(starred + " - Row drawing failed"), std::string::npos) << text;
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TracksEndToEnd, StripsDriveTheMixerTableAndTheMidiOutput) {
  ASSERT_TRUE(StartWithSong());
  ASSERT_GE(device, 0);
  for (int i = 0; i < 30; ++i) {
    Pump();
    QThread::msleep(10);
  }
  ClearCapturedMidiOut(device);
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(2);
  ASSERT_NE(strip, nullptr);
  const int ch = TrackMidiChannel(2);
  // Volume: drag the thumb to the left end; pan: a press near the top of its slider.
  TBMPSliderFrame* vol = strip->VolumeBMPSliderFrame;
  const QPoint thumb = vol->ThumbRect().center();
  Mouse(vol, QEvent::MouseButtonPress, thumb);
  Mouse(vol, QEvent::MouseMove, QPoint(thumb.x() - 40, thumb.y()));
  Mouse(vol, QEvent::MouseButtonRelease, QPoint(thumb.x() - 40, thumb.y()));
  const int volume = vol->Val();
  EXPECT_LT(volume, 100);
  EXPECT_EQ(Song.MixerTable.Volume[2], volume);
  TBMPSliderFrame* pan = strip->PanBMPSliderFrame;
  Mouse(pan, QEvent::MouseButtonPress, QPoint(8, 2));
  Mouse(pan, QEvent::MouseButtonRelease, QPoint(8, 2));
  EXPECT_EQ(pan->Val(), 126);
  EXPECT_EQ(Song.MixerTable.Pan[2], 1);
  EXPECT_NE(tracks->BottomStatusBar->text().indexOf("Pan Track 2: -63"), -1);
  for (int i = 0; i < 30; ++i) {
    Pump();
    QThread::msleep(10);
  }
  Bytes lastVol, lastPan;
  for (const auto& r : CapturedMidiOut(device)) {
    if (r.Bytes.size() != 3 || r.Bytes[0] != (0xB0 | (ch - 1))) continue;
    if (r.Bytes[1] == 7) lastVol = r.Bytes;
    if (r.Bytes[1] == 10) lastPan = r.Bytes;
  }
  EXPECT_EQ(lastVol, (Bytes{static_cast<uint8_t>(0xB0 | (ch - 1)), 7, static_cast<uint8_t>(volume)}));
  EXPECT_EQ(lastPan, (Bytes{static_cast<uint8_t>(0xB0 | (ch - 1)), 10, 1}));

  // Typed values after a right click: pan -20 is pan 44, volume 90.
  answers.push_back([](QDialog* d) {
    if (auto* e = d->findChild<QLineEdit*>()) e->setText("-20");
    d->accept();
  });
  Mouse(pan, QEvent::MouseButtonPress, QPoint(8, 20), Qt::RightButton);
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(Song.MixerTable.Pan[2], 44);
  EXPECT_EQ(pan->Val(), 83);
  answers.push_back([](QDialog* d) {
    if (auto* e = d->findChild<QLineEdit*>()) e->setText("90");
    d->accept();
  });
  Mouse(vol, QEvent::MouseButtonPress, QPoint(50, 8), Qt::RightButton);
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(Song.MixerTable.Volume[2], 90);
  EXPECT_EQ(vol->Val(), 90);

  // A send value dragged up with the mouse: four pixels a step.
  TLkbmTextSlider* reverb = strip->FXLkbmTextSlider[0];
  tracks->AdjustTrackInfoSpacing(false);
  const int before = reverb->Val();
  Mouse(reverb, QEvent::MouseButtonPress, QPoint(5, 5));
  Mouse(reverb, QEvent::MouseMove, QPoint(5, -7));
  Mouse(reverb, QEvent::MouseButtonRelease, QPoint(5, -7));
  EXPECT_EQ(reverb->Val(), std::min(127, before + 3));
  EXPECT_EQ(Song.MixerTable.ReverbOrAux1Send[2], reverb->Val());

  // The name edited in place becomes the song's track name.
  Mouse(strip->TrackNameLabel, QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton);
  ASSERT_TRUE(tracks->TrackNameEdit->isVisible());
  EXPECT_EQ(tracks->TrackNameEditNum, 2);
  tracks->TrackNameEdit->setText("Lead Line");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(tracks->TrackNameEdit, &enter);
  EXPECT_EQ(TrackNames[2], "Lead Line");
  EXPECT_EQ(strip->TrackNameLabel->text(), "Lead Line");
  EXPECT_FALSE(tracks->TrackNameEdit->isVisible());
  EXPECT_TRUE(Song.SongModified);
  // A double click on a lane with Ctrl opens the piano roll on that track.
  const QPoint lane(tracks->OVULeftMargin + 50, tracks->TrackNumToWindowYPos(4) + 10);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(lane), tracks->mapToGlobal(QPointF(lane)), Qt::LeftButton,
                  Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(tracks, &dbl);
  Pump();
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 4);
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::PianoRoll).Windows.size(), 1u);
  // A click on the name makes the track current.
  Mouse(strip->TrackNameLabel, QEvent::MouseButtonPress, QPoint(3, 3));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  EXPECT_EQ(strip->SelectedOrCurrent(), 2);
  EXPECT_EQ(tracks->StripOfTrack(1)->SelectedOrCurrent(), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksEndToEnd, MutedTracksAreSilentAndASoloedOnePlaysAlone) {
  ASSERT_TRUE(StartWithSong());
  const int a = UniqueTrack(), b = UniqueTrack(a);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const int chA = TrackMidiChannel(a), chB = TrackMidiChannel(b);
  PlayFor(3840, 1500);
  ASSERT_GT(NotesOn(chA), 0);
  ASSERT_GT(NotesOn(chB), 0);

  // Mute a with its strip's button: a is absent, b still plays.
  TTrkInfoCompositeFrame* sa = tracks->StripOfTrack(a);
  Mouse(sa->MuteLKBMSpdBut, QEvent::MouseButtonPress, QPoint(3, 3));
  Mouse(sa->MuteLKBMSpdBut, QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_EQ(Song.TrackVars->PlayState[a], 1);
  EXPECT_TRUE(sa->MuteLKBMSpdBut->Down());
  PlayFor(3840, 1500);
  EXPECT_EQ(NotesOn(chA), 0);
  EXPECT_GT(NotesOn(chB), 0);

  // Solo a (which unmutes it): only a plays; b's mute button cannot be pressed.
  Mouse(sa->SoloSpeedButton, QEvent::MouseButtonPress, QPoint(3, 3));
  Mouse(sa->SoloSpeedButton, QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_TRUE(Song.TrackVars->Solo[a]);
  EXPECT_EQ(Song.TrackVars->PlayState[a], 2);
  EXPECT_FALSE(tracks->StripOfTrack(b)->MuteLKBMSpdBut->isEnabled());
  PlayFor(3840, 1500);
  EXPECT_GT(NotesOn(chA), 0);
  EXPECT_EQ(NotesOn(chB), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksEndToEnd, ZoomScrollAndPlaybackMoveTheView) {
  ASSERT_TRUE(StartWithSong());
  FromValue = ThruValue = 0;
  // The zoom buttons walk the level and store it in the options record.
  const int level = tracks->ZoomOutLevel;
  tracks->ZoomInButton->click();
  EXPECT_EQ(tracks->ZoomOutLevel, level - 1);
  EXPECT_EQ(MainOptions.GetShortInt(857), level - 1);
  tracks->ZoomOutButton->click();
  tracks->ZoomOutButton->click();
  EXPECT_EQ(tracks->ZoomOutLevel, level + 1);

  // The overview scroll bar: one page on.
  const int32_t pageFrom = tracks->ScreenFrom, pageThru = tracks->ScreenThru;
  tracks->OvuScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  Pump();
  EXPECT_EQ(tracks->HPos, tracks->HScrollPerScreen);
  EXPECT_GT(tracks->ScreenFrom, pageFrom);
  EXPECT_NEAR(tracks->ScreenFrom, pageThru, 3);
  // The track scroll bar: a page of rows down.
  const int next = tracks->TopTrackOfNextScreen();
  tracks->TrackVScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  Pump();
  EXPECT_EQ(tracks->TopTrack, next);
  EXPECT_EQ(tracks->StripOfTrack(next)->y(), tracks->TopMargin);
  tracks->TrackVScrollBar->triggerAction(QAbstractSlider::SliderPageStepSub);
  Pump();
  EXPECT_EQ(tracks->TopTrack, 1);

  // Zoomed right in, playback moves the marker and turns the pages.
  for (int i = 0; i < 60; ++i) tracks->ZoomInButton->click();
  EXPECT_EQ(tracks->ZoomOutLevel, -12 - 2);
  Song.TimeVars->CurrentTick.store(0);
  tracks->UpdateLocation();
  const int32_t firstFrom = tracks->ScreenFrom;
  form->PlayButtonClick();
  std::set<int32_t> pages, markers;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1500) {
    Pump();
    pages.insert(tracks->ScreenFrom);
    if (tracks->LastTimeXLoc >= 0) markers.insert(tracks->LastTimeXLoc);
    QThread::msleep(5);
  }
  form->StopButtonClick();
  EXPECT_GT(pages.size(), 3u);
  EXPECT_GT(*pages.rbegin(), firstFrom);
  EXPECT_GT(markers.size(), 1u);
  EXPECT_GE(tracks->Now, tracks->ScreenFrom);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The mouse wheel over the rows (on a strip's name or over the lanes) moves
// them a track a notch; Shift or a sideways turn moves the lanes along the song.
TEST_F(TracksEndToEnd, TheWheelScrollsTheRowsOverTheStripsAndZoomsOverTheLanes) {
  ASSERT_TRUE(StartWithSong());
  auto wheel = [](QWidget* w, QPoint at, QPoint delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), delta, Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
    Pump();
  };
  ASSERT_EQ(tracks->TopTrack, 1);
  // Over a strip, outside a control that takes the wheel (a real wheel event
  // goes on from the strip to the window; a sent one does not travel on, so
  // it goes to the window at the strip's place).
  const auto strips = [this] { return tracks->StripOfTrack(tracks->TopTrack)->mapTo(tracks, QPoint(1, 1)); };
  wheel(tracks, strips(), QPoint(0, -120));
  EXPECT_EQ(tracks->TopTrack, 2);
  wheel(tracks, strips(), QPoint(0, -240));
  EXPECT_EQ(tracks->TopTrack, 4);
  // Half notches add up (a touchpad's small steps).
  wheel(tracks, strips(), QPoint(0, 60));
  EXPECT_EQ(tracks->TopTrack, 4);
  wheel(tracks, strips(), QPoint(0, 60));
  EXPECT_EQ(tracks->TopTrack, 3);
  wheel(tracks, strips(), QPoint(0, 1200));
  EXPECT_EQ(tracks->TopTrack, 1) << "the first track stays the top";
  // Over the lanes a notch down zooms out, up zooms in; the rows stay.
  const QPoint lanes(tracks->width() - 150, tracks->TopMargin + 30);
  const int level = tracks->ZoomOutLevel;
  wheel(tracks, lanes, QPoint(0, -120));
  EXPECT_EQ(tracks->ZoomOutLevel, level + 1);
  wheel(tracks, lanes, QPoint(0, 240));
  EXPECT_EQ(tracks->ZoomOutLevel, level - 1);
  wheel(tracks, lanes, QPoint(0, -120));
  EXPECT_EQ(tracks->ZoomOutLevel, level);
  EXPECT_EQ(tracks->TopTrack, 1);
  // Along the song.
  const int32_t from = tracks->ScreenFrom;
  wheel(tracks, lanes, QPoint(0, -120), Qt::ShiftModifier);
  EXPECT_GT(tracks->ScreenFrom, from);
  wheel(tracks, lanes, QPoint(120, 0));
  EXPECT_EQ(tracks->ScreenFrom, from);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksEndToEnd, IconMenuOpensTheColourDialogsAndBadTrackNumbersAreIgnored) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(StartWithSong());
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(3);
  ASSERT_NE(strip, nullptr);
  Mouse(strip->InstrumentImage, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(tracks->InstImagePopupMenuFrame1->property("tag").toInt(), 3);
  tracks->InstImagePopupMenuFrame1->hide();
  // The track's own colours: a typed background, kept with OK; the lane shows it.
  answers.push_back([](QDialog* d) {
    auto* dlg = dynamic_cast<TSingleTrackColorSelDlg*>(d);
    if (!dlg) return d->reject();
    dlg->EditID201->setText("255");
    dlg->EditID202->setText("0");
    dlg->EditID203->setText("0");
    dlg->OK->click();
  });
  tracks->MenuTrackColors->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(TrackBackColor(3), 0x0000FF);
  FromValue = ThruValue = 0;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget())) sub->showMaximized();
  Pump();
  QImage shot;
  tracks->PaintLanes(shot);
  const QRect row(tracks->OVULeftMargin + 2, tracks->TrackNumToWindowYPos(3) + 3, 2, 2);
  int red = 0;
  for (int x = tracks->OVULeftMargin + 1; x < tracks->AdjustedClientWidth(); ++x)
    red += shot.pixel(x, row.top()) == QColor(255, 0, 0).rgb();
  EXPECT_GT(red, 10);
  // The scheme dialog names every element and has its Help button.
  QStringList elements;
  bool hasHelp = false;
  answers.push_back([&elements, &hasHelp](QDialog* d) {
    if (auto* scheme = dynamic_cast<TColorSelDlg*>(d)) {
      for (int r = 0; r < scheme->ListBoxID200->count(); ++r) elements << scheme->ListBoxID200->item(r)->text();
      hasHelp = scheme->Help && scheme->Help->isVisibleTo(scheme);
    }
    d->reject();
  });
  tracks->MenuTrackDefaultColors->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(elements.size(), 34);
  EXPECT_EQ(elements[11], QString("Odd # Audio Track Event Background"));
  EXPECT_EQ(elements[33], QString("Even Selfparts Event Background"));
  EXPECT_TRUE(hasHelp);
  // Import opens in the preset folder; Cancel then takes back what it read.
  const std::string presets = ColorPresetFolder();
  std::filesystem::create_directories(presets);
  std::string file("VXCOL101", 8);
  for (int slot = 0; slot < kColorElementCount; ++slot)
    for (int b = 0; b < 4; ++b) file.push_back(static_cast<char>((0x123456u >> (8 * b)) & 0xFF));
  test::WriteFileBytes(presets + "/Preset1 Dark.COL", file);
  const uint32_t before = SchemeElementColor(10);
  uint32_t imported = 0;
  QString startFolder;
  answers.push_back([&imported](QDialog* d) {
    auto* scheme = dynamic_cast<TColorSelDlg*>(d);
    if (!scheme) return d->reject();
    scheme->Import->click();
    imported = SchemeElementColor(10);
    scheme->Cancel->click();
  });
  answers.push_back([&startFolder, presets](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    if (!fd) return d->reject();
    startFolder = fd->directory().absolutePath();
    fd->selectFile(QString::fromStdString(presets + "/Preset1 Dark.COL"));
    static_cast<QDialog*>(fd)->accept();
  });
  tracks->MenuTrackDefaultColors->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(startFolder.toStdString(), std::filesystem::path(presets).lexically_normal().string());
  EXPECT_EQ(imported, 0x123456u);
  EXPECT_EQ(SchemeElementColor(10), before);

  // Messages and notices carrying a track number outside 1..48 change nothing.
  std::vector<uint8_t> volumes;
  for (int s = 1; s <= 96; ++s) volumes.push_back(Song.MixerTable.Volume[s]);
  SendMessage(TracksWindowHandle, WM_USER + 10, 99, 0);
  NotifyArrangerThatTrkInfoChanged(49, kTrkVolume);
  NotifyArrangerThatTrkInfoChanged(0, kTrkMute);
  tracks->NotifyArrangerThatTrkInfoChanged(-5, kTrkName);
  tracks->SelectCurrentTrack(60);
  for (int s = 1; s <= 96; ++s) EXPECT_EQ(Song.MixerTable.Volume[s], volumes[s - 1]) << s;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TracksEndToEnd, ClosingMinimisesAndCtrl1BringsItBack) {
  ASSERT_TRUE(StartWithSong());
  auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->close();
  Pump();
  EXPECT_TRUE(sub->isMinimized());
  EXPECT_EQ(TArrangerWindow::Instance, tracks);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::Tracks)]->trigger();
  Pump();
  EXPECT_FALSE(sub->isMinimized());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
