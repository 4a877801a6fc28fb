#pragma once
// Layout of the main window's tool bars, without any window: the two rows of
// button groups (packing, hiding by priority, collapsed groups) and the
// second transport bar's width classes. The window code fills the inputs
// from its controls and applies the positions returned.
#include <array>
#include <cstdint>
#include <vector>

namespace vx {

// The groups in the order of their arrays; the upper row holds File to
// Perform, the lower row Audio to Help (after the song panel).
enum class TToolGroup : int { File, Tools, Views, MIDI, Perform, Audio, Markers, Utilities, Help };
constexpr int kToolGroupCount = 9;
constexpr int32_t kOutOfSight = 7000;
// The last shown panel of a row is widened to this so it reaches the edge.
constexpr int32_t kLastPanelWidth = 5000;
// Hiding by priority starts at these levels.
constexpr int32_t kUpperRowTopPriority = 41;
constexpr int32_t kLowerRowTopPriority = 15;

struct TToolElement {
  // Inputs.
  int32_t Priority = 1;   // the highest goes first; 1 (or 0) never goes
  int32_t RowWidth = 0;   // the width the element takes in its row (skin)
  bool Upper = true;      // starts a column; false: stacked under the one before
  bool IsButton = false;  // a speed button (else a title image or another control)
  int32_t Width = 0;      // the control's own size, as its picture gives it
  int32_t Height = 0;
  // Results.
  bool Enabled = true;
  int32_t Left = 0;
  int32_t Top = 0;
};

struct TToolGroupLayout {
  std::vector<TToolElement> Elements;
  bool Collapsed = false;
  // Results.
  int32_t PanelLeft = 0;
  int32_t PanelWidth = 0;
  bool Shown() const { return !Elements.empty() && Elements.front().Enabled; }
};

struct TToolBarLayout {
  std::array<TToolGroupLayout, kToolGroupCount> Groups;
  int32_t SongPanelWidth = 0;  // its remembered width, or its title's + 3 when collapsed
  // Results.
  int32_t SongPanelLeft = 1;
  int32_t SongPanelShownWidth = 0;
  int32_t UpperRowWidth = 0;  // the rows' widths after hiding
  int32_t LowerRowWidth = 0;
  TToolGroupLayout& operator[](TToolGroup g) { return Groups[static_cast<int>(g)]; }
  const TToolGroupLayout& operator[](TToolGroup g) const { return Groups[static_cast<int>(g)]; }
};

// The designed columns of each group (false: stacked under the element before).
std::vector<bool> DesignedUpperFlags(TToolGroup g);

// Lays out both rows for a main window whose client area is clientWidth wide.
void AdjustUpperToolbarWidths(TToolBarLayout& bar, int32_t clientWidth);

// The Views group's decoration behind its buttons: Image9 centred in the gap
// between the title (Image6) and the first divider (Image7), Image11 in the
// gap between the two dividers (Image7, Image8), Image12 after the second
// divider, Image10 from the title's right edge to 4 pixels before the
// panel's right edge. Each takes its picture's width, cut at the panel's
// width - 2; a decoration that would start beyond the panel, or whose
// landmarks are hidden, is out of sight (left kOutOfSight, width 0).
struct TViewsDecoration {
  std::array<int32_t, 4> Left{kOutOfSight, kOutOfSight, kOutOfSight, kOutOfSight};  // Image9, 10, 11, 12
  std::array<int32_t, 4> Width{};
};
// pictureWidths: Image9, Image10, Image11, Image12 (0: no picture).
TViewsDecoration PlaceViewsDecoration(const TToolGroupLayout& views, const std::array<int32_t, 4>& pictureWidths);

// The second transport bar's width classes, widest first.
enum class TTransportClass : int { W1920, W1680, W1440, W1281, W1153, Narrow };
TTransportClass TransportWidthClass(int32_t windowWidth);

enum class TVolumeLabelSize : int { Big, Medium, Small };

struct TTransportBarLayout {
  TTransportClass Class = TTransportClass::W1920;
  int32_t TransportPanelWidth = 0;
  int32_t FirstButtonLeft = 0;
  int32_t LastButtonLeft = 0;
  int32_t LoopButtonLeft = 0;
  int32_t TimePanelLeft = 0;
  int32_t TimePanelWidth = 0;
  int32_t SelectionPanelLeft = 0;
  int32_t SelectionPanelWidth = 0;
  int32_t SelectionFontSize = 8;
  int32_t FromPanelLeft = 0;
  int32_t FromPanelWidth = 0;
  int32_t LevelsPanelLeft = 0;
  int32_t LevelsPanelWidth = 0;
  int32_t VUFrameLeft = 0;
  int32_t VUFrameWidth = 0;
  int32_t InputLabelId = 0;  // message ids of the level labels
  int32_t OutputLabelId = 0;
  TVolumeLabelSize VolumeLabel = TVolumeLabelSize::Big;
  int32_t VolumeSliderWidth = 0;
  int32_t AudioSettingsLeft = 0;  // kOutOfSight in the narrow classes
  bool ImagesShown = true;        // Image1, Image23, Image24, Image25
  int32_t NowFontSize = 14;
  bool NowFontBold = false;
  int32_t NowPanelWidth = 0;  // 0: unchanged
};

// The second transport bar for a main window windowWidth wide whose client
// area is clientWidth wide; the picture widths feed the narrowest class.
TTransportBarLayout LayoutTransportBar(int32_t windowWidth, int32_t clientWidth, int32_t image1Width,
                                       int32_t image23Width, int32_t image25Width);

// Names of the volume label pictures and slider backgrounds by class.
const char* VolumeLabelPicture(TVolumeLabelSize size);
const char* VolumeSliderBackground(int32_t sliderWidth);

}  // namespace vx
