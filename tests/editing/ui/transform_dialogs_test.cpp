// The range-transform dialogs as a user fills them: bounds of each number,
// the range checks, the options stored on OK and kept on a refused close, the
// Length dialog's linked boxes and the Fill dialog's bounds by type.
#include <memory>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <tuple>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/ui/controls_by_tag.h"
#include "editing/transform_options.h"
#include "editing/ui/time_stretch_dialog.h"
#include "editing/ui/transform_dialogs.h"
#include "tests/song/song_maps_fixture.h"
#include "tests/core/ui/ui_test_helpers.h"
#include <vector>

namespace vx {
namespace {

// Fills in the range-transform dialogs and the time stretch dialog without showing them: fields
// are set directly, accept() is called, and the result is compared with TransformOpts and the
// dialog range. The dialogs open with the values held in those globals, so SetUp resets them and a
// later dialog in the same test sees what an earlier one stored. Message boxes raised by a refusal
// are counted and rejected by the modal hook. The caption and hint tests construct dialogs, with
// or without a language module in LanguageDLL, and compare their texts with the catalogue.
class TransformDialogsTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    Song.TempoVars->PPQ = 480;
    DialogFrom = 0;
    // One 4/4 bar at 480 ticks per quarter, counted from tick 0.
    DialogThru = 1919;
    BarNumberOffset = 0;
    ShowSMPTE = false;
    ResetTransformOptions();
    SetModalHook([this](QDialog* d) {
      ++boxes;
      QTimer::singleShot(0, d, [d] { d->reject(); });
    });
  }
  // The hook increments a member of this fixture, so it must not outlive the test.
  void TearDown() override { SetModalHook({}); }
  static void Type(QWidget* d, int tag, const char* text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(QString::fromUtf8(text));
  }
  static bool Accepted(QDialog& d) {
    // A refused accept() leaves result() as it was, so the same dialog can be corrected and tried
    // again. After one success the result stays Accepted, and a later refusal on that dialog would
    // go unnoticed.
    d.accept();
    return d.result() == QDialog::Accepted;
  }
  int boxes = 0;
};

TEST_F(TransformDialogsTest, NumberBoundsOfEachDialog) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    int tag;
    const char* typed;
    bool ok;
  };
  // Factories rather than finished dialogs: each row builds its own dialog inside the loop, so a
  // refused or accepted one never serves a second row.
  auto q = [] { return std::unique_ptr<QDialog>(new TQUANTIZE(nullptr)); };
  auto t = [] { return std::unique_ptr<QDialog>(new TTRANSPOSE(nullptr)); };
  auto v = [] { return std::unique_ptr<QDialog>(new TCHANGEVEL(nullptr)); };
  auto dy = [] { return std::unique_ptr<QDialog>(new TVELDYNAMICS(nullptr)); };
  auto r = [] { return std::unique_ptr<QDialog>(new TRANDOMIZE(nullptr)); };
  auto o = [] { return std::unique_ptr<QDialog>(new TOVERLAP(nullptr)); };
  // Each row changes one field and leaves the others at their opening values, so a refusal can be
  // traced to that field. Most limits are shown from one side only, such as 200 taken for velocity
  // and 201 refused for dynamics.
  const Case cases[] = {
      {"quantize 0", q, 101, "0", false},      {"quantize 100", q, 101, "100", true},
      {"quantize 101", q, 101, "101", false},  {"transpose -127", t, 101, "-127", true},
      {"transpose 128", t, 101, "128", false}, {"transpose x", t, 101, "x", false},
      {"vel 0", v, 101, "0", false},           {"vel 200", v, 101, "200", true},
      {"dyn 0", dy, 101, "0", true},           {"dyn 201", dy, 101, "201", false},
      {"rnd min 1", r, 101, "1", false},       {"rnd min -120", r, 101, "-120", true},
      {"rnd max 121", r, 102, "121", false},   {"rnd vel 101", r, 103, "101", false},
      {"overlap 0", o, 103, "0", false},       {"overlap 15", o, 103, "15", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = c.make();
    Type(d.get(), c.tag, c.typed);
    EXPECT_EQ(Accepted(*d), c.ok);
  }
}

