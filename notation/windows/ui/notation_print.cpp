/*
 * Lays out one track, or up to seven stacked as systems, on pages of staves and paints them to a
 * printer, a PDF, the preview or images. PrintTrack and RenderTrackPages build a
 * TNotationPagePrinter, call SetTracks when there are several tracks, then PrintSetup, then
 * PrintPage with rising page numbers until Finished. The printer object carries the state from
 * page to page: CurrentMeasure is the next bar to draw, MemoPos the next memo byte, and notesDone_
 * and finished_ end the music and the job. A null painter runs the same layout without drawing,
 * which is how earlier pages are passed over when one page is printed alone.
 */
#include "notation/windows/ui/notation_print.h"

#include "notation/engine/musicxml_capture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QLabel>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>

#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/ui/progress_forms.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "notation/windows/ui/print_preview.h"
#include "core/ui/modal_run.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/lead_sheet_options.h"
#include "core/log_font.h"
#include "core/ui/vx_form.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include <cstring>

namespace vx {

// 0 prints the whole job. A positive n makes PrintTrack lay out pages 1 to n - 1 without a
// painter, print page n and stop. The preview's PrintOnePage sets it just around its nested
// PrintTrack call and puts it back to 0.
int32_t PrintOnlyPage = 0;

namespace {

// Halves go away from zero: 112.5 gives 113 and -112.5 gives -113.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// The page note table holds this many notes.
constexpr size_t kMaxPageNotes = 1000;

// The preview's and the page bitmaps' page table holds this many pages.
constexpr int32_t kMaxPrintPages = 3001;

// The range test comes first because the track number indexes TrackEventHeads directly.
bool TrackHasEvents(int32_t track) { return track >= 1 && track <= kSongTrackCount && Song.TrackEventHeads[track] != nullptr; }

bool HasTitleTexts() { return !SongTitle.empty() || !SongComposer.empty() || !SongStyle.empty(); }

// Sized in pixels from the dpi passed in, not in points, so the text keeps its share of the page
// on a screen image and on a printer alike. At 300 dpi, 0.14 inch gives 42 pixels; below 6 pixels
// the size stops shrinking.
QFont TextFont(const char* family, double dpi, double inches, bool bold, bool italic) {
  QFont f{QString::fromLatin1(family)};
  f.setPixelSize(std::max(6, Round(dpi * inches)));
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

}  // namespace

// Reads the global print settings at the moment of the call, so PrintTrack runs
// LoadPrintSettingsFromSong before it gets here. The font percentage is held to 25..400, which
// makes FontScale 0.5 to 8. IncludeMemo is left for the caller to set.
TPageSettings PrintPageSettings() {
  TPageSettings s;
  s.StavesPerPage = PrintSet.PrintStavesPerPage;
  // At 100 % a printed staff is a quarter inch high, as printed music is.
  s.FontScale = 2.0 * std::clamp<int16_t>(MainOptions.GetSmallInt(MainOpt::PrintFontPercent), 25, 400) / 100.0;
  s.LeftMargin = PrintLeftMargin;
  s.RightMargin = PrintRightMargin;
  return s;
}

TPageSettings LeadSheetPageSettings() {
  TPageSettings s;
  s.StavesPerPage = std::clamp<int>(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 2, 20);
  // The staff of the lead sheet at 100 % is twice the printed one: the window is a screen, not a letter page.
  s.FontScale = 2.0 * std::clamp<int>(NotationSet.LeadSheetFontSize, 15, 100) / 33.0;
  // A stored margin counts only from 0 to 2 inches, both ends included; anything else takes the
  // fallback. So 2.5 for a side margin becomes 0.25, while a stored 0 stays 0.
  auto margin = [](uint32_t off, double fallback) {
    const double v = MainOptions.GetReal48(off);
    return v >= 0 && v <= 2 ? v : fallback;
  };
  s.LeftMargin = margin(MainOpt::PrintLayout1, 0.25);
  s.RightMargin = margin(MainOpt::PrintLayout2, 0.25);
  s.ExtraTop = margin(MainOpt::PrintLayout3, 0);
  s.ExtraBottom = margin(MainOpt::PrintLayout4, 0);
  // Distances outside 0..150 become 8, so the value is never negative here and PrintPage limits
  // the staves of a lead sheet page to what fits.
  const int16_t distance = MainOptions.GetSmallInt(MainOpt::Value29);
  s.MinStaffDistance = distance >= 0 && distance <= 150 ? distance : 8;
  s.ShowTitle = MainOptions.GetByte(0) != 0;
  s.IncludeMemo = true;
  s.LeadSheetWindow = true;
  return s;
}

TNotationPagePrinter::TNotationPagePrinter(int32_t track, bool engraved, const TPageSettings& settings)
    // The lead sheet and the export always engrave; a printout follows the window's view.
    : Settings(settings), engraved_(engraved || settings.LeadSheetWindow || settings.ExportRender) {
  // The clamp keeps TrackNumber usable as an index, for example into TrackType in PrintLine.
  TrackNumber = std::clamp(track, 1, kSongTrackCount);
  // One track, as its window shows it, until SetTracks gives several.
  NumTracksSelected = 1;
  TrackArray[1] = TrackNumber;
}

// Must run once before the first PrintPage, and after SetTracks, because the last bar is worked
// out from the selected tracks. If InitStaffVars fails, notesDone_ and finished_ both become true,
// so a loop that tests Finished draws nothing.
bool TNotationPagePrinter::PrintSetup(QPainter* dc, int32_t pageWidth, int32_t pageHeight, double dpi) {
  PageWidth = pageWidth;
  PageHeight = pageHeight;
  Dpi = dpi;
  Printing = true;
  // Export wins over the lead sheet window when both settings are on.
  PrintVal = Settings.ExportRender ? 3 : Settings.LeadSheetWindow ? 2 : 1;
  LeftMarginPixels = Round(dpi * Settings.LeftMargin);
  RightMarginPixels = Round(dpi * Settings.RightMargin) + 1;
  ARatio = Settings.FontScale;
  ShowsEngravedNotation = engraved_;
  CurrentDivisionsPerBeat = SongNotationResolution();
  UpdateStaffTrackPointers();
  TStaffTarget target;
  // At 300 dpi with quarter-inch margins a page 2400 pixels wide leaves 2400 - 75 - 76 = 2249 for
  // the staves; the right margin has one pixel more than the left.
  target.Width = std::max(1, pageWidth - LeftMarginPixels - RightMarginPixels);
  target.Height = std::max(pageHeight, 200);
  target.DotsPerInch = dpi;
  target.Printing = true;
  // Without a painter from the caller, InitStaffVars gets one on this tiny image. The image is
  // declared before its painter so that it is destroyed after it; a QPainter must not outlive the
  // device it is active on.
  QImage scratch(4, 4, QImage::Format_RGB32);
  QPainter scratchPainter;
  if (!dc) {
    scratchPainter.begin(&scratch);
    dc = &scratchPainter;
  }
  const bool ok = InitStaffVars(dc, target);
  // No current-time marker on paper.
  Now = INT_MIN / 2;
  OneClefv = !(FNIncludeTrebleClef() && FNIncludeBassClef());
  // CurrentMeasure is 16 bits wide, so the bar is clamped before the cast; otherwise a large
  // number would wrap round to a small one.
  CurrentMeasure = static_cast<uint16_t>(std::clamp(NotationVars.PrintFromBar, 1, 32000));
  bool anyEvents = FirstTrackPointer != nullptr;
  if (NumTracksSelected >= 2) {
    // Systems run to the latest end among the tracks.
    PrintEndMeasure = 0;
    anyEvents = false;
    // SelectTrackRow moves the track pointers, so each pass measures its own track and tracks
    // without events are skipped. Tracks ending in bars 12 and 20 give 20. Row 1 is selected again
    // afterwards, as the following code expects.
    for (int32_t t = 1; t <= NumTracksSelected; ++t) {
      SelectTrackRow(t);
      if (!FirstTrackPointer) continue;
      anyEvents = true;
      PrintEndMeasure = std::max(PrintEndMeasure, CalcPrintEndMeasure());
    }
    SelectTrackRow(1);
  } else {
    PrintEndMeasure = CalcPrintEndMeasure();
  }
  notesDone_ = !ok || !anyEvents || CurrentMeasure > PrintEndMeasure;
  MemoPos = 0;
  // With no music to draw but a memo to show, the job is not finished yet: PrintPage then produces
  // pages of memo text alone.
  finished_ = notesDone_ && (!Settings.IncludeMemo || GetLeadSheetMemoForSave().empty() || !ok);
  Lines.clear();
  return ok;
}

// Finds the bar of the last event, cut to PrintThruBar, then for engraved pages looks for notes
// that sound on after it. Only notes starting from the bar before that one are examined. With the
// last event in bar 10 and a note held to the end of bar 12, the result is 12; held for 20 bars,
// it is 18. The tick before a note's end is what counts, so a note ending exactly on a bar line
// adds no bar.
int32_t TNotationPagePrinter::CalcPrintEndMeasure() {
  int32_t lastTick = 0;
  for (EvPntr e = FirstTrackPointer; e; e = e == LastTrackPointer ? nullptr : e->next)
    lastTick = std::max<int32_t>(lastTick, e->TimeStamp);
  int32_t e = std::min<int32_t>(TickToMeasure(lastTick), PrintSet.PrintThruBar);
  if (!engraved_) return e;
  // Notes held past the last bar extend the printout by at most 8 bars.
  int32_t t = MeasureToTick(e + 1);
  const int32_t from = MeasureToTick(std::max(e - 1, 1));
  const int32_t limit = MeasureToTick(PrintSet.PrintThruBar + 1);
  // The walk includes LastTrackPointer and stops there even if more events are linked behind it.
  for (EvPntr n = FirstTrackPointer; n; n = n == LastTrackPointer ? nullptr : n->next) {
    if (!IsNoteOnEvent(n) || n->TimeStamp < from || n->TimeStamp >= limit) continue;
    t = std::max<int32_t>(t, n->TimeStamp + n->Dur);
  }
  return std::min<int32_t>(TickToMeasure(std::max(t - 1, 0)), e + 8);
}

namespace {

// Kind 1 takes the face named by text 1490 if it is installed, kind 3 the user's font, and the
// rest the plain face. Size and underline are set last and override what the user's font brings.
// At 300 dpi the height is 113 pixels at 100 %, and 57 at 50 %; a stored percentage outside
// 10..1000 counts as 100.
QFont PrintTitleFont(double dpi) {
  // The title's face from the notation options: the text face, the program's
  // text faces (absent here, so the text face stands in) or the user's font;
  // 3/8 inch at 100 %. Any choice but the plain text face is underlined.
  const uint8_t kind = MainOptions.GetByte(MainOpt::TitleFontKind);
  const int32_t stored = MainOptions.GetInt32(MainOpt::TitleFontPercent);
  const int32_t percent = stored >= 10 && stored <= 1000 ? stored : 100;
  const int32_t height = std::max(6, Round(Round(dpi * 0.375) * percent / 100.0));
  QFont f(QStringLiteral("Liberation Sans"));
  if (kind == 1 && QFontDatabase::hasFamily(QString::fromStdString(PS(1490)))) {
    f = QFont(QString::fromStdString(PS(1490)));
    f.setBold(true);
  } else if (kind == 3) {
    TLogFontRec lf = MainOptions.GetLogFont(MainOpt::TitleUserFont);
    if (lf.lfFaceName[0] != 0) f = FontFromLogFont(lf);
    // The underline flag is cleared in the stored record too, so drawing a title can change the
    // saved options. The title's own underline depends on the kind alone.
    if (lf.lfUnderline != 0) {
      lf.lfUnderline = 0;
      MainOptions.SetLogFont(MainOpt::TitleUserFont, lf);
    }
  }
  f.setPixelSize(height);
  f.setUnderline(kind > 0 && kind <= 3);
  return f;
}

}  // namespace

// titleArea is the y of the block's lower edge, one inch below the top margin, to which PrintPage
// has already moved the painter. Style stands at the left and composer at the right, both ending
// on that edge, while the title is centred higher up.
void TNotationPagePrinter::DrawTitleBlock(QPainter* dc, int32_t titleArea) {
  dc->setPen(Qt::black);
  if (!SongTitle.empty()) {
    const QFont f = PrintTitleFont(Dpi);
    const QFontMetrics fm(f);
    const QString t = QString::fromStdString(SongTitle);
    dc->setFont(f);
    // drawText takes the baseline, hence the added ascent below. With titleArea 300, font height
    // 120 and ascent 95, the baseline is 300 - 180 + 95 = 215. With height 240 and ascent 190 the
    // sum would be 130, so 190 is used.
    const int32_t x = Round(NoteWindowWidth * 0.5) + LeftMarginPixels - Round(fm.horizontalAdvance(t) * 0.5);
    // A large title keeps its top on the page.
    dc->drawText(x, std::max(fm.ascent(), titleArea - Round(fm.height() * 1.5) + fm.ascent()), t);
  }
  const QFont small = TextFont("Liberation Serif", Dpi, 0.14, false, true);
  const QFontMetrics fm(small);
  dc->setFont(small);
  if (!SongStyle.empty()) dc->drawText(LeftMarginPixels, titleArea - fm.height() + fm.ascent(), QString::fromStdString(SongStyle));
  if (!SongComposer.empty()) {
    // Right-aligned inside the margins; a long name wraps upwards rather than leaving the page.
    const int32_t width = std::max(1, PageWidth - LeftMarginPixels - RightMarginPixels - Round(Dpi * 0.125));
    const QString t = QString::fromStdString(SongComposer);
    // The height of 100000 merely leaves room for any number of wrapped lines; the box that comes
    // back has the real height, which sets how far above titleArea the text starts.
    const QRect box = fm.boundingRect(QRect(0, 0, width, 100000), Qt::AlignRight | Qt::TextWordWrap, t);
    dc->drawText(QRect(LeftMarginPixels, titleArea - box.height(), width, box.height()),
                 Qt::AlignRight | Qt::TextWordWrap, t);
  }
}

// An untitled song gets no footer at all, so its pages carry no number either. The baseline is 3/8
// inch above the page's lower edge.
void TNotationPagePrinter::DrawFooter(QPainter* dc, int32_t page) {
  if (SongTitle.empty()) return;
  const QFont f = TextFont("Liberation Sans", Dpi, 0.11, false, false);
  const QFontMetrics fm(f);
  const QString t = QString::fromStdString(SongTitle + " - " + PS(492) + " " + std::to_string(page));
  dc->setFont(f);
  dc->setPen(Qt::black);
  dc->drawText(PageWidth - RightMarginPixels - fm.horizontalAdvance(t) - Round(Dpi * 0.125),
               PageHeight - Round(Dpi * 0.375), t);
}

// staffBottom is the lower edge of the piece's last staff when the music ends on this page, and 0
// when it goes on, which puts the text at the foot.
void TNotationPagePrinter::DrawCopyright(QPainter* dc, int32_t staffBottom) {
  if (SongCopyright.empty()) return;
  const QFont f = TextFont("Liberation Sans", Dpi, 0.11, false, false);
  const QFontMetrics fm(f);
  dc->setFont(f);
  dc->setPen(Qt::black);
  // Its lines wrap inside the margins; the last one stands where the single line did.
  const int32_t width = std::max(1, PageWidth - LeftMarginPixels - RightMarginPixels);
  const QString t = QString::fromStdString(SongCopyright).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QRect box = fm.boundingRect(QRect(0, 0, width, 100000), Qt::AlignLeft | Qt::TextWordWrap, t);
  // At the page's foot, or higher, 5/8 inch below the last staff, when the
  // music ends early on the page.
  int32_t bottom = PageHeight - Round(Dpi * 0.375) + fm.descent();
  // At 300 dpi on a page 3300 pixels high the foot position is 3187 plus the descent. A last staff
  // ending at 1500 gives 1688 plus the descent, so the text moves up there; taking the smaller
  // value keeps it from going below the foot.
  if (staffBottom > 0) bottom = std::min(bottom, staffBottom + Round(Dpi * 0.625) + fm.descent());
  dc->drawText(QRect(LeftMarginPixels, bottom - box.height(), width, box.height()), Qt::AlignLeft | Qt::TextWordWrap, t);
}

// The face name may fill its field without a closing zero, so its length is bounded by the field.
// lfHeight is negative in a LOGFONT that gives the character height, so only its size is used: 16
// becomes 50 pixels at 300 dpi. Just the weight 700 counts as bold.
QFont LeadSheetMemoFont(double dpi) {
  const TLogFontRec f = MainOptions.GetLogFont(kLeadSheetMemoFontOffset);
  const std::string face(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
  QFont font(QString::fromStdString(face.empty() ? std::string("Liberation Serif") : face));
  // The record's height is in screen points' pixels (96 per inch); 12 points when empty.
  const int32_t height = f.lfHeight != 0 ? std::abs(f.lfHeight) : 16;
  font.setPixelSize(std::max(6, Round(height * dpi / 96.0)));
  font.setBold(f.lfWeight == 700);
  font.setItalic(f.lfItalic != 0);
  font.setUnderline(f.lfUnderline != 0);
  font.setStrikeOut(f.lfStrikeOut != 0);
  return font;
}

// Draws the memo from MemoPos down to the bottom margin and returns true once all of it is placed.
// On false, MemoPos stands at the first line that did not fit, and the next page resumes there. A
// null painter moves MemoPos in the same way.
bool TNotationPagePrinter::DrawMemo(QPainter* dc, int32_t y) {
  const std::string& memo = GetLeadSheetMemoForSave();
  if (MemoPos >= memo.size()) return true;
  const QFont font = LeadSheetMemoFont(Dpi);
  const QFontMetrics fm(font);
  const int32_t width = std::max(1, PageWidth - LeftMarginPixels - RightMarginPixels);
  // On paper the memo keeps clear of the footer and the copyright line.
  const double keep = Settings.LeadSheetWindow ? Settings.ExtraBottom : std::max(Settings.ExtraBottom, 0.5);
  const int32_t bottom = PageHeight - Round(Dpi * keep);
  if (dc) {
    dc->setFont(font);
    dc->setPen(Qt::black);
  }
  // The memo begins after one empty line.
  if (MemoPos == 0) y += fm.height();
  // Line by line: a paragraph's words wrap at the page width.
  while (MemoPos < memo.size()) {
    size_t end = memo.find('\n', MemoPos);
    if (end == std::string::npos) end = memo.size();
    std::string para = memo.substr(MemoPos, end - MemoPos);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    QString text = QString::fromStdString(para);
    int chars = text.size();
    // Shortens the line until it fits, a word at a time, or a character at a time when no space is
    // left to break at. For "one two three" with room for seven characters, the space at index 7
    // is found and "one two" is drawn.
    while (chars > 0 && fm.horizontalAdvance(text.left(chars)) > width) {
      const int space = text.lastIndexOf(QLatin1Char(' '), chars - 1);
      chars = space > 0 ? space : chars - 1;
    }
    // Tested before drawing and before MemoPos moves, so the line is neither cut at the margin nor
    // lost.
    if (y + fm.height() > bottom) return false;
    if (dc) dc->drawText(LeftMarginPixels, y + fm.ascent(), text.left(chars));
    ++MemoLinesDrawn;
    y += fm.lineSpacing();
    // MemoPos counts UTF-8 bytes while chars counts QString units, so a partly drawn paragraph
    // advances by the encoded length of what was drawn: "é" is one unit but two bytes. After a
    // whole paragraph it steps over the newline; if the memo has none at its end, MemoPos becomes
    // one more than the size, which is why the check at the top uses >=.
    if (chars >= text.size()) {
      MemoPos = end + 1;
    } else {
      // The rest of the paragraph continues on the next line.
      MemoPos += static_cast<size_t>(text.left(chars).toUtf8().size());
      while (MemoPos < end && memo[MemoPos] == ' ') ++MemoPos;
    }
  }
  return true;
}

// Takes up where the previous call stopped, so pages must be asked for in order, with none left
// out. All drawing depends on dc, but the bar and memo positions advance without it. Music comes
// first; the memo follows on the same page if it fits and otherwise goes on to pages of its own.
void TNotationPagePrinter::PrintPage(QPainter* dc, int32_t page) {
  if (finished_) return;
  if (dc) dc->save();
  const int32_t top0 = Round(Dpi * Settings.ExtraTop);
  const bool titleTexts = Settings.ShowTitle && HasTitleTexts();
  if (dc && page == 1 && titleTexts) {
    dc->save();
    dc->translate(0, top0);
    DrawTitleBlock(dc, Round(Dpi));
    dc->restore();
  } else if (dc && page > 1 && !notesDone_ && !Settings.LeadSheetWindow) {
    // Printed pages of music after the first carry the footer; pages of memo text only do not.
    DrawFooter(dc, page);
  }
  if (notesDone_) {
    // A page of memo text only.
    finished_ = DrawMemo(dc, std::max(top0, Round(Dpi * 0.25)));
    if (dc) dc->restore();
    return;
  }
  // Margins wider than the quarter inch a printer keeps blank hide their strip.
  QRegion clip(0, 0, PageWidth, PageHeight);
  // With a margin of 0.5 inch at 300 dpi, the outer 75 pixels are cut away. A margin up to 0.25
  // inch clips nothing.
  if (Settings.LeftMargin > 0.25) clip -= QRect(0, 0, Round(Dpi * (Settings.LeftMargin - 0.25)), PageHeight);
  if (Settings.RightMargin > 0.25) {
    const int32_t w = Round(Dpi * (Settings.RightMargin - 0.25));
    clip -= QRect(PageWidth - w, 0, w, PageHeight);
  }
  int32_t lastBottom = 0;
  if (NumTracksSelected >= 2) {
    PrintMultiTrackPage(dc, page, top0, titleTexts, clip);
    lastBottom = multiBottom_;
  } else {
    const bool treble = FNIncludeTrebleClef();
    const bool bass = FNIncludeBassClef();
    const bool oneClef = !(treble && bass) && engraved_;
    const int32_t lineHeight = oneClef ? StaffHeight : StaffDistance + StaffHeight;
    const int32_t usable = PageHeight - top0 - Round(Dpi * Settings.ExtraBottom);
    int32_t staves = Settings.StavesPerPage;
    if (Settings.MinStaffDistance >= 0) {
      // Only as many staves as fit with the minimum distance between systems.
      const int32_t fit = usable / std::max(1, lineHeight + Settings.MinStaffDistance);
      // A system with two staves uses up two of StavesPerPage, so its limit is twice the fit. With
      // 3000 usable pixels, a line height of 200 and a distance of 50, 12 lines fit: a setting of
      // 20 becomes 12 on one staff, but stays 20, that is ten systems, on two. At least one system
      // is kept even when none fits.
      staves = oneClef ? std::min(staves, std::max(fit, 1)) : std::min(staves, std::max(2 * fit, 2));
    }
    TPrintPageLayout layout =
        CalcPrintPageLayout(page, staves, titleTexts, treble && bass, oneClef, usable, Round(Dpi), lineHeight);
    layout.FirstLineTop += top0;
    const int32_t lines = std::max(layout.LinesPerPage, 1);
    for (int32_t line = 1; line <= lines && !notesDone_; ++line) {
      int32_t first = 0, count = 0;
      NextLineBars(first, count);
      const int32_t top = layout.FirstLineTop + (line - 1) * layout.SpaceBetweenLines;
      firstSystem_ = page == 1 && line == 1;
      lastBottom = PrintLine(dc, page, top, first, count, clip).Bottom;
      // The next line starts after the bars just laid out; this step is what carries the music
      // over lines and pages.
      CurrentMeasure = static_cast<uint16_t>(first + count);
      if (CurrentMeasure > PrintEndMeasure) notesDone_ = true;
    }
  }
  if (notesDone_) {
    // DrawMemo runs only once the last bar is placed, one staff height below it. If it returns
    // false, the next PrintPage call goes to the memo-only branch.
    finished_ = !Settings.IncludeMemo || DrawMemo(dc, lastBottom + StaffHeight);
  }
  // Where the piece ends on the page the copyright follows its last staff.
  const int32_t endBottom = notesDone_ ? lastBottom : 0;
  if (dc && page == 1 && !Settings.IncludeMemo) DrawCopyright(dc, endBottom);
  if (dc && page == 1 && Settings.IncludeMemo && titleTexts) DrawCopyright(dc, endBottom);
  if (dc) dc->restore();
}

// Picks the bars of the next line. A marker at the current bar replaces the print setting, and a
// result of 0 means there is none. A lead-in bar comes on top of the count: at four bars per line,
// the first line asks for five. lineBars_ keeps the number asked for, since PrintLine needs it to
// scale a last line that has fewer.
void TNotationPagePrinter::NextLineBars(int32_t& first, int32_t& count) {
  int32_t bars = PrintSet.PrintBarsPerLine;
  const bool leadIn = NotationVars.PrintFirstBarIsLeadIn && CurrentMeasure == NotationVars.PrintFromBar;
  EvPntr bpl = nullptr, res = nullptr;
  uint8_t div = CurrentDivisionsPerBeat;
  if (const int32_t marker = LookForBarsPerLineMarker(MeasureToTick(CurrentMeasure), true, bpl, res, div)) bars = marker;
  if (leadIn) ++bars;
  first = CurrentMeasure;
  count = BarsOnPrintLine(first, bars, PrintEndMeasure, PPQ());
  lineBars_ = bars;
}

// Draws one staff line, or one track's row of a system, with its upper staff at top. Scale, staff
// positions and the Draws switches are set before the drawing call, which works from these
// members. The returned edges are in page pixels, left margin included.
TNotationPagePrinter::TLineSpan TNotationPagePrinter::PrintLine(QPainter* dc, int32_t page, int32_t top, int32_t first,
                                                               int32_t count, const QRegion& clip) {
  const bool treble = FNIncludeTrebleClef();
  const bool bass = FNIncludeBassClef();
  const bool oneClef = !(treble && bass) && engraved_;
  const int32_t lineTicks = MeasureToTick(first + count) - MeasureToTick(first);
  // A full line is reckoned as lineBars_ bars of four quarters. At 480 ticks per quarter and four
  // bars that is 7680; a last line of two such bars has 3840 ticks, keeps the scale of 7680 and so
  // fills half the width. On other lines the bars fill the whole width.
  const int32_t capacity = lineBars_ * 4 * PPQ();
  const bool lastLine = first + count > PrintEndMeasure;
  FirstQNoteTime = MeasureToTick(first);
  FirstQNote = FirstQNoteTime / std::max(PPQ(), 1) + 1;
  // The song's last line keeps the width its bars take on a full line.
  TicksPerScreen = lastLine && lineTicks < capacity ? capacity : lineTicks;
  TicksPerWindow = TotalTicksPerScreen = TotalTicksPerWindow = TicksPerScreen;

  // Both branches keep the two staves StaffDistance apart. With only the bass staff shown, the
  // treble position lies above top, and positions reckoned from either staff still agree.
  if (treble || !oneClef) {
    StaffTop[0] = top;
    StaffTop[1] = top + StaffDistance;
  } else {
    StaffTop[1] = top;
    StaffTop[0] = top - StaffDistance;
  }
  StaffYPos[1] = StaffTop[0] - StaffYDistance;
  StaffYPos[2] = StaffTop[1] - StaffYDistance;
  // Clefs and key stand at the start of the printout's first system, and on
  // every line when the print options ask; a key change at a line's start
  // shows there. Chord symbols follow their switch everywhere; leaving out
  // the notes is for paper only (the MusicXML capture reads the drawn notes).
  DrawsClefs = firstSystem_ || PrintSet.ClefEveryLine;
  DrawsKeySignature = firstSystem_ || PrintSet.KeySigEveryLine || KeySigChangeThisBar(first);
  // An audio track prints no notes.
  const bool midiTrack = !Song.TrackVars || Song.TrackVars->TrackType[TrackNumber] < 2;
  DrawsNotes = (PrintSet.PrintIncludeNotes != 0 && midiTrack) || Settings.LeadSheetWindow || Settings.ExportRender;
  // PrintMultiTrackPage sets this switch for each row, so the print option may only narrow it for
  // this line; the old value comes back after drawing.
  const bool chords = DrawsChordSymbols;
  DrawsChordSymbols = chords && PrintSet.PrintChordSymbols != 0;
  SignatureWidth = LineSignatureWidth();
  NoteRollWidth = std::max(1, NoteWindowWidth - SignatureWidth - ExtraMeasureWidth);
  const int32_t lineEnd = TicksToXPos(FirstQNoteTime + lineTicks);
  // Only the bars of the line itself feed the MusicXML capture.
  XmlCaptureFrom = FirstQNoteTime;
  XmlCaptureTo = FirstQNoteTime + lineTicks;

  if (dc) {
    dc->save();
    // The clip region is in page coordinates and has to be set before the translation. The band
    // below is in translated coordinates, which is why it starts at -LeftMarginPixels.
    dc->setClipRegion(clip);
    dc->translate(LeftMarginPixels, 0);
    QRect band(-LeftMarginPixels, 0, PageWidth, PageHeight);
    if (oneClef && treble) band.setBottom(StaffTop[0] + StaffHeight + MusicFontHeight / 2);
    if (oneClef && !treble) band.setTop(StaffTop[1] - MusicFontHeight / 2);
    // On a short last line, drawing stops just after the closing bar line, so the staff lines do
    // not run on through the empty rest.
    if (lastLine && lineTicks < capacity) band.setRight(lineEnd + FatBarLinePenWidth + 1);
    dc->setClipRect(band, Qt::IntersectClip);
    if (engraved_) {
      // A line without its treble staff has the bar section letters on its bass staff.
      SectionLetterStaff = oneClef && !treble ? 1 : 0;
      DrawStaves(dc);
      SectionLetterStaff = 0;
    } else {
      DrawStaffRoll(dc);
    }
    // A line joins the two staves of a grand staff where the line starts.
    if (engraved_ && treble && bass && !ClefIsTablature(1))
      dc->fillRect(QRect(0, StaffTop[0], BarLinePenWidth, StaffTop[1] + StaffHeight - StaffTop[0]), Qt::black);
    dc->restore();
    // Collects the notes that drawing left in NoteArray, together with track and staff tops,
    // because the next line overwrites all of these. RedrawPageNote needs them to find the place
    // again. Entries without an event are skipped.
    if (PageNotes) {
      for (int32_t i = 1; i <= NumberOfNotes && i <= kNoteArraySize && PageNotes->size() < kMaxPageNotes; ++i) {
        if (!NoteArray[i].SeqPtr) continue;
        PageNotes->push_back({NoteArray[i], TrackNumber, StaffTop[0], StaffTop[1], TickToMeasure(NoteArray[i].SeqPtr->TimeStamp)});
      }
    }
  }
  DrawsChordSymbols = chords;
  const int32_t topStaff = oneClef && !treble ? StaffTop[1] : StaffTop[0];
  const int32_t bottomStaff = oneClef ? topStaff : StaffTop[1];
  if (BarRectStringList && dc) AddBarRects(page, first, count, topStaff, bottomStaff + StaffHeight);
  Lines.push_back({page, first, count, topStaff, bottomStaff, LeftMarginPixels, LeftMarginPixels + TicksToXPos(FirstQNoteTime + lineTicks)});
  return {topStaff, bottomStaff + StaffHeight, LeftMarginPixels + TicksToXPos(FirstQNoteTime + lineTicks)};
}

// Recolours one note on a finished page by putting its saved staff tops and track back for a
// moment and loading it as the only note. Track and staff tops are restored, but CurrentMeasure
// and the first NoteArray entry are not, so a call between two PrintPage calls would shift the
// layout.
void TNotationPagePrinter::RedrawPageNote(QPainter* dc, const TPageNote& note, uint8_t color) {
  if (!dc) return;
  const int32_t savedTrack = TrackNumber;
  const int32_t savedTop0 = StaffTop[0], savedTop1 = StaffTop[1];
  TrackNumber = note.Track;
  StaffTop[0] = note.StaffTop0;
  StaffTop[1] = note.StaffTop1;
  CurrentMeasure = static_cast<uint16_t>(std::clamp(note.Measure, 1, 32000));
  NoteArray[1] = note.Note;
  NumberOfNotes = 1;
  dc->save();
  dc->setRenderHint(QPainter::Antialiasing, true);
  dc->translate(LeftMarginPixels, 0);
  RedrawNoteHead(dc, 1, color);
  dc->restore();
  NumberOfNotes = 0;
  TrackNumber = savedTrack;
  StaffTop[0] = savedTop0;
  StaffTop[1] = savedTop1;
}

// The area to repaint for a note, in page pixels. It covers both staves plus a margin, and reaches
// further left than right of the note: with HalfofNoteWidth 5 it runs from x - 32 for 49 pixels,
// up to x + 17.
QRect TNotationPagePrinter::PageNoteRect(const TPageNote& note) const {
  const int32_t x = LeftMarginPixels + note.Note.XPosition;
  const int32_t y = note.Note.YPosition;
  const int32_t margin = Round(4 * NoteDistance);
  const int32_t top = std::min(y, note.StaffTop0) - margin;
  const int32_t bottom = std::max(y, note.StaffTop1 + StaffHeight) + margin;
  return QRect(x - 6 * HalfofNoteWidth - 2, top, 9 * HalfofNoteWidth + 4, bottom - top);
}

// Tracks after the seventh are dropped, and the array is filled from index 1. With fewer than two
// tracks the page code takes its single-track path; an empty list leaves TrackNumber as it was.
void TNotationPagePrinter::SetTracks(const std::vector<int32_t>& tracks) {
  NumTracksSelected = static_cast<uint8_t>(std::min<size_t>(tracks.size(), 7));
  for (int i = 0; i < NumTracksSelected; ++i) TrackArray[i + 1] = tracks[static_cast<size_t>(i)];
  if (NumTracksSelected >= 1) TrackNumber = TrackArray[1];
}

// Makes one track current and returns the height of its row. The clefs are asked for after the
// switch, since they have to be those of the new track.
int32_t TNotationPagePrinter::SelectTrackRow(int32_t index) {
  TrackNumber = TrackArray[index];
  UpdateStaffTrackPointers();
  const bool both = FNIncludeTrebleClef() && FNIncludeBassClef();
  return !both && engraved_ ? StaffHeight : StaffDistance + StaffHeight;
}

void TNotationPagePrinter::PrintMultiTrackPage(QPainter* dc, int32_t page, int32_t top0, bool titleTexts,
                                               const QRegion& clip) {
  const int32_t n = NumTracksSelected;
  std::vector<bool> oneStaff;
  int32_t systemHeight = 0;
  for (int32_t t = 1; t <= n; ++t) {
    const int32_t h = SelectTrackRow(t);
    oneStaff.push_back(h == StaffHeight);
    systemHeight += h;
  }
  int32_t systems = CalcRowsPerMultiStaffPage(Settings.StavesPerPage, CalcStavesPerMultiTrackRow(oneStaff), n);
  const int32_t titleArea = page == 1 && titleTexts ? Round(Dpi) : 0;
  const int32_t usable = PageHeight - top0 - Round(Dpi * Settings.ExtraBottom);
  if (Settings.MinStaffDistance >= 0) {
    // Only as many systems as fit with the minimum distance between all their staves.
    const int32_t d = Settings.MinStaffDistance;
    const int32_t fit = (usable - titleArea - d) / std::max(1, systemHeight + n * d);
    systems = std::clamp(fit, 1, systems);
  }
  // With 3000 usable pixels, a title area of 300, a minimum distance of 50 and two tracks
  // totalling 600 in height, (3000 - 300 - 50) / 700 allows three systems. That leaves 900 pixels
  // for seven gaps, 129 each.
  const int32_t free = std::max(0, usable - titleArea - systemHeight * systems);
  // Equal gaps above, between and below the rows of every system.
  const int32_t gap = Round(static_cast<double>(free) / (systems * n + 1));
  int32_t y = top0 + titleArea + gap;
  for (int32_t sys = 1; sys <= systems && !notesDone_; ++sys) {
    // The bars are chosen once per system with the first track selected and passed to each row, so
    // that the rows hold the same bars. CurrentMeasure moves on only after the last row.
    SelectTrackRow(1);
    int32_t first = 0, count = 0;
    NextLineBars(first, count);
    int32_t systemTop = 0, systemBottom = 0, right = 0;
    firstSystem_ = page == 1 && sys == 1;
    for (int32_t t = 1; t <= n; ++t) {
      const int32_t h = SelectTrackRow(t);
      // Chord symbols above the system's first track only, unless set for each track.
      DrawsChordSymbols = t == 1 || MainOptions.GetByte(MainOpt::ChordsAboveEachTrack) != 0;
      const TLineSpan span = PrintLine(dc, page, y, first, count, clip);
      if (t == 1) systemTop = span.Top;
      systemBottom = span.Bottom;
      right = span.Right;
      y += h + gap;
    }
    // The lines that join the staves of the system, at both ends.
    if (dc) {
      dc->save();
      dc->setClipRegion(clip);
      dc->setPen(QPen(Qt::black, StemPenWidth));
      const int32_t half = Round(StemPenWidth / 2.0);
      // Qt's default pen cap is square and reaches half the pen width beyond the end point, so the
      // line ends that much earlier and stays level with the last staff.
      for (int32_t x : {LeftMarginPixels, right}) dc->drawLine(x, systemTop, x, systemBottom - half);
      dc->restore();
    }
    DrawsChordSymbols = true;
    multiBottom_ = systemBottom;
    CurrentMeasure = static_cast<uint16_t>(first + count);
    if (CurrentMeasure > PrintEndMeasure) notesDone_ = true;
  }
  SelectTrackRow(1);
}

void TNotationPagePrinter::AddBarRects(int32_t page, int32_t first, int32_t count, int32_t top, int32_t bottom) {
  // A bar runs from its start for the width of its beats, on the line's proportional scale.
  const int32_t tps = std::max(TicksPerScreen, 1);
  // Despite its name, this is the width of four quarters. With 480 ticks per quarter, 7680 ticks
  // on the line and a NoteRollWidth of 2000 it is 500, so a 4/4 bar ends at left + 499 and a 3/4
  // bar, being 375 wide, at left + 374.
  const int32_t quarterWidth = Round(static_cast<double>(Round(4.0 * PPQ())) / tps * NoteRollWidth);
  for (int32_t m = first; m < first + count; ++m) {
    if (m == NotationVars.PrintFromBar - 1) continue;
    const int32_t left = LeftMarginPixels + TicksToXPos(MeasureToTick(m));
    const int32_t right = left + Round(quarterWidth * static_cast<double>(MeasureToTick(m + 1) - MeasureToTick(m)) / (4.0 * PPQ())) - 1;
    BarRectStringList->push_back("BarRect=" + std::to_string(page) + "," + std::to_string(m) + "," +
                                 std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
                                 std::to_string(bottom));
  }
}

// Renders each page into an image of its own, all with one printer object. The result is empty
// when setup finds nothing to draw. barRects, if given, receives a line for each bar drawn.
std::vector<QImage> RenderTrackPages(int32_t track, int32_t width, int32_t height, double dpi, bool leadSheet,
                                     std::vector<std::string>* barRects, const std::vector<int32_t>& tracks) {
  std::vector<QImage> pages;
  TPageSettings settings = PrintPageSettings();
  settings.IncludeMemo = leadSheet;
  auto printer = std::make_unique<TNotationPagePrinter>(track, StaffWin.ShowNotationMode != 0, settings);
  printer->BarRectStringList = barRects;
  if (tracks.size() >= 2) printer->SetTracks(tracks);
  for (int32_t page = 1; page <= kMaxPrintPages; ++page) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(Round(dpi / 0.0254));
    image.setDotsPerMeterY(Round(dpi / 0.0254));
    QPainter p(&image);
    if (page == 1) printer->PrintSetup(&p, width, height, dpi);
    if (printer->Finished()) break;
    printer->PrintPage(&p, page);
    // The painter has to let go of the image before the image is moved into the list.
    p.end();
    pages.push_back(std::move(image));
    if (printer->Finished()) break;
  }
  return pages;
}

std::vector<QImage> RenderNotationPages(TStaffWindow* window, int32_t width, int32_t height, double dpi) {
  if (!window) return {};
  return RenderTrackPages(window->TrackNumber, width, height, dpi, false);
}

namespace {

// Selects the user's printer again after a PDF queue was used for one run.
void RestorePreviousPrinter() {
  // Does nothing unless a switch took place, so it can be called on any way out, also by nested
  // PrintTrack calls.
  if (!PrintOptionsDialogVars.PrinterWasSwitched) return;
  PrintSet.SelectedPrinterName = PrintOptionsDialogVars.PreviousPrinterName;
  PrintOptionsDialogVars.PreviousPrinterName.clear();
  PrintOptionsDialogVars.PrinterWasSwitched = false;
}

}  // namespace

// The window is redrawn whether or not the printing succeeded.
bool PrintNotationWindow(TStaffWindow* window, bool showOptions) {
  if (!window) return false;
  const bool ok = PrintTrack(window->TrackNumber, window, showOptions, false);
  window->RedrawScreen();
  return ok;
}

// Either shows the pages in the preview or sends them to a printer or PDF file. The preview prints
// by calling this function again with showOptions false, so the options are not asked for twice.
// Closing the preview without printing also returns true.
bool PrintTrack(int32_t track, QWidget* owner, bool showOptions, bool leadSheet, const std::vector<int32_t>& tracks) {
  if (Song.Switches && Song.Switches->ClockRunning.load()) {
    OKMessageBox(PS(468));
    return false;
  }
  if (!TrackHasEvents(track)) {
    // A MusicXML export goes past an empty track without a word.
    if (!XmlCaptureVars.NotationExportMode) OKMessageBox(PS(469));
    return false;
  }
  LoadPrintSettingsFromSong();
  if (showOptions && !ShowPrintOptions(owner)) {
    RestorePreviousPrinter();
    return false;
  }
  if (PrintSet.PrintToPreview) {
    // The pages go into the preview at the full-page size; its Print button
    // prints them for real afterwards, its Print Page one page at once.
    SetFullPagePreviewSize();
    // Taken from the preview's height at 11.5 inches a page: 1150 pixels give 100 dpi.
    PrintPrev.PrintDpi = Round(PrintPrev.PreviewPageHeight / 11.5);
    TPvPrinter pages;
    for (QImage& page : RenderTrackPages(track, PrintPrev.PreviewPageWidth, PrintPrev.PreviewPageHeight, PrintPrev.PrintDpi, leadSheet, nullptr, tracks))
      if (!pages.NewPage(std::move(page))) break;
    TPPreviewFrm preview(&pages, [track, leadSheet, tracks](int32_t w, int32_t h, int32_t dpi) {
      return RenderTrackPages(track, w, h, dpi, leadSheet, nullptr, tracks);
    }, owner);
    // PrintToPreview has to be off during the nested call, or it would open another preview
    // instead of printing. It is switched on again because this preview is still open.
    preview.PrintOnePage = [track, owner, leadSheet, tracks](int32_t page) {
      PrintSet.PrintToPreview = false;
      PrintOnlyPage = page;
      PrintTrack(track, owner, false, leadSheet, tracks);
      PrintOnlyPage = 0;
      PrintSet.PrintToPreview = true;
    };
    RunModal(&preview);
    if (!preview.PrintOnExit) return true;
    PrintSet.PrintToPreview = false;
    const bool printed = PrintTrack(track, owner, false, leadSheet, tracks);
    return printed;
  }

  const bool toFile = !PrintSet.PrintToPdfFile.empty();
  const std::string target = PrintSet.PrintToPdfFile;
  // The PDF is written into a new file beside its target and takes its name
  // (and the mode of the file it replaces) only when complete.
  const std::string partial = toFile ? CreateEmptyFileBeside(target) : std::string();
  if (toFile && partial.empty()) {
    ErrorMessageBox("The PDF file " + target + " cannot be written: " +
                    std::error_code(errno, std::generic_category()).message());
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (toFile) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(partial));
  } else {
    if (ListPrinterNames().empty() && PrintSet.SelectedPrinterName.empty()) {
      ErrorMessageBox("No printer is installed.");
      return false;
    }
    if (!PrintSet.SelectedPrinterName.empty()) printer.setPrinterName(QString::fromStdString(PrintSet.SelectedPrinterName));
    if (!printer.isValid()) {
      ErrorMessageBox("The printer \"" + PrintSet.SelectedPrinterName + "\" cannot be used.");
      RestorePreviousPrinter();
      return false;
    }
  }
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
  const bool untitled = SongTitle.empty() || SongTitle == PS(2296) || SongTitle == PS(474);
  printer.setDocName(QString::fromStdString(untitled ? PS(470) : CleanJobTitle(SongTitle)));
  // A printer that can repeat pages by itself gets the number of copies and the loop below runs
  // once. Otherwise, and for a PDF file, the whole document is drawn again for each copy.
  int32_t copies = std::clamp<int32_t>(MainOptions.GetSmallInt(MainOpt::PrintCopies), 1, 1000);
  if (!toFile && copies > 1 && printer.supportsMultipleCopies()) {
    printer.setCopyCount(copies);
    copies = 1;
  }

