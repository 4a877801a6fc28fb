// A lead sheet written by another program, opened as a new user would from
// the program's start-up: a one-beat pickup, 16 bars in E-flat, chords on
// beats 1 and 3 (by their place among the notes and by "offset"). The score's
// bars, chords and key land where it has them; the song panel shows the
// score's chorus bars; the style is chosen from the keyboard; Generate All
// gives a bass on each chord's root at every chord change and parts from the
// tune's first bar to its last plus the style's ending; the saved MIDI file
// starts in the score's key. musescore3's "Reunion" keeps its bars, meters
// and keys at the ticks musescore3's own MIDI export gives them.
#include <QApplication>
#include <QPainter>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/ui/song_settings_dialog.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/dialog_globals.h"
#include "core/folders.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/ui/meter_windows.h"
#include "mainwindow/child_windows.h"
#include "editing/generation/accomp_generation.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "settings/program_start.h"
#include "setup/ui/position_panels.h"
#include "song/bar_changes.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

struct TChordAt {
  int Bar;   // the score's bar number (1..16)
  int Beat;  // 1 or 3
  const char* Step;
  int Alter;
  bool Minor;
  bool ByOffset;  // written at the bar's start with an offset to beat 3
  int PitchClass() const {
    static const std::map<char, int> pcs = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    return (pcs.at(Step[0]) + Alter + 12) % 12;
  }
};

// 16 chords on beat 1 and 8 on beat 3: bars 2, 4, 6, 8 by place, 10, 12,
// 14, 16 by offset.
std::vector<TChordAt> LeadSheetChords() {
  const TChordAt ones[] = {{0, 1, "E", -1, false, false}, {0, 1, "C", 0, true, false}, {0, 1, "A", -1, false, false},
                           {0, 1, "B", -1, false, false}};
  const TChordAt threes[] = {{0, 3, "F", 0, true, false}, {0, 3, "G", 0, true, false}};
  std::vector<TChordAt> chords;
  for (int bar = 1; bar <= 16; ++bar) {
    TChordAt c = ones[(bar - 1) % 4];
    c.Bar = bar;
    chords.push_back(c);
    if (bar % 2 == 0) {
      TChordAt t = threes[(bar / 2) % 2];
      t.Bar = bar;
      t.ByOffset = bar > 8;
      chords.push_back(t);
    }
  }
  return chords;
}

std::string Harmony(const TChordAt& c) {
  std::ostringstream x;
  x << "<harmony><root><root-step>" << c.Step << "</root-step>";
  if (c.Alter != 0) x << "<root-alter>" << c.Alter << "</root-alter>";
  x << "</root><kind>" << (c.Minor ? "minor" : "major") << "</kind>";
  if (c.ByOffset) x << "<offset>4</offset>";
  x << "</harmony>";
  return x.str();
}

// The lead sheet as another program writes it: divisions 2, the pickup as an
// implicit measure 0 holding one quarter note.
std::string LeadSheetXml(const std::vector<TChordAt>& chords) {
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
       "<work><work-title>Pickup Tune</work-title></work>\n"
       "<part-list><score-part id=\"P1\"><part-name>Lead</part-name></score-part></part-list>\n<part id=\"P1\">\n"
       "<measure number=\"0\" implicit=\"yes\"><attributes><divisions>2</divisions><key><fifths>-3</fifths>"
       "</key><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
       "</attributes><sound tempo=\"120\"/><note><pitch><step>B</step><alter>-1</alter><octave>4</octave></pitch>"
       "<duration>2</duration><type>quarter</type></note></measure>\n";
  for (int bar = 1; bar <= 16; ++bar) {
    x << "<measure number=\"" << bar << "\">";
    for (int beat = 1; beat <= 4; ++beat) {
      for (const TChordAt& c : chords)
        if (c.Bar == bar && ((c.ByOffset && beat == 1) || (!c.ByOffset && c.Beat == beat))) x << Harmony(c);
      x << "<note><pitch><step>" << "CDEFGAB"[(bar + beat) % 7] << "</step><octave>5</octave></pitch>"
        << "<duration>2</duration><type>quarter</type></note>";
    }
    x << "</measure>\n";
  }
  x << "</part>\n</score-partwise>\n";
  return x.str();
}

