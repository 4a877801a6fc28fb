/*
 * Builds two modal option dialogs and carries their values between the controls and the running
 * program. The constructors load the controls from the song's switches, track and time data, the
 * port data and the Ini settings. On OK, accept reads the numbers back through their control tags,
 * stops with the dialog still open if one is bad, and stores the values. The Show functions run a
 * dialog and do what must follow a successful OK: mark the song as changed, then send the local
 * control message or write the settings file.
 */
#include "setup/ui/midi_options_dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "engine/vxseq32.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

namespace {

// The label becomes the edit's buddy, so the & shortcut in its text moves the focus to the edit.
// The edit starts 115 to the right of the label's left edge: x = 10 puts it at 125.
QLineEdit* TaggedEdit(QWidget* parent, const char* name, int tag, const QString& label, int x, int y) {
  auto* l = SetupLabel(parent, "", label, x, y, 110);
  QLineEdit* e = SetupEdit(parent, name, tag, x + 115, y);
  l->setBuddy(e);
  return e;
}

// Tag 0 leaves the box untagged; the dialog then reads it through its member pointer.
QCheckBox* TaggedCheck(QWidget* parent, const char* name, int tag, const QString& caption, int x, int y) {
  QCheckBox* c = SetupCheck(parent, name, caption, x, y, 320);
  if (tag) SetTag(c, tag);
  return c;
}

void Hint(QWidget* w, int id) { w->setToolTip(QString::fromStdString(PSHint(id))); }

}  // namespace

TMidiThruDialog::TMidiThruDialog(QWidget* owner, std::function<void()> panic)
    : TVXForm(owner), panic_(std::move(panic)) {
  setObjectName(QStringLiteral("MidiThruDialog"));
  setWindowTitle(SetupCaption(220, "MIDI Thru"));
  setProperty("helpContext", 49217);
  resize(300, 290);
  EnableThru = TaggedCheck(this, "EnableThru", 101, SetupCaption(221, "&Enable Thru"), 12, 10);
  auto* method = new QGroupBox(SetupCaption(222, "Thru Method"), this);
  method->setObjectName(QStringLiteral("ThruMethod"));
  method->setGeometry(12, 36, 276, 50);
  Global = new QRadioButton(SetupCaption(223, "&Global"), method);
  Global->setObjectName(QStringLiteral("Global"));
  SetTag(Global, 102);
  Global->setGeometry(10, 20, 110, 20);
  TrackSpecific = new QRadioButton(SetupCaption(224, "&Track-Specific"), method);
  TrackSpecific->setObjectName(QStringLiteral("TrackSpecific"));
  SetTag(TrackSpecific, 103);
  TrackSpecific->setGeometry(130, 20, 140, 20);
  auto* mapping = new QGroupBox(SetupCaption(225, "Mapping parameters"), this);
  mapping->setObjectName(QStringLiteral("Mappingparameters"));
  mapping->setGeometry(12, 92, 276, 146);
  // The tags 104 to 107 are the link to accept, which looks these fields up by number and not by
  // pointer. A tag changed here must be changed there too.
  EditID104 = TaggedEdit(mapping, "EditID104", 104, SetupCaption(433, "&Channel:"), 10, 22);
  EditID105 = TaggedEdit(mapping, "EditID105", 105, SetupCaption(718, "&Key:"), 10, 52);
  EditID106 = TaggedEdit(mapping, "EditID106", 106, SetupCaption(434, "&Velocity:"), 10, 82);
  EditID107 = TaggedEdit(mapping, "EditID107", 107, SetupCaption(208, "&Port:"), 10, 112);
  SetupButtons(this, 12, 250);
  Hint(EnableThru, 4672);
  Hint(method, 4673);
  Hint(Global, 4674);
  Hint(TrackSpecific, 4675);
  Hint(mapping, 4676);

  // Without song switches the dialog opens with thru off and Global chosen.
  EnableThru->setChecked(Song.Switches && Song.Switches->ThruOn.load());
  const bool trackSpecific = Song.Switches && Song.Switches->TrackSpecificThru.load();
  Global->setChecked(!trackSpecific);
  TrackSpecific->setChecked(trackSpecific);
  // Index 0 of the per-track arrays holds the global mapping; the tracks themselves count from 1.
  if (Song.TrackVars) {
    SetEditInt(EditID104, Song.TrackVars->Channel[0]);
    SetEditInt(EditID105, Song.TrackVars->Transpose[0]);
    SetEditInt(EditID106, Song.TrackVars->VelocityOffset[0]);
    SetEditInt(EditID107, Song.TrackVars->Port[0]);
  }
}

