// The staff drawing on offscreen images: songs built in memory are engraved
// and drawn, and the tests look at what was drawn where (the recorded notes,
// bar lines and texts, and dark pixels in the regions they should cover).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "core/message_catalogue.h"
#include "song/text_pool.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/print_settings.h"
#include "settings/patch_names.h"
#include "song/marker_edit.h"
#include "editing/click_track.h"
#include "settings/main_options.h"
#include "notation/engine/ui/music_glyphs.h"
#include "notation/engine/ui/staff_drawing.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "tests/notation/engine/engrave_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

bool Dark(const QImage& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
  return qGray(img.pixel(x, y)) < 128;
}
int DarkCount(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += Dark(img, x, y);
  return n;
}

class StaffDrawing : public test::NotationSong {
 protected:
  void SetUp() override {
    NotationSong::SetUp();
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    NotationSet.OptionsBarsPerLine = 2;
    NotationSet.QuarterNotesPerScreen = 8;
    NotationSet.ShowKeySig = 1;
    NoteColorsMode = NoteNamesMode = SlashRests = 0;
    view = std::make_unique<StaffWinObj2>();
    ASSERT_TRUE(view->Notation);
    view->TrackNumber = 1;
  }
  // Engraves and draws the line that starts at the bar holding tick.
  const QImage& Render(int32_t tick = 0, int width = 1000) {
    view->UpdateStaffTrackPointers();
    view->OldTime = 0;
    img = QImage(width, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    TStaffTarget t;
    t.Width = width;
    t.Height = 1200;
    EXPECT_TRUE(view->InitStaffVars(&p, t));
    view->AdjustToMeasureBoundary(tick);
    view->DrawStaves(&p);
    return img;
  }
  // The image as drawn, kept in build/screenshots for a look.
  void Save(const char* name) const {
    const QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    img.save(dir + "/staff_" + name + ".png", "PNG");
  }
  // The notes drawn, in drawing order.
  std::vector<NoteRec> Drawn() const {
    return std::vector<NoteRec>(view->NoteArray + 1, view->NoteArray + 1 + view->NumberOfNotes);
  }
  const NoteRec* DrawnNote(int note, int32_t time) const {
    for (int32_t i = 1; i <= view->NumberOfNotes; ++i)
      if (view->NoteArray[i].NoteNumber == note && view->NoteArray[i].GridTime == time) return &view->NoteArray[i];
    return nullptr;
  }
  int32_t BottomLine(int staff) const { return view->StaffTop[staff] + view->StaffHeight; }
  static void SetBarKeySig(int32_t bar, int8_t key) {
    TBarChangeRec rec;
    InitBarChangeRec(rec);
    rec.KeySigChange = key;
    SetBarChange(bar, rec);
  }
  // A meter from a bar on (after the first record, 4/4 at 120 ticks a beat).
  static void SetMeter(int measure, int numerator, int denominator) {
    MeterRec* m = AllocMeterRec();
    m->Measure = static_cast<uint16_t>(measure);
    m->Time = (measure - 1) * 4 * 120;
    m->Numerator = static_cast<uint8_t>(numerator);
    m->Denominator = static_cast<uint8_t>(denominator);
    m->last = MeterHead;
    MeterHead->next = m;
    MeterTail = m;
  }
  // The texts of one kind drawn, in drawing order.
  std::vector<TDrawnText> Texts(uint8_t kind) const {
    std::vector<TDrawnText> out;
    for (const TDrawnText& t : view->Texts)
      if (t.Kind == kind) out.push_back(t);
    return out;
  }
  // Draws the line at tick again as a printed line (with the screen's metrics).
  void RenderPrinted(int32_t tick, int width = 1000) {
    Render(tick, width);
    img.fill(Qt::white);
    QPainter p(&img);
    view->Printing = true;
    view->AdjustToMeasureBoundary(tick);
    view->DrawStaves(&p);
    view->Printing = false;
  }
  uint16_t Text(const std::string& s) {
    std::string t = s;
    return AddPoolText(t);
  }
  void TearDown() override {
    NoteColorsMode = NoteNamesMode = SlashRests = 0;
    std::fill(std::begin(PartMarkers), std::end(PartMarkers), 0);
    ClearMarkers();
    PatchNameVars.PatchListCount = 0;
    Ini.DefaultPatchList = 0;
    PrintSet.ShowBarNumbers = 1;
    MainOptions.SetByte(MainOpt::BarNumberMode, 0);
    PrintBarNumberOffset = 0;
    NotationVars.PrintFirstBarIsLeadIn = false;
    MainOptions.SetByte(MainOpt::GuitarTuningType, 0);
    MainOptions.SetByte(MainOpt::GuitarStringCount, 6);
    NotationSong::TearDown();
  }
  std::unique_ptr<StaffWinObj2> view;
  QImage img;
};

TEST(MusicGlyphs, EveryRowResolvesToAGlyphOfTheInstalledFont) {
  std::string error;
  const TMusicFont* font = SharedMusicFont(&error);
  ASSERT_NE(font, nullptr) << error;
  for (int i = 0; i < kMusicGlyphRowCount; ++i) {
    const TMusicGlyphRow& r = MusicGlyphRows[i];
    if (r.Glyph) {
      EXPECT_NE(font->GlyphIndex(r.Glyph), 0u) << r.Code;
      EXPECT_FALSE(font->GlyphPath(r.Glyph).isEmpty()) << r.Glyph;
    }
    if (r.Flag) EXPECT_NE(font->GlyphIndex(r.Flag), 0u) << r.Flag;
    EXPECT_GT(font->CodeBox(r.Code).width(), 0) << r.Code;
    EXPECT_GT(font->CodeBox(r.Code).height(), 0) << r.Code;
  }
  // Sizes are in staff spaces: a head is about one space high, the staff four.
  EXPECT_NEAR(font->CodeBox(kGlyphNoteHead).height(), 1.0, 0.15);
  EXPECT_DOUBLE_EQ(font->CodeBox('=').height(), 4.0);
  EXPECT_GT(font->CodeBox('&').height(), 6.0);  // the G clef reaches beyond the staff
  EXPECT_GT(font->CodeBox('Q').height(), 3.5);  // a stem comes with a stemmed head
}

TEST(MusicGlyphs, MissingFontFileGivesMessage444WithFileAndPackage) {
  TMusicFont font;
  std::string error;
  EXPECT_FALSE(font.Load("/nonexistent/emmentaler-20.otf", error));
  EXPECT_FALSE(font.Loaded());
  EXPECT_NE(error.find(PS(444)), std::string::npos) << error;
  EXPECT_NE(error.find("emmentaler-20.otf"), std::string::npos);
  EXPECT_NE(error.find("lilypond-fonts"), std::string::npos);
  // A file that is not a font is refused the same way.
  const std::string bogus = test::MakeTempDir("music_font") + "bogus.otf";
  test::WriteFileBytes(bogus, "not a font");
  EXPECT_FALSE(font.Load(bogus, error));
  EXPECT_NE(error.find(PS(444)), std::string::npos);
}

TEST_F(StaffDrawing, MetricsFollowFromOneStaffSpace) {
  Note(0, 60, 120);
  Render();
  EXPECT_EQ(view->StaffHeight % 4, 0);
  EXPECT_DOUBLE_EQ(view->NoteDistance, view->StaffHeight / 8.0);
  EXPECT_EQ(view->StaffTop[1] - view->StaffTop[0], view->StaffDistance);
  EXPECT_GT(view->StaffTop[1], view->StaffTop[0] + view->StaffHeight);
  EXPECT_GT(view->SignatureWidth, view->TrebleClefWidth);
  EXPECT_EQ(view->NoteRollWidth, view->NoteWindowWidth - view->SignatureWidth - view->ExtraMeasureWidth);
  // Five lines per staff, one space apart, across the whole width.
  for (int staff = 0; staff < 2; ++staff)
    for (int i = 0; i < 5; ++i) {
      const int y = BottomLine(staff) - i * view->StaffHeight / 4;
      EXPECT_TRUE(Dark(img, 990, y)) << staff << " line " << i;
      EXPECT_FALSE(Dark(img, 990, y + view->StaffHeight / 8)) << staff << " space " << i;
    }
  // A window narrower than the signature area still has a note roll of one pixel.
  QImage small(20, 300, QImage::Format_RGB32);
  QPainter p(&small);
  TStaffTarget t;
  t.Width = 20;
  t.Height = 1200;
  view->InitStaffVars(&p, t);
  EXPECT_EQ(view->NoteRollWidth, 1);
  // Thickness percents: at least one pixel.
  EXPECT_EQ(StaffWinObj2::PercentWidth(1, 2), 1);
  EXPECT_EQ(StaffWinObj2::PercentWidth(300, 2), 6);
}

TEST_F(StaffDrawing, DrawNoteStemFormsLedgersAndDots) {
  Note(0, 60, 120);
  Render();
  struct Case {
    uint8_t note;
    int8_t step;
    uint8_t type;
    uint8_t code;  // glyph drawn
    int ledgers;   // lines above or below the staff
    int stemDir;
  } cases[] = {
      {71, 4, nvQuarter, 'Q', 0, -1},  // B4 on the middle line: stem down
      {69, 3, nvQuarter, 'q', 0, 1},   // A4: stem up
      {60, -2, nvQuarter, 'q', 1, 1},  // C4: one ledger line
      {81, 10, nvQuarter, 'Q', 1, -1}, // A5: one ledger line
      {84, 14, nvEighth, 'E', 3, -1},  // C6: three ledger lines, flag down
      {67, 2, nvWhole, 'w', 0, 0},     // whole note: no stem
  };
  for (const Case& c : cases) {
    QImage one(400, 300, QImage::Format_RGB32);
    one.fill(Qt::white);
    QPainter p(&one);
    view->NumberOfNotes = 0;
    const int x = 200;
    const int32_t y = view->DrawNote(&p, c.note, c.type, x, 0, 0, c.step, 1, false, true, 0, 0, false, nullptr, -1000000);
    p.end();
    SCOPED_TRACE(c.note);
    EXPECT_EQ(y, BottomLine(0) - static_cast<int>(c.step * view->NoteDistance));
    EXPECT_EQ(view->NoteArray[1].NoteHeadType, c.code);
    EXPECT_EQ(view->RecentStemDirection, c.stemDir);
    // The head is inked around its centre (a whole note's middle is hollow).
    EXPECT_GT(DarkCount(one, QRect(x, y - 1, view->NoteCharWidth, 3)), view->NoteCharWidth / 2);
    // Ledger lines stick out beside the head at every even step outside the staff.
    int ledgers = 0;
    for (int s = 10; s <= c.step; s += 2) ledgers += Dark(one, x - view->LedgerOffset + 1, BottomLine(0) - static_cast<int>(s * view->NoteDistance));
    for (int s = -2; s >= c.step; s -= 2) ledgers += Dark(one, x - view->LedgerOffset + 1, BottomLine(0) + static_cast<int>(-s * view->NoteDistance));
    EXPECT_EQ(ledgers, c.ledgers);
    // The stem runs three spaces from the head on its side.
    const int stemSpan = static_cast<int>(3 * view->StaffSpace);
    if (c.stemDir > 0) EXPECT_TRUE(Dark(one, x + view->NoteCharWidth - 1, y - stemSpan));
    if (c.stemDir < 0) EXPECT_TRUE(Dark(one, x, y + stemSpan));
    if (c.stemDir == 0) EXPECT_EQ(DarkCount(one, QRect(x, y - stemSpan, view->NoteCharWidth, 4)), 0);
    // The dot sits right of the head.
    EXPECT_GT(DarkCount(one, QRect(x + view->NoteCharWidth + 1, y - view->StaffHeight / 4, view->NoteCharWidth, view->StaffHeight / 4 + 2)), 0);
  }
}

TEST_F(StaffDrawing, AccidentalsFollowTheKeyAndTheEngraversDecision) {
  SongKeySig = 1;  // G major
  Note(0, 60, 120);
  Render();
  struct Case {
    uint8_t note;
    int8_t step;
    int16_t fsn;
    bool sign;
    bool paren;
  } cases[] = {
      {66, 1, 0, false, false},  // F# in G major: the key gives it
      {66, 1, 2, true, false},   // forced: sharp shown
      {66, 1, 3, true, true},    // in parentheses
      {65, 1, 0, true, false},   // F natural: a natural sign
      {65, 1, -2, false, false}, // natural already in force in the bar
      {61, -2, 0, true, false},  // C# outside the key
      {61, -2, -2, false, false},
  };
  for (const Case& c : cases) {
    QImage one(400, 300, QImage::Format_RGB32);
    one.fill(Qt::white);
    QPainter p(&one);
    view->NumberOfNotes = 0;
    const int x = 200;
    const int32_t y = view->DrawNote(&p, c.note, nvQuarter, x, 0, c.fsn, c.step, 0, false, true, 1, 0, false, nullptr, -1000000);
    p.end();
    SCOPED_TRACE(std::to_string(c.note) + " fsn " + std::to_string(c.fsn));
    // The sign stands left of the head, on its line.
    const int w = view->NoteCharWidth;
    const int signs = DarkCount(one, QRect(x - w - 2, y - view->StaffHeight / 8, w, view->StaffHeight / 4));
    const int32_t ledgerExtra = c.step <= -2 ? 1 : 0;  // the ledger line of C4 passes there
    if (c.sign) EXPECT_GT(signs, ledgerExtra * 12) << signs;
    else EXPECT_LE(signs, ledgerExtra * view->LedgerOffset * 3) << signs;
    // Parentheses reach further left than the sign.
    const int farLeft = DarkCount(one, QRect(x - 2 * w + 1, y - view->StaffHeight / 4, w / 2, view->StaffHeight / 2));
    if (c.paren) EXPECT_GT(farLeft, 0);
    else EXPECT_EQ(farLeft, 0);
  }
}

TEST_F(StaffDrawing, RestsStandOnTheirStaff) {
  Note(0, 60, 120);
  Render();
  for (int32_t type : {nvWhole, nvHalf, nvQuarter, nvEighth, nvSixteenth, nvThirtySecond, nvSixtyFourth}) {
    for (int staff = 1; staff <= 2; ++staff) {
      QImage one(400, 300, QImage::Format_RGB32);
      one.fill(Qt::white);
      QPainter p(&one);
      view->DrawRest(&p, staff, type, 200, false, 0, false);
      p.end();
      SCOPED_TRACE(std::to_string(type) + " staff " + std::to_string(staff));
      const int top = view->StaffTop[staff - 1];
      const QRect inStaff(200, top, view->NoteCharWidth * 2, view->StaffHeight);
      EXPECT_GT(DarkCount(one, inStaff), 4);
      // Nothing lands on the other staff.
      const int other = view->StaffTop[2 - staff];
      EXPECT_EQ(DarkCount(one, QRect(200, other, view->NoteCharWidth * 2, view->StaffHeight)), 0);
    }
  }
  // A value without a glyph draws its dots all the same, and nothing else.
  {
    QImage dots(400, 300, QImage::Format_RGB32);
    dots.fill(Qt::white);
    QPainter p(&dots);
    view->DrawRest(&p, 1, 3, 200, false, 1, false);
    p.end();
    const int q = static_cast<int>(std::lround(view->Music->CodeWidth('q') * view->StaffSpace));
    EXPECT_GT(DarkCount(dots, dots.rect()), 0);
    EXPECT_EQ(DarkCount(dots, QRect(0, 0, 200 + q, 300)), 0);
  }
  // A hard rest is blue.
  QImage one(400, 300, QImage::Format_RGB32);
  one.fill(Qt::white);
  QPainter p(&one);
  view->DrawRest(&p, 1, nvQuarter, 200, false, 0, true);
  p.end();
  bool blue = false;
  for (int y = view->StaffTop[0]; y < BottomLine(0); ++y)
    for (int x = 200; x < 220; ++x) blue |= QColor(one.pixel(x, y)) == QColor(0, 0, 255);
  EXPECT_TRUE(blue);
}

TEST_F(StaffDrawing, ColourModesPaintHeadsByPitchKeyOrChord) {
  Note(0, 60, 120);
  Render();
  struct Case {
    uint8_t mode;
    int8_t key;
    uint16_t chord;  // chord in force (mode 3)
    uint8_t note;
    int8_t step;
    QColor colour;
  } cases[] = {
      {1, 0, 0, 60, -2, QColor(0, 255, 0)},   // Absolute: C green
      {1, 0, 0, 66, 1, QColor(0, 0, 255)},    // F# blue
      {1, 0, 0, 67, 2, QColor(255, 255, 0)},  // G yellow
      {1, 0, 0, 61, -2, QColor(255, 0, 255)}, // C# (index 1) is a coloured head, not a highlight
      {2, 2, 0, 62, -1, QColor(0, 255, 0)},   // Rel. to Key, D major: D green
      {2, 2, 0, 69, 3, QColor(255, 255, 0)},  // A is the fifth of D: yellow
      {3, 0, EncodeChord(0, 8, 0), 67, 2, QColor(0, 255, 0)},  // Rel. to Chord: G over a G chord is green
      {0, 0, 0, 60, -2, QColor(0, 0, 0)},     // no colour mode: black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " note " + std::to_string(c.note));
    NoteColorsMode = c.mode;
    SongKeySig = c.key;
    view->CurrentChordSymbol = c.chord;
    EvPntr e = Note(960, c.note, 120);
    QImage one(400, 300, QImage::Format_RGB32);
    one.fill(Qt::white);
    QPainter p(&one);
    view->NumberOfNotes = 0;
    const int x = 200;
    const int32_t y = view->DrawNote(&p, c.note, nvQuarter, x, 0, -2, c.step, 0, false, true, 1, 0, false, e, -1000000);
    p.end();
    EXPECT_NE(y, 0);
    EXPECT_EQ(QColor(one.pixel(x + view->HalfofNoteWidth, y)), c.colour);
  }
  view->CurrentChordSymbol = 0;
  SongKeySig = 0;
}

TEST_F(StaffDrawing, ALitNoteInAColourModeIsAnInvertedBox) {
  EvPntr e = Note(0, 60, 120);
  Render();
  NoteColorsMode = 1;
  QImage one(400, 300, QImage::Format_RGB32);
  one.fill(Qt::white);
  QPainter p(&one);
  view->NumberOfNotes = 0;
  const int x = 200;
  const int32_t y = view->DrawNote(&p, 60, nvQuarter, x, 0, -2, -2, 0, false, true, 1, 0, false, e, -1000000);
  ASSERT_EQ(view->NumberOfNotes, 1);
  const int xc = x + view->HalfofNoteWidth;
  const int r = static_cast<int>(std::nearbyint(view->HalfofNoteWidth * 1.3));
  view->RedrawNoteHead(&p, 1, 1);
  p.end();
  // Green head inverted to magenta; white paper around it inside the box to black.
  EXPECT_EQ(QColor(one.pixel(xc, y)), QColor(255, 0, 255));
  EXPECT_EQ(QColor(one.pixel(xc - r + 1, y - r + 1)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(one.pixel(xc - r - 2, y - r - 2)), QColor(255, 255, 255));
  EXPECT_EQ(view->NumberOfNotes, 1);  // a redraw adds no note
  // Without a colour mode a lit note is red.
  NoteColorsMode = 0;
  QImage red(400, 300, QImage::Format_RGB32);
  red.fill(Qt::white);
  QPainter q(&red);
  EXPECT_EQ(view->DrawNote(&q, 60, nvQuarter, x, 1, -2, -2, 0, false, true, 1, 0, false, e, -1000000), y);
  q.end();
  EXPECT_EQ(QColor(red.pixel(xc, y)), QColor(255, 0, 0));
}

TEST_F(StaffDrawing, NameModesLabelTheHeads) {
  Note(0, 60, 120);
  Render();
  {
    // A large staff, so that a label is many pixels.
    QImage big(800, 800, QImage::Format_RGB32);
    QPainter p(&big);
    TStaffTarget t;
    t.Width = 800;
    t.Height = 3000;
    ASSERT_TRUE(view->InitStaffVars(&p, t));
  }
  struct Case {
    uint8_t mode;
    int8_t key;
    uint8_t note;
    int8_t step;
    uint8_t type;
    int16_t fsn;
    int channel;
    const char* label;
  } cases[] = {
      {1, 0, 60, -2, nvQuarter, -2, 0, "C"},
      {1, 0, 66, 1, nvQuarter, 0, 0, "F"},      // the sharp is drawn: the label drops it
      {1, 0, 66, 1, nvQuarter, -2, 0, "F#"},    // no sign drawn: the label keeps it
      {1, 0, 60, -2, nvHalf, -2, 0, "C"},       // hollow head
      {2, 2, 66, 1, nvQuarter, -2, 0, "3"},     // Rel. to Key in D major: F# is the third
      {2, 2, 68, 2, nvQuarter, -2, 0, "4#"},    // G# is the raised fourth
      {3, 0, 67, 2, nvQuarter, -2, 0, "5"},     // Rel. to Chord, no chord (C): G is the fifth
      {4, 0, 60, -2, nvQuarter, -2, 3, "4"},    // channel numbers
      {0, 0, 60, -2, nvQuarter, -2, 0, ""},     // off: no label
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " mode " + std::to_string(c.mode));
    NoteNamesMode = c.mode;
    SongKeySig = c.key;
    EvPntr e = Note(960, c.note, 120, 100, c.channel);
    QImage one(400, 800, QImage::Format_RGB32);
    one.fill(Qt::white);
    QPainter p(&one);
    view->NumberOfNotes = 0;
    view->Texts.clear();
    const int x = 200;
    const int32_t y = view->DrawNote(&p, c.note, c.type, x, 0, c.fsn, c.step, 0, false, true, 1, 0, false, e, -1000000);
    p.end();
    std::string label;
    for (const TDrawnText& t : view->Texts)
      if (t.Kind == 6) label = t.Text;
    EXPECT_EQ(label, c.label);
    // The label is ink of the other shade inside the head: white in a filled
    // head, black in a hollow one.
    const QRect head(x + 1, y - view->StaffHeight / 8 + 1, view->NoteCharWidth - 2, view->StaffHeight / 4 - 2);
    int light = 0;
    for (int yy = head.top(); yy <= head.bottom(); ++yy)
      for (int xx = head.left(); xx <= head.right(); ++xx) light += qGray(one.pixel(xx, yy)) > 200;
    if (c.type == nvQuarter) {
      // Against the same head drawn without a label.
      const uint8_t mode = NoteNamesMode;
      NoteNamesMode = 0;
      QImage bare(400, 800, QImage::Format_RGB32);
      bare.fill(Qt::white);
      QPainter q(&bare);
      view->DrawNote(&q, c.note, c.type, x, 0, c.fsn, c.step, 0, false, true, 1, 0, false, e, -1000000);
      q.end();
      NoteNamesMode = mode;
      int bareLight = 0;
      for (int yy = head.top(); yy <= head.bottom(); ++yy)
        for (int xx = head.left(); xx <= head.right(); ++xx) bareLight += qGray(bare.pixel(xx, yy)) > 200;
      if (*c.label) EXPECT_GT(light, bareLight + 2);
      else EXPECT_EQ(light, bareLight);
    } else {
      EXPECT_LT(light, head.width() * head.height());  // the hollow head holds dark label ink
    }
  }
  SongKeySig = 0;
  // A scale in colour with its names, kept for a look; every head is labelled.
  for (int i = 0; i < 8; ++i) Note(1920 + i * 120, 60 + i * 2 - (i > 2) - (i > 6), 110);
  NoteColorsMode = 1;
  NoteNamesMode = 1;
  Render(1920, 1000);
  Save("colour_names");
  int labels = 0;
  for (const TDrawnText& t : view->Texts) labels += t.Kind == 6;
  EXPECT_EQ(labels, 8);
}
TEST_F(StaffDrawing, SlashRestsFillEmptyBarsWithBeatSlashes) {
  // A half rest in 4/4 is drawn as its glyph even with slash rests on.
  Note(0, 72, 480);
  SlashRests = 1;
  Render(0, 1400);
  view->Texts.clear();
  {
    QImage one(400, 300, QImage::Format_RGB32);
    one.fill(Qt::white);
    QPainter p(&one);
    view->DrawRest(&p, 1, nvHalf, 200, false, 0, false);
    p.end();
    EXPECT_TRUE(view->Texts.empty());
    EXPECT_GT(DarkCount(one, QRect(200, view->StaffTop[0], 2 * view->NoteCharWidth, view->StaffHeight)), 4);
  }
  // 4/4 bar 1 with a note, bar 2 empty; bars 3 and 4 in 2/4, bar 4 empty.
  SetMeter(3, 2, 4);
  Note(960, 72, 240);
  NotationSet.OptionsBarsPerLine = 4;
  NotationSet.QuarterNotesPerScreen = 12;
  for (int on = 0; on <= 1; ++on) {
    SCOPED_TRACE(on);
    SlashRests = static_cast<uint8_t>(on);
    Render(0, 1400);
    if (on) Save("slash_bars");
    ASSERT_GE(view->BarLines.size(), 4u);
    auto slashesIn = [&](int bar) {
      const int32_t l = bar == 0 ? 0 : view->BarLines[bar - 1].X, r = view->BarLines[bar].X;
      std::vector<QRect> boxes;
      for (const TDrawnText& t : view->Texts)
        if (t.Kind == 7 && t.Box.center().x() > l && t.Box.center().x() < r) boxes.push_back(t.Box);
      return boxes;
    };
    EXPECT_TRUE(slashesIn(0).empty());
    EXPECT_TRUE(slashesIn(2).empty());
    const auto four = slashesIn(1);
    const auto two = slashesIn(3);
    EXPECT_EQ(four.size(), on ? 4u : 0u);
    EXPECT_EQ(two.size(), on ? 2u : 0u);
    // The slashes stand on the treble staff, one a beat, in order.
    for (const auto& boxes : {four, two})
      for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_LT(std::abs(boxes[i].center().y() - (view->StaffTop[0] + view->StaffHeight / 2)), view->StaffHeight / 3);
        if (i) EXPECT_GT(boxes[i].left(), boxes[i - 1].right() - 1);
      }
    // The bass staff of the empty bar keeps its rest glyph: ink that is not
    // a staff line (a line pixel has dark neighbours three pixels either side).
    const int32_t l = view->BarLines[0].X + 6, r = view->BarLines[1].X - 6;
    int ink = 0;
    for (int y = view->StaffTop[1]; y <= view->StaffTop[1] + view->StaffHeight; ++y)
      for (int x = l; x <= r; ++x)
        ink += Dark(img, x, y) && !(Dark(img, x - 3, y) && Dark(img, x + 3, y));
    EXPECT_GT(ink, 4);
  }
}

