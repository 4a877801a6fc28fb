/*
 * Builds and runs the dialog that edits a song's video start, its offset and the sync options. The
 * start tick travels through the shared DialogFrom: RunVideoSettingsDialog loads it before the
 * dialog exists and stores it again only after an accepted close. The constructor fills the
 * controls from SongSettings, MainOptions and VideoSync. The three spin boxes write back at each
 * change, while the sync method and the sync switch wait for done(). done() also decides which
 * result the caller sees, and so whether the start tick is taken.
 */
#include "views/performance/ui/video_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "views/performance/ui/media_form.h"
#include "views/performance/video_sync.h"

namespace vx {

namespace {

// Takes the catalogue's text when it holds the id, else the English passed in, so a caption is
// there without a catalogue entry.
QString Msg(int id, const char* english) {
  return MessageIdHeld(id) ? QString::fromStdString(PS(id)) : QString::fromUtf8(english);
}

// The label sits 3 pixels below the row's y, so its 16-pixel height lies centred beside a 22-pixel
// control placed at the same y.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y + 3, w, 16);
  return l;
}

// The range is set before the value because a new QSpinBox allows only 0 to 99 and would cut a
// stored 500 down to 99. A stored value outside lo..hi shows as the nearer end: a drift tolerance
// of 0 appears as 50.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int lo, int hi, int value, int x, int y, int w) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setValue(std::clamp(value, lo, hi));
  s->setGeometry(x, y, w, 22);
  return s;
}

}  // namespace

TVideoOffset::TVideoOffset(QWidget* owner) : TMyForm2(owner, vx::ShowSMPTE) {
  setObjectName("VideoOffset");
  setWindowTitle(Msg(5922, "Video Window Settings"));
  // The base form's caption with tag 204 is reworded for the video; if it is absent or not a
  // QLabel, the form is left as it is.
  if (QWidget* caption = FindComponentByTag(this, 204)) {
    if (auto* l = qobject_cast<QLabel*>(caption)) l->setText(Msg(5923, "Start Time:"));
  }
  FromPanel()->move(8, 8);
  const int rowRight = 8 + FromPanel()->width();
  StartOfSongButton = new QPushButton("<<", this);
  StartOfSongButton->setObjectName("StartOfSongButton");
  StartOfSongButton->setToolTip(Msg(5933, "Sets Start Time to start of song"));
  StartOfSongButton->setGeometry(rowRight + 4, 8, 28, 22);
  connect(StartOfSongButton, &QPushButton::clicked, this, [this] { StartOfSong(); });
  StartOfBarButton = new QPushButton("<", this);
  StartOfBarButton->setObjectName("StartOfBarButton");
  StartOfBarButton->setToolTip(Msg(5934, "Sets Start Time to start of bar"));
  StartOfBarButton->setGeometry(rowRight + 34, 8, 28, 22);
  connect(StartOfBarButton, &QPushButton::clicked, this, [this] { StartOfBar(); });

  int y = 40;
  MakeLabel(this, DesignedText(5924, "Offset in MS:"), 12, y, 150);
  SpinEdit1 = MakeSpin(this, "SpinEdit1", -100000, 100000, SongSettings.GetInt32(kSongVideoOffsetMs), 170, y, 100);
  SpinEdit1->setToolTip(Msg(5935, "Offset in Milliseconds  (positive makes video play later,  negative makes it play earlier)"));
  y += 30;
  MakeLabel(this, DesignedText(5925, "Sync method:"), 12, y, 150);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItem(Msg(5930, "Video to main program (recommended)"));
  ComboBox1->addItem(Msg(5931, "Main program to video (may cause non-smooth audio)"));
  // The list index is itself the stored method, so the two items must keep their order. A stored
  // byte above 1 selects the second item.
  ComboBox1->setCurrentIndex(std::min<int>(MainOptions.GetByte(VideoOpt::VideoSyncMethod), 1));
  ComboBox1->setToolTip(Msg(5936, "Method used to sync video and main program"));
  ComboBox1->setGeometry(170, y, 300, 22);
  y += 30;
  MakeLabel(this, DesignedText(5932, "Minimum sync interval:"), 12, y, 150);
  SpinEdit2 = MakeSpin(this, "SpinEdit2", 0, 30, MainOptions.GetInt32(VideoOpt::VideoSyncIntervalSec), 170, y, 60);
  SpinEdit2->setToolTip(Msg(5937, "Minimum time between two checks of the video's drift"));
  MakeLabel(this, DesignedText(5926, "Seconds"), 236, y, 80);
  y += 30;
  MakeLabel(this, DesignedText(5927, "Sync drift tolerance:"), 12, y, 150);
  SpinEdit3 = MakeSpin(this, "SpinEdit3", 50, 1000, MainOptions.GetInt32(VideoOpt::VideoDriftToleranceMs), 170, y, 60);
  SpinEdit3->setToolTip(Msg(5938, "Maximum allowed amount of drift before resyncing is done"));
  MakeLabel(this, DesignedText(5928, "MS"), 236, y, 40);
  y += 30;
  CheckBox2 = new QCheckBox(DesignedText(5929, "Sync video and main program"), this);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox2->setToolTip(Msg(5939, "Sync video to main program"));
  CheckBox2->setChecked(VideoSync.SyncOn);
  CheckBox2->setGeometry(12, y, 300, 20);
  y += 34;
  // The three numbers are kept as they change, also when the dialog is
  // then cancelled.
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [](int v) { SongSettings.SetInt32(kSongVideoOffsetMs, v); });
  // The boxes are connected after they got their values, so opening the dialog does not write a
  // clamped value over the stored one.
  connect(SpinEdit2, &QSpinBox::valueChanged, this, [](int v) { MainOptions.SetInt32(VideoOpt::VideoSyncIntervalSec, v); });
  connect(SpinEdit3, &QSpinBox::valueChanged, this, [](int v) { MainOptions.SetInt32(VideoOpt::VideoDriftToleranceMs, v); });

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  SetTag(ok, 1);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName("CancelButton");
  SetTag(cancel, 2);
  HelpButton = new QPushButton(tr("Help"), this);
  HelpButton->setObjectName("HelpButton");
  SetTag(HelpButton, 3);
  ok->setGeometry(120, y, 80, 26);
  cancel->setGeometry(210, y, 80, 26);
  HelpButton->setGeometry(300, y, 80, 26);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  TranslateOKCancelHelp(this);
  // The second start button ends at rowRight + 62, which leaves 8 pixels to the edge. The minimum
  // of 490 leaves 20 pixels beside the sync method list, which ends at 470.
  setFixedSize(std::max(rowRight + 70, 490), y + 36);
}