void TMidiThruDialog::accept() {
  if (!Song.Switches || !Song.TrackVars) return;
  // Must be read before the store below overwrites it, since the panic test needs the old state.
  const bool wasOn = Song.Switches->ThruOn.load();
  Song.Switches->ThruOn.store(EnableThru->isChecked());
  Song.Switches->TrackSpecificThru.store(TrackSpecific->isChecked());
  // Panic runs on the change from on to off, so notes sounding through thru are not left hanging.
  // The function is tested first because calling an empty std::function throws.
  if (wasOn && !EnableThru->isChecked() && panic_) panic_();
  int32_t error = 0;
  // All four numbers go into locals before the first is stored, so one bad field leaves the whole
  // mapping as it was. Each early return skips TVXForm::accept, which keeps the dialog open.
  const int32_t channel = GetIntByTag(this, 104, 0, 16, error, Song.TrackVars->Channel[0]);
  if (error) return;
  const int32_t key = GetIntByTag(this, 105, 0, 127, error, Song.TrackVars->Transpose[0]);
  if (error) return;
  const int32_t velocity = GetIntByTag(this, 106, 0, 127, error, Song.TrackVars->VelocityOffset[0]);
  if (error) return;
  const int32_t port = GetIntByTag(this, 107, 1, 16, error, Song.TrackVars->Port[0]);
  if (error) return;
  // The ranges asked for above fit the narrow types; 127 is the largest int8_t value.
  Song.TrackVars->Channel[0] = static_cast<uint8_t>(channel);
  Song.TrackVars->Transpose[0] = static_cast<int8_t>(key);
  Song.TrackVars->VelocityOffset[0] = static_cast<int8_t>(velocity);
  Song.TrackVars->Port[0] = static_cast<uint8_t>(port);
  TVXForm::accept();
}

TMidiOutDialog::TMidiOutDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("MidiOutDialog"));
  setWindowTitle(SetupCaption(210, "MIDI Out"));
  setProperty("helpContext", 49216);
  resize(360, 380);
  SendMIDISPP = TaggedCheck(this, "SendMIDISPP", 101, SetupCaption(211, "&Send MIDI SPP"), 12, 10);
  EditID102 = TaggedEdit(this, "EditID102", 102, SetupCaption(212, "SPP Locate &Delay:"), 30, 34);
  Zerocontinuouscontrollers = TaggedCheck(this, "Zerocontinuouscontrollers", 103, SetupCaption(213, "&Zero continuous controllers"), 12, 64);
  SendRealtimeMessages = TaggedCheck(this, "SendRealtimeMessages", 104, SetupCaption(214, "Send &Realtime Messages"), 12, 88);
  CheckBoxID105 = TaggedCheck(this, "CheckBoxID105", 105, SetupCaption(215, "S&end most recent Patch/Wheel/Controller"), 12, 112);
  EditID106 = TaggedEdit(this, "EditID106", 106, SetupCaption(216, "S&ync Output Port:"), 12, 138);
  CheckBoxID107 = TaggedCheck(this, "CheckBoxID107", 107, SetupCaption(217, "&Cache Patches when playback is started"), 12, 166);
  EditID108 = TaggedEdit(this, "EditID108", 108, SetupCaption(218, "Syse&x Delay:"), 12, 192);
  CheckBoxID109 = TaggedCheck(this, "CheckBoxID109", 109, SetupCaption(219, "Bank Changes use MSB (Controller 0)"), 12, 220);
  DisableSpecialControllersCheckBox =
      TaggedCheck(this, "DisableSpecialControllersCheckBox", 110, SetupCaption(1241, "Disable S&pecial Controllers"), 12, 244);
  SendMTCCheckbox = TaggedCheck(this, "SendMTCCheckbox", 0, SetupCaption(1689, "Send MIDI &Time Code"), 12, 268);
  SetupButtons(this, 12, 340);
  Hint(SendMIDISPP, 4662);
  Hint(EditID102, 4663);
  Hint(Zerocontinuouscontrollers, 4664);
  Hint(SendRealtimeMessages, 4665);
  Hint(CheckBoxID105, 4666);
  Hint(EditID106, 4667);
  Hint(CheckBoxID107, 4668);
  Hint(EditID108, 4669);
  Hint(DisableSpecialControllersCheckBox, 4670);
  Hint(SendMTCCheckbox, 4671);

  // Song and port data are reached through pointers that may be null, and then the control shows
  // off, 0 or port 1. Ini is a plain object and needs no such test.
  SendMIDISPP->setChecked(Song.Switches && Song.Switches->SendSPP.load());
  SetEditInt(EditID102, Song.TimeVars ? Song.TimeVars->SPPDelay : 0);
  Zerocontinuouscontrollers->setChecked(Ini.ZeroContinuousControllers != 0);
  SendRealtimeMessages->setChecked(Song.Switches && Song.Switches->SendClock.load());
  CheckBoxID105->setChecked(Song.Switches && Song.Switches->ChaseControllers.load());
  SetEditInt(EditID106, PortVars ? PortVars->SyncPort : 1);
  CheckBoxID107->setChecked(Ini.CachePatches != 0);
  SetEditInt(EditID108, Ini.SysexDelay);
  CheckBoxID109->setChecked(Ini.UseBankMSB != 0);
  DisableSpecialControllersCheckBox->setChecked(Ini.DisableSpecialControllers != 0);
  SendMTCCheckbox->setChecked(Ini.SendMTC != 0);
}