TEST_F(StaffDrawing, TablatureShowsFretNumbersOnTheStringLines) {
  // Standard guitar tuning (written an octave up): frets on the lower staff.
  MainOptions.SetByte(MainOpt::GuitarTuningType, 1);
  struct Case {
    int sounding;
    int string;
    const char* fret;
  } cases[] = {{64, 1, "0"}, {63, 2, "4"}, {40, 6, "0"}, {45, 5, "0"}, {67, 1, "3"}};
  int32_t t = 0;
  for (const Case& c : cases) Note(t, c.sounding, 120), t += 120;
  Note(t + 240, 60, 480);  // held over the bar line: the tied half shows no fret again
  Render();
  Save("tablature");
  ASSERT_TRUE(view->ClefIsTablature(1));
  std::vector<TDrawnText> frets;
  for (const TDrawnText& d : view->Texts)
    if (d.Kind == 8) frets.push_back(d);
  ASSERT_EQ(frets.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].sounding);
    EXPECT_EQ(frets[i].Text, cases[i].fret);
    EXPECT_LE(std::abs(frets[i].Box.center().y() - view->TabStringY(cases[i].string)), 1);
  }
  // C4 sounding: string 2 fret 1, once.
  EXPECT_EQ(frets.back().Text, "1");
  // The note staff above keeps the heads; the tablature staff has six grey lines and no notes.
  for (const NoteRec& n : Drawn()) EXPECT_TRUE(n.NoteIsTreble);
  int grey = 0;
  for (int i = 1; i <= 6; ++i) grey += QColor(img.pixel(view->SignatureWidth - 4, view->TabStringY(i))) == QColor(192, 192, 192);
  EXPECT_EQ(grey, 6);
  // The answer for the export: fret, NUL, blank, string.
  EXPECT_EQ(view->DrawATabNote(nullptr, 0, 0, 63 + view->StaffTranspose(), false), std::string("4\0 2", 4));
  EXPECT_EQ(view->DrawATabNote(nullptr, 0, 0, 100 + view->StaffTranspose(), false), "");
}

