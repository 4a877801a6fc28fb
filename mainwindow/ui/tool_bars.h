#pragma once
// The main window's tool bars: the button groups of the tool-bar area, the
// song panel with the title edit, and the second transport bar along the
// bottom. Built once by TMainForm::BuildToolBars; the layout is recomputed
// (mainwindow/toolbar_layout) at creation and on every resize.
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "core/ui/controls/bmp_controls.h"
#include "mainwindow/button_properties.h"
#include "mainwindow/toolbar_layout.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QTimer;
class QToolBar;

namespace vx {

class TMainForm;
class TToolBars;

// Menu items and labels take the catalogue's captions when a language
// module is active (main_form_captions.cpp).
void ApplyMainFormCaptions(TMainForm* form);
// One row of the caption table: the object name of the menu item, menu or
// label and the message id of its caption.
struct TMainFormCaption {
  const char* Name;
  uint16_t Id;
  bool CutAtControls;  // cut at the first backspace, tab or BEL
};
std::span<const TMainFormCaption> MainFormCaptions();
// A menu item that other code finds under a name of its own carries the
// caption table's name for it in this property.
inline constexpr char kCaptionNameProperty[] = "captionName";
// Whether a control found under the form is the main window's own: the child
// windows and the level meters' frames name their controls in forms of their
// own ("Label2" there is a scale mark, "MenuCut" an item of the audio
// editor's menu), and the caption and hint tables are the main window's.
bool IsMainWindowControl(const QObject* o, const TMainForm* form);

// The path of a tool-bar picture for the interface language.
std::string ToolBarPicture(const std::string& name);
// A menu of those among the named menu items that exist, in order.
QMenu* ToolBarMenuOf(TMainForm* form, const char* name, std::initializer_list<const char*> items);
// A pop-up's own item for a menu command, named for its own caption: the
// command's caption as designed, its enabling and showing, and a click runs it.
QAction* PopupItemFor(TMainForm* form, const char* command, const char* name);
// The song's end: the later of the MIDI and the audio end.
int32_t SongEndTick();
// Chases the tracks to the tick, makes it the position and refreshes the displays.
void GoToTick(int32_t tick);
bool CtrlWithMarkers();
int32_t BeatTicks();

// The position slider: a press marks the drag, the release moves the song.
class TPositionSlider : public TLkbmBmpSlider {
 public:
  TPositionSlider(TToolBars* bars, QWidget* parent) : TLkbmBmpSlider(parent), bars_(bars) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TToolBars* bars_;
};

// A panel the tool-bar groups and the transport parts draw on: it paints as
// a group panel, then hands its painter to OnPaint.
class TPanelWithCanvas : public QFrame {
 public:
  using QFrame::QFrame;
  std::function<void(TPanelWithCanvas*, QPainter&)> OnPaint;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A tool-bar picture button. Without its picture it shows a plain face with
// a short caption and works all the same. A split button attaches its
// drop-down menu only while the mouse is over its lower (or right) part.
class TToolBarButton : public QToolButton {
 public:
  TToolBarButton(const QString& name, QWidget* parent);
  // Loads the picture; a missing or unreadable file keeps the plain face.
  void SetPicture(const std::string& path, const QString& caption);
  QSize PictureSize() const { return picture_; }
  // Split buttons: the pictures at rest, over the first part and over the
  // second part; the split at fraction x the reference length (height, or
  // width when horizontal).
  void MakeSplit(QMenu* dropDown, double fraction, std::function<int()> referenceLength,
                 std::array<std::string, 3> pictures, bool horizontal = false);
  int HoverState() const { return hover_; }  // 0 none, 1 first part, 2 second part
  // A split button shown pressed keeps its first part's picture until released.
  void ShowPressed(bool pressed);
  // A pop-up menu takes the mouse without the button hearing it leave: once
  // the menu has closed, the button shows its resting face unless the mouse
  // is back over it.
  void LeaveUnlessUnderMouse();
  int PictureLoads() const { return pictureLoads_; }
  int MenuAttachments() const { return menuAttachments_; }
  QMenu* DropDown() const { return dropDown_; }
  std::function<void(int)> OnHoverChange;  // after the state changed
  std::function<void()> OnLeave;
  // Hover pictures: the names of the face at rest and under the mouse, asked
  // when the mouse comes or goes and when a switch changes (switch buttons
  // answer by their switch). Plain pictures skip the language folder.
  void SetFaces(std::function<std::pair<std::string, std::string>()> faces, bool plain);
  // Shows the face for the mouse's place and the state now; loads it only
  // when it differs from the one shown.
  void ShowFace();
  const std::string& ShownFace() const { return shownFace_; }