TEST_F(TransformDialogsTest, QuantizeStoresItsOptionsOnlyWhenEveryCheckPasses) {
  TQUANTIZE d(nullptr);
  EXPECT_EQ(d.ComboBoxID104->count(), 10);
  EXPECT_EQ(d.ComboBoxID104->currentIndex(), 6);
  Type(&d, 101, "50");
  // The list and the box are changed before the refused close, so that the checks after it can
  // tell an option left alone from one that was stored.
  d.ComboBoxID104->setCurrentIndex(4);
  d.Durations->setChecked(true);
  Type(&d, 205, "2");  // From bar 2 after Thru bar 1: refused with message 300
  EXPECT_FALSE(Accepted(d));
  EXPECT_EQ(TransformOpts.QuantizePercentage, 50);  // the number was stored at once
  EXPECT_FALSE(TransformOpts.QuantizeDurations);
  EXPECT_EQ(TransformOpts.QuantizeResolution, 6);
  Type(&d, 205, "1");
  // Only the bar of Thru is typed. Its beat and tick stay at those of tick 1919, the end of a bar,
  // so Thru becomes three bars (5760) plus 1919, which is 7679.
  Type(&d, 211, "4");
  EXPECT_TRUE(Accepted(d));
  EXPECT_TRUE(TransformOpts.QuantizeDurations);
  EXPECT_EQ(TransformOpts.QuantizeResolution, 4);
  EXPECT_EQ(DialogThru, 3 * 1920 + 1919);
  // A list without a selection is refused.
  TQUANTIZE none(nullptr);
  // -1 is Qt's index for no selection; the refusal must come with exactly one message box.
  none.ComboBoxID104->setCurrentIndex(-1);
  const int before = boxes;
  EXPECT_FALSE(Accepted(none));
  EXPECT_EQ(boxes, before + 1);
}

TEST_F(TransformDialogsTest, RechannelRefusesInvertedRanges) {
  // The second and third rows have a low channel above the high one, first in the old range and
  // then in the new, while the fourth has a channel below 1. The old and new ranges need not be
  // equally wide: 1 to 16 may go to channel 2 alone.
  struct {
    const char *ol, *oh, *nl, *nh;
    bool ok;
  } cases[] = {{"1", "16", "2", "2", true}, {"5", "4", "1", "1", false}, {"1", "1", "9", "8", false},
               {"0", "16", "1", "1", false}, {"3", "8", "11", "16", true}};
  for (const auto& c : cases) {
    TRECHANNEL d(nullptr);
    Type(&d, 101, c.ol);
    Type(&d, 102, c.oh);
    Type(&d, 103, c.nl);
    Type(&d, 104, c.nh);
    EXPECT_EQ(Accepted(d), c.ok) << c.ol << c.oh << c.nl << c.nh;
  }
  // The last row of the table was accepted, so its new range is the one left in the options.
  EXPECT_EQ(TransformOpts.RechannelNewLow, 11);
  EXPECT_EQ(TransformOpts.RechannelNewHigh, 16);
}

TEST_F(TransformDialogsTest, ChannelTableTakesTracksOneTo48) {
  uint8_t table[16];
  // Starts with each channel on the track of the same number, so a changed entry stands out.
  for (int i = 0; i < 16; ++i) table[i] = static_cast<uint8_t>(i + 1);
  TCHANNELTABLE d(nullptr, table, 49250);
  // Tags start at 101 for entry 0, so 105 is table[4] and 107 is table[6]. The dialog writes
  // straight into the caller's array, which therefore has to outlive it.
  Type(&d, 105, "30");
  Type(&d, 107, "49");
  EXPECT_FALSE(Accepted(d));
  EXPECT_EQ(table[4], 30);  // entries before the bad one are stored
  Type(&d, 107, "48");
  EXPECT_TRUE(Accepted(d));
  EXPECT_EQ(table[6], 48);
}