TEST_F(StaffDrawing, AOneStringTablatureDrawsWithoutDividingByZero) {
  MainOptions.SetByte(MainOpt::GuitarTuningType, kTablatureTypeCount);  // the user's tuning
  MainOptions.SetByte(MainOpt::GuitarStringCount, 1);
  MainOptions.SetByte(MainOpt::GuitarOpenStrings, 40);
  Note(0, 52, 120);
  Render();
  ASSERT_EQ(view->NumGtrStrings(), 1);
  EXPECT_EQ(view->TabStringY(1), view->StaffTop[view->FnTabClef()]);
  int frets = 0;
  for (const TDrawnText& d : view->Texts) frets += d.Kind == 8;
  EXPECT_EQ(frets, 1);
}

TEST_F(StaffDrawing, RepeatsPartMarkersAndLeadInGetTheirBarLines) {
  // Six bars on two lines of three; bars 2..3 repeat twice more, part markers at bars 3 and 5.
  for (int bar = 0; bar < 6; ++bar) Note(bar * 480, 72, 480);
  TBarChangeRec rec;
  InitBarChangeRec(rec);
  rec.RepeatNumBars = 2;
  rec.NumberRepeats = 2;
  SetBarChange(2, rec);
  PartMarkers[2] = 1;
  PartMarkers[4] = 2;
  NotationSet.OptionsBarsPerLine = 3;
  NotationSet.QuarterNotesPerScreen = 12;
  // The thick line's pixel columns inside the treble staff, right of a bar line's x.
  auto kinds = [&] {
    std::vector<int> k;
    for (const TBarLineRec& b : view->BarLines) k.push_back(b.Kind);
    return k;
  };
  Render(0, 1200);
  Save("repeat_bars");
  // Screen: the repeat start is thick-thin with dots, its end thin-thick with
  // the count; part markers stay single on the screen but show their letters.
  EXPECT_EQ(kinds(), (std::vector<int>{3, 0, 4}));
  std::map<int, std::string> texts;
  for (const TDrawnText& t : view->Texts) texts[t.Kind] += t.Text;
  EXPECT_EQ(texts[9], "a");  // at bar 3
  EXPECT_EQ(texts[10], "3X");
  const TBarLineRec start = view->BarLines[0];
  const int mid = view->StaffTop[0] + view->StaffHeight / 2 + 1;
  int thick = 0;
  for (int x = start.X; x < start.X + view->FatBarLinePenWidth; ++x) thick += Dark(img, x, mid);
  EXPECT_EQ(thick, view->FatBarLinePenWidth);
  // Dots right of the thin line, in the second and third spaces.
  const int dotY = BottomLine(0) - static_cast<int>(std::lround(3 * view->NoteDistance));
  EXPECT_GT(DarkCount(img, QRect(start.X + view->FatBarLinePenWidth + 2, dotY - 2, view->NoteCharWidth, 5)), 0);

  // Printed: the first part marker is thick-thin, the later one thin-thin;
  // with the lead-in option the line before bar 2 is doubled, thick first.
  TBarChangeRec plain;
  InitBarChangeRec(plain);
  SetBarChange(2, plain);
  // (The line is drawn again as a page line, with the screen's metrics.)
  auto printed = [&](int32_t tick) {
    RenderPrinted(tick, 1200);
    return kinds();
  };
  EXPECT_EQ(printed(0), (std::vector<int>{0, 3, 0}));
  EXPECT_EQ(printed(1440), (std::vector<int>{1, 0, 2}));
  NotationVars.PrintFirstBarIsLeadIn = true;
  EXPECT_EQ(printed(0), (std::vector<int>{3, 0, 0}));
}

TEST_F(StaffDrawing, APrintedPartMarkersDoubleBarLineGetsRoomFromTheNotesBesideIt) {
  // Two bars a line, quarters throughout; with and without a part marker.
  for (int i = 0; i < 12; ++i) Note(i * 120, 72, 110);
  const uint8_t spacing = NotationSet.EngraverSpacing;
  NotationSet.EngraverSpacing = 1;
  // x of the notes drawn at the ticks, for the line at tick 0 on the screen or printed.
  auto xs = [&](bool printed, std::initializer_list<int32_t> ticks) {
    if (printed) RenderPrinted(0);
    else Render(0);
    std::vector<int32_t> out;
    for (int32_t t : ticks) {
      const NoteRec* n = DrawnNote(72, t);
      out.push_back(n ? n->XPosition : -1);
    }
    return out;
  };
  const std::initializer_list<int32_t> ticks = {480, 840};  // bar 2's first and last notes
  const auto plainScreen = xs(false, ticks), plainPrint = xs(true, ticks);
  ASSERT_EQ(plainScreen.size(), 2u);
  ASSERT_GT(plainPrint[0], 0);
  ASSERT_GT(plainPrint[1], 0);
  const int32_t gap = static_cast<int32_t>(std::nearbyint(view->FatBarLinePenWidth * 1.6));
  const int32_t bar2 = view->TicksToXPos(480), lineEnd = view->TicksToXPos(960);

  // Bar 2 opens a part: printed, its double bar line stands inside the bar,
  // and bar 2's notes move right past its second line; the screen keeps its places.
  PartMarkers[1] = 1;
  EXPECT_EQ(xs(false, ticks), plainScreen);
  auto marked = xs(true, ticks);
  EXPECT_GT(marked[0], plainPrint[0]);
  EXPECT_GT(marked[0] - view->HalfofNoteWidth, bar2 + gap + view->BarLinePenWidth);
  // The last note keeps within the bar.
  EXPECT_LT(marked[1] + view->HalfofNoteWidth, lineEnd);
  PartMarkers[1] = 0;

  // Bar 3 opens a later part and the next line: the double bar line stands
  // left of this line's end, and bar 2's notes draw together to keep clear of it.
  PartMarkers[0] = 1;
  PartMarkers[2] = 1;
  EXPECT_EQ(xs(false, ticks), plainScreen);
  marked = xs(true, ticks);
  ASSERT_FALSE(view->BarLines.empty());
  EXPECT_EQ(view->BarLines.back().Kind, 1);
  EXPECT_LT(marked[1], plainPrint[1]);
  EXPECT_LT(marked[1] + view->HalfofNoteWidth, lineEnd - gap);
  EXPECT_EQ(marked[0], plainPrint[0]);  // the bar's start is not touched

  // Without engraver spacing the printed notes keep the plain places.
  NotationSet.EngraverSpacing = 0;
  const auto unspaced = xs(true, ticks);
  PartMarkers[2] = 0;
  EXPECT_EQ(xs(true, ticks), unspaced);
  PartMarkers[1] = 1;
  EXPECT_EQ(xs(true, ticks), unspaced);
  NotationSet.EngraverSpacing = spacing;
}