 protected:
  void enterEvent(QEnterEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void LoadPicture(const std::string& path);
  std::function<std::pair<std::string, std::string>()> faces_;
  bool plainFaces_ = false;
  bool hovered_ = false;
  std::string shownFace_;
  QSize picture_;
  QString caption_;
  QMenu* dropDown_ = nullptr;
  double fraction_ = 0.56;
  bool horizontal_ = false;
  std::function<int()> reference_;
  std::array<std::string, 3> pictures_;
  int hover_ = 0;
  bool pressed_ = false;
  int pictureLoads_ = 0;
  int menuAttachments_ = 0;
};

// The tool bars' controls and state.
class TToolBars : public QObject {
 public:
  explicit TToolBars(TMainForm* form);

  // Element widgets of each group (title image first), by the group's order.
  std::array<std::vector<QWidget*>, kToolGroupCount> Elements;
  std::array<TPanelWithCanvas*, kToolGroupCount> Panels{};
  // The Views group's decoration behind its buttons: Image9, Image10,
  // Image11, Image12 (pictures from a skin's embedded pictures; Image10 a line).
  std::array<QLabel*, 4> ViewsDecoration{};
  TPanelWithCanvas* SongPanel = nullptr;
  QLineEdit* LMDEdit1 = nullptr;  // song title
  QLineEdit* LMDEdit2 = nullptr;  // style name
  QWidget* CPUPanel2 = nullptr;   // the load-meter caption's panel
  std::map<std::string, TToolBarButton*> ButtonsByKey;
  TButtonProperties Properties;
  TToolBarLayout Layout;
  int32_t SongPanelWidth = 300;
  bool SongPanelCollapsed = false;

  // Second transport bar.
  QToolBar* Bar = nullptr;  // the strip along the bottom (Panel5's place)
  QWidget* Strip = nullptr;
  TPanelWithCanvas* TransportPanel = nullptr;
  TPanelWithCanvas* TimePanel = nullptr;
  TPanelWithCanvas* SelectionPanel = nullptr;
  TPanelWithCanvas* LevelsPanel = nullptr;
  std::vector<TToolBarButton*> TransportButtons;  // LKBMSpeedButton9 .. LKBMLoopButton in order
  TToolBarButton* LKBMRecordButton = nullptr;
  TToolBarButton* LKBMPunchButton = nullptr;
  TToolBarButton* LKBMMetronomeButton = nullptr;
  TToolBarButton* LKBMLoopButton = nullptr;
  TToolBarButton* LKBMSpeedButton14 = nullptr;
  std::array<QLabel*, 4> SwitchLabels{};  // Label7, Label10, Label11, Label12
  TLkbmBmpSlider* LKBMTimeSLider = nullptr;
  TLkbmBmpSlider* MasterVolumeSlider = nullptr;
  QLabel* NewNowPanel = nullptr;
  QLabel* NewFromPanel = nullptr;
  QLabel* NewThruPanel = nullptr;
  QLabel* Label17 = nullptr;  // input
  QLabel* Label18 = nullptr;  // output
  QLabel* Image26 = nullptr;  // master volume label
  QMenu* RecordMenu = nullptr;
  TTransportBarLayout TransportLayout;
  uint8_t RecordButtonZone = 0;
  bool SliderDragging = false;
  bool SliderBusy = false;
  int64_t SliderLastDrop = -1000000;
  int SliderMoves = 0;  // drops that moved the song

  // Title edit.
  int64_t TitleEntryTime = 0;
  bool TitleEditing = false;

  // Lays out both rows and the transport bar for the window's width.
  void Adjust(int32_t windowWidth, int32_t clientWidth);
  // Shows the song's title in the title edit.
  void ShowSongTitle();
  // Stores the title edit's text as the song title.
  void StoreTitle();
  // Closes the pop-up title edit, when open, keeping the title as it was.
  void FreePopupTitleEdit();
  // The position slider follows the song position (not while dragged).
  void FollowPosition();
  QTimer* FollowTimer = nullptr;
  void SliderDropped();
  void RefreshSwitchPictures();

  TMainForm* Form;
};

}  // namespace vx
