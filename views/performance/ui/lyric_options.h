#pragma once
// The lyric window options: the three colour lists, the colour presets, the
// font buttons and the chord and page-scrolling switches of every lyrics
// window. The frame acts at once; the dialog around it restores the colours
// on Cancel (a font chosen meanwhile stays).
#include <QFrame>
#include <array>
#include <cstdint>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vx {

// Help topic of the lyric window options, in the dialog and as a Preferences page.
constexpr int kLyricOptionsHelpContext = 49302;

// The colour lists' entries: name and COLORREF.
struct TLyricColorEntry {
  int Id;
  const char* Name;
  int32_t Color;
};
extern const std::array<TLyricColorEntry, 18> kLyricColors;
// The last list index holding the colour; -1 when none does.
int ColorToComboIndex(int32_t color);
// The default lyric font: a bold serif of 31 pixels.
void DefaultLyricFont();

class TLyricOptionsFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TLyricOptionsFrame(QWidget* parent = nullptr);
  QLabel* TextColorStat = nullptr;
  QLabel* HighlightColorStat = nullptr;
  QLabel* BackgroundColorStat = nullptr;
  QComboBox* TextCombo = nullptr;
  QComboBox* HighlightCombo = nullptr;
  QComboBox* BackgroundCombo = nullptr;
  QPushButton* pDefault = nullptr;
  QPushButton* YellowonRed = nullptr;
  QPushButton* BlackonGray = nullptr;
  QPushButton* BlackonTeal = nullptr;
  QPushButton* ChooseFont = nullptr;
  QPushButton* UseDefaultFont = nullptr;
  QCheckBox* ChordCheckBox = nullptr;
  QCheckBox* ScrollCheckBox = nullptr;
  int32_t OldTextSetting = -1, OldBackgroundSetting = -1, OldHighlightSetting = -1;

  // Fills the lists from the settings and remembers them for Cancel.
  void FrameCreate();
  // Applies the lists and switches and asks every lyrics window to redraw.
  void UpdateColors();
  void CancelRoutine();
  // Opened from a lyrics window: its background follows at once.
  QWidget* LyricsWindow = nullptr;

 private:
  void Preset(int text, int background, int highlight);
  void ChooseLyricFont();
  void UseDefaultLyricFont();
  bool filling_ = false;
};

class TLyricOptionsDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TLyricOptionsDialog(QWidget* owner);
  TLyricOptionsFrame* LyricOptionsFrame1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* Help = nullptr;

 protected:
  void reject() override;
};

}  // namespace vx