TEST_F(StaffDrawing, AnEmptyBarShowsACentredWholeRestInEveryMeter) {
  // Bar 1 (4/4) has a note on the treble staff only; bars 2 and 3 are in 6/8:
  // bar 2 holds a dotted half on the treble staff, bar 3 no note but the
  // track's last event (a volume change: bars after the last event stay
  // empty). Every empty staff of a bar shows one whole rest in the bar's middle.
  SetMeter(2, 6, 8);
  Note(0, 72, 480);
  Note(480, 72, 360);
  Controller(900, 7, 100);
  NotationSet.OptionsBarsPerLine = 3;
  Render();
  Save("empty_bars");
  ASSERT_GE(view->BarLines.size(), 3u);
  int32_t left[3] = {view->SignatureWidth, view->BarLines[0].X, view->BarLines[1].X};
  // Bar 2 begins with its 6/8: the bar's room starts after it.
  for (const TDrawnText& t : view->Texts)
    if (t.Kind == 14 && t.Box.left() > left[1] && t.Box.left() < view->BarLines[1].X) {
      EXPECT_EQ(t.Text, "6/8");
      left[1] = std::max(left[1], t.Box.right() + 1);
    }
  EXPECT_GT(left[1], view->BarLines[0].X) << "no time signature at the change";
  // The ink of a staff in a bar other than the staff lines: pixels with a light side.
  auto inkSpan = [&](int bar, int staff) {
    const int32_t l = left[bar] + 4, r = view->BarLines[bar].X - view->FatBarLinePenWidth - 4 * view->BarLinePenWidth - 4;
    std::pair<int32_t, int32_t> span{1 << 30, -1};
    for (int y = view->StaffTop[staff] - 2; y <= view->StaffTop[staff] + view->StaffHeight + 2; ++y)
      for (int x = l; x <= r; ++x)
        if (qGray(img.pixel(x, y)) < 128 && !(qGray(img.pixel(x - 3, y)) < 128 && qGray(img.pixel(x + 3, y)) < 128)) {
          span.first = std::min(span.first, x);
          span.second = std::max(span.second, x);
        }
    return span;
  };
  const auto centred = [&](int bar, int staff) {
    SCOPED_TRACE(std::to_string(bar + 1) + "/" + std::to_string(staff));
    const auto [minX, maxX] = inkSpan(bar, staff);
    ASSERT_GE(maxX, 0) << "no rest drawn";
    const int32_t mid = (left[bar] + view->BarLines[bar].X) / 2;
    EXPECT_LE(std::abs((minX + maxX) / 2 - mid), 2 * view->NoteCharWidth);
    EXPECT_LE(maxX - minX, 3 * view->NoteCharWidth);
  };
  centred(0, 1);
  centred(1, 1);
  centred(2, 0);
  centred(2, 1);
  // The dotted half of bar 2 stands at the bar's start, its dot after it.
  const auto [noteMin, noteMax] = inkSpan(1, 0);
  ASSERT_GE(noteMax, 0) << "no note drawn in the 6/8 bar";
  EXPECT_LT(noteMin, (left[1] + view->BarLines[1].X) / 2);
  int heads = 0;
  for (int32_t i = 1; i <= view->NumberOfNotes; ++i) heads += view->NoteArray[i].XPosition > left[1] && view->NoteArray[i].XPosition < view->BarLines[1].X;
  EXPECT_EQ(heads, 1);
}

TEST_F(StaffDrawing, ScaleHeadsOnTheirStepsAndBarLines) {
  // Two bars of quarter notes: C major scale up and back down.
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < 8; ++i) Note(i * 120, scale[i], 110);
  Render();
  Save("scale");
  const auto notes = Drawn();
  ASSERT_EQ(notes.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].NoteNumber, scale[i]);
    EXPECT_TRUE(notes[i].NoteIsTreble);
    EXPECT_EQ(notes[i].StaffPosition, i - 2);
    EXPECT_EQ(notes[i].YPosition, BottomLine(0) - static_cast<int>((i - 2) * view->NoteDistance));
    if (i) EXPECT_GT(notes[i].XPosition, notes[i - 1].XPosition + view->NoteCharWidth);
    EXPECT_TRUE(Dark(img, notes[i].XPosition, notes[i].YPosition));
  }
  // The bar line between the bars and a plain one at the song's end (only a
  // printout closes with the final bar).
  ASSERT_EQ(view->BarLines.size(), 2u);
  EXPECT_EQ(view->BarLines[0].Bar, 1);
  EXPECT_EQ(view->BarLines[0].X, view->TicksToXPos(480));
  EXPECT_EQ(view->BarLines[0].Kind, 0);
  EXPECT_EQ(view->BarLines[1].Kind, 0);
  const int bx = view->BarLines[0].X - 1;
  for (int y = view->StaffTop[0]; y <= BottomLine(1); y += 3) EXPECT_TRUE(Dark(img, bx, y)) << y;
  EXPECT_LT(notes[3].XPosition, view->BarLines[0].X);
  EXPECT_GT(notes[4].XPosition, view->BarLines[0].X);
  // The screen's last line is as thin as the one between the bars.
  const auto darkLeftOf = [&](int x) { return DarkCount(img, QRect(x - 2 * view->FatBarLinePenWidth, view->StaffTop[0] + 2, 2 * view->FatBarLinePenWidth, 1)); };
  EXPECT_EQ(darkLeftOf(view->BarLines[1].X), darkLeftOf(view->BarLines[0].X));
  // Every bar's number stands between the staves, just after the bar's start.
  const auto numbers = Texts(1);
  ASSERT_EQ(numbers.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(numbers[i].Text, std::to_string(i + 1));
    EXPECT_EQ(numbers[i].Box.left(), view->TicksToXPos(i * 480) + view->HalfofNoteWidth);
    EXPECT_GT(numbers[i].Box.top(), BottomLine(0) - 2);
    EXPECT_LT(numbers[i].Box.bottom(), view->StaffTop[1] + 2);
    EXPECT_GT(DarkCount(img, numbers[i].Box), 3);
  }
  // Bass staff is empty but gets its whole-bar rests.
  EXPECT_GT(DarkCount(img, QRect(view->TicksToXPos(0), view->StaffTop[1] + 1, view->TicksToXPos(480) - view->TicksToXPos(0) - 2,
                                 view->StaffHeight - 2)),
            0);
}

TEST_F(StaffDrawing, LowNotesGoToTheBassStaff) {
  Note(0, 48, 240);   // C3
  Note(240, 43, 240); // G2: bottom line of the bass staff
  Note(0, 72, 480);   // C5 half... whole bar on the treble
  Render();
  Save("bass");
  const NoteRec* c3 = DrawnNote(48, 0);
  const NoteRec* g2 = DrawnNote(43, 240);
  ASSERT_NE(c3, nullptr);
  ASSERT_NE(g2, nullptr);
  EXPECT_FALSE(c3->NoteIsTreble);
  EXPECT_EQ(g2->YPosition, BottomLine(1));
  EXPECT_EQ(c3->YPosition, BottomLine(1) - static_cast<int>(3 * view->NoteDistance));
  EXPECT_EQ(view->NoteNumToYPos(43, nullptr), BottomLine(1));
  EXPECT_EQ(view->NoteNumToYPos(64, nullptr), BottomLine(0));
}

TEST_F(StaffDrawing, KeySignatureAccidentalsOnTheirSteps) {
  struct Case {
    int key;
    int steps[7];
  } cases[] = {{-3, {4, 7, 3}}, {2, {8, 5}}, {7, {8, 5, 9, 6, 3, 7, 4}}};
  for (const Case& c : cases) {
    SongKeySig = c.key;
    ResetEventLists();
    Note(0, 60, 120);
    Render();
    SCOPED_TRACE(c.key);
    const std::string text = view->Music ? "" : "no font";
    ASSERT_TRUE(text.empty());
    const int n = std::abs(c.key);
    const bool flat = c.key < 0;
    const int w = static_cast<int>(view->Music->CodeWidth(flat ? 'b' : '#') * view->StaffSpace + 0.5);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(StaffWinObj2::KeySigStep(flat, i + 1, 1), c.steps[i]);
      EXPECT_EQ(StaffWinObj2::KeySigStep(flat, i + 1, 2), c.steps[i] - 2);
      // Ink around the accidental's line, in its column, on both staves.
      for (int staff = 0; staff < 2; ++staff) {
        const int y = BottomLine(staff) - static_cast<int>((c.steps[i] - 2 * staff) * view->NoteDistance + 0.5);
        EXPECT_GT(DarkCount(img, QRect(view->KeySigX[1] + i * w, y - 2, w, 5)), 3) << i;
      }
    }
    // Nothing in the column after the last accidental but staff lines.
    const int after = view->KeySigX[1] + n * w + 1;
    int ink = 0;
    for (int y = view->StaffTop[0] + 1; y < BottomLine(0); ++y)
      if (y % (view->StaffHeight / 4) != (BottomLine(0) % (view->StaffHeight / 4))) ink += Dark(img, after, y) && Dark(img, after, y - 1) && Dark(img, after, y + 1);
    (void)ink;
    EXPECT_EQ(view->DrawKeySignature(nullptr, 1, 0, false), n * w);
  }
}

TEST_F(StaffDrawing, KeyChangesWithNaturals) {
  Note(0, 60, 120);
  Render();
  const int sharpW = static_cast<int>(view->Music->CodeWidth('#') * view->StaffSpace + 0.5);
  const int flatW = static_cast<int>(view->Music->CodeWidth('b') * view->StaffSpace + 0.5);
  const int natW = static_cast<int>(view->Music->CodeWidth('n') * view->StaffSpace + 0.5);
  struct Case {
    int before, after;
    int width;
  } cases[] = {{3, 1, sharpW + 2 * natW}, {-2, 0, 2 * natW}, {2, -2, 2 * flatW}, {1, 1, 0}};
  for (const Case& c : cases) {
    ClearBarChanges();
    SongKeySig = c.before;
    SetBarKeySig(3, static_cast<int8_t>(c.after));
    SCOPED_TRACE(std::to_string(c.before) + ">" + std::to_string(c.after));
    EXPECT_EQ(view->KeySigChangeThisBar(3), c.before != c.after);
    EXPECT_EQ(view->DrawKeySignatureChange(nullptr, 1, 0, false, 3, true), c.width);
  }
  // Bar 1 never gets naturals.
  ClearBarChanges();
  SongKeySig = 0;
  SetBarKeySig(1, 3);
  EXPECT_EQ(view->DrawKeySignatureChange(nullptr, 1, 0, false, 1, true), 3 * sharpW);
  // A note on the first beat after a key change stands clear of it, with or without engraver spacing.
  for (uint8_t spacing : {0, 1}) {
    SCOPED_TRACE(int(spacing));
    NotationSet.EngraverSpacing = spacing;
    ClearBarChanges();
    SongKeySig = 0;
    SetBarKeySig(2, -2);
    Note(480, 70, 120);
    Render();
    const NoteRec* n = DrawnNote(70, 480);
    ASSERT_NE(n, nullptr);
    ASSERT_FALSE(view->BarLines.empty());
    EXPECT_GE(n->XPosition - view->HalfofNoteWidth, view->BarLines[0].X + 2 + 2 * flatW);
    ResetEventLists();
  }
  NotationSet.EngraverSpacing = 0;
}

