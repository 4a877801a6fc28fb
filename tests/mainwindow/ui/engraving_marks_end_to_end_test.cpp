// Engraving marks as a musician reads them, through the program's own
// start-up offscreen: a MIDI file made here is opened from the File menu and
// shown by Window > Notation. Grace notes get small heads, an invisible note
// is not written, a bent note shows its "B" and parentheses, a beat of three
// divisions with a rest gets the bracket with its 3, the bars after the
// track's last event stay empty, and the printed PDF shows the same. A
// tablature staff follows the hand position chosen in the guitar window.
// The pictures stay in build/screenshots.
#include <QComboBox>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mainwindow/child_windows.h"
#include "notation/engine/print_settings.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "notation/windows/ui/staff_window.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "views/performance/ui/guitar_view.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

constexpr int kPPQ = 480;

// A format 0 file at 480 ticks a quarter in 4/4: events in the order given
// at their ticks (a controller put right after a note-on stays its next event).
struct TSmf {
  struct TEv {
    int32_t Tick;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TEv> Events;
  void Note(int32_t tick, uint8_t note, int32_t len, uint8_t type = 0) {
    Events.push_back({tick, {0x90, note, 100}});
    if (type) Events.push_back({tick, {0xB0, 85, type}});
    Events.push_back({tick + len, {0x80, note, 0}});
  }
  void Controller(int32_t tick, uint8_t number, uint8_t value) { Events.push_back({tick, {0xB0, number, value}}); }
  std::string Bytes() const {
    std::vector<TEv> ev = Events;
    std::stable_sort(ev.begin(), ev.end(), [](const TEv& a, const TEv& b) { return a.Tick < b.Tick; });
    std::vector<uint8_t> body = {0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08};
    int32_t last = 0;
    for (const TEv& e : ev) {
      uint32_t d = static_cast<uint32_t>(e.Tick - last);
      last = e.Tick;
      uint8_t buf[5];
      int n = 0;
      buf[n++] = d & 0x7F;
      while (d >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (d & 0x7F));
      while (n) body.push_back(buf[--n]);
      body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::string out = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int sh = 24; sh >= 0; sh -= 8) out.push_back(static_cast<char>(n >> sh));
    out.append(body.begin(), body.end());
    return out;
  }
};

void SaveShot(const QImage& img, const std::string& name) {
  const std::string dir = std::string(VX_BUILD_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  img.save(QString::fromStdString(dir + "/" + name + ".png"));
}

// Dark pixels in a box, as a share of it.
double Ink(const QImage& img, QRect box) {
  box = box.intersected(img.rect());
  if (box.isEmpty()) return 0;
  int dark = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) dark += qGray(img.pixel(x, y)) < 128;
  return static_cast<double>(dark) / (box.width() * box.height());
}

const NoteRec* DrawnNote(const StaffWinObj2& s, int note) {
  for (int i = 1; i <= s.NumberOfNotes; ++i)
    if (s.NoteArray[i].NoteNumber == note) return &s.NoteArray[i];
  return nullptr;
}

std::vector<TDrawnText> TextsOfKind(const StaffWinObj2& s, uint8_t kind) {
  std::vector<TDrawnText> out;
  for (const TDrawnText& t : s.Texts)
    if (t.Kind == kind) out.push_back(t);
  return out;
}

class EngravingMarksEndToEnd : public test::ProgramTest {
 protected:
  TStaffWindow* OpenSong(const std::string& midi) {
    AnswerFile(midi);
    form->MenuOpen->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    int slot = 0;
    for (int t = 1; t <= kSongTrackCount && !slot; ++t)
      for (EvPntr e = Song.TrackEventHeads[t]; e && !slot; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
        if ((e->EventType & 0xF0) == 0x90) slot = t;
    EXPECT_GT(slot, 0);
    ChangeCurrentTrack(slot);
    form->MenuStaffView->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    TStaffWindow* view = form->findChild<TStaffWindow*>();
    if (view) {
      view->resize(1400, 560);
      for (int i = 0; i < 5; ++i) Pump();
    }
    return view;
  }
  // Prints through the Print button's "OK - Print to PDF"; the first page at
  // 150 dpi (null without pdftoppm) and the same layout at 300 dpi in probe.
  QImage PrintFirstPage(TStaffWindow* view, const std::string& dir, const std::string& name) {
    const std::string pdf = dir + name + ".pdf";
    answers.push_back([](QDialog* d) {
      auto* options = qobject_cast<TPrintOptions*>(d);
      if (!options) return d->reject();
      options->Button1->click();
    });
    AnswerFile(pdf);
    view->PrintButton->click();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_TRUE(std::filesystem::exists(pdf));
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) return {};
    const std::string prefix = dir + name + "-page";
    EXPECT_EQ(std::system(("pdftoppm -r 150 -png -f 1 -l 1 '" + pdf + "' '" + prefix + "'").c_str()), 0);
    QImage page(QString::fromStdString(prefix + "-1.png"));
    if (!page.isNull()) SaveShot(page, name + "_page1");
    return page.convertToFormat(QImage::Format_RGB32);
  }
};

// Bar 1: C5; a grace D5 before E5; an invisible G4; a bent A4.
// Bar 2: a beat of three divisions holding a rest, C5 and E5; then a quarter F5.
// Nothing after bar 2; the song asks for four bars a line.
TSmf MarksSong() {
  TSmf s;
  s.Controller(0, 88, 32 + 4);  // four bars a line
  s.Note(0, 72, 400);
  s.Note(480, 74, 100);  // made a one-slot (grace) note after loading
  s.Note(600, 76, 300);
  s.Note(960, 67, 400, 33);  // invisible
  s.Note(1440, 69, 400, 35);  // guitar bend
  s.Controller(1920, 86, 3);  // three divisions on the treble staff's first beat
  s.Note(2080, 72, 140);
  s.Note(2240, 76, 140);
  s.Note(2400, 77, 400);
  return s;
}

TEST_F(EngravingMarksEndToEnd, GraceInvisibleBendTupletAndNoRestsAfterTheEnd) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("engraving_marks");
  test::WriteFileBytes(dir + "marks.mid", MarksSong().Bytes());
  TStaffWindow* view = OpenSong(dir + "marks.mid");
  ASSERT_NE(view, nullptr);
  // A one-slot note is marked by a controller 85 of value 128 after it, which
  // the program's own song files carry and a MIDI file cannot (a data byte
  // stops at 127): the mark is put in as such a file would load it.
  const int track = view->TrackNumber;
  EvPntr d5 = Song.TrackEventHeads[track];
  while (d5 && !((d5->EventType & 0xF0) == 0x90 && d5->ByteB == 74)) d5 = d5 == Song.TrackEventTails[track] ? nullptr : d5->next;
  ASSERT_NE(d5, nullptr);
  EvPntr mark = InsertEventCopy(d5, track, d5, false);
  ASSERT_NE(mark, nullptr);
  mark->EventType = static_cast<uint8_t>(0xB0 | (d5->EventType & 0x0F));
  mark->ByteB = 85;
  mark->ByteC = 128;
  mark->Dur = 0;
  view->RedrawScreen();
  view->RenderBackBuffer();
  const QImage img = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
  SaveShot(img, "window_engraving_marks");
  ASSERT_GE(view->LastDrawnBar, 3) << "the line shows a bar after the song's end";