// OK stores the controls when the start time reads; a start time that does
// not read still closes (its field said why), keeping the start, the method
// and the sync switch as they were.
void TVideoOffset::done(int result) {
  if (result == QDialog::Accepted) {
    if (ValidateFrom()) {
      // Stored again although each change was already written: a value that MakeSpin clamped and
      // the user never touched reaches the settings only here.
      SongSettings.SetInt32(kSongVideoOffsetMs, SpinEdit1->value());
      MainOptions.SetByte(VideoOpt::VideoSyncMethod, static_cast<uint8_t>(std::max(0, ComboBox1->currentIndex())));
      MainOptions.SetInt32(VideoOpt::VideoSyncIntervalSec, SpinEdit2->value());
      MainOptions.SetInt32(VideoOpt::VideoDriftToleranceMs, SpinEdit3->value());
      VideoSync.SyncOn = CheckBox2->isChecked();
    } else {
      // The value is 2, neither Rejected (0) nor Accepted (1). RunVideoSettingsDialog takes
      // anything but Accepted as a refusal, so DialogFrom is not stored.
      result = QDialog::Rejected + 2;  // closed, the start tick not taken
    }
  }
  TMyForm2::done(result);
}

bool RunVideoSettingsDialog(QWidget* owner, const std::string& caption, int helpContext) {
  DialogFrom = std::max(0, SongSettings.GetInt32(kSongVideoStartTick));
  TVideoOffset dlg(owner);
  if (!caption.empty()) dlg.setWindowTitle(QString::fromStdString(caption));
  // A translated dialog keeps its own caption.
  if (LanguageDLL) dlg.setWindowTitle(QString::fromStdString(PS(5922)));
  dlg.setProperty("helpContext", helpContext);
  if (helpContext == 0) {
    // Without help OK and Cancel move right by half the Help button's width.
    dlg.HelpButton->hide();
    // With the 80-pixel Help button the shift is 40: OK goes from x 120 to 160 and Cancel from 210
    // to 250.
    const int shift = dlg.HelpButton->width() / 2;
    for (const char* name : {"OKButton", "CancelButton"})
      if (auto* b = dlg.findChild<QPushButton*>(name)) b->move(b->x() + shift, b->y());
  }
  const int r = RunModal(&dlg);
  if (r != QDialog::Accepted) return false;
  SongSettings.SetInt32(kSongVideoStartTick, DialogFrom);
  return true;
}

}  // namespace vx
