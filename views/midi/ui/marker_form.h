#pragma once
// TMarkerForm, the "Markers" window: the song's markers as a grid of time and
// name, edited in place; insert, delete and nudge; selecting a row moves the
// song position, and during playback the selection follows it.
#include <QWidget>
#include <string>

#include "platform/messages.h"

class QPushButton;
class QTableWidget;

namespace vx {

class TMarkerForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMarkerForm(QWidget* parent = nullptr);
  ~TMarkerForm() override;

  QTableWidget* DG1 = nullptr;
  QPushButton* InsertButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* OptButton = nullptr;
  QPushButton* EditButton = nullptr;

  bool Editing = false;
  int LastEditRow = 0;
  int LastEditCol = 0;
  std::string LastEditString;
  bool UpdatingLocation = false;

  HWND Handle() const { return handle_; }
  void RedrawGrid();
  // What the grid shows, a line per row: its cells' texts.
  std::string DescribeShownState() const;
  void UpdateLocation();
  // fromToolbar: the main window's marker button (the delete-near rule applies).
  void InsertButtonClick();
  void DeleteButtonClick(bool fromToolbar);
  void OptButtonClick();
  void EditButtonClick();
  // The in-place editor closed with text for a cell.
  void CommitCell(int row, int col, const std::string& text);
  void EditorOpened();

  // The open window, nil when none.
  static TMarkerForm* Instance();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void SelectCell(int row);
  void SelectThisMarker(int32_t tick, const std::string& name);
  void Notify();
  void PlaceButtons();
  bool filling_ = false;
  HWND handle_ = NullWindow;
};

}  // namespace vx