// Checks the three numbers first and changes nothing until all are valid, so a refused OK leaves
// song and settings untouched.
void TMidiOutDialog::accept() {
  int32_t error = 0;
  const int32_t sppDelay = GetIntByTag(this, 102, 0, 1024, error, 0);
  if (error) return;
  const int32_t syncPort = GetIntByTag(this, 106, 1, 16, error, 1);
  if (error) return;
  // The delay is kept in one byte and the settings file takes 0..150.
  const int32_t sysexDelay = GetIntByTag(this, 108, 0, 150, error, 0);
  if (error) return;
  if (Song.TimeVars) Song.TimeVars->SPPDelay = static_cast<uint16_t>(sppDelay);
  if (PortVars) PortVars->SyncPort = static_cast<uint8_t>(syncPort);
  Ini.SysexDelay = static_cast<uint8_t>(sysexDelay);
  if (Song.Switches) {
    Song.Switches->SendSPP.store(SendMIDISPP->isChecked());
    Song.Switches->SendClock.store(SendRealtimeMessages->isChecked());
    Song.Switches->ChaseControllers.store(CheckBoxID105->isChecked());
  }
  Ini.ZeroContinuousControllers = Zerocontinuouscontrollers->isChecked() ? 1 : 0;
  Ini.CachePatches = CheckBoxID107->isChecked() ? 1 : 0;
  // Stored before the SetBankMode call below, which is handed the stored value, so that the
  // setting and the bank mode agree.
  Ini.UseBankMSB = CheckBoxID109->isChecked() ? 1 : 0;
  Ini.DisableSpecialControllers = DisableSpecialControllersCheckBox->isChecked() ? 1 : 0;
  ::SetBankMode(Ini.UseBankMSB);
  Ini.SendMTC = SendMTCCheckbox->isChecked() ? 1 : 0;
  TVXForm::accept();
}

bool ShowMidiThruDialog(std::function<void()> panic) {
  TMidiThruDialog d(MainFormWidget(), std::move(panic));
  if (RunModal(&d) != QDialog::Accepted) return false;
  // The thru switch is read again below, after accept has stored it. Controller value 0 turns
  // local control off and 127 turns it on; && binds tighter than ?:, so missing switches give 127.
  Song.SongModified = true;
  ::SendControllerChanges(122, Song.Switches && Song.Switches->ThruOn.load() ? 0 : 127);
  return true;
}

bool ShowMidiOutDialog() {
  TMidiOutDialog d(MainFormWidget());
  if (RunModal(&d) != QDialog::Accepted) return false;
  Song.SongModified = true;
  // accept has put the new values into Ini by now; this call is what carries them to the settings
  // file.
  WriteIniSettings();
  return true;
}

}  // namespace vx
