// The colour dialogs driven as a user would: typed values, Defaults, OK and
// Cancel (which puts back exactly what the track or the scheme had), invalid
// values that keep the dialog open, and the preset list of the scheme dialog.
#include "views/tracks/ui/color_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/folders.h"
#include "core/ui/modal_run.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Fixture for both colour dialogs. The tests work on shared state (the Song records, the scheme
// colours, the settings folder, the modal hook), so each one starts from scheme defaults, 48
// tracks of type 1 and a temporary folder of its own.
class ColorDialogs : public ::testing::Test {
 protected:
  // The shared records must exist before the loop writes through Song.TrackVars. A failed
  // allocation ends SetUp here, and gtest then skips the test body.
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    InitMixerTable();
    ResetSchemeDefaults();
    for (int t = 1; t <= 48; ++t) Song.TrackVars->TrackType[t] = 1;
    SettingsFolder = test::MakeTempDir("colours");
    Song.SongModified = false;
    // Message boxes about bad entries are closed as soon as they open.
    SetModalHook([](QDialog* d) { QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection); });
  }
  // The hook outlives a test. One test installs a lambda holding a reference to a local list, so
  // leaving it in place would let a later dialog write to a dead object.
  void TearDown() override { SetModalHook({}); }
  // QLineEdit::setText does not emit editingFinished, so the signal is sent by hand to commit the
  // value as leaving the field would.
  static void Type(QLineEdit* e, const QString& text) {
    e->setText(text);
    emit e->editingFinished();
  }
};

TEST_F(ColorDialogs, CancelPutsBackTheTracksOwnColoursFollowingTheSchemeIncluded) {
  // One colour of the track is its own and the other follows the scheme, so Cancel has to restore
  // both kinds.
  SetTrackForeColor(1, 0x123456);
  ASSERT_EQ(TrackBackColor(1), kNoTrackColour);
  TSingleTrackColorSelDlg dlg(1);
  dlg.show();
  ASSERT_EQ(dlg.ListBoxID200->currentRow(), 1);  // the background is shown first
  EXPECT_EQ(dlg.EditID201->text().toInt(), 142);  // odd MIDI background of the scheme
  Type(dlg.EditID201, "10");
  Type(dlg.EditID202, "20");
  Type(dlg.EditID203, "30");
  // The three fields are the low, middle and high bytes of the colour: 10 + 5120 + 1966080 =
  // 1971210, or 0x1E140A.
  EXPECT_EQ(TrackBackColor(1), 10 + 20 * 256 + 30 * 65536);
  dlg.ListBoxID200->setCurrentRow(0);
  Type(dlg.EditID201, "1");
  dlg.Cancel->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(TrackBackColor(1), kNoTrackColour);  // still follows the scheme
  EXPECT_EQ(TrackForeColor(1), 0x123456);
  EXPECT_FALSE(Song.SongModified);
}

TEST_F(ColorDialogs, OkKeepsTypedColoursAndTheSchemeColourMeansFollowIt) {
  TSingleTrackColorSelDlg dlg(2);
  dlg.show();
  Type(dlg.EditID201, "200");
  EXPECT_NE(TrackBackColor(2), kNoTrackColour);
  // Typing the scheme's own colour back stores "follow the scheme".
  const uint32_t scheme = TrackSchemeColor(2, true);
  // Only the low byte was changed above, so restoring it makes the whole colour equal to the
  // scheme's again.
  Type(dlg.EditID201, QString::number(scheme & 255));
  EXPECT_EQ(TrackBackColor(2), kNoTrackColour);
  // Clearing the high byte makes the colour differ from the scheme once more. OK must then store
  // the low two bytes unchanged, hence the 0xFFFF mask below.
  Type(dlg.EditID203, "0");
  dlg.OK->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(static_cast<uint32_t>(TrackBackColor(2)), scheme & 0xFFFF);
  EXPECT_TRUE(Song.SongModified);
}

TEST_F(ColorDialogs, AnInvalidValueKeepsTheDialogOpen) {
  TSingleTrackColorSelDlg dlg(3);
  dlg.show();
  // Set without editingFinished, so the bad entry, above the byte limit of 255, is still
  // uncommitted when the button is clicked.
  dlg.EditID202->setText("300");
  dlg.OK->click();
  EXPECT_TRUE(dlg.isVisible());
  // Cancel is held back by a bad entry just as OK is; it closes the dialog only after the field is
  // valid again.
  dlg.Cancel->click();
  EXPECT_TRUE(dlg.isVisible());
  dlg.EditID202->setText("30");
  dlg.Cancel->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(TrackBackColor(3), kNoTrackColour);
}

