#pragma once
// The MusicXML load dialog (parts, destinations, capo, what to load) and
// save dialog (tracks, per-track clefs and tablature, what to save).
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>

#include "core/ui/vx_form.h"

namespace vx {

class TLoadXMLDialog : public TVXForm {
  Q_OBJECT
 public:
  TLoadXMLDialog(int partCount, QWidget* owner = nullptr);
  int NumTracks = 0;
  int CurrentPart = 0;  // 0-based line last right-clicked
  QListWidget* ListBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* DestinationTrack1 = nullptr;
  QAction* GuitarCapo1 = nullptr;
  void FillList();
  // The popup's two commands on the current part.
  void ChooseDestination();
  void ChooseCapo();
  void done(int r) override;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

class TSaveXMLDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TSaveXMLDialog(QWidget* owner = nullptr);
  int TheTrackNum = 1;
  bool Initialized = false;
  QListWidget* ListBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QCheckBox* CheckBox7 = nullptr;
  QCheckBox* IncludeTrebleClefStat = nullptr;
  QCheckBox* IncludeBassClefStat = nullptr;
  QComboBox* TabComboBox = nullptr;
  void FillList();
  void ShowTrackSettings();
  void StoreTrackSettings();
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
};

bool RunLoadXmlDialog(int PartCount);
bool RunSaveXmlDialog();

}  // namespace vx
