#pragma once
// Small dialogs on the song's times: "Insert Marker" (one marker's time and
// name), "Marker Options" (what the bars window shows), "From and Thru
// Settings" (the song-wide range) and "Consolidate Audio Region".
#include "song/marker_list.h"
#include "song/ui/range_forms.h"

class QCheckBox;
class QLineEdit;

namespace vx {

// What the bars window shows, kept in the options record (both on at first).
bool ShowMeasureNumbersInBars();
bool ShowMarkersInBars();

class TAddMarkerForm : public TEventEditForm {
  Q_OBJECT
 public:
  TAddMarkerForm(QWidget* owner, const TMarkerRec& marker);
  QLineEdit* NameEdit;
  std::string TakenName;
  void done(int result) override;
};

class TMarkerOptionsForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TMarkerOptionsForm(QWidget* owner);
  QCheckBox* ShowNumbersCheckBox;
  QCheckBox* ShowMarkersCheckBox;
};

class TFromThruDialog : public TMyForm {
  Q_OBJECT
 public:
  // The From and Thru dialog, or with `region` the audio region consolidation.
  explicit TFromThruDialog(QWidget* owner, bool region = false);
  void accept() override;
};

// On OK the marker's time and its name (cut to 31 characters) are replaced.
bool RunInsertMarkerDialog(TMarkerRec& marker);
void RunMarkerOptionsDialog();
// On OK the song-wide From/Thru range becomes the dialog's.
bool RunFromThruDialog();
void RunConsolidateRegionDialog();

}  // namespace vx
