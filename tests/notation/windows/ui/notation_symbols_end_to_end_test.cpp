// Notation symbols and options as a musician meets them: the program's own
// start-up offscreen with a fresh home, a MIDI file opened from the File
// menu, its notation window from Window > Notation, symbols put on the staff
// through the popup's insertion (the "Notation Event" dialog answered), and
// the options changed in "Other Notation Options". The pictures stay in
// build/screenshots.
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/input_state.h"
#include "core/ui_services.h"
#include "mainwindow/child_windows.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/ui/notation_event_dialog.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "notation/windows/ui/staff_window.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/meter_map.h"
#include "song/song_chords.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

constexpr int kSymbolsPpq = 480;

// Format 0, 4/4: bar 1 climbs E4 F4 G4 A4 (stems up), bar 2 falls C6 B5 A5
// G5 (stems down), quarters at velocity 100 on channel 1.
std::string SymbolsTwoBarSong() {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08};
  const uint8_t pitches[] = {64, 65, 67, 69, 84, 83, 81, 79};
  bool first = true;
  for (uint8_t p : pitches) {
    body.push_back(first ? 0x00 : 0x3C);  // 60 ticks after the previous note's end
    first = false;
    body.insert(body.end(), {0x90, p, 100, 0x83, 0x24, 0x80, p, 0});  // 420 ticks long
  }
  body.insert(body.end(), {0x3C, 0xFF, 0x2F, 0x00});
  std::string bytes = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) bytes.push_back(static_cast<char>(n >> sh));
  bytes.append(body.begin(), body.end());
  return bytes;
}