std::string RunText(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

struct TMidiMeta {
  int32_t Tick;
  std::string Kind;  // "Time_signature" or "Key_signature"
  int A, B;          // numerator and denominator power; fifths and 0
};

// Meter and key events of a MIDI file (ticks rescaled to ppq).
std::vector<TMidiMeta> MidiMeters(const std::string& file, int32_t ppq) {
  std::vector<TMidiMeta> out;
  std::istringstream csv(RunText("midicsv '" + file + "'"));
  std::string line;
  int32_t division = 480;
  while (std::getline(csv, line)) {
    int track = 0, a = 0, b = 0;
    long tick = 0;
    char kind[64] = {};
    if (std::sscanf(line.c_str(), "%d, %ld, Header, %*d, %*d, %d", &track, &tick, &a) == 3) division = a;
    if (std::sscanf(line.c_str(), "%d, %ld, %63[A-Za-z_], %d, %d", &track, &tick, kind, &a, &b) < 4) continue;
    const std::string k = kind;
    if (k != "Time_signature" && k != "Key_signature") continue;
    out.push_back({static_cast<int32_t>(tick * ppq / division), k, a, b});
  }
  return out;
}

class LeadSheetSongForm : public test::ProgramTest {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("lead_sheet_form");
    setenv("VXW_MIDI_CAPTURE", (dir + "capture.txt").c_str(), 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nCapture Out 1\n");
  }
  void TearDown() override {
    const pid_t pid = GeneratorProcess();
    CloseGeneratorWindow();
    if (pid > 0) WaitFor([pid] { return ::kill(pid, 0) != 0; }, 10000);
    GeneratorWindow = 0;
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
  }

  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // File > Open of a score; the load dialog takes every part.
  void OpenScore(const std::string& path) {
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    AnswerFile(path);
    answers.push_back([](QDialog* d) {
      auto* load = qobject_cast<TLoadXMLDialog*>(d);
      if (!load) {
        d->reject();
        return;
      }
      for (int i = 0; i < load->ListBox1->count(); ++i) load->ListBox1->item(i)->setSelected(true);
      for (QPushButton* b : load->findChildren<QPushButton*>())
        if (b->text().remove('&') == "OK") b->click();
    });
    Trigger(form->MenuOpen);
    ASSERT_TRUE(unexpected.empty()) << unexpected.front();
    ASSERT_TRUE(answers.empty());
    ASSERT_EQ(CurrentSongFile, path);
  }

  // Tab from the main window until the key reaches `target`.
  // The Generate menu as it opens: is its region item shown?
  bool RegionItemShown() {
    Q_EMIT form->GenerateMenu->aboutToShow();
    QAction* region = form->GenerateMenu->findChild<QAction*>("GenerateAllHNTracks1");
    return region && region->isVisible();
  }

  bool TabTo(QWidget* target) {
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    form->setFocus();
    Pump();
    for (int i = 0; i < 300 && QApplication::focusWidget() != target; ++i) {
      QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
      QTest::keyClick(at, Qt::Key_Tab);
      Pump();
    }
    return QApplication::focusWidget() == target;
  }

  // The Meter Map window opened from Edit > Meter: its lines, spaces folded.
  std::vector<std::string> MeterMapLines() {
    QAction* item = form->findChild<QAction*>("MeterMapTimeSigchangesinsong1");
    if (!item) return {"no Meter Map item"};
    item->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    auto* window = dynamic_cast<TMeterWindow*>(form->StandingWindow(TStandingWindow::MeterMap));
    if (!window) return {"no Meter Map window"};
    std::vector<std::string> lines;
    for (int i = 0; i < window->LB1->count(); ++i) lines.push_back(window->LB1->item(i)->text().simplified().toStdString());
    return lines;
  }

  static int TrackNamed(const std::string& name) {
    for (int t = 1; t <= kSongTrackCount; ++t)
      if (TrackNames[t] == name) return t;
    return 0;
  }

  std::string dir, ini;
};

TEST_F(LeadSheetSongForm, PickupLeadSheetInEFlatGeneratesOverTheWholeTune) {
  ASSERT_TRUE(StartUp());
  // A fresh song offers no region item, even with a region highlighted and
  // track 1 selected: nothing generated is selected.
  EXPECT_FALSE(RegionItemShown());
  FromValue = 0;
  ThruValue = MeasureToTick(5);
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Selected[1] = true;
  EXPECT_FALSE(RegionItemShown());
  Song.TrackVars->Selected[1] = false;
  FromValue = ThruValue = 0;
  const std::vector<TChordAt> chords = LeadSheetChords();
  ASSERT_EQ(chords.size(), 24u);
  const std::string score = dir + "pickup_tune.musicxml";
  test::WriteFileBytes(score, LeadSheetXml(chords));
  OpenScore(score);

  // The pickup is a bar of one beat shown as bar 0; the score's bar k is the
  // song's bar k + 1, starting where the score has it.
  const int32_t ppq = Song.TempoVars->PPQ;
  EXPECT_EQ(BarNumberOffset, -1);
  EXPECT_EQ(MeasureToTick(2), ppq);
  EXPECT_EQ(MeasureToTick(3), 5 * ppq);
  EXPECT_EQ(NumeratorAtMeasure(2), 4);
  EXPECT_EQ(SongKeySig, -3);
  auto tickOf = [ppq](const TChordAt& c) { return ppq + (c.Bar - 1) * 4 * ppq + (c.Beat - 1) * ppq; };
  for (const TChordAt& c : chords)
    EXPECT_NE(SongChords[ChordSlotOfTime(tickOf(c))], 0) << "bar " << c.Bar << " beat " << c.Beat;
  int filled = 0;
  for (int s = 0; s < kChordSlotCount; ++s) filled += SongChords[s] != 0;
  EXPECT_EQ(filled, 24);

  // The song form: the chorus from the score's bar 1 to its bar 16.
  EXPECT_EQ(SongGenerationSettings.ChorusBeginBar(), 2);
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 17);
  auto* begin = form->findChild<QPushButton*>("SongChorusBeginButton");
  auto* end = form->findChild<QPushButton*>("SongChorusEndButton");
  ASSERT_TRUE(begin && end);
  WaitFor([&] { return begin->text() == "1" && end->text() == "16"; }, 3000);
  EXPECT_EQ(begin->text().toStdString(), "1");
  EXPECT_EQ(end->text().toStdString(), "16");
  test::SaveScreenshot(form.get(), "lead_sheet_song_panel");

  // The style from the keyboard: Tab to the style box, Return opens the
  // accompaniment program's chooser (answered through its choice file).
  auto* box = form->findChild<QLineEdit*>("LMDEdit2");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(TabTo(box)) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                           : std::string("no focus"));
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "BRISKSTD.STY\n");
  QTest::keyClick(box, Qt::Key_Return);
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(SongStyle, "BRISKSTD.STY");
  // Tab goes on to the tap buttons (the style and chorus buttons are out of sight).
  QTest::keyClick(box, Qt::Key_Tab);
  Pump();
  EXPECT_EQ(QApplication::focusWidget(), form->findChild<QToolButton*>("LKBMSpeedButton4"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  Pump();
  EXPECT_EQ(QApplication::focusWidget(), form->findChild<QToolButton*>("LKBMSpeedButton5"));

  // Generate All HN Tracks (Entire Song).
  QAction* all = form->findChild<QAction*>("MenuGenerateEntireSong1");
  ASSERT_NE(all, nullptr);
  form->AdjustMenu(Song.TrackVars->CurrentTrack);
  Trigger(all);
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);

  // A bass note on the chord's root within a sixteenth of every chord change.
  const int bass = TrackNamed("HN Bass");
  ASSERT_GT(bass, 0);
  for (const TChordAt& c : chords) {
    const int32_t at = tickOf(c);
    bool found = false;
    for (EvPntr e = Song.TrackEventHeads[bass]; e && !found; e = e == Song.TrackEventTails[bass] ? nullptr : e->next)
      found = (e->EventType & 0xF0) == 0x90 && std::abs(e->TimeStamp - at) <= ppq / 4 && e->ByteB % 12 == c.PitchClass();
    EXPECT_TRUE(found) << "bar " << c.Bar << " beat " << c.Beat << " root " << c.PitchClass();
  }

  // Every part plays in the tune's first and last bars and in the ending after
  // it, and nothing starts after the ending's two bars.
  const int32_t firstBar = MeasureToTick(2), lastBar = MeasureToTick(17), tuneEnd = MeasureToTick(18);
  const int32_t endingEnd = MeasureToTick(20);
  for (const char* name : {"HN Bass", "HN Drums", "HN Piano", "HN Guitar", "HN Strings"}) {
    const int t = TrackNamed(name);
    ASSERT_GT(t, 0) << name;
    int32_t inFirst = 0, inLast = 0, inEnding = 0, past = 0, latest = 0;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      if ((e->EventType & 0xF0) != 0x90) continue;
      inFirst += e->TimeStamp >= firstBar && e->TimeStamp < MeasureToTick(3);
      inLast += e->TimeStamp >= lastBar && e->TimeStamp < tuneEnd;
      inEnding += e->TimeStamp >= tuneEnd && e->TimeStamp < endingEnd;
      past += e->TimeStamp >= endingEnd;
      latest = std::max(latest, e->TimeStamp);
    }
    EXPECT_GT(inFirst, 0) << name;
    EXPECT_GT(inLast, 0) << name;
    EXPECT_GT(inEnding, 0) << name;
    EXPECT_EQ(past, 0) << name << " plays on to tick " << latest;
  }

  // The region item: shown for a region inside the song form with the
  // generated bass selected; hidden when From equals Thru, when the region
  // starts after the ending, or when only a track of the user's is selected.
  Song.TrackVars->CurrentTrack = bass;
  Song.TrackVars->Selected[bass] = true;
  FromValue = MeasureToTick(4);
  ThruValue = MeasureToTick(6);
  EXPECT_TRUE(RegionItemShown());
  ThruValue = FromValue;
  EXPECT_FALSE(RegionItemShown());
  FromValue = MeasureToTick(20);
  ThruValue = MeasureToTick(22);
  EXPECT_FALSE(RegionItemShown());
  const int lead = TrackNamed("Lead");
  ASSERT_GT(lead, 0);
  Song.TrackVars->Selected[bass] = false;
  Song.TrackVars->CurrentTrack = lead;
  FromValue = MeasureToTick(4);
  ThruValue = MeasureToTick(6);
  EXPECT_FALSE(RegionItemShown());
  FromValue = ThruValue = 0;

  // Save As MIDI: its first key signature is the score's.
  const std::string mid = dir + "pickup_tune.mid";
  AnswerFile(mid);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(mid));
  const std::vector<TMidiMeta> metas = MidiMeters(mid, ppq);
  auto key = std::find_if(metas.begin(), metas.end(), [](const TMidiMeta& m) { return m.Kind == "Key_signature"; });
  ASSERT_NE(key, metas.end());
  EXPECT_EQ(key->A, -3);
}

