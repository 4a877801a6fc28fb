#pragma once
// The colour dialogs of the track lanes: the scheme dialog (34 elements,
// presets, import and export of .COL files) and the dialog of one track's
// own foreground and background colours.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "views/tracks/track_colors.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vx {

// The colour swatch both dialogs show (resizing and moving are off).
class TResizePanel2 : public QWidget {
 public:
  using QWidget::QWidget;
  bool AllowResize = false;
  bool AllowMove = false;
  void SetColour(uint32_t colorRef);
  uint32_t Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  uint32_t colour_ = 0;
};

// What the two dialogs share: the list, the three edits, the swatch.
class TColorDialogBase : public QDialog {
 public:
  explicit TColorDialogBase(QWidget* parent);
  int32_t TheTrack = 1;
  QListWidget* ListBoxID200 = nullptr;
  QLineEdit* EditID201 = nullptr;
  QLineEdit* EditID202 = nullptr;
  QLineEdit* EditID203 = nullptr;
  TResizePanel2* ResizePanel21 = nullptr;
  QPushButton* Choose = nullptr;
  QPushButton* Button1 = nullptr;  // "Defaults"
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* Help = nullptr;
  // Reads the three edits into the selected item; false (nothing stored)
  // when one is not a number of 0..255.
  bool ReadTypedValues();
  void ShowSelected();

 protected:
  virtual uint32_t ItemColour(int item) const = 0;
  virtual void StoreItemColour(int item, uint32_t colour) = 0;
  virtual std::array<uint32_t, 16>& CustomColours() = 0;
  void done(int r) override;
  virtual void Restore() = 0;
  void ChooseColour();
};

class TColorSelDlg : public TColorDialogBase {
 public:
  explicit TColorSelDlg(QWidget* parent = nullptr);
  QPushButton* Import = nullptr;
  QPushButton* pExport = nullptr;
  QComboBox* ComboBox1 = nullptr;
  std::vector<std::string> PresetArray;
  std::array<uint32_t, kColorElementCount> SchemeColorsAtOpen{};
  void possiblyfillthecombo();
  void ImportClick();
  void pExportClick();

 protected:
  uint32_t ItemColour(int item) const override { return SchemeElementColor(item); }
  void StoreItemColour(int item, uint32_t colour) override { SetSchemeElementColor(item, colour); }
  std::array<uint32_t, 16>& CustomColours() override;
  void Restore() override;
};

class TSingleTrackColorSelDlg : public TColorDialogBase {
 public:
  TSingleTrackColorSelDlg(int32_t track, QWidget* parent = nullptr);
  // The track's own colours as they were when the dialog opened (-1: the scheme).
  int32_t ForeAtOpen = kNoTrackColour, BackAtOpen = kNoTrackColour;

 protected:
  uint32_t ItemColour(int item) const override { return TrackEffectiveColor(TheTrack, item == 1); }
  void StoreItemColour(int item, uint32_t colour) override;
  std::array<uint32_t, 16>& CustomColours() override;
  void Restore() override;
};

// Run the dialogs for a track, then have the Tracks window repaint.
void ShowColorSchemeDialog(int32_t track);
void ShowSingleTrackColorDialog(int32_t track);

}  // namespace vx