  // The grace note: a small head of its own; E5 after it a plain one.
  const NoteRec* grace = DrawnNote(*view, 74);
  const NoteRec* main = DrawnNote(*view, 76);
  ASSERT_NE(grace, nullptr);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(grace->NoteHeadType, 255);
  EXPECT_NE(main->NoteHeadType, 255);
  EXPECT_LT(grace->XPosition, main->XPosition);
  // The invisible note is not written, neither as a note nor as a rest in its place.
  EXPECT_EQ(DrawnNote(*view, 67), nullptr);
  // The bent A4: "B" over its head, "(" and ")" on both sides.
  const NoteRec* bent = DrawnNote(*view, 69);
  ASSERT_NE(bent, nullptr);
  std::map<std::string, QRect> bend;
  for (const TDrawnText& t : TextsOfKind(*view, 16)) bend[t.Text] = t.Box;
  ASSERT_EQ(bend.size(), 3u);
  EXPECT_LE(bend["B"].bottom(), bent->YPosition);
  EXPECT_NEAR(bend["B"].center().x(), bent->XPosition, view->NoteCharWidth);
  EXPECT_LT(bend["("].right(), bent->XPosition);
  EXPECT_GT(bend[")"].left(), bent->XPosition);
  EXPECT_GT(Ink(img, bend["B"].translated(0, -view->VPos)), 0.05);

