/*
 * Edits the master tuning, a number from -8192 to 8191, and lets the user hear it on a chosen port
 * and patch. GetSettings reads the controls into aFineTune, aPatch and aPort, DisplaySettings
 * writes the tuning and patch back, and FineTuneAndSound sends the tuning followed by a short test
 * note. Trying a value reaches the devices at once, but the stored option changes only in accept;
 * reject therefore sends the stored value again. The test plays the same note at the lowest,
 * middle and highest tuning so that the user can compare by ear.
 */
#include "setup/ui/master_tune_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/patch_names.h"
#include "settings/transport_state.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

namespace {

// The 16384 values of a signed 14-bit number, with 0 as the untuned middle. Field entries and
// button steps are both held to this range.
constexpr int32_t kLowest = -8192, kHighest = 8191;

QPushButton* TaggedButton(QWidget* parent, const char* name, int tag, const QString& caption, int x, int y, int w) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromUtf8(name));
  SetTag(b, tag);
  b->setGeometry(x, y, w, 24);
  // A push button in a Qt dialog is auto-default unless told otherwise; switched off, Enter in the
  // tuning field does not press one of these.
  b->setAutoDefault(false);
  return b;
}

// The 128 patch names of the instrument chosen for the song, or the numbers.
std::string PatchName(int program) {
  // Lists count from 1, and a selection outside 1..PatchListCount means no list. Only an entry of
  // bank 0/0 with a name that is not empty is used, and the first match wins. Programs count from
  // 0, so program 0 without a name shows as "Patch 1".
  const int list = PatchNameVars.SongPatchList;
  if (list >= 1 && list <= PatchNameVars.PatchListCount)
    for (const TPatchEntry& e : PatchNameVars.PatchLists[static_cast<size_t>(list)].Entries)
      if (e.Program == program && e.BankMSB == 0 && e.BankLSB == 0 && !e.Name.empty()) return e.Name;
  return "Patch " + std::to_string(program + 1);
}