TEST_F(TransformDialogsTest, LengthBoxesFollowEachOtherAndRefuseZero) {
  // Sets the tempo at tick 0 to 100, which the dialog shows as the old tempo. The opening length
  // of 50 percent then means a speed of 200 percent and a new tempo of 200.
  ASSERT_TRUE(InsertTempo(0, false, 100.0));
  TLENGTH d(nullptr);
  EXPECT_EQ(d.LengthSpinEdit.Edit->text().toStdString(), "50");
  EXPECT_EQ(d.OldTempoSpinEdit.Edit->text().toStdString(), "100");
  EXPECT_EQ(d.NewTempoSpinEdit.Edit->text().toStdString(), "200");
  EXPECT_EQ(d.SpeedSpinEdit.Edit->text().toStdString(), "200");
  d.NewTempoSpinEdit.Edit->setText("150");
  // The argument names the box that was edited, from which the others follow: 3 is the new tempo,
  // 2 the speed and 1 the length. Going from tempo 100 to 150 gives a length of 100 * 100 / 150,
  // shown with three decimals as 66.667.
  d.UpdateRelatedValues(3);
  EXPECT_EQ(d.LengthSpinEdit.Edit->text().toStdString(), "66.667");
  d.SpeedSpinEdit.Edit->setText("400");
  // A speed of 400 percent shortens the length to 100 * 100 / 400 = 25 and takes the tempo from
  // 100 to 400.
  d.UpdateRelatedValues(2);
  EXPECT_EQ(d.LengthSpinEdit.Edit->text().toStdString(), "25");
  EXPECT_EQ(d.NewTempoSpinEdit.Edit->text().toStdString(), "400");
  d.LengthSpinEdit.Up->click();
  EXPECT_EQ(d.LengthSpinEdit.Edit->text().toStdString(), "26");
  // Speed is the inverse of length, so a length of 0 has no matching speed or tempo and the close
  // is refused.
  d.LengthSpinEdit.Edit->setText("0");
  EXPECT_FALSE(Accepted(d));
  d.LengthSpinEdit.Edit->setText("200");
  d.UpdateRelatedValues(1);
  d.StartTimes->setChecked(false);
  EXPECT_TRUE(Accepted(d));
  EXPECT_DOUBLE_EQ(TransformOpts.LengthPercentage, 200.0);
  EXPECT_FALSE(TransformOpts.LengthStartTimes);
}

TEST_F(TransformDialogsTest, FillBoundsFollowTheType) {
  TFILL d(nullptr);
  // click() is used because it acts as a user's click does, and the dialog stores the fill type
  // right then, before OK.
  d.PitchBend->click();
  EXPECT_EQ(TransformOpts.FillType, 1);
  // The full pitch-bend range: 14 bits give 16384 values, placed around 0 from -8192 to 8191.
  Type(&d, 104, "-8192");
  Type(&d, 105, "8191");
  EXPECT_TRUE(Accepted(d));
  EXPECT_EQ(TransformOpts.FillStartValue, -8192);
  // Opens with the numbers the first dialog stored, so the end value is still 8191 although the
  // type changes to a controller.
  TFILL c(nullptr);
  c.Controller->click();
  Type(&c, 104, "-1");
  EXPECT_FALSE(Accepted(c));
  Type(&c, 104, "0");
  Type(&c, 105, "8191");  // kept from the pitch-bend fill: too high for a controller
  EXPECT_FALSE(Accepted(c));
  Type(&c, 105, "127");
  // With both values now in range, the channel alone decides: 17 is refused and 16, the last MIDI
  // channel, is taken.
  Type(&c, 106, "17");
  EXPECT_FALSE(Accepted(c));
  Type(&c, 106, "16");
  EXPECT_TRUE(Accepted(c));
  EXPECT_EQ(TransformOpts.FillChannel, 16);
}

TEST_F(TransformDialogsTest, RechannelLengthAndGuitarCleanupShowTheirHints) {
  TRECHANNEL r(nullptr);
  TLENGTH l(nullptr);
  TMIDIGuitUtilsDlg g(nullptr);
  struct Case {
    QWidget* control;
    int hint;
  };
  std::vector<Case> cases;
  // Hint numbers run in step with the tags: 101 to 105 show 4838 to 4842, and in the Length dialog
  // 102 to 104 show 4553 to 4555.
  for (int i = 0; i < 5; ++i) cases.push_back({FindComponentByTag(&r, 101 + i), 4838 + i});
  for (int i = 0; i < 3; ++i) cases.push_back({FindComponentByTag(&l, 102 + i), 4553 + i});
  const char* const spins[][2] = {{"Label5", "LengthSpinEdit"}, {"Label9", "SpeedSpinEdit"},
                                  {"Label11", "OldTempoSpinEdit"}, {"Label13", "NewTempoSpinEdit"}};
  // A label and its spin box share one hint number, so each pair adds two rows with the same id,
  // from 4549 to 4552.
  for (int i = 0; i < 4; ++i) {
    cases.push_back({l.findChild<QWidget*>(spins[i][0]), 4549 + i});
    cases.push_back({l.findChild<QWidget*>(spins[i][1]), 4549 + i});
  }
  // The de-glitch limits, then the channel of each string from the high E down.
  cases.push_back({g.findChild<QWidget*>("SpinEdit1"), 4654});
  cases.push_back({g.findChild<QWidget*>("SpinEdit2"), 4655});
  // SpinEdit3 to SpinEdit8 take the hints 4656 to 4661 in the same order.
  for (int i = 0; i < 6; ++i) cases.push_back({g.findChild<QWidget*>(QString("SpinEdit%1").arg(3 + i)), 4656 + i});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    ASSERT_NE(c.control, nullptr);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    EXPECT_EQ(c.control->toolTip().toStdString(), PSHint(c.hint));
  }
  // The spin labels' hints are their captions.
  EXPECT_EQ(qobject_cast<QLabel*>(l.findChild<QWidget*>("Label5"))->text().toStdString(), PS(4549));
}