  // The triplet: a bracket over the rest, C5 and E5 of bar 2, its 3 in the gap.
  const int32_t bar2 = view->TicksToXPos(MeasureToTick(2)), bar3 = view->TicksToXPos(MeasureToTick(3));
  const NoteRec* first = nullptr;
  for (int i = 1; i <= view->NumberOfNotes; ++i)
    if (view->NoteArray[i].NoteNumber == 72 && view->NoteArray[i].XPosition > bar2) first = &view->NoteArray[i];
  ASSERT_NE(first, nullptr);
  const NoteRec* third = nullptr;
  for (int i = 1; i <= view->NumberOfNotes; ++i)
    if (view->NoteArray[i].NoteNumber == 76 && view->NoteArray[i].XPosition > bar2) third = &view->NoteArray[i];
  ASSERT_NE(third, nullptr);
  const auto rest = std::find_if(view->Rests.begin(), view->Rests.end(),
                                 [&](const TDrawnRest& r) { return r.Staff == 1 && r.X > bar2 && r.X < first->XPosition; });
  ASSERT_NE(rest, view->Rests.end()) << "the rest before the triplet's notes";
  ASSERT_EQ(view->TupletBrackets.size(), 1u);
  const QRect bracket = view->TupletBrackets.front();
  EXPECT_LE(bracket.left(), rest->X) << "the bracket begins over the rest";
  EXPECT_GE(bracket.right(), third->XPosition);
  EXPECT_LT(bracket.bottom(), std::min(first->YPosition, third->YPosition)) << "above the heads";
  const std::vector<TDrawnText> numbers = TextsOfKind(*view, 15);
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0].Text, "3");
  EXPECT_GT(numbers[0].Box.center().x(), rest->X);
  EXPECT_LT(numbers[0].Box.center().x(), third->XPosition);
  EXPECT_GT(Ink(img, numbers[0].Box.translated(0, -view->VPos)), 0.05);
  // The bracket's end strokes are drawn.
  EXPECT_GT(Ink(img, QRect(bracket.left() - 1, bracket.top() - view->VPos, 3, bracket.height())), 0.3);

  // Whole-bar rests: on the empty bass staff of the song's bars, none after its end.
  int bassWholeRests = 0;
  for (const TDrawnRest& r : view->Rests) {
    if (r.Value != nvWhole) continue;
    EXPECT_LT(r.X, bar3) << "a whole rest after the track's last event";
    bassWholeRests += r.Staff == 2;
  }
  EXPECT_EQ(bassWholeRests, 2);

  // On paper: the same marks in the printed layout and ink where they stand.
  const QImage page = PrintFirstPage(view, dir, "engraving_marks");
  TNotationPagePrinter probe(view->TrackNumber, true);
  QImage scratch(2400, 3150, QImage::Format_RGB32);
  QPainter p(&scratch);
  probe.PrintSetup(&p, 2400, 3150, 300);
  probe.PrintPage(&p, 1);
  p.end();
  EXPECT_EQ(probe.TupletBrackets.size(), 1u);
  const std::vector<TDrawnText> printedNumbers = TextsOfKind(probe, 15);
  ASSERT_EQ(printedNumbers.size(), 1u);
  EXPECT_EQ(TextsOfKind(probe, 16).size(), 3u);
  if (!page.isNull()) {
    // The page's printable area starts a quarter inch in (75 pixels at 300 dpi).
    const QRect b = printedNumbers[0].Box;
    const QRect at150((b.left() + probe.LeftMarginPixels + 75) / 2, (b.top() + 75) / 2, (b.width() + 1) / 2, (b.height() + 1) / 2);
    EXPECT_GT(Ink(page, at150), 0.05) << "the 3 on the page at " << at150.x() << "," << at150.y();
  }

  // Saved as MusicXML (File > Save As): the triplet and the rest go with it,
  // the invisible note does not stand among the pitches. The file stays
  // beside the pictures for a look in other notation programs.
  const std::string xml = std::string(VX_BUILD_DIR) + "/screenshots/engraving_marks.XML";
  std::filesystem::remove(xml);
  // Another track current and one selected: the export makes the exported
  // track current with none selected.
  const int other = track == 1 ? 2 : 1;
  ChangeCurrentTrack(other);
  Song.TrackVars->Selected[other] = true;
  AnswerFile(xml);
  answers.push_back([track](QDialog* d) {
    auto* save = qobject_cast<TSaveXMLDialog*>(d);
    if (!save) return d->reject();
    save->ListBox1->clearSelection();
    save->ListBox1->item(track - 1)->setSelected(true);
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text().remove('&') == "OK") return b->click();
    d->reject();
  });
  form->MenuSaveAs->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  std::ifstream in(xml);
  ASSERT_TRUE(in.good()) << xml;
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<actual-notes>3</actual-notes>"), std::string::npos);
  EXPECT_NE(text.str().find("<rest"), std::string::npos);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, track);
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_FALSE(Song.TrackVars->Selected[t]) << t;
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