// Sleeps on the calling thread, so no click or other Qt event is handled between a test note's
// start and its end.
void WaitWithoutDispatching(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TFINETUNEDIALOG::TFINETUNEDIALOG(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("FINETUNEDIALOG"));
  setWindowTitle(SetupCaption(2932, "Master Tune"));
  setProperty("helpContext", 49367);
  resize(520, 420);
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(QStringLiteral("MemoID214"));
  SetTag(memo, 214);
  memo->setReadOnly(true);
  memo->setGeometry(12, 8, 496, 70);
  memo->setPlainText(SetupCaption(
      2938,
      "This allows you to MASTER TUNE your soundcard or sound module. This is useful if you're "
      "playing along with an instrument or recording that can't easily be re-tuned like an acoustic piano. "
      "A setting of 0 is the default \"A  440\"."));
  auto* label = SetupLabel(this, "MasterTuningsetting", SetupCaption(2933, "&Master Tuning setting"), 12, 88, 150);
  SetTag(label, 400);
  EditID16 = SetupEdit(this, "EditID16", 16, 165, 88, 70);
  label->setBuddy(EditID16);
  SetTag(SetupLabel(this, "inputafrom8192to8191", SetupCaption(2934, "(input a # from -8192 to +8191)"), 245, 88, 220), 401);
  SetTag(SetupLabel(this, "Rangeis1semitone", SetupCaption(2936, "Range is +/- 1 semitone"), 245, 108, 220), 435);
  ButtonID371 = TaggedButton(this, "ButtonID371", 371, SetupCaption(2942, "&+"), 12, 134, 40);
  ButtonID372 = TaggedButton(this, "ButtonID372", 372, SetupCaption(2943, "&-"), 58, 134, 40);
  Cent = TaggedButton(this, "Cent", 3712, SetupCaption(2944, "+ 1 Cent"), 110, 134, 80);
  Cent1 = TaggedButton(this, "Cent1", 3722, SetupCaption(2945, "- 1 Cent"), 196, 134, 80);
  ResettoA440 = TaggedButton(this, "ResettoA440", 2204, SetupCaption(2946, "&Reset to A 440"), 290, 134, 120);
  ComboBoxID740 = new QComboBox(this);
  ComboBoxID740->setObjectName(QStringLiteral("ComboBoxID740"));
  ComboBoxID740->setGeometry(12, 170, 220, 22);
  QLabel* patchLabel = SetupLabel(this, "onthisinstrument", SetupCaption(2935, "on this instrument"), 240, 170, 200);
  SetTag(patchLabel, 415);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(12, 200, 220, 22);
  QLabel* portLabel = SetupLabel(this, "Label1", SetupCaption(2937, "hear the notes sound on this port"), 240, 200, 250);
  SoundnoteA = TaggedButton(this, "SoundnoteA", 209, SetupCaption(2947, "&Sound note 'A '"), 12, 232, 130);
  Test = TaggedButton(this, "Test", 55, SetupCaption(2948, "Test.."), 150, 232, 80);
  auto* notes = new QPlainTextEdit(this);
  notes->setObjectName(QStringLiteral("MemoID215"));
  SetTag(notes, 215);
  notes->setReadOnly(true);
  notes->setGeometry(12, 266, 496, 100);
  notes->setPlainText(SetupCaption(2939, "Press the TEST button to find out whether your sound source supports master tuning.") +
                      "\n\n" + SetupCaption(2940, "With several output ports, each port needs its own test.") + "\n\n" +
                      SetupCaption(2941, "This dialog sounds one port at a time, but the setting always goes to all output ports."));
  SetupButtons(this, 12, 380);
  struct THint {
    QWidget* W;
    int Id;
  };
  // A control and its label carry the same hint, as with the patch and port boxes.
  for (THint h : {THint{Test, 4463}, THint{label, 4464}, THint{EditID16, 4465}, THint{ButtonID371, 4466},
                  THint{ButtonID372, 4467}, THint{Cent, 4468}, THint{Cent1, 4469}, THint{ResettoA440, 4470},
                  THint{SoundnoteA, 4471}, THint{ComboBoxID740, 4472}, THint{patchLabel, 4472},
                  THint{ComboBox1, 4473}, THint{portLabel, 4473}})
    h.W->setToolTip(QString::fromStdString(PSHint(h.Id)));

  connect(ButtonID371, &QPushButton::clicked, this, [this] { Step(1); });
  connect(ButtonID372, &QPushButton::clicked, this, [this] { Step(-1); });
  connect(Cent, &QPushButton::clicked, this, [this] { Step(128); });
  connect(Cent1, &QPushButton::clicked, this, [this] { Step(-128); });
  // Reset does not read the tuning field first, so it works even while the field holds an entry
  // that would be refused.
  connect(ResettoA440, &QPushButton::clicked, this, [this] {
    aFineTune = 0;
    DisplaySettingsFineTuneAndSound();
  });
  // A refused entry sends nothing, neither tuning nor note.
  connect(SoundnoteA, &QPushButton::clicked, this, [this] {
    if (GetSettings()) FineTuneAndSound();
  });
  connect(Test, &QPushButton::clicked, this, [this] { TestSoundCard(); });

  // SetupWindow.
  aPort = 1;
  // The mask keeps the stored byte within 0..127, the rows the patch box gets below.
  aPatch = MainOptions.GetByte(MainOpt::MasterTuneTestPatch) & 0x7F;
  aFineTune = MainOptions.GetSmallInt(MainOpt::MasterTuning);
  // Both boxes are filled before a row is selected, because selecting a row in an empty box has no
  // effect. Row n is program n.
  for (int n = 0; n < 128; ++n) ComboBoxID740->addItem(QString::fromStdString(PatchName(n)));
  for (int p = 1; p <= 32; ++p) {
    // Ports 1 to 9 get a leading space to match the two-digit ones, as in " 1: " and "10: ". The
    // port names are indexed from 1, like the ports.
    const std::string number = (p < 10 ? " " : "") + std::to_string(p);
    ComboBox1->addItem(QString::fromStdString(number + ": " + Ini.OutputPortNames[static_cast<size_t>(p)]));
  }
  // DisplaySettings does not touch the port box, so its first row is set here.
  ComboBox1->setCurrentIndex(aPort - 1);
  DisplaySettings();
  // Soft-synth ports sound only while the audio driver streams: a stopped
  // one is started.
  if (DriverIsAsio() && AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load()) StartAsioDriver();
}

