/*
 * Shows one track's lyrics in a window of its own and highlights the place the song has reached.
 * Layout works out what goes where; the window feeds it through FillEnv(), asks it in
 * UpdateLocation() how much has changed, and paints the plan it returns. UpdateScreen() is the
 * full rebuild, run when the window is first shown and on request, and paintEvent() records what
 * it drew so that UpdateLocation() can skip needless repaints. Windows are entered in a map under
 * their message handle and share one font, built when it is needed.
 */
#include "views/performance/ui/lyrics_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <map>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "notation/engine/notation_settings.h"
#include "platform/ipc.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/window_positions.h"
#include "song/shared_globals.h"
#include "views/performance/lyrics_text.h"
#include "views/performance/ui/lyric_options.h"

namespace vx {

void (*TLyricsWindow::Destroyed)(HWND window) = nullptr;
void (*TLyricsWindow::LocateAndPlay)(int32_t tick) = nullptr;
void (*TLyricsWindow::VocalSynth)(int32_t track, bool manual) = nullptr;

namespace {

std::map<HWND, TLyricsWindow*> g_windows;
QFont* g_lyricFont = nullptr;
bool g_fontPending = true;
// Centred line mode: the marker file in the program folder, seen when a window is made.
bool g_centered = false;

QColor FromColorRef(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

}  // namespace

// Builds the shared font on first use and again after RecreateLyricFont(). A rebuild deletes the
// old font, so a reference from an earlier call must not be kept across one.
const QFont& TLyricsWindow::LyricFont() {
  if (!g_lyricFont || g_fontPending) {
    delete g_lyricFont;
    g_lyricFont = new QFont(Q(LyricFontName));
    // The sign of the height is dropped and 0 stands for 31: -31 and 0 both give 31 pixels, while
    // -4 gives the minimum of 6.
    g_lyricFont->setPixelSize(std::max(6, std::abs(Ini.LyricFontHeight ? Ini.LyricFontHeight : 31)));
    // A weight of 600 and up is bold and 1 to 399 light; 0 and 400 to 599 are normal.
    g_lyricFont->setWeight(Ini.LyricFontWeight >= 600 ? QFont::Bold : Ini.LyricFontWeight > 0 && Ini.LyricFontWeight < 400 ? QFont::Light
                                                                                                            : QFont::Normal);
    g_lyricFont->setItalic(Ini.LyricFontItalic != 0);
    g_lyricFont->setStyleHint(QFont::Serif);
    g_fontPending = false;
  }
  return *g_lyricFont;
}

// Marks the font as stale and posts a refresh to each open window. The first window to handle it
// builds the new font through FillEnv(), and the others reuse it.
void TLyricsWindow::RecreateLyricFont() {
  g_fontPending = true;
  for (auto& [h, w] : g_windows) PostMessage(h, WM_USER + 1, 0, 0);
}

void TLyricsWindow::DeleteLyricFont() {
  delete g_lyricFont;
  g_lyricFont = nullptr;
  g_fontPending = true;
}

TLyricsWindow* TLyricsWindow::FromHandle(HWND wnd) {
  auto it = g_windows.find(wnd);
  return it == g_windows.end() ? nullptr : it->second;
}

TLyricsWindow::TLyricsWindow(int32_t track, QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("LyricsWindow");
  setProperty("helpContext", 49303);
  setAttribute(Qt::WA_DeleteOnClose);
  Layout.TrackNumber = std::clamp(track, 1, kSongTrackCount);
  Layout.Walker.Slot = Layout.TrackNumber;
  if (QFileInfo::exists(Q(ProgramFolder + "MZQ.txt"))) g_centered = true;
  // The handler holds this, so the destructor has to unregister it. Under WA_DeleteOnClose,
  // close() leads to a deferred deletion, so the object outlives the handler's return.
  Handle = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) UpdateScreen();
    if (msg == WM_CLOSE) close();
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(Handle));
  g_windows[Handle] = this;