// The time signatures a staff drew, as "n/d" texts in drawing order.
std::vector<std::string> TimeSignaturesDrawn(const StaffWinObj2& staff) {
  std::vector<std::string> out;
  for (const TDrawnText& t : staff.Texts)
    if (t.Kind == 14) out.push_back(t.Text);
  return out;
}

// A 4/4 lead sheet with a one-beat pickup reads 4/4 from its start: the meter
// panel, the Edit menu and the notation window show 4/4 at the pickup and no
// change at the first full bar (the lead sheet is pictured); Generate
// All with a 4/4 style asks no meter question, keeps the pickup one beat long
// and accompanies the tune to its last bar.
TEST_F(LeadSheetSongForm, APickupReadsAsTheScoresMeterFromTheStart) {
  ASSERT_TRUE(StartUp());
  const std::vector<TChordAt> chords = LeadSheetChords();
  const std::string score = dir + "pickup_meter.musicxml";
  test::WriteFileBytes(score, LeadSheetXml(chords));
  OpenScore(score);
  const int32_t ppq = Song.TempoVars->PPQ;
  ASSERT_EQ(BarNumberOffset, -1);
  ASSERT_EQ(MeasureToTick(2), ppq) << "the pickup is one beat";
  ASSERT_EQ(Song.TimeVars->CurrentTick.load(), 0);

  // The meter panel and the Edit menu's meter item at the song's start.
  QLabel* meter = form->PositionPanels->MeterButton();
  WaitFor([&] { return meter->text() == "4/4"; }, 3000);
  EXPECT_EQ(meter->text().toStdString(), "4/4");
  Q_EMIT form->EditMenu->aboutToShow();
  QAction* meterItem = form->findChild<QAction*>("SetTimeSignaturemeter1");
  ASSERT_NE(meterItem, nullptr);
  EXPECT_TRUE(meterItem->text().endsWith("[4/4]")) << meterItem->text().toStdString();

  // The notation window: 4/4 at the line's start on each staff, nothing more.
  const int lead = TrackNamed("Lead");
  ASSERT_GT(lead, 0);
  ChangeCurrentTrack(lead);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  TStaffWindow* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  view->resize(1400, 520);
  for (int i = 0; i < 5; ++i) Pump();
  view->RenderBackBuffer();
  ASSERT_GE(view->FirstQNoteTime + view->TicksPerScreen, MeasureToTick(3)) << "the pickup and bar 1 in view";
  const std::vector<std::string> shown = TimeSignaturesDrawn(*view);
  ASSERT_FALSE(shown.empty());
  for (const std::string& t : shown) EXPECT_EQ(t, "4/4") << "time signature in the notation window";
  for (const TDrawnText& t : view->Texts)
    if (t.Kind == 14) EXPECT_LE(t.Box.left(), view->SignatureWidth) << "a meter change drawn inside the line";
  test::SaveScreenshot(view, "pickup_notation");

  // The lead sheet with its pickup, as a new user sees it.
  QAction* sheetItem = form->findChild<QAction*>("MenuLeadSheetWindow");
  ASSERT_NE(sheetItem, nullptr);
  sheetItem->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto sheets = form->findChildren<TLeadSheetWindow*>();
  ASSERT_EQ(sheets.size(), 1);
  sheets[0]->RenderPage();
  test::SaveScreenshotImage(sheets[0]->PageImage(), "pickup_lead_sheet");
  sheets[0]->close();
  view->close();
  for (int i = 0; i < 5; ++i) Pump();

  // Generate All with no style yet: the chooser's 4/4 style matches the song.
  ASSERT_TRUE(SongStyle.empty());
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "BRISKSTD.STY\n");
  boxes.clear();
  form->AdjustMenu(Song.TrackVars->CurrentTrack);
  Trigger(form->findChild<QAction*>("MenuGenerateEntireSong1"));
  ASSERT_EQ(SongStyle, "BRISKSTD.STY");
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const std::string question = PS(5375);
  for (const std::string& b : boxes) EXPECT_EQ(b.find(question.substr(2, 30)), std::string::npos) << b;
  EXPECT_EQ(MeasureToTick(2), ppq) << "the pickup is still one beat";
  EXPECT_EQ(meter->text().toStdString(), "4/4");
  // The bass plays from the score's first bar to its last (bar 16, the song's 17).
  const int bass = TrackNamed("HN Bass");
  ASSERT_GT(bass, 0);
  int32_t first = -1, last = -1;
  for (EvPntr e = Song.TrackEventHeads[bass]; e; e = e == Song.TrackEventTails[bass] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) {
      if (first < 0) first = e->TimeStamp;
      last = std::max(last, e->TimeStamp);
    }
  ASSERT_GE(first, 0);
  EXPECT_LE(TickToMeasure(first), 2);
  EXPECT_GE(TickToMeasure(last), 17);
}