// G#4 on a guitar tablature: without a hand position on string 1 at fret 4;
// at position 5 (clicked in the guitar window) on string 2 at fret 9.
TEST_F(EngravingMarksEndToEnd, TablatureFollowsTheGuitarHandPosition) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("tab_position");
  TSmf s;
  s.Note(0, 68, 400);
  s.Note(480, 64, 400);
  test::WriteFileBytes(dir + "tab.mid", s.Bytes());
  TStaffWindow* view = OpenSong(dir + "tab.mid");
  ASSERT_NE(view, nullptr);
  // Options: the standard guitar tablature.
  answers.push_back([](QDialog* d) {
    d->findChild<QComboBox*>("TabComboBox")->setCurrentIndex(1);
    d->accept();
  });
  view->OptButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(view->FNShowTablature());
  const auto frets = [view] {
    view->RenderBackBuffer();
    std::vector<std::pair<std::string, int32_t>> out;
    for (const TDrawnText& t : TextsOfKind(*view, 8)) out.emplace_back(t.Text, t.Box.center().y());
    return out;
  };
  auto before = frets();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].first, "4");
  EXPECT_EQ(before[1].first, "0");
  SaveShot(view->BackBuffer(), "window_tab_position_all");

  // The guitar window (Ctrl+7): a click on the position cell of fret 5.
  QTest::keyClick(form.get(), Qt::Key_7, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) Pump();
  TGuitarView* guitar = TGuitarView::Instance;
  ASSERT_NE(guitar, nullptr);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(guitar->parentWidget())) {
    sub->showNormal();
    sub->resize(700, 260);
  }
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(WaitFor([guitar] { return guitar->isVisible(); }, 5000));
  TGuitarWindow* g = guitar->GuitarWindow;
  const TRectI cell = g->Geometry().PositionCells[6];
  QTest::mouseClick(g, Qt::LeftButton, {}, QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(GuitarPosition, 5);
  const auto after = frets();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].first, "9") << "G#4 moves to the B string";
  EXPECT_GT(after[0].second, before[0].second) << "one string line lower";
  EXPECT_EQ(after[1].first, "5") << "E4 moves to the B string at fret 5";
  SaveShot(view->BackBuffer(), "window_tab_position_5");
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