void SaveSymbolsShot(const QImage& img, const std::string& name) {
  const std::string dir = std::string(VX_BUILD_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  img.save(QString::fromStdString(dir + "/" + name + ".png"));
}

class NotationSymbolsEndToEnd : public test::ProgramTest {
 protected:
  TStaffWindow* OpenSong() {
    const std::string dir = test::MakeTempDir("notation_symbols");
    test::WriteFileBytes(dir + "symbols.mid", SymbolsTwoBarSong());
    AnswerFile(dir + "symbols.mid");
    form->MenuOpen->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    for (int t = 1; t <= kSongTrackCount && !slot; ++t)
      if (Song.TrackEventHeads[t]) slot = t;
    EXPECT_GT(slot, 0);
    ChangeCurrentTrack(slot);
    form->MenuStaffView->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    TStaffWindow* view = form->findChild<TStaffWindow*>();
    if (view) {
      view->resize(1400, 560);
      for (int i = 0; i < 5; ++i) Pump();
      view->RenderBackBuffer();
    }
    return view;
  }
  // A symbol put on the staff from the popup at a tick; a region from..thru
  // for a slur, the dialog's offset as given.
  void InsertSymbol(TStaffWindow* view, uint8_t type, int32_t at, int32_t thru, int offset, int32_t clickY) {
    FromValue = at;
    ThruValue = thru;
    StaffDraw.FromThruHighNote = thru != at ? 96 : 255;
    StaffDraw.FromThruLowNote = thru != at ? 40 : 255;
    if (type != nsSectionLetter)
      answers.push_back([offset](QDialog* d) {
        auto* dlg = qobject_cast<TNotationEventDlg*>(d);
        if (!dlg) return d->reject();
        dlg->SpinEdit1->setValue(offset);
        dlg->CheckBox1->setChecked(type_snaps(dlg));
        dlg->OK->click();
      });
    view->PopupClickTime = at;
    view->PopupClickY = clickY - view->VPos;
    view->InsertSymbol(type, static_cast<uint8_t>(offset));
    FromValue = ThruValue = 0;
    StaffDraw.FromThruHighNote = StaffDraw.FromThruLowNote = 255;
    view->RenderBackBuffer();
  }
  // Chord heights snap to their beat; slurs take the region as it stands.
  static bool type_snaps(TNotationEventDlg* dlg) { return dlg->EventType == nsChordHeightAdjustment; }
  // The notes of the treble staff drawn at ticks from..to.
  static std::vector<const NoteRec*> TrebleNotes(const TStaffWindow* v, int32_t from, int32_t to) {
    std::vector<const NoteRec*> out;
    for (int32_t i = 1; i <= v->NumberOfNotes; ++i)
      if (v->NoteArray[i].NoteIsTreble && v->NoteArray[i].GridTime >= from && v->NoteArray[i].GridTime <= to)
        out.push_back(&v->NoteArray[i]);
    return out;
  }
  static int SymbolCount(const TStaffWindow* v, uint8_t type) {
    return static_cast<int>(std::count_if(v->Symbols.begin(), v->Symbols.end(), [type](const TDrawnSymbol& s) { return s.Type == type; }));
  }
  static int32_t CurveAt(const TStaffWindow* v, int32_t x) { return v->TheSlur.OutY_Ary.at(static_cast<size_t>(x)); }
  static const TDrawnText* ChordText(const TStaffWindow* v, const std::string& text) {
    for (const TDrawnText& t : v->Texts)
      if (t.Kind == 2 && t.Text == text) return &t;
    return nullptr;
  }
  int slot = 0;
};

TEST_F(NotationSymbolsEndToEnd, SlursFollowTheStemsAndTheirShiftAndChordsStandClearOfThem) {
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong();
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->FirstQNoteTime + view->TicksPerScreen, MeasureToTick(3)) << "both bars in one line";
  const int32_t trebleMiddle = view->StaffTop[0] + view->StaffHeight / 2;
  const int32_t h = view->HalfofNoteWidth;

  // Over bar 1's stems-up notes the slur runs below every head.
  InsertSymbol(view, nsSlur, 0, 1800, 0, trebleMiddle);
  ASSERT_EQ(SymbolCount(view, nsSlur), 1);
  const std::vector<const NoteRec*> low = TrebleNotes(view, 0, 1440);
  ASSERT_EQ(low.size(), 4u);
  for (const NoteRec* n : low) EXPECT_GT(CurveAt(view, n->XPosition), n->YPosition + h) << "below the head at " << n->GridTime;

  // Over bar 2's stems-down notes it arches above them; the dialog's offset
  // of -2 staff steps lifts the whole curve by two steps.
  const int32_t bar2 = MeasureToTick(2);
  InsertSymbol(view, nsSlur, bar2, bar2 + 1800, 0, trebleMiddle);
  const std::vector<const NoteRec*> high = TrebleNotes(view, bar2, bar2 + 1440);
  ASSERT_EQ(high.size(), 4u);
  const int32_t mid = (high[1]->XPosition + high[2]->XPosition) / 2;
  for (const NoteRec* n : high) EXPECT_LT(CurveAt(view, n->XPosition), n->YPosition - h) << "above the head at " << n->GridTime;
  const int32_t plain = CurveAt(view, mid);
  answers.push_back([](QDialog* d) {
    auto* dlg = qobject_cast<TNotationEventDlg*>(d);
    if (!dlg) return d->reject();
    dlg->Button1->click();  // "OK - Remove Event"
  });
  view->PopupClickTime = bar2;
  view->PopupClickY = trebleMiddle - view->VPos;
  view->InsertSymbol(nsSlur, 0);
  view->RenderBackBuffer();
  ASSERT_EQ(SymbolCount(view, nsSlur), 1) << "the bar 2 slur removed";
  InsertSymbol(view, nsSlur, bar2, bar2 + 1800, -2, trebleMiddle);
  EXPECT_EQ(plain - CurveAt(view, mid), static_cast<int32_t>(std::lround(2 * view->NoteDistance)));

  // A chord on bar 2's second beat sits with its bottom on the slur.
  uint16_t chord = 0, none = 0;
  ASSERT_TRUE(ParseChordText("C", chord, none));
  SongChords[5] = chord;
  view->RenderBackBuffer();
  const TDrawnText* c = ChordText(view, ChordToText(chord));
  ASSERT_NE(c, nullptr);
  const int32_t baseline = c->Box.top() + QFontMetrics(view->ChordFont).ascent();
  int32_t slurTop = INT32_MAX;
  for (int32_t x = c->Box.left(); x <= c->Box.right(); ++x)
    if (CurveAt(view, x) >= 0) slurTop = std::min(slurTop, CurveAt(view, x));
  ASSERT_NE(slurTop, INT32_MAX) << "the chord stands over the slur";
  EXPECT_LE(baseline, slurTop);
  SaveSymbolsShot(view->BackBuffer().convertToFormat(QImage::Format_RGB32), "notation_symbols_slurs");

  // Printed through the window's Print button ("OK - Print to PDF").
  const std::string pdf = std::string(VX_BUILD_DIR) + "/screenshots/notation_symbols.pdf";
  std::filesystem::remove(pdf);
  answers.push_back([](QDialog* d) {
    auto* options = qobject_cast<TPrintOptions*>(d);
    if (!options) return d->reject();
    options->Button1->click();
  });
  AnswerFile(pdf);
  view->PrintButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(std::filesystem::exists(pdf)) << ::testing::PrintToString(boxes);

  // The same score as MusicXML beside the pictures, for reading it in other programs.
  const std::string xml = std::string(VX_BUILD_DIR) + "/screenshots/notation_symbols.xml";
  std::filesystem::remove(xml);
  AnswerFile(xml);
  answers.push_back([this](QDialog* d) {
    auto* save = qobject_cast<TSaveXMLDialog*>(d);
    if (!save) return d->reject();
    save->ListBox1->clearSelection();
    save->ListBox1->item(slot - 1)->setSelected(true);
    for (QPushButton* b : save->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("OK")) return b->click();
    d->reject();
  });
  form->MenuSaveAs->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(std::filesystem::exists(xml));

  // Holding Ctrl while the screen repaints leaves the slurs out.
  const auto saved = UiServices.KeyIsDown;
  UiServices.KeyIsDown = [](int vk) { return vk == VK_CONTROL; };
  view->RenderBackBuffer();
  UiServices.KeyIsDown = saved;
  EXPECT_EQ(SymbolCount(view, nsSlur), 0);
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

// A slur from bar 2's last note to half a beat later runs from that note to
// the peg before its end; one over the empty bass staff of bar 1 arches over
// that staff.
TEST_F(NotationSymbolsEndToEnd, SlursOverOneNoteOrNoneAreDrawn) {
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong();
  ASSERT_NE(view, nullptr);
  const int32_t trebleMiddle = view->StaffTop[0] + view->StaffHeight / 2;
  const int32_t bassMiddle = view->StaffTop[1] + view->StaffHeight / 2;
  const int32_t bar2 = MeasureToTick(2);
  InsertSymbol(view, nsSlur, bar2 + 1440, bar2 + 1800, 0, trebleMiddle);
  const std::vector<const NoteRec*> last = TrebleNotes(view, bar2 + 1440, bar2 + 1440);
  ASSERT_EQ(last.size(), 1u);
  const auto slurs = [view] {
    std::vector<QRect> out;
    for (const TDrawnSymbol& s : view->Symbols)
      if (s.Type == nsSlur) out.push_back(s.Box);
    return out;
  };
  ASSERT_EQ(slurs().size(), 1u) << "the slur from one note is drawn";
  const QRect one = slurs()[0];
  EXPECT_NEAR(one.left(), last[0]->XPosition, view->NoteCharWidth);
  EXPECT_GT(one.right(), last[0]->XPosition + view->NoteCharWidth) << "it runs on past the note";
  EXPECT_LT(one.right(), view->TicksToXPos(MeasureToTick(3))) << "and ends before the next bar";

  InsertSymbol(view, nsSlur, 0, 960, 0, bassMiddle);
  ASSERT_EQ(slurs().size(), 2u) << "the slur over no notes is drawn";
  const QRect none = slurs()[0];  // the lower staff's slurs are drawn first
  EXPECT_LT(none.right(), view->TicksToXPos(960) + view->NoteCharWidth);
  EXPECT_LT(none.bottom(), view->StaffTop[1]) << "over the bass staff";
  EXPECT_GT(none.bottom(), view->StaffTop[0] + view->StaffHeight) << "below the treble staff";
  SaveSymbolsShot(view->BackBuffer().convertToFormat(QImage::Format_RGB32), "notation_symbols_short_slurs");
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

// A bar's own section letter (as the chord sheet sets it) stands boxed on
// the upper staff's top line, centred on the bar's start, on screen and in
// the printed layout.
TEST_F(NotationSymbolsEndToEnd, ABarsSectionLetterStandsOnItsStart) {
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong();
  ASSERT_NE(view, nullptr);
  SetBarSectionLetter(2, 2);
  view->RenderBackBuffer();
  std::vector<TDrawnText> letters;
  for (const TDrawnText& t : view->Texts)
    if (t.Kind == 5) letters.push_back(t);
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0].Text, "B");
  EXPECT_NEAR(letters[0].Box.bottom(), view->StaffTop[0], 1);
  EXPECT_NEAR(letters[0].Box.center().x(), view->TicksToXPos(MeasureToTick(2)), 2);
  const QImage img = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  const QRect b = letters[0].Box.translated(0, -view->VPos);
  for (int y = b.top(); y <= b.bottom(); ++y)
    for (int x = b.left(); x <= b.right(); ++x) dark += qGray(img.pixel(x, y)) < 128;
  EXPECT_GT(dark, b.width()) << "the box and its letter are drawn";
  SaveSymbolsShot(img, "notation_symbols_bar_letter");
  // The printed layout shows it too.
  TNotationPagePrinter probe(view->TrackNumber, true);
  QImage scratch(2400, 3150, QImage::Format_RGB32);
  QPainter painter(&scratch);
  probe.PrintSetup(&painter, 2400, 3150, 300);
  probe.PrintPage(&painter, 1);
  painter.end();
  EXPECT_EQ(std::count_if(probe.Texts.begin(), probe.Texts.end(), [](const TDrawnText& t) { return t.Kind == 5 && t.Text == "B"; }), 1);
  SetBarSectionLetter(2, 0);
  view->RenderBackBuffer();
  EXPECT_TRUE(std::none_of(view->Texts.begin(), view->Texts.end(), [](const TDrawnText& t) { return t.Kind == 5; }));
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

TEST_F(NotationSymbolsEndToEnd, ChordHeightSymbolsMoveTheirChordAndSectionLettersAreDrawn) {
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong();
  ASSERT_NE(view, nullptr);
  uint16_t chord = 0, none = 0;
  ASSERT_TRUE(ParseChordText("G7", chord, none));
  SongChords[1] = chord;  // bar 1, beat 2
  view->RenderBackBuffer();
  const TDrawnText* before = ChordText(view, ChordToText(chord));
  ASSERT_NE(before, nullptr);
  const int32_t y0 = before->Box.top();
  const int32_t trebleMiddle = view->StaffTop[0] + view->StaffHeight / 2;
  // The "Chord Height Adjustment" symbol at the beat, 2 steps down, then one 3 steps up instead.
  struct Case {
    int Offset;
    int Steps;
  } cases[] = {{2, 2}, {-3, -3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Offset);
    InsertSymbol(view, nsChordHeightAdjustment, kSymbolsPpq, kSymbolsPpq, k.Offset, trebleMiddle);
    const TDrawnText* after = ChordText(view, ChordToText(chord));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Box.top() - y0, static_cast<int32_t>(std::lround(k.Steps * view->NoteDistance)));
    // The next case replaces it.
    answers.push_back([](QDialog* d) {
      auto* dlg = qobject_cast<TNotationEventDlg*>(d);
      if (!dlg) return d->reject();
      dlg->Button1->click();
    });
    view->PopupClickTime = kSymbolsPpq;
    view->PopupClickY = trebleMiddle - view->VPos;
    view->InsertSymbol(nsChordHeightAdjustment, 0);
  }
  view->RenderBackBuffer();
  EXPECT_EQ(ChordText(view, ChordToText(chord))->Box.top(), y0) << "removed: back at its place";

  // A section letter from the popup, clicked above the treble staff at bar 2,
  // is drawn boxed there.
  const int32_t bar2 = MeasureToTick(2);
  const int32_t clickY = view->StaffTop[0] - static_cast<int32_t>(6 * view->NoteDistance);
  EXPECT_EQ(SymbolCount(view, nsSectionLetter), 0);
  InsertSymbol(view, nsSectionLetter, bar2, bar2, 3, clickY);
  ASSERT_EQ(SymbolCount(view, nsSectionLetter), 1);
  auto letter = std::find_if(view->Texts.begin(), view->Texts.end(), [](const TDrawnText& t) { return t.Kind == 5; });
  ASSERT_NE(letter, view->Texts.end());
  EXPECT_EQ(letter->Text, "C");
  EXPECT_NEAR(letter->Box.left(), view->TicksToXPos(bar2), 1);
  EXPECT_NEAR(letter->Box.bottom(), clickY, 3 * view->NoteDistance) << "at the height clicked";
  // Its ink is on the screen.
  const QImage img = view->BackBuffer().convertToFormat(QImage::Format_RGB32);
  SaveSymbolsShot(img, "notation_symbols_letter_height");
  int dark = 0;
  const QRect box = letter->Box.translated(0, -view->VPos);
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) dark += qGray(img.pixel(x, y)) < 128;
  EXPECT_GT(dark, letter->Box.width() + letter->Box.height()) << "box and letter drawn";
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