// A score of eight bars of quarter notes in beats/4, after a pickup of
// `pickup` quarter notes (none when 0).
std::string PickupScoreXml(int beats, int pickup) {
  std::ostringstream x;
  x << "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>Lead"
       "</part-name></score-part></part-list><part id=\"P1\">";
  const std::string attributes = "<attributes><divisions>1</divisions><time><beats>" + std::to_string(beats) +
                                 "</beats><beat-type>4</beat-type></time></attributes>";
  const std::string note = "<note><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration></note>";
  if (pickup > 0) {
    x << "<measure number=\"0\" implicit=\"yes\">" << attributes;
    for (int k = 0; k < pickup; ++k) x << note;
    x << "</measure>";
  }
  for (int bar = 1; bar <= 8; ++bar) {
    x << "<measure number=\"" << bar << "\">" << (bar == 1 && pickup == 0 ? attributes : std::string());
    for (int k = 0; k < beats; ++k) x << note;
    x << "</measure>";
  }
  x << "</part></score-partwise>";
  return x.str();
}

// A pickup is a short first bar of the score's meter everywhere: the Meter
// Map lists the score's meter at bar 0 and no meter of its own, and Thru is
// bar 1000 as in any song. A meter changed at the pickup's line changes the
// score's meter and keeps the pickup; a .SEQ song opened again after another
// song keeps all of it.
TEST_F(LeadSheetSongForm, AMeterMapListsAPickupAsAShortBarOfTheScoresMeter) {
  ASSERT_TRUE(StartUp());
  const std::string plain = dir + "no_pickup.musicxml";
  test::WriteFileBytes(plain, PickupScoreXml(4, 0));
  auto thru = [this] { return form->PositionPanels->ThruPanel()->text().simplified().toStdString(); };
  struct TCase {
    int Beats, Pickup;
  } const cases[] = {{4, 1}, {3, 1}, {3, 2}};
  for (const TCase& c : cases) {
    const std::string name = "pickup_" + std::to_string(c.Beats) + "_" + std::to_string(c.Pickup);
    SCOPED_TRACE(name);
    const std::string meter = "0 " + std::to_string(c.Beats) + "/4";
    const std::string score = dir + name + ".musicxml";
    test::WriteFileBytes(score, PickupScoreXml(c.Beats, c.Pickup));
    OpenScore(score);
    const int32_t ppq = Song.TempoVars->PPQ;
    const auto expectPickupSong = [&](const char* when) {
      EXPECT_EQ(BarNumberOffset, -1) << when;
      EXPECT_EQ(MeasureToTick(2), c.Pickup * ppq) << when << ": the first bar is short";
      EXPECT_EQ(MeasureToTick(3) - MeasureToTick(2), c.Beats * ppq) << when;
      EXPECT_EQ(MeterMapLines(), std::vector<std::string>{meter}) << when;
      EXPECT_EQ(thru(), "1000:01:000") << when;
    };
    expectPickupSong("opened");

    const std::string seq = dir + name + ".SEQ";
    AnswerFile(seq);
    Trigger(form->MenuSaveAs);
    ASSERT_TRUE(std::filesystem::exists(seq));
    OpenScore(plain);
    EXPECT_EQ(BarNumberOffset, 0);
    EXPECT_EQ(MeterMapLines(), std::vector<std::string>{"1 4/4"});
    EXPECT_EQ(thru(), "1000:01:000");
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    AnswerFile(seq);
    Trigger(form->MenuOpen);
    ASSERT_EQ(CurrentSongFile, seq);
    expectPickupSong("the .SEQ opened again");
  }

  // Change on the pickup's line: 4/4 for the score, the pickup stays two beats.
  auto* window = dynamic_cast<TMeterWindow*>(form->StandingWindow(TStandingWindow::MeterMap));
  ASSERT_NE(window, nullptr);
  window->LB1->setCurrentRow(0);
  bool asked = false;
  answers.push_back([&asked](QDialog* d) {
    auto* dialog = qobject_cast<TMETEREVENT*>(d);
    if (!dialog) return d->reject();
    asked = true;
    EXPECT_EQ(dialog->EditID103->text().toStdString(), "3") << "the score's meter is offered";
    dialog->EditID103->setText("4");
    dialog->accept();
  });
  window->PB3->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(asked);
  const int32_t ppq = Song.TempoVars->PPQ;
  EXPECT_EQ(MeasureToTick(2), 2 * ppq) << "the pickup keeps its length";
  EXPECT_EQ(MeasureToTick(3) - MeasureToTick(2), 4 * ppq);
  EXPECT_EQ(MeterMapLines(), std::vector<std::string>{"0 4/4"});
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A 6/8 tune with a one-eighth pickup, generated with a 4/4 style (the
// chooser's offer to make the song 4/4 declined): the musician is warned of
// the compound meter and of the lead-in played in the style's meter.
TEST_F(LeadSheetSongForm, ACompoundTuneIsWarnedOfBeforeItsGeneration) {
  ASSERT_TRUE(StartUp());
  std::ostringstream x;
  x << "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>Lead"
       "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"0\" implicit=\"yes\"><attributes>"
       "<divisions>2</divisions><time><beats>6</beats><beat-type>8</beat-type></time></attributes><note><pitch>"
       "<step>G</step><octave>4</octave></pitch><duration>1</duration></note></measure>";
  for (int b = 1; b <= 4; ++b) {
    x << "<measure number=\"" << b << "\"><harmony><root><root-step>" << (b % 2 ? "C" : "G")
      << "</root-step></root><kind>major</kind></harmony>";
    for (int k = 0; k < 6; ++k) x << "<note><pitch><step>E</step><octave>5</octave></pitch><duration>1</duration></note>";
    x << "</measure>";
  }
  x << "</part></score-partwise>";
  test::WriteFileBytes(dir + "jig.musicxml", x.str());
  OpenScore(dir + "jig.musicxml");
  ASSERT_EQ(BarNumberOffset, -1);
  ASSERT_EQ(NumeratorAtMeasure(2), 6);
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "BRISKSTD.STY\n");
  AnswerBox(QMessageBox::No);  // keep the song's 6/8
  Trigger(form->findChild<QAction*>("GenerateModechooser1"));
  ASSERT_EQ(SongStyle, "BRISKSTD.STY");
  ASSERT_EQ(NumeratorAtMeasure(2), 6);
  FlashMessageLog.clear();
  form->AdjustMenu(Song.TrackVars->CurrentTrack);
  Trigger(form->findChild<QAction*>("MenuGenerateEntireSong1"));
  auto shown = [](int id) {
    for (const std::string& m : FlashMessageLog)
      if (m.find(PS(id)) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(shown(3349)) << "the compound meter warning";
  EXPECT_TRUE(shown(3348)) << "the lead-in warning";
}

// Generated parts take the style's own patches only when the song's settings
// allow it ("Styles can change patches for this song", off for a new song).
TEST_F(LeadSheetSongForm, StylesChangePatchesOnlyWhereTheSongAllowsIt) {
  ASSERT_TRUE(StartUp());
  const std::string score = dir + "patches.musicxml";
  test::WriteFileBytes(score, LeadSheetXml(LeadSheetChords()));
  OpenScore(score);
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "BRISKSTD.STY\n");
  Trigger(form->findChild<QAction*>("GenerateModechooser1"));
  ASSERT_EQ(SongStyle, "BRISKSTD.STY");
  ASSERT_FALSE(SongGenerationSettings.Switch(SongGen::StylesChangePatchesForSong));
  auto generate = [&] {
    form->AdjustMenu(Song.TrackVars->CurrentTrack);
    Trigger(form->findChild<QAction*>("MenuGenerateEntireSong1"));
    ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  };
  // The style's bass patch is program 34 (33 from 0), the part's own 32.
  generate();
  int bass = TrackNamed("HN Bass");
  ASSERT_GT(bass, 0);
  EXPECT_EQ(Song.TrackVars->Patch[bass], 32) << "the part's own patch";
  // Song Settings: the box ticked, OK.
  bool seen = false;
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<THNCustomDialog*>(d);
    if (!dlg) return d->reject();
    seen = true;
    dlg->CheckBox[2]->setChecked(true);
    dlg->Button1->click();
  });
  Trigger(form->findChild<QAction*>("SongSettings1"));
  ASSERT_TRUE(WaitFor([&] { return seen; }));
  ASSERT_TRUE(SongGenerationSettings.Switch(SongGen::StylesChangePatchesForSong));
  generate();
  bass = TrackNamed("HN Bass");
  ASSERT_GT(bass, 0);
  EXPECT_EQ(Song.TrackVars->Patch[bass], 33) << "the style's patch";
}