// A beat of three divisions in the editable mode: its pegs stand at its
// thirds, each a dotted grey line, and a click between its first and third
// notes puts the new note on the second third of the beat. A rest put in with
// the Rest box checked is drawn blue.
TEST_F(EngravingMarksEndToEnd, ClicksInABeatOfThreeDivisionsTakeItsThirds) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("micro_pegs");
  TSmf s;
  s.Controller(0, 86, 3);  // three divisions on the treble staff's first beat
  s.Note(0, 72, 140);
  s.Note(320, 76, 140);
  s.Note(480, 77, 400);
  s.Note(960, 79, 400);
  test::WriteFileBytes(dir + "thirds.mid", s.Bytes());
  TStaffWindow* view = OpenSong(dir + "thirds.mid");
  ASSERT_NE(view, nullptr);
  view->EButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  view->RenderBackBuffer();
  view->ActivationTime = 0;  // activated long ago
  const QImage img = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
  SaveShot(img, "window_micro_pegs_editable");
  const NoteRec* c5 = DrawnNote(*view, 72);
  const NoteRec* e5 = DrawnNote(*view, 76);
  ASSERT_NE(c5, nullptr);
  ASSERT_NE(e5, nullptr);
  const int32_t mid = (c5->XPosition + e5->XPosition) / 2;
  // The second third's peg: a dotted grey line between the staves.
  bool grey = false;
  for (int y = view->StaffTop[0] + view->StaffHeight + 2; y < view->StaffTop[1] - view->NoteCharWidth; ++y)
    for (int x = mid - 1; x <= mid + 1; ++x) grey |= QColor(img.pixel(x, y - view->VPos)) == QColor(192, 192, 192);
  EXPECT_TRUE(grey) << "no peg line at x " << mid;
  // A click there (at D5's height) writes D5 on the beat's second third.
  int y = -1;
  for (int yy = view->HeaderH + 1; yy < view->HClient && y < 0; ++yy) {
    bool treble = false;
    if (view->YPosToNoteNum(yy + view->VPos, true, &treble) == 74 && treble) y = yy;
  }
  ASSERT_GT(y, 0);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(mid, y));
  for (int i = 0; i < 5; ++i) Pump();
  const int track = view->TrackNumber;
  int32_t at = -1;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteB == 74 && e->ByteC > 0) at = e->TimeStamp;
  EXPECT_EQ(at, 160) << "the note goes on the second third of the beat";

  // With Rest checked, a click on beat 4's rest makes it a hard rest: drawn blue.
  view->RenderBackBuffer();
  const auto restAt = [view](int32_t from) {
    return std::find_if(view->Rests.begin(), view->Rests.end(), [&](const TDrawnRest& r) { return r.Staff == 1 && r.X > from; });
  };
  const NoteRec* g5 = DrawnNote(*view, 79);
  ASSERT_NE(g5, nullptr);
  auto rest = restAt(g5->XPosition);
  ASSERT_NE(rest, view->Rests.end());
  EXPECT_FALSE(rest->Hard);
  const int32_t restX = rest->X;
  view->RestCheckBox->setChecked(true);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(restX + view->HalfofNoteWidth, y));
  for (int i = 0; i < 5; ++i) Pump();
  bool hardRest = false;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    hardRest |= (e->EventType & 0xF0) == 0xB0 && e->ByteB == 86 && e->ByteC == 37 && e->TimeStamp == 1440;
  ASSERT_TRUE(hardRest) << "a hard-rest controller on beat 4";
  view->RenderBackBuffer();
  rest = restAt(g5->XPosition);
  ASSERT_NE(rest, view->Rests.end());
  EXPECT_TRUE(rest->Hard);
  const QImage after = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
  SaveShot(after, "window_hard_rest_editable");
  int blue = 0;
  for (int yy = view->StaffTop[0]; yy <= view->StaffTop[0] + view->StaffHeight; ++yy)
    for (int x = rest->X; x <= rest->X + view->NoteCharWidth; ++x) {
      const QColor c(after.pixel(x, yy - view->VPos));
      blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
    }
  EXPECT_GT(blue, 5) << "the hard rest is blue";
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

