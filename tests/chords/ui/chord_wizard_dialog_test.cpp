// The Chord Wizard dialog on its own: what it shows, the presets, the
// channel texts typed back, the method rule, and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "chords/ui/chord_wizard_dialog.h"
#include "core/message_catalogue.h"
#include "core/ui/modal_run.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

TEST(ChordWizardDialog, ShowsTypesBackAndFollowsTheMethodRule) {
  TCAM cam = ChordWizardDefaults();
  cam.CAMBassChannels = ReadChannelText("2,3");
  cam.CAMMIDIFIleKeyNum = 22;  // Em
  TChordWizardDlg d(cam);
  EXPECT_EQ(d.windowTitle(), "Chord Wizard");
  EXPECT_EQ(d.Edit1->text(), "2,3") << "never a range";
  EXPECT_EQ(d.Edit2->text(), "3");
  EXPECT_EQ(d.ComboBox1->count(), 34);
  EXPECT_EQ(d.ComboBox1->currentText(), "Em ");
  EXPECT_EQ(d.ComboBox2->currentText(), "2 beats");

  // Rock: 1 bar, no slash chords, root bass, no sus or sevenths, no-third chords.
  d.Presets[3]->click();
  EXPECT_EQ(d.ComboBox2->currentText(), "1 bar");
  EXPECT_EQ(d.ComboBox3->currentIndex(), 0);
  EXPECT_EQ(d.ComboBox4->currentIndex(), 0);
  EXPECT_FALSE(d.CheckBox1->isChecked());
  EXPECT_FALSE(d.CheckBox2->isChecked());
  EXPECT_TRUE(d.CheckBox3->isChecked());

  // "Solo Pia. Pop" shows the jazz method, but without sevenths pop is used.
  d.Presets[7]->click();
  EXPECT_EQ(d.ComboBox5->currentText(), "Jazz Leadsheet");
  d.Edit1->setText(" 1-3,10 ");
  d.Edit2->setText("3-1");
  d.ComboBox1->setCurrentIndex(7);
  d.GetSettings();
  EXPECT_EQ(cam.CAMChordMethodJazzPop, 1);
  EXPECT_EQ(ChannelText(cam.CAMBassChannels), "1,2,3,10");
  EXPECT_EQ(ChannelText(cam.CAMPianoChannels), "0");
  EXPECT_EQ(cam.CAMMIDIFIleKeyNum, 8);
}

TEST(ChordWizardDialog, CancelLeavesTheSettingsAndOkTakesThem) {
  for (bool ok : {false, true}) {
    TCAM cam = ChordWizardDefaults();
    SetModalHook([ok](QDialog* dialog) {
      QTimer::singleShot(0, dialog, [dialog, ok] {
        auto* d = qobject_cast<TChordWizardDlg*>(dialog);
        ASSERT_NE(d, nullptr);
        d->Presets[3]->click();
        (ok ? d->Button10 : d->Button11)->click();
      });
    });
    EXPECT_EQ(RunChordWizardDialog(cam), ok);
    SetModalHook({});
    EXPECT_EQ(cam.CAMResolutionType, ok ? 2 : 1);
    EXPECT_EQ(cam.Allow7thChords, !ok);
  }
}

// Every option, the label naming it, the groups and the preset buttons show
// their hints.
TEST(ChordWizardDialog, EachControlShowsItsOwnHint) {
  TCAM cam = ChordWizardDefaults();
  TChordWizardDlg d(cam);
  std::vector<std::pair<QWidget*, int>> rows = {
      {d.Label3, 5037},    {d.ComboBox1, 5037}, {d.GroupBox2, 5038}, {d.Label1, 5039},    {d.Edit1, 5039},
      {d.Label2, 5040},    {d.Edit2, 5040},     {d.GroupBox1, 5041}, {d.Label4, 5042},    {d.ComboBox2, 5042},
      {d.Label5, 5043},    {d.ComboBox3, 5043}, {d.Label6, 5044},    {d.ComboBox4, 5044}, {d.CheckBox1, 5045},
      {d.CheckBox2, 5046}, {d.CheckBox3, 5047}, {d.CheckBox4, 5048}, {d.Label7, 5049},    {d.ComboBox5, 5049},
      {d.Button10, 5050}};
  for (QPushButton* b : d.Presets) rows.push_back({b, 5038});
  for (const auto& [w, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_FALSE(w->toolTip().isEmpty());
    EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
  }
}

}  // namespace
}  // namespace vx
