#pragma once
// The big lyrics window: a track's lyrics in a large font, the syllable due
// now in the highlight colour, lines scrolling with playback, chord symbols
// between the words and chord rows of bar cells with the current bar
// outlined. A click on a word or a bar cell moves playback there. Up to ten
// windows, each on its own track, share the colours and the font.
#include <QFont>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/messages.h"
#include "views/performance/lyrics_layout.h"

class QPushButton;
class QMenu;
class QAction;

namespace vx {

class TLyricsWindow : public QWidget {
  Q_OBJECT
 public:
  TLyricsWindow(int32_t track, QWidget* owner);
  ~TLyricsWindow() override;

  static TLyricsWindow* FromHandle(HWND wnd);
  // Set by the main window: the window is gone (its closing notice).
  static void (*Destroyed)(HWND window);
  // Set by the main window: stop, move the position to tick and play.
  static void (*LocateAndPlay)(int32_t tick);
  // Set by the main window: the vocal synthesis of a track (automatic or
  // manual); the pop-up's items stay disabled without it.
  static void (*VocalSynth)(int32_t track, bool manual);

  HWND Handle = NullWindow;
  QPushButton* PrefButton = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* VocalSynthAutoMode = nullptr;
  QAction* VocalSynthManualMode = nullptr;
  TLyricsLayout Layout;
  bool Initialized = false;
  std::string ProgName;

  int32_t TrackNumber() const { return Layout.TrackNumber; }
  void SetTrackNumber(int32_t track);
  void SetProgName(const std::string& name) { ProgName = name.substr(0, 257); }
  // WM_USER+1: a fresh layout from the position, drawn at once.
  void UpdateScreen();
  // Follows the playback position (every refresh of the position displays).
  void UpdateLocation();
  // "Find Lyrics": offers the track with the most lyrics.
  void FindLyrics();
  // "Options": the lyric window options dialog.
  void LaunchColorDialog();
  // Track > Copy Lyrics to Clipboard.
  void CopyLyricsToClipboard();
  // The item drawn highlighted by the last paint (0 = none) and the row it was drawn on.
  int32_t PaintedHighlight() const { return paintedHighlight_; }
  int32_t PaintedHighlightRow() const { return paintedHighlightRow_; }
  // The bar cell outlined by the last paint (-1 = none).
  int32_t PaintedCell() const { return paintedCell_; }

  // The font all lyrics windows share, made from the lyric font settings.
  static const QFont& LyricFont();
  // The font settings changed: every window draws anew.
  static void RecreateLyricFont();
  static void DeleteLyricFont();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void FillEnv();
  void StorePlacement();
  int32_t Now() const;
  int32_t paintedHighlight_ = 0;
  int32_t paintedHighlightRow_ = 0;
  int32_t paintedCell_ = -1;
  int32_t shownHighlight_ = -1;
  int32_t shownCell_ = -2;
};

}  // namespace vx