void TFINETUNEDIALOG::DisplaySettings() {
  SetEditInt(EditID16, aFineTune);
  ComboBoxID740->setCurrentIndex(aPatch);
}

// The tuning is checked before anything is stored, so a refused entry leaves all three values as
// they were. Box rows count from 0 and ports from 1: row 0 is port 1, row 31 is port 32.
bool TFINETUNEDIALOG::GetSettings() {
  int32_t error = 0;
  const int32_t v = GetIntByTag(this, 16, kLowest, kHighest, error, aFineTune);
  if (error) return false;
  aFineTune = v;
  aPatch = ComboBoxID740->currentIndex();
  aPort = static_cast<uint8_t>(ComboBox1->currentIndex() + 1);
  return true;
}

// Moves the tuning by delta and stops at the ends of the range: 8100 + 128 would be 8228 and
// becomes 8191. The result is shown and sounded at once.
void TFINETUNEDIALOG::Step(int32_t delta) {
  GetSettings();  // a refused entry leaves the previous value to step from
  aFineTune = std::clamp(aFineTune + delta, kLowest, kHighest);
  DisplaySettingsFineTuneAndSound();
}

void TFINETUNEDIALOG::DisplaySettingsFineTuneAndSound() {
  DisplaySettings();
  FineTuneAndSound();
}

// The order matters: tuning and patch must reach the device before the note they are meant to
// affect. Status bytes 0xC0 and 0x90 address MIDI channel 1, and note 69 is the A above middle C.
void TFINETUNEDIALOG::FineTuneAndSound() {
  // Ports 17 to 32 can be picked in the box but sound only with an ASIO driver; otherwise the user
  // gets a message and nothing is sent.
  if (!DriverIsAsio() && aPort > 16) {
    OKMessageBox(PS(3719));
    return;
  }
  SendMasterTuning(aFineTune, false);
  SendRoutedMessage(aPort, 0xC0, static_cast<uint8_t>(aPatch), 0, 2);
  SendRoutedMessage(aPort, 0x90, 69, 120, 3);
  WaitWithoutDispatching(300);
  // A note-on with velocity 0 ends the note, as MIDI defines it. Without it the A would keep
  // sounding.
  SendRoutedMessage(aPort, 0x90, 69, 0, 3);
}

// Plays the A at -8192, 0 and 8191. A source that follows master tuning gives three different
// pitches, one that ignores it gives the same pitch three times. Each round takes about 600 ms,
// half of it the pause that separates the notes.
void TFINETUNEDIALOG::TestSoundCard() {
  if (!GetSettings()) return;
  OKMessageBox(PS(2751) + "\r" + PS(2752));
  for (int32_t tuning : {kLowest, 0, kHighest}) {
    SendMasterTuning(tuning, false);
    SendRoutedMessage(aPort, 0xC0, static_cast<uint8_t>(aPatch), 0, 2);
    SendRoutedMessage(aPort, 0x90, 69, 120, 3);
    WaitWithoutDispatching(300);
    SendRoutedMessage(aPort, 0x90, 69, 0, 3);
    WaitWithoutDispatching(300);
  }
  // The loop leaves the devices at the highest tuning, so the dialog's own value is sent again
  // before the closing message.
  SendMasterTuning(aFineTune, false);
  OKMessageBox(PS(3720) + "\r" + PS(3762));
}

// A refused entry keeps the dialog open with nothing stored. The permitted range fits the 16-bit
// option, so the cast loses nothing.
void TFINETUNEDIALOG::accept() {
  if (!GetSettings()) return;
  MainOptions.SetSmallInt(MainOpt::MasterTuning, static_cast<int16_t>(aFineTune));
  MainOptions.SetByte(MainOpt::MasterTuneTestPatch, static_cast<uint8_t>(aPatch));
  TVXForm::accept();
}

// Only accept writes the option, so it still holds the value from before the dialog and can undo
// what the buttons sent.
void TFINETUNEDIALOG::reject() {
  // The devices go back to the setting in force.
  SendMasterTuning(MainOptions.GetSmallInt(MainOpt::MasterTuning), false);
  TVXForm::reject();
}

void ShowMasterTuning() {
  TFINETUNEDIALOG d(nullptr);
  RunModal(&d);
}

}  // namespace vx