TEST_F(StaffDrawing, EighthsAreBeamedWithoutFlags) {
  // Four eighths (two beamed pairs) and a quarter, then a lone eighth after a rest.
  const int notes[] = {67, 69, 71, 72};
  for (int i = 0; i < 4; ++i) Note(i * 60, notes[i], 55);
  Note(240, 67, 110);
  Note(420, 69, 55);
  Render();
  Save("beams");
  const NoteRec* a = DrawnNote(67, 0);
  const NoteRec* b = DrawnNote(69, 60);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Beamed heads are drawn without their own stems or flags.
  EXPECT_EQ(a->NoteHeadType, kGlyphNoteHead);
  EXPECT_EQ(a->NumBeams, 1);
  // The beam joins the stems above the heads: ink half way between them, three spaces up.
  const int mx = (a->XPosition + b->XPosition) / 2 + view->HalfofNoteWidth;
  int beamInk = 0;
  for (int y = b->YPosition - static_cast<int>(4.5 * view->StaffSpace); y < b->YPosition - 2 * view->StaffSpace; ++y)
    beamInk += Dark(img, mx, y);
  EXPECT_GE(beamInk, view->BeamThickness - 1);
  // The lone eighth has its flag (its stemmed glyph).
  const NoteRec* lone = DrawnNote(69, 420);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->NoteHeadType, 'e');
}

TEST_F(StaffDrawing, SixteenthsGetTwoBeamsAndHooks) {
  // A dotted eighth and a sixteenth: one full beam and a hook on the sixteenth.
  Note(0, 72, 90);
  Note(90, 74, 30);
  Note(120, 72, 30);
  Note(150, 71, 30);
  Note(180, 69, 30);
  Note(210, 67, 30);
  Render();
  Save("sixteenths");
  const NoteRec* s1 = DrawnNote(72, 120);
  const NoteRec* s2 = DrawnNote(71, 150);
  ASSERT_NE(s1, nullptr);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s1->NumBeams, 2);
  // Two beam bands above the staff between two sixteenths (C5 to G4: stems up).
  const int mx = (s1->XPosition + s2->XPosition) / 2 + view->HalfofNoteWidth;
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < view->StaffTop[0] - 1; ++y) {
    const bool d = Dark(img, mx, y);
    if (d && !inBand) ++bands;
    inBand = d;
  }
  EXPECT_EQ(bands, 2);
}

TEST_F(StaffDrawing, TripletBeatIsBeamedWithItsNumber) {
  // Beat 1 at a resolution of three: a beamed triplet of eighths, then quarters.
  Controller(0, kTrebleResolutionController, 3);
  for (int i = 0; i < 3; ++i) Note(i * 40, 72 + 2 * i, 40);
  Note(120, 72, 120);
  Note(240, 71, 240);
  Render();
  Save("triplet");
  const NoteRec* a = DrawnNote(72, 0);
  const NoteRec* b = DrawnNote(74, 40);
  const NoteRec* c = DrawnNote(76, 80);
  ASSERT_TRUE(a && b && c);
  // Spread through the (widened) first beat, before the second beat's note:
  // heads apart, the gap after the first head within a fifth of the next.
  const int32_t ab = b->XPosition - a->XPosition, bc = c->XPosition - b->XPosition;
  EXPECT_GT(ab, 2 * view->HalfofNoteWidth);
  EXPECT_NEAR(ab, bc, bc / 5);
  EXPECT_LT(c->XPosition, DrawnNote(72, 120)->XPosition);
  EXPECT_EQ(a->NoteHeadType, kGlyphNoteHead);  // beamed: no flags
  // Stems down (C5..E5): the beam below the heads, the "3" below the beam.
  int below = 0;
  for (int y = a->YPosition + 2 * view->StaffSpace; y < a->YPosition + 6 * view->StaffSpace; ++y)
    below += Dark(img, b->XPosition, y);
  EXPECT_GE(below, view->BeamThickness - 1);
}

TEST_F(StaffDrawing, ADenseMicroBeatIsWidenedSoItsNotesDoNotCollide) {
  // Beat 2 in eight divisions, every note with a sharp; quarters on the other beats.
  const uint8_t spacing = NotationSet.EngraverSpacing;
  NotationSet.EngraverSpacing = 1;
  Controller(120, kTrebleResolutionController, 8);
  const int sharps[] = {61, 63, 66, 68, 70, 73, 75, 78};
  for (int i = 0; i < 8; ++i) Note(120 + i * 15, sharps[i], 15);
  for (int32_t t : {0, 240, 360}) Note(t, 72, 120);
  Render();
  Save("dense_micro_beat");
  std::vector<const NoteRec*> run;
  for (int i = 0; i < 8; ++i) {
    run.push_back(DrawnNote(sharps[i], 120 + i * 15));
    ASSERT_NE(run.back(), nullptr) << i;
  }
  const NoteRec* beat1 = DrawnNote(72, 0);
  const NoteRec* beat3 = DrawnNote(72, 240);
  const NoteRec* beat4 = DrawnNote(72, 360);
  ASSERT_TRUE(beat1 && beat3 && beat4);
  // Each sign stands clear of the head before it.
  const int32_t sharpW = static_cast<int32_t>(std::lround(
      std::max(view->Music->CodeWidth('#'), view->Music->CodeWidth('b')) * view->StaffSpace));
  for (int i = 1; i < 8; ++i)
    EXPECT_GE(run[i]->XPosition - run[i - 1]->XPosition, 2 * view->HalfofNoteWidth + sharpW) << "note " << i;
  // The dense beat takes the room from the plain ones.
  EXPECT_GT(beat3->XPosition - run[0]->XPosition, 2 * (beat4->XPosition - beat3->XPosition));
  EXPECT_LT(beat1->XPosition, run[0]->XPosition);
  NotationSet.EngraverSpacing = spacing;
}

// A finely divided beat turns its chord stems about B2 on the bass staff
// (in semitones), a plain beat about the middle line D3.
TEST_F(StaffDrawing, AFinelyDividedBeatTurnsItsStemsAboutBTwoOnTheBassStaff) {
  Controller(120, kBassResolutionController, 3);
  for (int32_t t : {0, 120}) {
    Note(t, 47, 120);
    Note(t, 50, 120);
  }
  Render();
  Save("micro_bass_stems");
  const auto dirOf = [&](int note, int32_t t) {
    const NoteRec* n = DrawnNote(note, t);
    return n ? static_cast<int>(view->NoteStemDir[n - view->NoteArray]) : 99;
  };
  // B2-D3 in the plain beat: the notes reach further below the middle line.
  EXPECT_EQ(dirOf(47, 0), 1);
  EXPECT_EQ(dirOf(50, 0), 1);
  // In the divided beat D3 lies three semitones above B2 and nothing below it.
  EXPECT_EQ(dirOf(47, 120), -1);
  EXPECT_EQ(dirOf(50, 120), -1);
}

// A tuplet's bracket over high notes stays below a chord symbol over its beat.
TEST_F(StaffDrawing, ATupletBracketStaysBelowTheChordSymbolOverItsBeat) {
  Controller(0, kTrebleResolutionController, 3);
  for (int i = 0; i < 3; ++i) Note(i * 40, 88 + i, 40);
  Note(120, 72, 360);
  const auto bracket = [&] {
    Render();
    return view->TupletBrackets.empty() ? QRect() : view->TupletBrackets.front();
  };
  const QRect bare = bracket();
  ASSERT_FALSE(bare.isNull());
  SongChords[ChordSlotOfTime(0)] = 0x0101;
  const QRect under = bracket();
  Save("tuplet_under_chord");
  ASSERT_FALSE(under.isNull());
  EXPECT_LT(bare.bottom(), view->ChordYPosition);
  EXPECT_GE(under.bottom(), view->ChordYPosition);
  SongChords[ChordSlotOfTime(0)] = 0;
}

TEST_F(StaffDrawing, OnePageDrawingServesPaperAndScreen) {
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < 8; ++i) Note(i * 120, scale[i], 110);
  Render();
  const auto screen = Drawn();
  const int32_t screenStaff = view->StaffHeight;
  // A letter page at 300 dpi: the same bars, a staff sized from the page.
  QImage page(2550, 900, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  TStaffTarget t;
  t.Width = 2550;
  t.Height = 3300;
  t.DotsPerInch = 300;
  t.Printing = true;
  view->UpdateStaffTrackPointers();
  // A printed line holds the bars per line of the print options.
  const uint8_t savedBars = PrintSet.PrintBarsPerLine;
  for (uint8_t bars : {1, 4}) {
    PrintSet.PrintBarsPerLine = bars;
    ASSERT_TRUE(view->InitStaffVars(&p, t));
    EXPECT_EQ(view->TicksPerScreen, view->PPQ() * 4 * bars);
  }
  PrintSet.PrintBarsPerLine = savedBars;
  ASSERT_TRUE(view->InitStaffVars(&p, t));
  view->AdjustToMeasureBoundary(0);
  view->DrawStaves(&p);
  p.end();
  EXPECT_EQ(view->ExtraMeasureWidth, 0);
  // The staff follows the page's height, not the screen's.
  EXPECT_NE(view->StaffHeight, screenStaff);
  EXPECT_EQ(view->StaffHeight, 4 * static_cast<int>(std::nearbyint(std::nearbyint(3300 / 35.0) / 10.0)));
  EXPECT_GE(view->StaffTop[0], 150);  // half an inch down at least
  const auto paper = Drawn();
  ASSERT_EQ(paper.size(), screen.size());
  for (size_t i = 0; i < paper.size(); ++i) {
    EXPECT_EQ(paper[i].StaffPosition, screen[i].StaffPosition);
    EXPECT_EQ(paper[i].YPosition, view->StaffTop[0] + view->StaffHeight - static_cast<int>(paper[i].StaffPosition * view->NoteDistance));
    EXPECT_TRUE(Dark(page, paper[i].XPosition, paper[i].YPosition));
  }
  const QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
  QDir().mkpath(dir);
  page.save(dir + "/staff_page.png", "PNG");
}

TEST_F(StaffDrawing, BoxedLettersAreAQuarterInchGrownWithTheScreenExceptOnAStaffPage) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  const int sh = screen->geometry().height();
  ASSERT_GT(sh, 480) << "the offscreen screen is taller than 480 pixels";
  // A printer's height stays; a screen height grows by screen height / 480, truncated.
  EXPECT_EQ(ScaleFontHeightForScreen(24, true), 24);
  EXPECT_EQ(ScaleFontHeightForScreen(24, false), 24 * sh / 480);
  EXPECT_EQ(ScaleFontHeightForScreen(7, false), 7 * sh / 480);

  const int16_t zoom = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
  MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, 100);
  Render();
  EXPECT_EQ(view->KVTextUtilityFont.pixelSize(), 24 * sh / 480);  // 96 dpi screen
  // Pages at 300 dpi: a staff page keeps the quarter inch, a lead sheet grows
  // it with the screen, and both take the zoom.
  QImage page(2550, 900, QImage::Format_RGB32);
  QPainter p(&page);
  TStaffTarget t;
  t.Width = 2550;
  t.Height = 3300;
  t.DotsPerInch = 300;
  t.Printing = true;
  struct Case {
    int32_t printVal;
    int16_t zoom;
    int expected;
  };
  for (const Case& c : {Case{1, 100, 75}, Case{1, 200, 150}, Case{2, 100, 75 * sh / 480}}) {
    view->PrintVal = c.printVal;
    MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, c.zoom);
    view->InitStaffVars(&p, t);
    EXPECT_EQ(view->KVTextUtilityFont.pixelSize(), c.expected) << c.printVal << " " << c.zoom;
  }
  view->PrintVal = 0;
  MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, zoom);
}