// Reunion opens with a two-beat pickup and moves between 4/4 and 3/4 and
// from one flat to two sharps: its barlines, meters and keys sit at the ticks
// of musescore3's own MIDI export of the same score.
TEST_F(LeadSheetSongForm, ReunionBarsMetersAndKeysAtTheTicksOfItsMidiExport) {
  const std::string mxl = std::string(VX_FIXTURES_DIR) + "/musicxml/demos/Reunion.mxl";
  if (RunText("command -v mscore3").empty()) GTEST_SKIP() << "musescore3 is not installed";
  const std::string mid = dir + "reunion.mid";
  RunText("QT_QPA_PLATFORM=offscreen mscore3 -o '" + mid + "' '" + mxl + "' 2>/dev/null");
  if (!std::filesystem::exists(mid)) GTEST_SKIP() << "musescore3 wrote no MIDI file";
  ASSERT_TRUE(StartUp());
  OpenScore(mxl);
  const int32_t ppq = Song.TempoVars->PPQ;
  const std::vector<TMidiMeta> metas = MidiMeters(mid, ppq);
  int meters = 0, keys = 0;
  for (const TMidiMeta& m : metas) {
    SCOPED_TRACE(m.Kind + " at " + std::to_string(m.Tick));
    const uint16_t bar = TickToMeasure(m.Tick);
    EXPECT_EQ(MeasureToTick(bar), m.Tick) << "not on a barline";
    if (m.Kind == "Time_signature") {
      ++meters;
      EXPECT_EQ(NumeratorAtMeasure(bar), m.A);
      EXPECT_EQ(TicksPerBeatAtMeasure(bar), 4 * ppq >> m.B);
    } else if (m.Tick > 0) {
      ++keys;
      EXPECT_EQ(GetBarChange(bar).KeySigChange, m.A);
    } else {
      EXPECT_EQ(SongKeySig, m.A);
    }
  }
  EXPECT_GE(meters, 5);
  EXPECT_GE(keys, 1);
  // The pickup is shown as bar 0 and the chorus runs to the score's last bar.
  EXPECT_EQ(BarNumberOffset, -1);
  EXPECT_EQ(SongGenerationSettings.ChorusBeginBar(), 2);
  int32_t lastEnd = 0;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) lastEnd = std::max(lastEnd, e->TimeStamp + e->Dur);
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), TickToMeasure(lastEnd - 1));
}