TEST_F(NotationSymbolsEndToEnd, OtherNotationOptionsSetTheInsertChannelAndTheNoteHint) {
  ASSERT_TRUE(StartUp());
  TStaffWindow* view = OpenSong();
  ASSERT_NE(view, nullptr);
  // Both boxes ticked in "Other Notation Options", reached from the window's Options button.
  answers.push_back([](QDialog* d) {
    auto* other = d->findChild<QPushButton*>("OtherOptions");
    if (!other) return d->reject();
    test::SaveScreenshot(d, QStringLiteral("notation_window_options"));
    other->click();
    d->accept();
  });
  answers.push_back([](QDialog* d) {
    auto* existing = d->findChild<QCheckBox*>("ExistingChannelCheckBox");
    auto* hint = d->findChild<QCheckBox*>("HintCheckbox");
    if (!existing || !hint) return d->reject();
    existing->setChecked(true);
    hint->setChecked(true);
    test::SaveScreenshot(d, QStringLiteral("other_notation_options"));
    d->accept();
  });
  view->OptButton->click();
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(UseExistingChannel, 1);
  EXPECT_EQ(ShowNoteHint, 1);

  // A note clicked onto the staff takes the track's channel.
  Song.TrackVars->Channel[slot] = 5;
  view->SetToNotationMode(2);
  view->RenderBackBuffer();
  const int x = view->GridArray[0][3];
  const int y = view->StaffTop[0] + view->StaffHeight - static_cast<int>(10 * view->NoteDistance) - view->VPos;
  view->ActivationTime = 0;
  view->LButtonDown(x, y, Qt::NoModifier);
  view->LButtonUp(x, y, Qt::NoModifier);
  int inserted = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && (e->EventType & 0x0F) == 4) ++inserted;
  EXPECT_EQ(inserted, 1) << "one note on channel 5";

  // Resting on a note shows its five properties.
  for (int i = 0; i < 5; ++i) Pump();
  const std::vector<const NoteRec*> notes = TrebleNotes(view, 0, 0);
  ASSERT_FALSE(notes.empty());
  view->MouseMove(notes[0]->XPosition, notes[0]->YPosition - view->VPos, Qt::NoModifier);
  for (int i = 0; i < 100 && !(view->NoteHintWindow && view->NoteHintWindow->isVisible()); ++i) {
    QThread::msleep(10);
    Pump();
  }
  ASSERT_NE(view->NoteHintWindow, nullptr);
  ASSERT_TRUE(view->NoteHintWindow->isVisible());
  const QStringList lines = view->NoteHintWindow->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0].toStdString(), PS(2489) + " " + NoteNameWithOctave(64));
  EXPECT_EQ(lines[1].toStdString(), PS(2490) + " 1");
  EXPECT_EQ(lines[2].toStdString(), PS(2491) + " 100");
  EXPECT_EQ(lines[3].toStdString(), PS(2492) + " 1:1:0");
  // The Auto note clicked in at tick 240 ended it there, at 80 %.
  EXPECT_EQ(lines[4].toStdString(), PS(2493) + " 0:192");
  // Moving off the notes hides it once the mouse rests there.
  view->MouseMove(5, 5, Qt::NoModifier);
  for (int i = 0; i < 100 && view->NoteHintWindow->isVisible(); ++i) {
    QThread::msleep(10);
    Pump();
  }
  EXPECT_FALSE(view->NoteHintWindow->isVisible());
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}