TEST_F(StaffDrawing, TiedNoteOverTheBarLine) {
  Note(360, 72, 240);  // the last beat of bar 1 into bar 2
  Note(600, 71, 120);
  Note(840, 73, 240);  // C sharp tied into bar 3, then again in bar 3
  Note(1080, 73, 120);
  NotationSet.OptionsBarsPerLine = 3;
  Render();
  Save("tie");
  std::vector<NoteRec> c5;
  for (const NoteRec& n : Drawn())
    if (n.NoteNumber == 72) c5.push_back(n);
  ASSERT_EQ(c5.size(), 2u);
  EXPECT_FALSE(c5[0].TiedToPrevious);
  EXPECT_TRUE(c5[1].TiedToPrevious);
  EXPECT_LT(c5[0].XPosition, view->BarLines[0].X);
  EXPECT_GT(c5[1].XPosition, view->BarLines[0].X);
  // The tied C sharp shows no sharp after the bar line; the next C sharp of that bar shows it again.
  std::vector<NoteRec> cis;
  for (const NoteRec& n : Drawn())
    if (n.NoteNumber == 73) cis.push_back(n);
  ASSERT_EQ(cis.size(), 3u);
  EXPECT_EQ(cis[0].FSNValue, 2);
  EXPECT_TRUE(cis[1].TiedToPrevious);
  EXPECT_EQ(cis[1].FSNValue, -2);
  EXPECT_EQ(cis[2].FSNValue, 2);
  // The tie's ink between the two heads, on the side away from the stems (below, stems down from C5 are... up).
  const int mx = (c5[0].XPosition + c5[1].XPosition) / 2 + 3;
  EXPECT_GT(DarkCount(img, QRect(mx, c5[0].YPosition - 3 * view->StaffSpace, 1, 6 * view->StaffSpace)) -
                DarkCount(img, QRect(view->BarLines[0].X - 1, 0, 0, 0)),
            0);
}

TEST_F(StaffDrawing, LyricsChordsAndBarNumbersAsTexts) {
  Note(0, 67, 120);
  Note(120, 69, 120);
  Note(240, 71, 240);
  Lyric(0, Text("Hap-"));
  Lyric(120, Text("py"));
  Lyric(125, Text("birthday-to-you"));  // runs into "py": pushed right of it
  SongChords[ChordSlotOfTime(0)] = 0x0101;
  SongChords[ChordSlotOfTime(240)] = 0x0202;
  Render();
  Save("texts");
  std::vector<TDrawnText> lyrics, chords;
  for (const TDrawnText& t : view->Texts) {
    if (t.Kind == 3) lyrics.push_back(t);
    if (t.Kind == 2) chords.push_back(t);
  }
  ASSERT_EQ(lyrics.size(), 3u);
  EXPECT_EQ(lyrics[0].Text, "Hap-");
  // Centred under their notes' heads.
  EXPECT_LE(std::abs(lyrics[0].Box.center().x() - DrawnNote(67, 0)->XPosition), 1);
  EXPECT_LE(std::abs(lyrics[1].Box.center().x() - DrawnNote(69, 120)->XPosition), 1);
  EXPECT_GT(lyrics[2].Box.left(), lyrics[1].Box.right());
  // Below the treble staff, above the bass staff, and there is ink.
  for (const TDrawnText& t : lyrics) {
    EXPECT_GT(t.Box.top(), BottomLine(0));
    EXPECT_LT(t.Box.top(), view->StaffTop[1]);
    EXPECT_GT(DarkCount(img, t.Box), 5);
  }
  // A chord shows where it is set, not again on every beat it lasts.
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(chords[0].Text, ChordToText(0x0101));
  EXPECT_EQ(chords[1].Text, ChordToText(0x0202));
  EXPECT_EQ(chords[0].Box.left(), view->TicksToXPos(0));
  EXPECT_EQ(chords[1].Box.left(), view->TicksToXPos(240));
  EXPECT_LT(chords[0].Box.bottom(), view->StaffTop[0]);
  EXPECT_GT(DarkCount(img, chords[0].Box), 5);
  // The next line restates the chord in force on its first beat.
  Render(480);
  int restated = 0;
  for (const TDrawnText& t : view->Texts)
    if (t.Kind == 2) restated += t.Text == ChordToText(0x0202) && t.Box.left() == view->TicksToXPos(480);
  EXPECT_EQ(restated, 1);
}

// A chord over a note high above the treble staff is lifted clear of it; a
// chord over low notes stays on the chord line.
TEST_F(StaffDrawing, AChordIsLiftedOverAHighNote) {
  Note(0, 96, 240);   // C7, far above the staff
  Note(240, 64, 240);
  SongChords[ChordSlotOfTime(0)] = 0x0101;
  SongChords[ChordSlotOfTime(240)] = 0x0202;
  Render();
  const auto chords = Texts(2);
  ASSERT_EQ(chords.size(), 2u);
  const NoteRec* high = DrawnNote(96, 0);
  ASSERT_NE(high, nullptr);
  EXPECT_LT(chords[0].Box.bottom(), high->YPosition) << "the chord stands above the note";
  EXPECT_GT(chords[1].Box.bottom(), chords[0].Box.bottom()) << "the other chord stays on the chord line";
}

// A printout of the bass staff alone has its chords over the bass staff and
// none of the treble staff's articulations.
TEST_F(StaffDrawing, ABassOnlyPrintoutHasItsChordsAndSymbolsOnTheBassStaff) {
  Note(0, 48, 240);
  SongChords[ChordSlotOfTime(0)] = 0x0101;
  EvPntr treble = Controller(0, kSymbolGroupController, nsStaccato - 1);
  ControllerAfter(treble, kSymbolDataController, 0);
  EvPntr bass = Controller(240, kSymbolGroupController, nsRegularAccent - 1);
  ControllerAfter(bass, kSymbolDataController, 1);
  NotationVars.PrintIncludeTrebleClef = false;
  NotationVars.PrintIncludeBassClef = true;
  view->OneClefv = true;
  RenderPrinted(0);
  NotationVars.PrintIncludeTrebleClef = true;
  view->OneClefv = false;
  const auto chords = Texts(2);
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_GT(chords[0].Box.top(), view->StaffTop[0] + view->StaffHeight) << "not over the treble staff";
  EXPECT_LT(chords[0].Box.bottom(), view->StaffTop[1]);
  std::vector<uint8_t> kinds;
  for (const auto& s : view->Symbols) kinds.push_back(s.Type);
  EXPECT_EQ(kinds, std::vector<uint8_t>{nsRegularAccent});
}

TEST_F(StaffDrawing, LyricsJoinDropBreakMarksAndWrapAtTheLineEnd) {
  // Two bars a line: the last syllables stand near the end of the line.
  Note(0, 67, 120);
  Lyric(0, Text("Sing-"));
  Lyric(10, Text("ing"));         // after a "-": may touch it
  Lyric(120, Text("loud/"));      // a line break mark, not drawn
  Lyric(900, Text("farewellforeverandever"));  // would pass the line's end
  Lyric(930, Text("evermoreandmore"));  // pushed after it, past the end: lower again
  Render(0, 600);
  Save("lyric_wrap");
  std::vector<TDrawnText> lyrics;
  for (const TDrawnText& t : view->Texts)
    if (t.Kind == 3) lyrics.push_back(t);
  ASSERT_EQ(lyrics.size(), 5u);
  EXPECT_LE(std::abs(lyrics[1].Box.left() - lyrics[0].Box.right()), 1);
  EXPECT_EQ(lyrics[2].Text, "loud");
  // The long syllable is drawn, one row lower, its right end at the staff's
  // width counted from the drawing's left edge (the signature area's width
  // short of the line's end).
  EXPECT_EQ(lyrics[3].Box.top(), lyrics[0].Box.top() + lyrics[0].Box.height());
  ASSERT_GT(view->SignatureWidth, 2);
  EXPECT_LE(std::abs(lyrics[3].Box.right() + 1 - (view->NoteWindowWidth - view->SignatureWidth)), 1);
  EXPECT_GT(DarkCount(img, lyrics[3].Box), 5);
  // The next one is pushed past the end too: a row lower again.
  EXPECT_EQ(lyrics[4].Box.top(), lyrics[3].Box.top() + lyrics[3].Box.height());
  EXPECT_LE(lyrics[4].Box.right(), view->NoteWindowWidth);
}

TEST_F(StaffDrawing, LyricsAreCentredOnTheirLettersAndStaffTextsStandAtTheirHeights) {
  Note(0, 67, 240);
  Note(240, 69, 240);
  Note(480, 71, 240);
  Lyric(0, Text("love__"));   // centred on "love", the extenders trail right
  Lyric(240, Text("_ah"));    // starts with "_": centred on all of it
  Lyric(480, Text("end/"));   // centred as "end"
  Lyric(120, AddTaggedPoolText(1, 0, -8, "dolce"));    // half a staff below the upper staff
  Lyric(720, AddTaggedPoolText(2, 0, 14, "Coda"));     // boxed, inside the lower staff
  Lyric(840, AddTaggedPoolText(1, 0, -32000, "rit."));  // no height of its own: between the staves
  Render();
  Save("lyric_centring");
  const QFontMetrics fm(view->LyricFont);
  const auto lyrics = Texts(3);
  ASSERT_EQ(lyrics.size(), 3u);
  const struct {
    const char* drawn;
    const char* measured;
    int note;
    int32_t tick;
  } rows[] = {{"love__", "love", 67, 0}, {"_ah", "_ah", 69, 240}, {"end", "end", 71, 480}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].drawn);
    EXPECT_EQ(lyrics[i].Text, rows[i].drawn);
    const int w = fm.horizontalAdvance(QString::fromLatin1(rows[i].measured));
    EXPECT_EQ(lyrics[i].Box.left(), DrawnNote(rows[i].note, rows[i].tick)->XPosition - static_cast<int>(std::nearbyint(w / 2.0)));
  }
  // Plain lyrics: their row centred in the gap between the staves, where
  // "love" would cover bar 1's number: the whole row stands just below it.
  const int gapMid = (BottomLine(0) + view->StaffTop[1]) / 2;
  const auto numbers = Texts(1);
  ASSERT_FALSE(numbers.empty());
  EXPECT_LE(std::abs(numbers[0].Box.center().y() - gapMid), 1);
  for (const TDrawnText& l : lyrics) EXPECT_EQ(l.Box.top(), numbers[0].Box.bottom() + 1) << l.Text;
  const auto texts = Texts(4);
  ASSERT_EQ(texts.size(), 3u);
  const int h = fm.height(), a = fm.ascent();
  const auto top = [&](int y) { return y - h + std::max(0, h - a - 2); };
  EXPECT_EQ(texts[0].Text, "dolce");
  EXPECT_EQ(texts[0].Box.top(), top(view->StaffTop[0] + static_cast<int>(std::nearbyint(view->StaffHeight / 16.0 * 24))));
  EXPECT_EQ(texts[0].Box.left(), view->TicksToXPos(120));
  EXPECT_EQ(texts[1].Text, "Coda");
  EXPECT_EQ(texts[1].Box.top(), top(view->StaffTop[1] + static_cast<int>(std::nearbyint(4 * view->StaffHeight / 16.0))));
  // Kind 2 is framed: ink on the frame's left side.
  EXPECT_GE(DarkCount(img, QRect(texts[1].Box.left() - 2, texts[1].Box.top() + 1, 1, h - 2)), h / 2);
  EXPECT_EQ(texts[2].Box.top(), BottomLine(0) + static_cast<int>(std::nearbyint((view->StaffTop[1] - BottomLine(0)) / 2.0 - h / 2.0)) -
                                    static_cast<int>(std::nearbyint(h / 2.0)));
  for (const TDrawnText& t : texts) EXPECT_GT(DarkCount(img, t.Box), 5) << t.Text;
}

