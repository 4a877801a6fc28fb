#pragma once
// The frame every range-transform dialog shares: its own controls in rows at
// the top, the From/Thru panel of TMyForm below them, then OK, Cancel and
// Help. And the command pattern the transforms run through: the dialog, the
// data filter when asked for, the undo level, the worker, the cursor.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>

#include "song/ui/range_forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace vx {

class TTransformForm : public TMyForm {
  Q_OBJECT
 public:
  TTransformForm(QWidget* owner, const char* objectName, const std::string& caption, int helpContext);

  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* Help = nullptr;

 protected:
  // A label and a one-line number field on one row.
  QLineEdit* AddNumber(const char* labelName, const std::string& caption, int labelTag, const char* memoName,
                       int tag, const QString& value);
  QCheckBox* AddCheck(const char* name, const std::string& caption, int tag, bool checked);
  QComboBox* AddCombo(const char* labelName, const std::string& caption, int labelTag, const char* name, int tag);
  QLabel* AddLabel(const char* name, const std::string& caption, int tag);
  // A group box that takes the next rows; EndGroup closes it.
  QGroupBox* BeginGroup(const char* name, const std::string& caption, int tag);
  QRadioButton* AddRadio(const char* name, const std::string& caption, int tag, bool checked);
  void EndGroup();
  // Places the range panel (unless hidden) and the buttons; call last.
  void FinishLayout(bool withRange = true);
  // From/Thru fields, then Thru >= From (message 300).
  bool ReadRange();
  // A number by tag with the Data Entry Error message; false on a bad entry.
  bool ReadNumber(int tag, int32_t minimum, int32_t maximum, int32_t& value);

  // With a language module: the form's caption and the captions of the
  // controls by tag, and of untagged controls by name, from messages.
  void Translate(int captionId, std::initializer_list<std::pair<int, int>> tagIds,
                 std::initializer_list<std::pair<const char*, int>> nameIds = {});

  QWidget* RowParent() const;
  int y_ = 8;

 private:
  QGroupBox* group_ = nullptr;
  int groupTop_ = 0;
};

// The options of one run of the command pattern.
struct TRangeCommand {
  uint8_t UndoCode = 0;
  bool UseFilter = false;      // the data filter dialog runs after the command's dialog
  int32_t FilterHelpContext = 0;
  bool SaveAll = false;
  int32_t UndoTrack = 0;
  // The selected audio tracks, empty ones too, are saved with the level: the
  // command may turn an empty audio track into a MIDI track.
  bool SaveSelectedAudio = false;
};

// Copies From/Thru into the dialogs' range; true when the dialog closed with OK.
bool ShowRangeDialog(TMyForm& dialog);
// The steps after the dialog: data filter, wait cursor, undo level, worker,
// arrow cursor, chase to the play position, WM_USER+10 to the main window.
// False when the filter dialog was cancelled or the undo level refused.
bool RunRangeWorker(const TRangeCommand& command, const std::function<void()>& worker);

// The clock runs (playback or recording).
bool TransportClockRunning();

}  // namespace vx