// Format 0 at 480 ticks a quarter: beat 1 written in five divisions on both
// staves (controllers 86 and 85), quintuplet sixteenths of sharps above and
// of naturals below, then quarters.
std::string QuintupletsOnBothStavesSong() {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08, 0x00, 0xB0, 86, 5, 0x00, 0xB0, 85, 5};
  const uint8_t upper[] = {73, 75, 78, 80, 82}, lower[] = {48, 50, 52, 53, 55};
  for (int i = 0; i < 5; ++i) {
    body.insert(body.end(), {0x00, 0x90, upper[i], 100, 0x00, 0x90, lower[i], 100});
    body.insert(body.end(), {0x60, 0x80, upper[i], 0, 0x00, 0x80, lower[i], 0});  // 96 ticks later
  }
  for (int beat = 1; beat < 4; ++beat) {
    body.insert(body.end(), {0x00, 0x90, 72, 100, 0x00, 0x90, 48, 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, 72, 0, 0x00, 0x80, 48, 0});
  }
  return test::FormatZeroMidiFile(body);
}

TEST_F(NotationSymbolsEndToEnd, QuintupletsStruckTogetherStandOneAboveTheOther) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("notation_quintuplets");
  test::WriteFileBytes(dir + "quintuplets.mid", QuintupletsOnBothStavesSong());
  AnswerFile(dir + "quintuplets.mid");
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackEventHeads[t]) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  TStaffWindow* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  view->resize(1400, 560);
  for (int i = 0; i < 5; ++i) Pump();
  view->RenderBackBuffer();
  ASSERT_TRUE(view->EngraverSpacingApplies());
  // Each sixteenth of the upper quintuplet stands over the one struck with it below.
  std::map<int32_t, std::pair<int32_t, int32_t>> xs;  // tick -> (upper x, lower x)
  for (int32_t i = 1; i <= view->NumberOfNotes; ++i) {
    const NoteRec& n = view->NoteArray[i];
    if (!n.SeqPtr || n.SeqPtr->TimeStamp >= 480) continue;
    (n.NoteIsTreble ? xs[n.SeqPtr->TimeStamp].first : xs[n.SeqPtr->TimeStamp].second) = n.XPosition;
  }
  ASSERT_EQ(xs.size(), 5u);
  int32_t last = -1;
  for (const auto& [tick, x] : xs) {
    EXPECT_GT(x.first, 0) << tick;
    EXPECT_EQ(x.first, x.second) << "at tick " << tick;
    EXPECT_GT(x.first, last) << "the pegs go left to right";
    last = x.first;
  }
  SaveSymbolsShot(view->BackBuffer(), "notation_quintuplets_both_staves");
  EXPECT_TRUE(unexpected.empty()) << (unexpected.empty() ? "" : unexpected.front());
}

}  // namespace
}  // namespace vx