  auto button = [this](const char* name, int id, const char* english, int hint) {
    auto* b = new QPushButton(Q(PS(id).empty() ? english : PS(id)), this);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(Q(PSHint(hint)));
    b->adjustSize();
    return b;
  };
  PrefButton = button("PrefButton", 1334, "Options", 4592);
  Button1 = button("Button1", 4038, "Find Lyrics", 4593);
  Button2 = button("Button2", 5596, "Vocal Synth", 5597);
  int x = 2;
  for (QPushButton* b : {PrefButton, Button1, Button2}) {
    b->setGeometry(x, 1, b->sizeHint().width(), 21);
    x += b->width() + 2;
  }
  PopupMenu2 = new QMenu(this);
  auto caption = [](int id, const char* english) { return Q(PS(id).empty() ? english : PS(id)); };
  VocalSynthAutoMode = PopupMenu2->addAction(
      caption(5598, "Vocal Synth- Auto Mode...  (Generate Vocal Audio from Lyrics and Melody)"));
  VocalSynthAutoMode->setObjectName("VocalSynthAutoMode");
  VocalSynthManualMode = PopupMenu2->addAction(
      caption(5599, "Vocal Synth- Manual Mode...  (Generate Vocal Audio from Lyrics and Melody)"));
  VocalSynthManualMode->setObjectName("VocalSynthManualMode");
  connect(PrefButton, &QPushButton::clicked, this, [this] { LaunchColorDialog(); });
  connect(Button1, &QPushButton::clicked, this, [this] { FindLyrics(); });
  connect(Button2, &QPushButton::clicked, this, [this] {
    VocalSynthAutoMode->setEnabled(VocalSynth != nullptr);
    VocalSynthManualMode->setEnabled(VocalSynth != nullptr);
    PopupMenu2->popup(QCursor::pos());
  });
  connect(VocalSynthAutoMode, &QAction::triggered, this, [this] {
    if (VocalSynth) VocalSynth(Layout.TrackNumber, false);
  });
  connect(VocalSynthManualMode, &QAction::triggered, this, [this] {
    if (VocalSynth) VocalSynth(Layout.TrackNumber, true);
  });
  setWindowTitle(Q(PS(1332)) + " " + QString::number(Layout.TrackNumber));
  resize(WinPos.BigLyricsBounds[2] > 0 ? WinPos.BigLyricsBounds[2] : 495,
         WinPos.BigLyricsBounds[3] > 0 ? WinPos.BigLyricsBounds[3] : 128);
}

// The handle leaves the map and the message system first; by the time the hook runs, FromHandle()
// returns null for it.
TLyricsWindow::~TLyricsWindow() {
  g_windows.erase(Handle);
  UnregisterMessageTarget(Handle);
  if (Destroyed) Destroyed(Handle);
}

// Changes the number and the title; the old track's lyrics stay laid out until the caller runs
// UpdateScreen().
void TLyricsWindow::SetTrackNumber(int32_t track) {
  Layout.TrackNumber = std::clamp(track, 1, kSongTrackCount);
  Layout.Walker.Slot = Layout.TrackNumber;
  setWindowTitle(Q(PS(1332)) + " " + QString::number(Layout.TrackNumber));
}

int32_t TLyricsWindow::Now() const { return Song.TimeVars ? std::max(0, Song.TimeVars->CurrentTick.load()) : 0; }

// Hands Layout the measures, options and song values it works with. It runs ahead of Layout's
// updates so that a changed font, option or window size counts.
void TLyricsWindow::FillEnv() {
  const QFontMetrics fm(LyricFont());
  // Captures the metrics by value, since the function is kept in Layout after fm is gone.
  Layout.Env.TextWidth = [fm](const std::string& s) { return static_cast<int32_t>(fm.horizontalAdvance(Q(s))); };
  Layout.Env.FontHeight = fm.height();
  Layout.Env.ShowChords = MainOptions.GetBool(MainOpt::ShowChordsInLyricsWindow);
  Layout.Env.ScrollByPage = MainOptions.GetBool(MainOpt::LyricsScrollByPage);
  Layout.Env.Centered = g_centered;
  Layout.Env.DefaultBarsPerRow = NotationSet.OptionsBarsPerLine > 0 ? NotationSet.OptionsBarsPerLine : 4;
  Layout.Env.Ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  Layout.Env.SongEnd = Song.TimeVars ? Song.TimeVars->EndTick : 0;
  Layout.WClient = width() + 1;
  Layout.HClient = height() + 1;
}

void TLyricsWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (Initialized) return;
  // Placement: the one kept in the window-position file, pulled into reach of
  // the main window's size at start-up.
  const std::array<int32_t, 4>& saved = WinPos.BigLyricsBounds;
  if (saved[0] != INT32_MIN && saved[2] > 0 && saved[3] > 0) {
    int left = saved[0], top = saved[1];
    const QWidget* owner = parentWidget();
    // The main window's start-up size comes first, then the owner's present size; 0 means no upper
    // limit. With a width of 1000, a saved left of 1500 becomes 970, and -40 becomes 0.
    const int mainW = StartupMainWidth > 0 ? StartupMainWidth : owner ? owner->width() : 0;
    const int mainH = StartupMainHeight > 0 ? StartupMainHeight : owner ? owner->height() : 0;
    const int maxLeft = mainW > 0 ? mainW - 30 : left, maxTop = mainH > 0 ? mainH - 30 : top;
    left = std::max(0, std::min(left, maxLeft));
    top = std::max(0, std::min(top, maxTop));
    if (left + saved[2] < 0) left = 0;
    setGeometry(left, top, saved[2], saved[3]);
  }
  Layout.LyricLines = 0;
  Layout.CurrentlyHighlightedLyric = 0;
  Layout.YCenterOffset = 0;
  Layout.FirstLyricTime = Now();
  // From here on move and resize events are acted upon. Until now their handlers returned early,
  // so they neither stored a placement nor touched a layout without its starting values.
  Initialized = true;
  UpdateScreen();
}

void TLyricsWindow::UpdateScreen() {
  FillEnv();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, FromColorRef(LyricBackgroundColorOf(g_centered, Layout.TrackNumber, Now())));
  setPalette(pal);
  Layout.UpdateScreen(Now());
  shownHighlight_ = -1;
  shownCell_ = -2;
  update();
}

// Layout decides how much work the present tick needs: none, a new layout, a repaint, or just a
// check of the highlight.
void TLyricsWindow::UpdateLocation() {
  if (!Initialized) return;
  FillEnv();
  const int32_t now = Now();
  switch (Layout.UpdateLocation(now, Playing())) {
    case TLyricFollow::Nothing: return;
    case TLyricFollow::Rebuild: UpdateScreen(); return;
    case TLyricFollow::Repaint: update(); return;
    case TLyricFollow::Highlight: {
      // Only a change of the highlighted syllable or bar is drawn.
      int32_t line;
      const int32_t chosen = Layout.ChooseHighlight(now, line);
      const int32_t cell = Layout.CurrentCell(now);
      // Compares with what the last paint recorded, so ticks passing within one syllable and one
      // bar cause no repaint.
      if (chosen != shownHighlight_ || cell != shownCell_) update();
      return;
    }
  }
}

void TLyricsWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int32_t now = Now();
  FillEnv();
  const QColor bg = FromColorRef(LyricBackgroundColorOf(g_centered, Layout.TrackNumber, now));
  const QColor fg = FromColorRef(LyricTextColorOf(g_centered, now));
  const QColor hi = FromColorRef(LyricHighlightColorOf(g_centered, Layout.TrackNumber, now));
  p.fillRect(rect(), bg);
  // FillEnv() has just run, so a pending rebuild is done and this reference holds for the whole
  // paint.
  const QFont& font = LyricFont();
  p.setFont(font);
  const int h = Layout.FontMetricsHeight;
  const std::vector<TLyricDraw> plan = Layout.PaintPlan(now);
  paintedHighlight_ = 0;
  paintedHighlightRow_ = 0;
  for (const TLyricDraw& d : plan) {
    const QString text = Q(d.Str);
    // A reduced chord gets its own font, centred in the text row: at scale 0.5 a 31-pixel font
    // becomes 15, and a height of 18 in a row of 36 starts 9 lower. The full font must be set
    // again before the next item.
    if (d.What == TLyricDraw::Chord && d.Scale < 1.0) {
      QFont small = font;
      small.setPixelSize(std::max(4, static_cast<int>(font.pixelSize() * d.Scale)));
      p.setFont(small);
      const int sh = QFontMetrics(small).height();
      p.setPen(fg);
      p.drawText(QRect(d.X, d.Y + (h - sh) / 2, width(), sh), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
      p.setFont(font);
      continue;
    }
    p.setPen(d.What == TLyricDraw::Highlight ? hi : fg);
    const QRect r(d.X, d.Y, QFontMetrics(font).horizontalAdvance(text) + 1, h);
    // Clears the text's rectangle so that items drawn there earlier in the plan do not show
    // through; a bar line leaves them visible.
    if (d.What != TLyricDraw::BarLine) p.fillRect(r, bg);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    if (d.What == TLyricDraw::Highlight) {
      paintedHighlight_ = Layout.CurrentlyHighlightedLyric;
      // With a LineHeight of 40 and no centre offset, Y = 104 gives (104 - 24) / 40 + 1 = row 3;
      // max() prevents a division by zero.
      paintedHighlightRow_ = (d.Y - 24 - Layout.YCenterOffset) / std::max(1, Layout.LineHeight) + 1;
    }
  }
  paintedCell_ = Layout.CurrentlyHighlightedCell;
  if (paintedCell_ > 0) {
    const TLyricRect& c = Layout.BarRectsOfScreen[paintedCell_];
    p.setPen(QPen(hi, 2));
    // QRect counts its second point as inside the rectangle, hence the -1: Left 10 and Right 50
    // give a width of 40.
    p.drawRect(QRect(QPoint(c.Left, c.Top), QPoint(c.Right - 1, c.Bottom - 1)));
  }
  shownHighlight_ = Layout.CurrentlyHighlightedLyric;
  shownCell_ = Layout.CurrentCell(now);
}

void TLyricsWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!Initialized) return;
  FillEnv();
  Layout.AdjustToNewScreenSize(Now());
  UpdateLocation();
  update();
  StorePlacement();
}

void TLyricsWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (Initialized) StorePlacement();
}

// One placement is shared by the lyrics windows, so the last one moved or sized decides. The order
// of left, top, width and height is the one showEvent() and the constructor read.
void TLyricsWindow::StorePlacement() {
  const QRect g = geometry();
  WinPos.BigLyricsBounds = {g.left(), g.top(), g.width(), g.height()};
}

void TLyricsWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  const QPoint at = e->position().toPoint();
  const int32_t tick = Layout.ClickTarget(at.x(), at.y());
  if (tick >= 0 && LocateAndPlay) LocateAndPlay(tick);
}

void TLyricsWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The modal jukebox stays in front of the lyrics windows.
  if (e->type() == QEvent::ActivationChange && isActiveWindow())
    if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
}

void TLyricsWindow::closeEvent(QCloseEvent* e) {
  // Closing frees the window; its destruction tells the main window (WM_USER+13).
  e->accept();
}

// Offers to switch to the track TrackWithMostLyrics() returns. Track 0 means none was found, and
// the current track needs no change; both end in a message before the question is asked.
void TLyricsWindow::FindLyrics() {
  int32_t count = 0;
  const int32_t track = TrackWithMostLyrics(count);
  if (track == 0) {
    ShowFlashMessage(5000, PS(4036));
    return;
  }
  if (track == Layout.TrackNumber) {
    ShowFlashMessage(5000, PS(4034));
    return;
  }
  if (!YesNoMessageBox(PS(2930) + " " + std::to_string(track) + " " + PS(4035))) return;
  SetTrackNumber(track);
  UpdateScreen();
}

// The dialog writes the settings itself, so its result is not needed; passing this window as owner
// lets its background follow at once.
void TLyricsWindow::LaunchColorDialog() {
  TLyricOptionsDialog dialog(this);
  RunModal(&dialog);
}

void TLyricsWindow::CopyLyricsToClipboard() {
  if (!OKCancelMessageBox(PS(1323))) return;
  if (!Song.TrackEventHeads[Layout.TrackNumber]) {
    OKMessageBox(PS(1333));
    return;
  }
  std::string text;
  // Upper-casing goes through QString so that letters beyond ASCII change too.
  const std::string title = QString::fromUtf8(SongTitle.c_str()).toUpper().toStdString();
  const bool chords = MainOptions.GetBool(MainOpt::ShowChordsInLyricsWindow);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool built = BuildLyricsText(Layout.TrackNumber, title, chords, text);
  QApplication::restoreOverrideCursor();
  if (!built) {
    OKMessageBox(PS(1333));
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    ErrorMessageBox("The lyrics were not copied: the clipboard could not be opened.");
    return;
  }
  clipboard->setText(Q(text));
  // Posted, not called directly: the rebuild runs after this method has returned to the event
  // loop.
  PostMessage(Handle, WM_USER + 1, 0, 0);
}

}  // namespace vx