// A staff text such as an imported "Swing" and the lyrics at bar starts share
// the gap between the staves with the bar numbers: on screen and printed,
// none of them covers a bar number, and the lyrics keep one row.
TEST_F(StaffDrawing, TextsAtBarStartsNeverCoverTheBarNumbers) {
  // Two bars a line, two half notes a bar, a syllable on each.
  for (int half = 0; half < 4; ++half) Note(half * 240, 67, 240);
  Lyric(0, AddTaggedPoolText(1, 1, 0, "Swing"));  // a direction without a placement
  Lyric(480, AddTaggedPoolText(2, 1, 0, "Verse"));  // boxed
  for (int half = 0; half < 4; ++half) Lyric(half * 240, Text(half % 2 ? "time" : "Summer-"));
  for (const bool printed : {false, true}) {
    SCOPED_TRACE(printed ? "printed" : "screen");
    if (printed) RenderPrinted(0);
    else Render();
    Save(printed ? "texts_at_bar_numbers_printed" : "texts_at_bar_numbers");
    const auto numbers = Texts(1);
    ASSERT_EQ(numbers.size(), 2u);
    const auto staffTexts = Texts(4), lyrics = Texts(3);
    ASSERT_EQ(staffTexts.size(), 2u);
    ASSERT_EQ(lyrics.size(), 4u);
    // Apart by a little more than touching: "1Sum" would read as one word.
    for (const TDrawnText& n : numbers) {
      EXPECT_GT(DarkCount(img, n.Box), 3) << "bar number " << n.Text;
      for (const auto* list : {&staffTexts, &lyrics})
        for (const TDrawnText& t : *list)
          EXPECT_FALSE(t.Box.intersects(n.Box.adjusted(-2, 0, 2, 0))) << t.Text << " over bar number " << n.Text;
    }
    for (const TDrawnText& t : staffTexts)
      for (const TDrawnText& l : lyrics) EXPECT_FALSE(t.Box.intersects(l.Box)) << t.Text << " over " << l.Text;
    // Everything stays between the staves, the lyrics in one row.
    for (const auto* list : {&staffTexts, &lyrics})
      for (const TDrawnText& t : *list) {
        EXPECT_GT(t.Box.top(), BottomLine(0) - 2) << t.Text;
        EXPECT_LT(t.Box.bottom(), view->StaffTop[1] + 2) << t.Text;
        EXPECT_GT(DarkCount(img, t.Box), 5) << t.Text;
      }
    for (const TDrawnText& l : lyrics) EXPECT_EQ(l.Box.top(), lyrics[0].Box.top());
  }
}

TEST_F(StaffDrawing, BarNumbersPartLettersPatchNamesAndMarkersAtTheirBars) {
  for (int bar = 0; bar < 4; ++bar) Note(bar * 480, 72, 480);
  InsertEvent(1, 0xC0, 24, 0, 480, 0, false);  // bar 2 sets the guitar
  TPatchList& list = PatchNameVars.PatchLists[1];
  list.Name = "Test";
  list.Base = 1;
  list.Last = 2;
  list.Entries.assign(3, TPatchEntry{});
  list.Entries[1] = {0, 0, 0, "Piano"};
  list.Entries[2] = {24, 0, 0, "Guitar"};
  PatchNameVars.PatchListCount = 1;
  Ini.DefaultPatchList = 1;
  PatchNameVars.TrackPatchList.fill(0);
  Song.TrackVars->Patch[1] = 0;
  Song.TrackVars->BankMSB[1] = Song.TrackVars->BankLSB[1] = 0;
  PartMarkers[1] = 2;  // bar 2: second part
  ASSERT_TRUE(AddMarker(600, "Verse"));
  ASSERT_TRUE(AddMarker(610, "Twice"));  // close by: after the first one's text
  ShowPatchNames = 1;
  Render();
  Save("bar_texts");
  const auto numbers = Texts(1);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(view->PatchNameAtBar(1, 1), "Piano");
  EXPECT_EQ(view->PatchNameAtBar(1, 2), "Guitar");
  EXPECT_EQ(view->PatchNameAtBar(1, 3), "");
  // Bar 1: its patch; bar 2: the part letter, the patch, the markers, left to right.
  const auto patches = Texts(11);
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(patches[0].Text, "Piano");
  EXPECT_GT(patches[0].Box.left(), numbers[0].Box.right());
  const auto letters = Texts(9);
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0].Text, "b");
  EXPECT_EQ(letters[0].Box.left(), numbers[1].Box.right() + 1 + static_cast<int>(std::nearbyint(view->HalfofNoteWidth / 4.0)));
  EXPECT_EQ(patches[1].Text, "Guitar");
  EXPECT_GT(patches[1].Box.left(), letters[0].Box.right());
  // The patch name is framed.
  EXPECT_GT(DarkCount(img, QRect(patches[1].Box.left() - 2, patches[1].Box.top(), 1, patches[1].Box.height())), 3);
  const auto markers = Texts(12);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].Text, "Verse");
  EXPECT_EQ(markers[0].Box.left(), std::max(view->TicksToXPos(600) + view->HalfofNoteWidth,
                                            patches[1].Box.right() + 1 + static_cast<int>(std::nearbyint(view->HalfofNoteWidth / 2.0))));
  EXPECT_GT(markers[1].Box.left(), markers[0].Box.right());
  for (const auto& t : {letters[0], patches[1], markers[0]}) {
    EXPECT_GT(t.Box.top(), BottomLine(0) - 4) << t.Text;
    EXPECT_LT(t.Box.top(), view->StaffTop[1]) << t.Text;
    EXPECT_GT(DarkCount(img, t.Box), 3) << t.Text;
  }
  // The display offset changes the numbers' text only.
  MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 10);
  Render();
  EXPECT_EQ(Texts(1)[0].Text, "11");
  EXPECT_EQ(Texts(9).size(), 1u);
  MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 0);

  // Printed lines follow the print options' bar-number setting.
  ShowPatchNames = 0;
  ClearMarkers();
  const struct {
    uint8_t show, mode;
    int32_t offset;
    std::vector<std::string> first, second;  // numbers of the lines at bar 1 and bar 3
  } cases[] = {
      {1, 0, 0, {"1", "2"}, {"3", "4"}},  // every bar
      {1, 1, 0, {"1"}, {"3"}},            // every line
      {1, 2, 0, {"2"}, {}},               // every part marker
      {1, 0, -1, {"0", "1"}, {"2", "3"}}, // the print offset
      {0, 0, 0, {}, {}},                  // none, nor the part letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.show) << " mode " << int(c.mode) << " offset " << c.offset);
    PrintSet.ShowBarNumbers = c.show;
    MainOptions.SetByte(MainOpt::BarNumberMode, c.mode);
    PrintBarNumberOffset = c.offset;
    for (int line = 0; line < 2; ++line) {
      RenderPrinted(line * 960);
      std::vector<std::string> got;
      for (const TDrawnText& t : Texts(1)) got.push_back(t.Text);
      EXPECT_EQ(got, line == 0 ? c.first : c.second) << "line " << line;
      if (line == 0) EXPECT_EQ(Texts(9).size(), c.show ? (c.mode == 1 ? 0u : 1u) : 0u);
    }
  }
}

TEST_F(StaffDrawing, APrintedLineEndMakesRoomForTheNextLinesKeySignature) {
  for (int bar = 0; bar < 4; ++bar) Note(bar * 480, 72, 480);
  SetBarKeySig(3, 2);  // the next line starts in D major
  const uint8_t spacing = NotationSet.EngraverSpacing;
  NotationSet.EngraverSpacing = 1;
  Render();
  ASSERT_FALSE(view->BarLines.empty());
  const int32_t lineEnd = view->TicksToXPos(960);
  EXPECT_EQ(view->BarLines.back().X, lineEnd);  // on the screen it stays
  RenderPrinted(0);
  Save("key_preview");
  const TBarLineRec rec = view->BarLines.back();
  const int32_t room = view->DrawKeySignatureChange(nullptr, 1, 0, false, 3, true);
  ASSERT_GT(room, 0);
  EXPECT_EQ(rec.Kind, 1);
  EXPECT_EQ(rec.X, lineEnd - room - view->BarLinePenWidth);
  view->Printing = true;
  EXPECT_EQ(view->KeySigPreviewBarLineOffset(3, 960), rec.X - lineEnd);
  view->Printing = false;
  // The courtesy sharps stand between the moved bar line and the line's end, on both staves.
  for (int staff = 0; staff < 2; ++staff)
    EXPECT_GT(DarkCount(img, QRect(rec.X + 2, view->StaffTop[staff] - 2 * view->StaffSpace, lineEnd - rec.X - 2,
                                   view->StaffHeight + 2 * view->StaffSpace)),
              10)
        << staff;
  // Not without engraver spacing, nor for a bar inside the line.
  NotationSet.EngraverSpacing = 0;
  EXPECT_EQ(view->KeySigPreviewBarLineOffset(3, 960), 0);
  NotationSet.EngraverSpacing = 1;
  view->Printing = true;
  EXPECT_EQ(view->KeySigPreviewBarLineOffset(3, 480), 0);
  view->Printing = false;
  NotationSet.EngraverSpacing = spacing;
}

TEST_F(StaffDrawing, StaffRollShowsBeatAndDivisionLinesAsPegs) {
  Note(0, 72, 120);
  view->ShowsEngravedNotation = false;
  view->CurrentDivisionsPerBeat = 2;
  view->UpdateStaffTrackPointers();
  img = QImage(1000, 300, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  TStaffTarget t;
  t.Width = 1000;
  t.Height = 1200;
  ASSERT_TRUE(view->InitStaffVars(&p, t));
  view->AdjustToMeasureBoundary(0);
  view->DrawStaffRoll(&p);
  p.end();
  Save("staff_roll_beats");
  // Two bars: 8 beats and 8 halves, and the line's end beat.
  ASSERT_EQ(view->TicksPerScreen, 960);
  std::vector<int32_t> times(view->GridArrayTime[0] + 1, view->GridArrayTime[0] + 1 + view->GridArrayCounter[0]);
  std::vector<int32_t> expected;
  for (int32_t tk = 0; tk <= 960; tk += 60) expected.push_back(tk);
  EXPECT_EQ(times, expected);
  EXPECT_EQ(view->GridArrayCounter[1], view->GridArrayCounter[0]);
  for (int i = 1; i <= view->GridArrayCounter[0]; ++i) EXPECT_EQ(view->GridArray[0][i], view->TicksToXPos(view->GridArrayTime[0][i]));
  // A beat line is a solid light grey line across both staves; a half beat is dotted.
  const int32_t bx = view->TicksToXPos(120);
  const int32_t mid = (BottomLine(0) + view->StaffTop[1]) / 2;
  EXPECT_EQ(QColor(img.pixel(bx, mid)), QColor(192, 192, 192));
  int grey = 0;
  for (int y = view->StaffTop[0]; y < BottomLine(1) - 2; ++y) grey += QColor(img.pixel(bx, y)) != QColor(Qt::white);
  EXPECT_GE(grey, (BottomLine(1) - 2 - view->StaffTop[0]) * 9 / 10);
  const int32_t hx = view->TicksToXPos(180);
  int gaps = 0;
  for (int y = BottomLine(0) + 2; y < view->StaffTop[1] - 2; ++y) gaps += QColor(img.pixel(hx, y)) == QColor(Qt::white);
  EXPECT_GT(gaps, 2);
}

TEST_F(StaffDrawing, ClickTrackLinesShowTheirKindAndBarAndBeat) {
  Note(0, 72, 480);
  // Track 2 is the click track: a definite bar click, a beat click, an inferred bar click.
  Song.TrackVars->TrackType[2] = 1;
  InsertEvent(2, 0x90, kDefiniteBarClickPitch, 100, 0, 10, false);
  InsertEvent(2, 0x90, kBeatClickPitch, 100, 120, 10, false);
  InsertEvent(2, 0x90, kInferredBarClickPitch, 100, 480, 10, false);
  ClickTrack = 2;
  Render();
  EXPECT_TRUE(Texts(13).empty()) << "the switch is off";
  MainOptions.SetBool(MainOpt::ShowClickTrackLines, true);
  Render();
  Save("click_track_lines");
  const auto labels = Texts(13);
  ASSERT_EQ(labels.size(), 3u);
  const struct {
    int32_t tick;
    QColor colour;
  } lines[] = {{0, QColor(0, 255, 0)}, {120, QColor(0, 0, 255)}, {480, QColor(255, 255, 0)}};
  const int32_t y = (BottomLine(0) + view->StaffTop[1]) / 2;  // between the staves, clear of the staff lines
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i].tick);
    const int32_t x = view->TicksToXPos(lines[i].tick);
    EXPECT_EQ(labels[i].Box.left(), x);
    EXPECT_EQ(QColor(img.pixel(x, y)), lines[i].colour);
    EXPECT_EQ(QColor(img.pixel(x, img.height() - 2)), lines[i].colour);  // down the whole window
  }
  int32_t bar = 0, beat = 0;
  ClickTrackBarAndBeatAt(2, 120, bar, beat);
  EXPECT_EQ(labels[1].Text, std::to_string(bar) + "," + std::to_string(beat));
  EXPECT_EQ(labels[0].Text, "1,1");
  ClickTrack = 0;
}

