// The style chooser's audition: the player strip under the list plays the
// chosen style's solo or band demo (from the demo folder, the demo web server
// or, without demos, the style's own audio from 8 s on).
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "editing/drums/styles/drum_demos.h"
#include "accompaniment/ui/media_frame.h"
#include "audioengine/asio_driver.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "editing/drums/ui/vivobeats_form.h"
#include "settings/main_options.h"
#include "transport/transport.h"

namespace vx {

// Runs near the end of the chooser's constructor, because it sets hints on Edit1 and ListBox1 and
// connects to the list, so both must exist by then.
void TDrumStyleChooser::SetUpAudition() {
  Edit1->setToolTip(QString::fromStdString(PSHint(6167)));
  ListBox1->setToolTip(QString::fromStdString(PSHint(6168)));
  MediaFrame1 = new TMediaFrame(this);
  MediaFrame1->move(10, 348);
  Button1 = new QPushButton(QString::fromStdString(PS(36147)), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(312, 350, 46, 28);
  Button1->setToolTip(QString::fromStdString(PSHint(36148)));
  Button2 = new QPushButton(QString::fromStdString(PS(36143)), this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(362, 350, 48, 28);
  Button2->setToolTip(QString::fromStdString(PSHint(36146)));
  CheckBox1 = new QCheckBox(QString::fromStdString(PS(36141)), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(10, 388, 190, 22);
  CheckBox1->setToolTip(QString::fromStdString(PSHint(36144)));
  CheckBox2 = new QCheckBox(QString::fromStdString(PS(36142)), this);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox2->setGeometry(210, 388, 190, 22);
  CheckBox2->setToolTip(QString::fromStdString(PSHint(36145)));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::BandDemoFirst));
  CheckBox2->setChecked(MainOptions.GetBool(MainOpt::UseInternetForDemos));
  // Default buttons would take Enter from the list.
  Button1->setAutoDefault(false);
  Button2->setAutoDefault(false);

  // The clicked signal comes from the user and not from setChecked, so loading the settings above
  // does not write them back. A click is stored at once and stays even if the chooser is
  // cancelled.
  connect(CheckBox1, &QCheckBox::clicked, this,
          [this] { MainOptions.SetBool(MainOpt::BandDemoFirst, CheckBox1->isChecked()); });
  connect(CheckBox2, &QCheckBox::clicked, this,
          [this] { MainOptions.SetBool(MainOpt::UseInternetForDemos, CheckBox2->isChecked()); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Audition(TDemoWanted::Default); });
  MediaFrame1->OnPlayClick = [this] { Audition(TDemoWanted::Default); };
  MediaFrame1->OnDownloadClick = [this] { MediaFrame1->SpeedButton2Click(); };
}

void TDrumStyleChooser::Button1Click() { Audition(TDemoWanted::Solo); }
void TDrumStyleChooser::Button2Click() { Audition(TDemoWanted::Band); }

void TDrumStyleChooser::FocusList() {
  // While the list is being built or refilled the focus stays where it is, so typing in the filter
  // box is not interrupted.
  if (setupComplete_ && ListBox1->isEnabled() && ListBox1->isVisible()) ListBox1->setFocus();
}

void TDrumStyleChooser::Audition(TDemoWanted wanted) {
  // The index counts in the full style list, not in the filtered rows; -1 means that no style is
  // chosen, and then nothing is played.
  if (VivobeatsFormVars.DrumStyleChosenIndex < 0 || VivobeatsFormVars.DrumStyleChosenIndex >= int32_t(VivobeatsFormVars.DrumStyleDisplayList.size())) return;
  // Read once, so that the whole call acts on one answer. While a download is busy, running
  // playback is left alone and no text is flashed, but the choice is still handed to the player.
  const bool quiet = TMediaFrame::DownloadBusy();
  const TDrumDemoChoice c = FindDrumStyleDemos(VivobeatsFormVars.DrumStyleDisplayList[size_t(VivobeatsFormVars.DrumStyleChosenIndex)], wanted,
                                               MainOptions.GetBool(MainOpt::UseInternetForDemos),
                                               MainOptions.GetBool(MainOpt::BandDemoFirst));
  if (!c.Found) {
    ShowFlashMessage(10000, DrumDemoNotFoundText(c));
    return;
  }
  if (!quiet) {
    // Song playback, the ASIO driver and the strip's own player are stopped before the demo
    // starts. This comes after the test for a demo, so a style without one does not interrupt what
    // is playing.
    if (Song.Switches->ClockRunning.load()) StopPlayback(true);
    if (AsioDrv.AsioRunning.load()) StopAsio();
    MediaFrame1->StopButton1Click();
  }
  // The style's own audio starts 8000 ms in; a real demo starts at 0.
  const int32_t own = c.OwnAudio ? 8000 : 0;
  if (!quiet) {
    std::string text = PS(36251) + c.First;
    if (!c.Second.empty()) text += "\n" + PS(36252) + c.Second;
    if (!c.Note.empty()) text += "\n\n" + c.Note;
    ShowFlashMessage(10000, text);
  }
  // The list gets the focus before and after the player call, so the arrow keys go on moving
  // through the styles.
  FocusList();
  MediaFrame1->AuditionThisAudioFile(c.First, c.Second, true, own, own, 0, own, 0, 0);
  FocusList();
}

}  // namespace vx
