#pragma once
// The main window's horizontal stereo LED meters (output and input): 26
// segments of 1 dB from -25 dB to 0 dB with a falling peak marker and a clip
// light, drawn by copying from two pre-painted pictures of the bar (all
// unlit, all lit); the floating "VU Meters" window shows copies of their
// state on vertical meters. Levels reach the main thread through the level
// queues the audio side fills; the meter timer runs the per-buffer steps.
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>

#include "mixer/vu_levels.h"

namespace vx {

class TVertVUMeterFrame;

class THorzVUMeterFrame : public QWidget {
 public:
  explicit THorzVUMeterFrame(const QString& name, QWidget* parent = nullptr);
  // Lays the bars out for the frame's width and paints both pictures.
  void Init();
  void Reset();
  TVUMeterLevels Levels;
  int HorzSegSize = 1, HorzSegSpacing = 0, Margin = 0;
  int VUZeroDBRight = 0, VUBottom = 0, VURight = 0, VULeft = 0;
  // The bar of one side as drawn now (0 left, 1 right).
  QImage DrawnBar(int side) const;
  // The scale labels "Clip", "-1", "-3", "-6" .. "-24" (Label1..Label10).
  std::array<QLabel*, 10> ScaleLabels{};
  int BarTop(int side) const { return barTop_[side]; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void DrawSide(QPainter& p, int side) const;
  void PlaceScaleLabels(int w);
  QImage neg_, pos_;
  int barTop_[2] = {0, 0};
  bool initialising_ = false;
};

// The floating level window: input and output as vertical meters, and a
// button that opens the desktop's mixer program.
class TVUForm : public QDialog {
 public:
  explicit TVUForm(QWidget* parent);
  ~TVUForm() override;
  TVertVUMeterFrame* InputVUMeterFrame = nullptr;
  TVertVUMeterFrame* OutputVUMeterFrame = nullptr;
  QAbstractButton* WinMixerButton = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  bool shownOnce_ = false;
};

// The main window's meters and their timer: drains the level queues into
// the two frames (and the floating window's copies) and repaints them.
class TLevelMeters : public QObject {
 public:
  TLevelMeters(QWidget* owner, THorzVUMeterFrame* output, THorzVUMeterFrame* input);
  ~TLevelMeters() override;
  // One tick: the meter ports follow the current track, the queues are
  // drained and a meter whose picture changed is repainted. While no audio
  // can flow (no output, transport stopped, no input or only input the main
  // thread takes, which drains the meters as it comes) the tick rests at a
  // slow pace; Wake brings the working pace back.
  void Drain();
  void Wake();
  // Input monitoring follows the meters that show it: stopped (nothing
  // recording), it runs while the transport bar's input meter is on screen
  // or the VU window is open, and starts again when one shows.
  void FollowInputMonitoring();
  void ResetAll();
  void ShowVUWindow();
  THorzVUMeterFrame* Output;
  THorzVUMeterFrame* Input;
  QPointer<TVUForm> VUWindow;

 private:
  static constexpr int kWorkingMs = 30;
  static constexpr int kRestingMs = 250;
  QWidget* owner_;
  QTimer timer_;
  int inputShown_ = -1;  // whether a meter showed the input at the last look
};

struct TLedMeters {
  // The meters' look, set by the tool-bar layout: whether a layout set the
  // meters' size at all, whether the dB scale shows under the left bar, and
  // tall (11-pixel) bars instead of 6-pixel ones.
  bool VUMeterLayoutSet = false;
  bool VUMeterShowScale = false;
  bool VUMeterTall = false;

  bool VUWindowOpen = false;
  TLevelMeters* LevelMeters = nullptr;
};
extern TLedMeters Leds;

// Closing the program closes the VU window (its input monitoring with it)
// after the window set-up was saved with it open; the open state goes once
// the settings are written.
void CloseVuWindowAtClose();
void ClearVuWindowOpen();

}  // namespace vx