  // The cancel window of a printer job; its Cancel aborts after the current page.
  bool cancelled = false;
  // The handler holds a reference to the local cancelled flag, so it must be unregistered before
  // this function returns; there is no return between here and that call.
  HWND listener = RegisterMessageTarget([&cancelled](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_MSGCANCEL_DONE) cancelled = true;
    return 0;
  });
  std::unique_ptr<TMSGCANCEL> cancelWindow;
  if (!toFile) {
    cancelWindow = std::make_unique<TMSGCANCEL>(owner, listener);
    cancelWindow->setWindowTitle(QString::fromStdString(PS(470)));
    cancelWindow->HasOKButton = false;
    cancelWindow->OK->hide();
    cancelWindow->Text->setText(
        QString::fromStdString(PS(504) + " " + PS(505) + " " + printer.printerName().toStdString()));
    cancelWindow->show();
  }

  bool ok = true;
  QPainter painter;
  if (!painter.begin(&printer)) {
    ok = false;
    ErrorMessageBox(toFile ? "The PDF file " + target + " cannot be written."
                           : "The printer \"" + (PrintSet.SelectedPrinterName.empty() ? printer.printerName().toStdString() : PrintSet.SelectedPrinterName) +
                                 "\" cannot start the job.");
  } else {
    // Letter paper less a quarter inch on each side is 8 x 10.5 inches, which at 300 dpi is 2400 x
    // 3150 pixels.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    for (int32_t copy = 1; copy <= copies && !cancelled; ++copy) {
      if (copy > 1) printer.newPage();
      TPageSettings settings = PrintPageSettings();
      settings.IncludeMemo = leadSheet;
      // A printer object can be run through only once, as its bar and memo positions end at the
      // end; each copy therefore starts with a new one.
      auto pages = std::make_unique<TNotationPagePrinter>(track, StaffWin.ShowNotationMode != 0, settings);
      if (tracks.size() >= 2) pages->SetTracks(tracks);
      pages->PrintSetup(&painter, page.width(), page.height(), printer.resolution());
      for (int32_t n = 1; n <= kMaxPrintPages && !pages->Finished(); ++n) {
        // One page of a previewed layout: the pages before it are laid out only.
        if (PrintOnlyPage > 0 && n != PrintOnlyPage) {
          pages->PrintPage(nullptr, n);
          continue;
        }
        pages->PrintPage(&painter, n);
        if (PrintOnlyPage > 0) break;
        // Lets a click on Cancel get through, so a cancel takes effect between pages.
        if (!toFile) QApplication::processEvents();
        if (cancelled) break;
        // A new sheet is started only when more follows; otherwise the job would end with a blank
        // one.
        if (!pages->Finished()) printer.newPage();
      }
    }
    if (cancelled) {
      printer.abort();
      ok = false;
    }
    painter.end();
  }
  if (cancelWindow) cancelWindow->ShutDown(false);
  cancelWindow.reset();
  UnregisterMessageTarget(listener);

  std::error_code ec;
  if (toFile) {
    // Comes after painter.end(), which completes the PDF. An error state or an empty file counts
    // as failure, and the target then keeps its old contents.
    if (ok && printer.printerState() != QPrinter::Error && std::filesystem::file_size(partial, ec) > 0 && !ec) {
      if (!CommitFileReplacing(partial, target)) {
        ok = false;
        ErrorMessageBox("The PDF file " + target + " cannot be written: " +
                        std::error_code(errno, std::generic_category()).message());
      }
    } else if (ok) {
      ok = false;
      ErrorMessageBox("The PDF file " + target + " cannot be written.");
    }
    // Clears away the partial file after a failure. With the error code passed in, remove does not
    // throw, and a file that has already taken the target's name is no error.
    std::filesystem::remove(partial, ec);
  }
  RestorePreviousPrinter();
  return ok;
}

}  // namespace vx