TEST_F(ColorDialogs, HelpAnswersWithTheNoHelpBoxAndLeavesTheDialogOpen) {
  QStringList boxes;
  // Replaces the fixture's hook, so it must also reject the box, or the click on Help would wait
  // for a user. The reject is queued to run from the event loop.
  SetModalHook([&boxes](QDialog* d) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) boxes << box->text();
    QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
  });
  TColorSelDlg scheme;
  TSingleTrackColorSelDlg single(3);
  for (TColorDialogBase* dlg : {static_cast<TColorDialogBase*>(&scheme), static_cast<TColorDialogBase*>(&single)}) {
    dlg->show();
    ASSERT_NE(dlg->Help, nullptr);
    test::SaveScreenshot(dlg, dlg->objectName());
    dlg->Help->click();
    EXPECT_TRUE(dlg->isVisible());
  }
  // One text per dialog: a missing box or an extra one fails here too.
  EXPECT_EQ(boxes, QStringList({"No help is installed with this program.", "No help is installed with this program."}));
  EXPECT_EQ(scheme.property("helpContext").toInt(), 50010);
  EXPECT_EQ(single.property("helpContext").toInt(), 50011);
  EXPECT_FALSE(Song.SongModified);
}

TEST_F(ColorDialogs, TheSchemeListNamesEveryElement) {
  TColorSelDlg dlg;
  ASSERT_EQ(dlg.ListBoxID200->count(), 34);
  const std::pair<int, const char*> named[] = {{7, "Even HN Track Event Background"},
                                               {11, "Odd # Audio Track Event Background"},
                                               {13, "Even # Audio Track Event Background"},
                                               {19, "Odd NON-HN Vivopart Event Background"},
                                               {29, "Even Loops Event Background"},
                                               {33, "Even Selfparts Event Background"}};
  for (const auto& [row, text] : named) EXPECT_EQ(dlg.ListBoxID200->item(row)->text(), QString(text)) << row;
  for (int row = 0; row < 34; ++row) {
    const QString text = dlg.ListBoxID200->item(row)->text();
    EXPECT_TRUE(text.contains("Event")) << "element " << row << " reads \"" << text.toStdString() << "\"";
  }
}

TEST_F(ColorDialogs, SchemeCancelRestoresEveryColourAfterAnImport) {
  // Taken before the dialog exists, so it holds the colours Cancel must bring back.
  const auto before = SchemeSlots();
  TColorSelDlg dlg;
  dlg.show();
  EXPECT_EQ(dlg.ListBoxID200->count(), kColorElementCount);
  EXPECT_EQ(dlg.ListBoxID200->currentRow(), 10);
  std::string file(8, ' ');
  std::copy(kColorFileMagic, kColorFileMagic + 8, file.begin());
  // Four bytes for each of the 34 colours make 136. With every byte 0x7F, any field shows 127.
  file += std::string(136, '\x7F');
  test::WriteFileBytes(SettingsFolder + "all.COL", file);
  ASSERT_TRUE(ReadColorFile(SettingsFolder + "all.COL"));
  // The file was read behind the dialog's back, so its fields are refreshed explicitly.
  dlg.ShowSelected();
  EXPECT_EQ(dlg.EditID201->text(), "127");
  // A typed edit on top of the import: Cancel must undo both.
  Type(dlg.EditID203, "0");
  dlg.Cancel->click();
  EXPECT_EQ(SchemeSlots(), before);
  // Defaults then OK keeps the defaults.
  SetSchemeElementColor(11, 0x010101);
  TColorSelDlg again;
  again.show();
  again.Button1->click();
  again.OK->click();
  EXPECT_EQ(SchemeElementColor(11), ColorElementInfo(11).Default);
}

TEST_F(ColorDialogs, PresetsAreListedByNumberAndChosenFromTheList) {
  const std::string folder = ColorPresetFolder() + "/";
  std::filesystem::create_directories(folder);
  std::string body(kColorFileMagic, 8);
  // Twelve bytes fill slots 0 to 2 only, four bytes each.
  body += std::string(12, '\x22');
  test::WriteFileBytes(folder + "Preset3 Dark Stage.COL", body);
  test::WriteFileBytes(folder + "Preset12.COL", body);
  test::WriteFileBytes(folder + "PresetAbc.COL", body);
  TColorSelDlg dlg;
  ASSERT_EQ(dlg.ComboBox1->count(), 3);
  EXPECT_EQ(dlg.ComboBox1->itemText(1), "Dark Stage");
  EXPECT_EQ(dlg.ComboBox1->itemText(2), "");
  // Changing a combo box's index from code does not emit activated, so the user's choice is
  // imitated by sending the signal.
  emit dlg.ComboBox1->activated(1);
  EXPECT_EQ(SchemeSlotColor(0), 0x22222222u);
  // Slot and element numbers differ: slot 3 holds the colour of element 5.
  EXPECT_EQ(SchemeSlotColor(3), ColorElementInfo(5).Default);  // slot 3 lies beyond the 12 bytes
}

}  // namespace
}  // namespace vx
