// The set-up dialogs built in code take their captions from the message
// catalogue when form texts are translated, and keep their designed English
// otherwise. Marker mode marks every catalogue text with "*", so a caption that
// still shows its designed text is caught.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "settings/program_start.h"
#include "setup/ui/driver_setup_dialog.h"
#include "setup/ui/master_tune_dialog.h"
#include "setup/ui/midi_options_dialogs.h"
#include "setup/ui/preferences_dialog.h"
#include "setup/ui/smpte_dialog.h"
#include "setup/ui/sysex_editor.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

// The shown text of a caption-bearing control, or the window title of a form.
QString ShownText(QWidget* form, const char* name) {
  // An empty name stands for the form itself.
  if (!*name) return form->windowTitle();
  QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(name));
  // A missing control gives a readable text rather than a crash, so the failed comparison names
  // the control that was not found.
  if (!w) return QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
  // The casts are tried in turn, and each gives null for a widget of another kind. QAbstractButton
  // covers push buttons, check boxes and radio buttons alike.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  return QStringLiteral("<no caption>");
}

// Ties one control to its catalogue number and to its designed English. Designed may be null, and
// such a row is checked only in the translated test.
struct TCaptionCase {
  const char* Dialog;
  const char* Control;  // "" for the dialog's own caption
  int Id;
  const char* Designed;
};

// Builds a new form for each case, so its captions follow the flags set at that moment. Any key
// not listed, such as "Prefs", gives the preferences dialog.
std::unique_ptr<QWidget> Make(const std::string& dialog) {
  if (dialog == "SMPTE") return std::make_unique<TSMPTE>(nullptr);
  // The panic callback does nothing, because the captions are read without pressing OK.
  if (dialog == "Thru") return std::make_unique<TMidiThruDialog>(nullptr, [] {});
  if (dialog == "Out") return std::make_unique<TMidiOutDialog>(nullptr);
  if (dialog == "Tune") return std::make_unique<TFINETUNEDIALOG>(nullptr);
  if (dialog == "Drivers") return std::make_unique<TDRIVERS>(nullptr);
  if (dialog == "Sysex") return std::make_unique<TSYSEXEDITOR>(nullptr, 1);
  return std::make_unique<TTabbedPreferencesDlg>(nullptr);
}

// Designed texts are compared in full, so the "&" shortcut marks and the trailing spaces, as in
// "SMPTE ", belong to them and must match the form exactly.
const TCaptionCase kCases[] = {
    {"SMPTE", "", 263, "SMPTE "},
    {"SMPTE", "TimeDisplayFormat", 264, "Time Display Format"},
    {"SMPTE", "FrameDrop", 826, "30 Frame &Drop"},
    {"SMPTE", "SMPTEOffset", 828, "SMPTE &Offset:"},
    {"Thru", "", 220, "MIDI Thru"},
    {"Thru", "TrackSpecific", 224, "&Track-Specific"},
    {"Thru", "Mappingparameters", 225, "Mapping parameters"},
    {"Out", "", 210, "MIDI Out"},
    {"Out", "CheckBoxID109", 219, "Bank Changes use MSB (Controller 0)"},
    {"Out", "SendMTCCheckbox", 1689, "Send MIDI &Time Code"},
    {"Tune", "", 2932, "Master Tune"},
    {"Tune", "MemoID214", 2938, nullptr},
    {"Tune", "Test", 2948, "Test.."},
    {"Sysex", "", 860, "Edit SysEx"},
    {"Drivers", "", 125, "MIDI Driver Setup "},
    {"Drivers", "AudioDelayLabel", 2121, "Audio Delay in MS (usually same as visual delay):"},
    {"Prefs", "ShowHintsCheckbox", 3138, "&Enable Flyby Hints"},
    {"Prefs", "MIDIButton3", 2119, "MIDI &Devices..."},
    {"Prefs", "TempDirLabel", 1605, "Audio Temp Directory"},
    {"Prefs", "ReloadRecentFileCheckBox", 2371, "Automatically &reload most recent file from last session"},
    {"Prefs", "OKButton", 270, "OK"},
};

class TranslatedCaptions : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.SetUp();
    AssignRecordsToEngine();
  }
  void TearDown() override {
    // These flags are globals and would otherwise stay on for the tests that run afterwards.
    MarkerMode = false;
    TranslateDialogTexts = false;
    TranslateStandardButtons = false;
    Env.TearDown();
  }
  test::TSettingsEnvironment Env;
};

TEST_F(TranslatedCaptions, TranslatedFormsShowTheCatalogueText) {
  // All three flags are set before the first form is made, because the captions are read straight
  // after construction.
  MarkerMode = true;
  TranslateDialogTexts = true;
  TranslateStandardButtons = true;
  for (const TCaptionCase& c : kCases) {
    std::unique_ptr<QWidget> form = Make(c.Dialog);
    const QString expected = QString::fromStdString(PS(c.Id));
    // Guards the comparison: without the mark, a catalogue text could equal the designed one, and
    // a caption that was never translated would pass.
    ASSERT_TRUE(expected.startsWith(u'*')) << c.Id;
    // Only as many characters as the catalogue text has are compared, so a control may show more
    // text after it.
    EXPECT_EQ(ShownText(form.get(), c.Control).left(expected.size()).toStdString(), expected.toStdString()) << c.Dialog << " " << c.Control;
  }
}

TEST_F(TranslatedCaptions, UntranslatedFormsShowTheDesignedText) {
  MarkerMode = true;  // the catalogue is not asked for these captions at all
  for (const TCaptionCase& c : kCases) {
    // A row without a designed text has nothing to compare with, and the standard OK caption, 270,
    // is left to the translated test.
    if (!c.Designed || c.Id == 270) continue;
    std::unique_ptr<QWidget> form = Make(c.Dialog);
    // With marker mode on, a caption taken from the catalogue would begin with "*" and fail here,
    // even where its wording is the same.
    EXPECT_EQ(ShownText(form.get(), c.Control).toStdString(), c.Designed) << c.Dialog << " " << c.Control;
  }
}

}  // namespace
}  // namespace vx