// Scores and songs no one here wrote get a band from their first bar to
// their last: a musescore3 demo (chords read from its notes) and an openmsx
// MIDI song.
TEST_F(LeadSheetSongForm, RealScoreAndMidiSongAreAccompaniedToTheirLastBar) {
  ASSERT_TRUE(StartUp());
  const std::string files[] = {std::string(VX_FIXTURES_DIR) + "/musicxml/demos/Unclaimed_Gift.mxl",
                               "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    if (!std::filesystem::exists(file)) continue;
    if (file.find(".mid") != std::string::npos) {
      if (Song.SongModified) AnswerBox(QMessageBox::No);
      AnswerFile(file);
      Trigger(form->MenuOpen);
      ASSERT_EQ(CurrentSongFile, file);
    } else {
      OpenScore(file);
    }
    // The music's own bars: from the first bar after any lead-in to the bar
    // where its last note ends.
    int32_t lastTick = 0;
    for (int t = 1; t <= kSongTrackCount; ++t)
      for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
        if ((e->EventType & 0xF0) == 0x90) lastTick = std::max(lastTick, e->TimeStamp + std::max<int32_t>(1, e->Dur) - 1);
    const int32_t firstBar = 1 - std::min<int32_t>(0, BarNumberOffset), lastBar = TickToMeasure(lastTick);
    std::filesystem::create_directories(GeneratorExchangeFolder());
    test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "BRISKSTD.STY\n");
    QAction* chooser = form->findChild<QAction*>("GenerateModechooser1");
    ASSERT_NE(chooser, nullptr);
    Trigger(chooser);
    ASSERT_EQ(SongStyle, "BRISKSTD.STY");
    form->AdjustMenu(Song.TrackVars->CurrentTrack);
    Trigger(form->findChild<QAction*>("MenuGenerateEntireSong1"));
    ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
    const int bass = TrackNamed("HN Bass");
    ASSERT_GT(bass, 0);
    int32_t first = -1, last = -1;
    for (EvPntr e = Song.TrackEventHeads[bass]; e; e = e == Song.TrackEventTails[bass] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) {
        if (first < 0) first = e->TimeStamp;
        last = std::max(last, e->TimeStamp + std::max<int32_t>(1, e->Dur) - 1);
      }
    ASSERT_GE(first, 0);
    const int32_t bassFirst = TickToMeasure(first), bassLast = TickToMeasure(last);
    std::printf("%s: music bars %d-%d, bass bars %d-%d (bar-number offset %d)\n", file.c_str(), firstBar, lastBar,
                bassFirst, bassLast, BarNumberOffset);
    EXPECT_LE(bassFirst, firstBar);
    EXPECT_GE(bassLast, lastBar);
    EXPECT_LE(bassLast, lastBar + 2);
  }
}