// The Fill dialog's value fields show hints about themselves (their numbers
// once held the converter's WMA texts), each titled like its field.
TEST_F(TransformDialogsTest, FillFieldsShowTheirOwnHints) {
  TFILL f(nullptr);
  const std::pair<int, const char*> fields[] = {{104, "Start Value"}, {105, "End Value"}, {106, "MIDI Channel"}};
  for (const auto& [tag, title] : fields) {
    SCOPED_TRACE(title);
    QWidget* w = FindComponentByTag(&f, tag);
    ASSERT_NE(w, nullptr);
    const std::string hint = w->toolTip().toStdString();
    EXPECT_EQ(hint, PSHint(4459 + tag - 104));
    // The comparison before this proves only that the field uses a certain number. Looking for the
    // field's title in the text proves that the number holds a hint about this field.
    EXPECT_NE(hint.find(title), std::string::npos) << hint;
  }
}

// A language module that lacks a dialog's texts leaves the catalogue's own:
// no caption of any range dialog reads the placeholder of a missing text.
TEST_F(TransformDialogsTest, AnIncompleteLanguageModuleLeavesNoPlaceholderCaption) {
  // The module holds one number that serves as filler, so the lookups these dialogs make must fall
  // back to the catalogue.
  auto module = TLanguageModule::FromText("9999\tunused\n");
  // Declared before the dialogs, so it is destroyed after them; the channel table dialog keeps
  // working on this array.
  uint8_t table[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  LanguageDLL = module.get();
  std::vector<std::unique_ptr<QDialog>> dialogs;
  dialogs.emplace_back(new TTRANSPOSE(nullptr));
  dialogs.emplace_back(new TCHANGEVEL(nullptr));
  dialogs.emplace_back(new TVELDYNAMICS(nullptr));
  dialogs.emplace_back(new TRECHANNEL(nullptr));
  // Has to stay the fifth entry, since the last check reads it as dialogs[4].
  dialogs.emplace_back(new TCHANNELTABLE(nullptr, table, 0));
  dialogs.emplace_back(new TLENGTH(nullptr));
  dialogs.emplace_back(new TFILL(nullptr));
  dialogs.emplace_back(new TOVERLAP(nullptr));
  dialogs.emplace_back(new TSPLITPIANOHANDS(nullptr));
  LanguageDLL = nullptr;
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d->objectName().toStdString());
    // "1" is the text that stands for a missing entry, so no title, label or button may read
    // exactly that.
    EXPECT_NE(d->windowTitle(), "1");
    for (QLabel* l : d->findChildren<QLabel*>()) EXPECT_NE(l->text(), "1") << l->objectName().toStdString();
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) EXPECT_NE(b->text(), "1") << b->objectName().toStdString();
  }
  // The channel table reads as in English.
  EXPECT_EQ(qobject_cast<QLabel*>(FindComponentByTag(dialogs[4].get(), -17))->text().toStdString(), "Channel 16:");
}