// Beams as the window draws them, two bars a line: two eighths two octaves apart
// get a beam rising a quarter of its width, not the full interval; the
// notes of a triplet with a rest in its middle share one beam over the rest;
// a tie runs from beside one head to beside the next.
TEST_F(EngravingMarksEndToEnd, BeamsRiseAQuarterOfTheirWidthAndReachOverARest) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("beams");
  TSmf s;
  s.Controller(0, 88, 32 + 2);  // two bars a line
  s.Note(0, 64, 200);
  s.Note(240, 88, 200);
  s.Controller(480, 86, 3);  // a triplet on the second beat: C5, a hard rest, D5
  s.Note(480, 72, 140);
  s.Controller(640, 86, 37);
  s.Note(800, 74, 140);
  s.Note(960, 67, 400);
  s.Note(1440, 77, 960);  // F5 tied over the bar line
  test::WriteFileBytes(dir + "beams.mid", s.Bytes());
  TStaffWindow* view = OpenSong(dir + "beams.mid");
  ASSERT_NE(view, nullptr);
  view->RenderBackBuffer();
  SaveShot(view->BackBuffer(), "window_beams");
  const NoteRec* e4 = DrawnNote(*view, 64);
  const NoteRec* e6 = DrawnNote(*view, 88);
  const NoteRec* c5 = DrawnNote(*view, 72);
  const NoteRec* d5 = DrawnNote(*view, 74);
  ASSERT_TRUE(e4 && e6 && c5 && d5);
  ASSERT_EQ(view->Beams.size(), 2u);
  // The steep pair: the beam's rise is cut to a quarter of the stems' distance.
  const TDrawnBeam& steep = view->Beams[0];
  const int32_t w = steep.Right.x() - steep.Left.x();
  ASSERT_GT(w, 0);
  ASSERT_GT(std::abs(e6->YPosition - e4->YPosition), std::lround(0.25 * w)) << "the notes rise more than the beam may";
  EXPECT_NEAR(std::abs(steep.Right.y() - steep.Left.y()), std::lround(0.25 * w), 1);
  EXPECT_LT(steep.Right.y(), steep.Left.y()) << "rising with the notes";
  // Over the rest: one beam from C5's stem to D5's, the rest drawn between them.
  const TDrawnBeam& over = view->Beams[1];
  EXPECT_NEAR(over.Left.x(), c5->XPosition, view->NoteCharWidth);
  EXPECT_NEAR(over.Right.x(), d5->XPosition, view->NoteCharWidth);
  const bool restBetween = std::any_of(view->Rests.begin(), view->Rests.end(), [&](const TDrawnRest& r) {
    return r.Staff == 1 && r.X > c5->XPosition && r.X < d5->XPosition;
  });
  EXPECT_TRUE(restBetween);
  // The tie over the bar line runs from beside the first F5's head to beside the second's.
  std::vector<const NoteRec*> f5;
  for (int i = 1; i <= view->NumberOfNotes; ++i)
    if (view->NoteArray[i].NoteNumber == 77) f5.push_back(&view->NoteArray[i]);
  ASSERT_EQ(f5.size(), 2u);
  ASSERT_EQ(view->Ties.size(), 1u);
  const int32_t beside = std::lround(view->HalfofNoteWidth * 1.4);
  EXPECT_EQ(view->Ties[0].left(), f5[0]->XPosition + beside);
  EXPECT_EQ(view->Ties[0].right() + 1, f5[1]->XPosition - beside);
  EXPECT_GE(view->Ties[0].height(), std::lround(1.5 * view->NoteDistance));

  // Printed at eighth-note resolution (as the lead sheet options may ask):
  // the off-beat eighth keeps its own time, which slurs, hairpins and the
  // MusicXML capture go by.
  const uint8_t resolution = PrintSet.NotationResolution;
  PrintSet.NotationResolution = 2;
  TNotationPagePrinter probe(view->TrackNumber, true);
  QImage scratch(2400, 3150, QImage::Format_RGB32);
  QPainter p(&scratch);
  probe.PrintSetup(&p, 2400, 3150, 300);
  probe.PrintPage(&p, 1);
  p.end();
  PrintSet.NotationResolution = resolution;
  const NoteRec* printed = DrawnNote(probe, 88);
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(printed->GridTime, 240);
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

// Accidentals over a line: C#5 then C5 in one bar gives C5 a natural; a C5
// in the next bar gets a courtesy natural in parentheses; a C5 after that in
// the same bar gets none.
TEST_F(EngravingMarksEndToEnd, AnEarlierBarsSharpGivesACourtesyNatural) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("courtesy");
  TSmf s;
  s.Controller(0, 88, 32 + 2);  // two bars a line
  s.Note(0, 73, 400);
  s.Note(480, 72, 400);
  s.Note(960, 73, 400);
  s.Note(1920, 72, 400);
  s.Note(2400, 72, 400);
  test::WriteFileBytes(dir + "courtesy.mid", s.Bytes());
  TStaffWindow* view = OpenSong(dir + "courtesy.mid");
  ASSERT_NE(view, nullptr);
  view->RenderBackBuffer();
  SaveShot(view->BackBuffer(), "window_courtesy_natural");
  std::map<int32_t, int16_t> fsn;  // by time
  for (int i = 1; i <= view->NumberOfNotes; ++i)
    if (view->NoteArray[i].SeqPtr) fsn[view->NoteArray[i].SeqPtr->TimeStamp] = view->NoteArray[i].FSNValue;
  ASSERT_EQ(fsn.size(), 5u);
  EXPECT_EQ(fsn[480], 2) << "a natural after the sharp in the bar";
  EXPECT_EQ(fsn[1920], 3) << "a courtesy natural in the next bar";
  EXPECT_EQ(fsn[2400], -2) << "nothing more in that bar";
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

}  // namespace
}  // namespace vx