// A waltz with a one-beat pickup: the bass starts each bar on its chord's
// root, where the score's bars start.
TEST_F(LeadSheetSongForm, WaltzWithAPickupHasItsBassOnEveryDownbeat) {
  ASSERT_TRUE(StartUp());
  std::ostringstream x;
  x << "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>Lead"
       "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"0\" implicit=\"yes\"><attributes>"
       "<divisions>2</divisions><key><fifths>2</fifths></key><time><beats>3</beats><beat-type>4</beat-type></time>"
       "</attributes><note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration></note></measure>";
  const char* roots[] = {"D", "G", "A", "D"};
  const int pcs[] = {2, 7, 9, 2};
  for (int b = 1; b <= 8; ++b) {
    x << "<measure number=\"" << b << "\"><harmony><root><root-step>" << roots[(b - 1) % 4]
      << "</root-step></root><kind>major</kind></harmony>";
    for (int k = 0; k < 3; ++k) x << "<note><pitch><step>D</step><octave>5</octave></pitch><duration>2</duration></note>";
    x << "</measure>";
  }
  x << "</part></score-partwise>";
  test::WriteFileBytes(dir + "waltz.musicxml", x.str());
  OpenScore(dir + "waltz.musicxml");
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "WALTZ.STY\n");
  Trigger(form->findChild<QAction*>("GenerateModechooser1"));
  ASSERT_EQ(SongStyle, "WALTZ.STY");
  form->AdjustMenu(Song.TrackVars->CurrentTrack);
  Trigger(form->findChild<QAction*>("MenuGenerateEntireSong1"));
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const int bass = TrackNamed("HN Bass");
  ASSERT_GT(bass, 0);
  for (int b = 1; b <= 8; ++b) {
    const int32_t downbeat = MeasureToTick(b + 1);
    int pc = -1;
    for (EvPntr e = Song.TrackEventHeads[bass]; e && pc < 0; e = e == Song.TrackEventTails[bass] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp == downbeat) pc = e->ByteB % 12;
    EXPECT_EQ(pc, pcs[(b - 1) % 4]) << "bar " << b;
  }
}

}  // namespace
}  // namespace vx