TEST_F(TransformDialogsTest, ALanguageModuleReCaptionsTheDialogs) {
  // Each line is a catalogue number, a tab and the text. The ampersands mark the shortcut letters
  // for Qt and must reach the controls unchanged.
  auto module = TLanguageModule::FromText(
      "871\tTonart verschieben\n262\t&Wert:\n73\t&Datenfilter\n144\tFüllen\n146\t&Regler\n147\t&Anfangswert:\n");
  LanguageDLL = module.get();
  TTRANSPOSE t(nullptr);
  TFILL f(nullptr);
  // Cleared after both constructors, so the dialogs keep the captions they took while the plain
  // one built later finds no module.
  LanguageDLL = nullptr;
  EXPECT_EQ(t.windowTitle().toStdString(), "Tonart verschieben");
  EXPECT_EQ(qobject_cast<QLabel*>(FindComponentByTag(&t, -1))->text().toStdString(), "&Wert:");
  EXPECT_EQ(t.UseDataFilter->text().toStdString(), "&Datenfilter");
  EXPECT_EQ(f.windowTitle().toStdString(), "Füllen");
  EXPECT_EQ(f.Controller->text().toStdString(), "&Regler");
  EXPECT_EQ(qobject_cast<QLabel*>(FindComponentByTag(&f, -2))->text().toStdString(), "&Anfangswert:");
  // Without a module the designed captions stay.
  TTRANSPOSE plain(nullptr);
  EXPECT_EQ(plain.windowTitle().toStdString(), "Pitch Transpose");
}

// The time stretch dialog: every control and the label naming it show the
// control's own hint; with a language module its captions, group titles and
// quality notes come from the catalogue.
TEST_F(TransformDialogsTest, TimeStretchHintsAndTranslatedCaptions) {
  TTimeStretchDialog d(nullptr);
  // Check boxes carry their own caption and so have no label name here. For the linked spin boxes
  // the hint is expected on the inner edit field.
  const std::tuple<QWidget*, const char*, int> rows[] = {
      {d.PitchShiftEnabledCheckBox, nullptr, 4999}, {d.SemitonesSpinEdit, "SemitonesLabel", 5000},
      {d.CentsSpinEdit, "CentsLabel", 5001},        {d.TimeStretchEnabledCheckbox, nullptr, 5002},
      {d.LengthSpinEdit.Edit, "Label5", 5003},      {d.SpeedSpinEdit.Edit, "Label9", 5004},
      {d.OldTempoSpinEdit.Edit, "Label11", 5005},   {d.NewTempoSpinEdit.Edit, "Label13", 5006},
      {d.Qualitycombo, "QualityLabel", 5007}};
  for (const auto& [w, label, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    const QString hint = QString::fromStdString(PSHint(id));
    // Two empty hints would also compare equal, so an empty one is ruled out first.
    EXPECT_FALSE(hint.isEmpty());
    EXPECT_EQ(w->toolTip(), hint);
    if (label) EXPECT_EQ(d.findChild<QWidget*>(QString::fromLatin1(label))->toolTip(), hint);
  }

  // Names only some of the dialog's texts on purpose: 3084 and 3093 are left out, so the checks
  // see both translated texts and the fallback. 3089 and 3097 are the first and last paragraphs of
  // the quality notes.
  auto module = TLanguageModule::FromText("2949\tZeitdehnung\n3080\tTonhöhe\n3082\tDehnung\n3088\tQualität:\n3089\tErste\n3097\tLetzte\n");
  LanguageDLL = module.get();
  TTimeStretchDialog t(nullptr);
  LanguageDLL = nullptr;
  EXPECT_EQ(t.windowTitle().toStdString(), "Zeitdehnung");
  EXPECT_EQ(t.findChild<QGroupBox*>("PitchShiftGroup")->title().toStdString(), "Tonhöhe");
  EXPECT_EQ(t.findChild<QGroupBox*>("TimeStretchGroup")->title().toStdString(), "Dehnung");
  EXPECT_EQ(t.findChild<QLabel*>("QualityLabel")->text().toStdString(), "Qualität:");
  // The module's own texts and, where it has none, the program's catalogue.
  EXPECT_EQ(t.findChild<QLabel*>("Label5")->text().toStdString(), PS(3084));
  // The notes are joined with a blank line between paragraphs, so the two translated ones must
  // stand at the ends with the catalogue's own text for 3093 between them.
  const QString notes = t.Memo1->toPlainText();
  EXPECT_TRUE(notes.startsWith(QStringLiteral("Erste\n\n")));
  EXPECT_TRUE(notes.endsWith(QStringLiteral("\n\nLetzte")));
  EXPECT_TRUE(notes.contains(QString::fromStdString(PS(3093))));
}

}  // namespace
}  // namespace vx