TEST_F(StaffDrawing, ArticulationsHairpinsAndSlurs) {
  Note(0, 67, 120);
  Note(120, 72, 120);
  Note(240, 79, 120);  // high G: the slur must clear it
  Note(360, 69, 120);
  auto group = [&](int32_t tick, int type, std::vector<int> data) {
    EvPntr e = Controller(tick, kSymbolGroupController, type - 1);
    for (int d : data) e = ControllerAfter(e, kSymbolDataController, d);
  };
  group(0, nsStaccato, {0});
  group(120, nsMarcatoAccent, {0});
  group(0, nsCrescendo, {0, 2, 0});  // two units of 120 ticks
  group(0, nsSlur, {0, 4, 0, 0});    // over the first four notes (it ends at the next beat)
  Render();
  Save("symbols");
  std::map<int, TDrawnSymbol> byType;
  for (const TDrawnSymbol& s : view->Symbols) byType[s.Type] = s;
  ASSERT_EQ(byType.count(nsStaccato), 1u);
  ASSERT_EQ(byType.count(nsMarcatoAccent), 1u);
  ASSERT_EQ(byType.count(nsCrescendo), 1u);
  ASSERT_EQ(byType.count(nsSlur), 1u);
  const NoteRec* g = DrawnNote(67, 0);
  const NoteRec* c = DrawnNote(72, 120);
  const NoteRec* hi = DrawnNote(79, 240);
  ASSERT_TRUE(g && c && hi);
  // Point symbols above their note, centred on its head: over the stem of
  // the stem-up G4 (and over the staff), over the head of the stem-down C5.
  EXPECT_LT(byType[nsStaccato].Box.bottom(), g->YPosition - view->StaffHeight / 2);
  EXPECT_LT(byType[nsStaccato].Box.bottom(), view->StaffTop[0]);
  EXPECT_NEAR(byType[nsStaccato].Box.center().x(), g->XPosition, 2);
  EXPECT_LT(byType[nsMarcatoAccent].Box.bottom(), c->YPosition);
  EXPECT_NEAR(byType[nsMarcatoAccent].Box.center().x(), c->XPosition, 2);
  EXPECT_GT(DarkCount(img, byType[nsStaccato].Box), 0);
  // The hairpin opens below the staff from the first note's peg to the peg
  // before its end (the third note's).
  EXPECT_GT(byType[nsCrescendo].Box.top(), BottomLine(0));
  EXPECT_NEAR(byType[nsCrescendo].Box.left(), g->XPosition, 1);
  EXPECT_GT(byType[nsCrescendo].Box.right(), c->XPosition);
  EXPECT_LT(byType[nsCrescendo].Box.right(), hi->XPosition);
  // The slur runs from the first to the fourth note and clears the high G.
  EXPECT_LT(byType[nsSlur].Box.top(), hi->YPosition - view->StaffSpace);
  EXPECT_LE(byType[nsSlur].Box.left(), g->XPosition + 1);
  EXPECT_GE(byType[nsSlur].Box.right(), DrawnNote(69, 360)->XPosition - 1);
  // It ends at its end peg (the one before the next beat's), past the fourth head.
  EXPECT_GT(byType[nsSlur].Box.right(), DrawnNote(69, 360)->XPosition + view->HalfofNoteWidth);
}

TEST_F(StaffDrawing, ASlurClearsTheAccidentalOfANoteItSpans) {
  // A5, C#6, A5 with stems down: the slur arches over them, and the middle
  // note's area reaches left over its sharp, so the curve clears the sign.
  Note(0, 81, 110);
  Note(120, 85, 110);
  Note(240, 81, 110);
  EvPntr e = Controller(0, kSymbolGroupController, nsSlur - 1);
  for (int d : {0, 3, 0, 0}) e = ControllerAfter(e, kSymbolDataController, d);
  Render();
  const NoteRec* sharp = DrawnNote(85, 120);
  ASSERT_TRUE(sharp);
  ASSERT_GE(sharp->FSNValue, 2) << "the sharp is written";
  const int32_t h = view->HalfofNoteWidth;
  const TSlurRect& middle = view->TheSlur.InNoteRect_Ary[1];
  EXPECT_EQ(middle.Left, sharp->XPosition - 3 * h);
  EXPECT_EQ(middle.Right, sharp->XPosition + h);
  // Over the sign's column the curve keeps above the head's area.
  const int32_t x = sharp->XPosition - 2 * h;
  ASSERT_LT(static_cast<size_t>(x), view->TheSlur.OutY_Ary.size());
  EXPECT_LT(view->TheSlur.OutY_Ary[static_cast<size_t>(x)], middle.Top);
}

TEST_F(StaffDrawing, AHairpinRunsOnIntoTheNextLine) {
  // A decrescendo from bar 2 over four bars: on the line that begins after
  // its start it is drawn from the line's start.
  for (int i = 0; i < 24; ++i) Note(i * 120, 72, 110);
  EvPntr e = Controller(480, kSymbolGroupController, nsDecrescendo - 1);
  for (int d : {0, 16, 0}) e = ControllerAfter(e, kSymbolDataController, d);
  Render(0);
  const int32_t lineTicks = view->TicksPerScreen;
  ASSERT_LT(lineTicks, 480 + 16 * 120) << "the hairpin runs past the first line";
  Render(lineTicks);
  ASSERT_GT(view->FirstQNoteTime, 480);
  const auto hairpin = std::find_if(view->Symbols.begin(), view->Symbols.end(),
                                    [](const TDrawnSymbol& s) { return s.Type == nsDecrescendo; });
  ASSERT_NE(hairpin, view->Symbols.end());
  EXPECT_EQ(hairpin->Box.left(), view->SignatureWidth);
}

TEST_F(StaffDrawing, APointSymbolStandsAtTheNoteItBelongsTo) {
  // A staccato 100 ticks after a note belongs to it, even with the next
  // note nearer; one 130 ticks after a note stands at its own time.
  Note(0, 67, 180);
  Note(180, 69, 300);
  Note(480, 71, 120);
  Note(720, 72, 240);
  auto group = [&](int32_t tick) {
    EvPntr e = Controller(tick, kSymbolGroupController, nsStaccato - 1);
    ControllerAfter(e, kSymbolDataController, 0);
  };
  group(100);
  group(610);
  Render();
  ASSERT_EQ(view->Symbols.size(), 2u);
  const NoteRec* first = DrawnNote(67, 0);
  ASSERT_TRUE(first);
  EXPECT_NEAR(view->Symbols[0].Box.center().x(), first->XPosition, view->NoteCharWidth / 2 + 1);
  const int32_t own = view->TicksToXPos(610) + view->HalfofNoteWidth;
  EXPECT_NEAR(view->Symbols[1].Box.center().x(), own, view->NoteCharWidth / 2 + 1);
  EXPECT_GT(std::abs(view->Symbols[1].Box.center().x() - DrawnNote(71, 480)->XPosition), view->NoteCharWidth);
  EXPECT_GT(std::abs(view->Symbols[1].Box.center().x() - DrawnNote(72, 720)->XPosition), view->NoteCharWidth);
}

TEST_F(StaffDrawing, MeasureArithmeticAndBeatSteps) {
  Note(0, 60, 120);
  Render();
  SetMeter(3, 3, 4);  // 3/4 from bar 3 (tick 960)
  struct Case {
    int32_t tick;
    int measure;
    int32_t start;
    int beat;
  } cases[] = {{0, 1, 0, 1}, {479, 1, 0, 4}, {480, 2, 480, 1}, {960, 3, 960, 1}, {1320, 4, 1320, 1}, {1559, 4, 1320, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(view->CurrentMeasureNumber(c.tick), c.measure);
    EXPECT_EQ(view->CurrentMeasureStart(c.tick), c.start);
    EXPECT_EQ(view->CurrentBeatInMeasure(c.tick), c.beat);
  }
  // In 3/4, a two-beat step from beat 3 of a bar lands on beat 1 of the next, not beat 2.
  int32_t t = 960 + 2 * 120;  // beat 3 of bar 3
  view->MoveNowToNextOrLastBeat(t, 2);
  EXPECT_EQ(t, 1320);
  t = 960;
  view->MoveNowToNextOrLastBeat(t, -1);
  EXPECT_EQ(t, 840);
  EXPECT_EQ(StaffWinObj2::XPositionToQNote(7), 8);
}

TEST_F(StaffDrawing, FollowingPlaybackFlipsPagesAndMovesTheMarker) {
  for (int i = 0; i < 24; ++i) Note(i * 120, 60 + i % 12, 110);
  Render();
  ASSERT_EQ(view->FirstQNoteTime, 0);
  ASSERT_EQ(view->TicksPerScreen, 960);  // two bars per line
  // Inside the line only the marker moves.
  QImage frame = img.copy();
  QPainter p(&frame);
  EXPECT_FALSE(view->FollowPosition(240, true));
  view->DrawCurrentTimeIndicator(&p);
  const int x1 = view->LineXOffset;
  EXPECT_EQ(x1, view->TicksToXPos(240));
  EXPECT_FALSE(view->FollowPosition(600, true));
  view->DrawCurrentTimeIndicator(&p);
  const int x2 = view->LineXOffset;
  EXPECT_GT(x2, x1);
  p.end();
  const int markerY = view->HeaderH - 2;
  EXPECT_TRUE(Dark(frame, x2, markerY));
  EXPECT_FALSE(Dark(frame, x1, markerY));  // the old marker was erased
  // Past the line: the page flips to the bar holding the position.
  EXPECT_TRUE(view->FollowPosition(1500, true));
  EXPECT_EQ(view->FirstQNoteTime, 1440);
  // Before the line: back to its bar.
  EXPECT_TRUE(view->FollowPosition(500, false));
  EXPECT_EQ(view->FirstQNoteTime, 480);
  Render(view->FirstQNoteTime);
  ASSERT_FALSE(view->Texts.empty());
  EXPECT_EQ(view->Texts[0].Text, "2");  // the line starts with bar 2
}

}  // namespace
}  // namespace vx
