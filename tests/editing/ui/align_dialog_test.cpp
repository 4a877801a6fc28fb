// The Align to Click Track dialog takes tracks 1..47 as the click track.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "core/message_catalogue.h"
#include "editing/ui/align_dialog.h"
#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/song_maps_fixture.h"

namespace vx::test {
namespace {

class AlignDialogTest : public SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    SetModalTimeout(3000);
  }
  void TearDown() override { SetModalHook({}); }
};

TEST_F(AlignDialogTest, ClickTrackFortySevenIsAcceptedAndFortyEightRefused) {
  struct TCase {
    const char* Text;
    bool Accepted;
  };
  for (const TCase& c : {TCase{"47", true}, TCase{"1", true}, TCase{"48", false}, TCase{"0", false}}) {
    SCOPED_TRACE(c.Text);
    AlignDialogVars.AlignClickTrackChoice = 5;
    TALIGNTOCLICKTRACK d(nullptr);
    d.MemoID102->setText(QString::fromLatin1(c.Text));
    if (!c.Accepted) AnswerNextModal([](QDialog* box) { box->reject(); });
    d.accept();
    SetModalHook({});
    EXPECT_EQ(d.result() == QDialog::Accepted, c.Accepted);
    EXPECT_EQ(AlignDialogVars.AlignClickTrackChoice, c.Accepted ? std::atoi(c.Text) : 5);
  }
}

// The click track label, the tempo-change label and its list show their hints.
TEST_F(AlignDialogTest, EachControlShowsItsOwnHint) {
  TALIGNTOCLICKTRACK d(nullptr);
  const std::pair<const char*, int> rows[] = {{"ClickTrackLabel", 4208}, {"Label1", 6165}, {"ComboBox1", 6165}};
  for (const auto& [name, id] : rows) {
    SCOPED_TRACE(name);
    auto* w = d.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_FALSE(w->toolTip().isEmpty());
    EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
  }
}

// With a language module that holds only the standard buttons, the caption and
// labels come from the catalogue (a number missing there would read "1"); a
// hint the module holds is shown on its controls.
TEST_F(AlignDialogTest, TranslatedCaptionsComeFromTheCatalogue) {
  auto module = TLanguageModule::FromText("270\tJa\n6165\tWie oft\n");
  LanguageDLL = module.get();
  TALIGNTOCLICKTRACK d(nullptr);
  LanguageDLL = nullptr;
  EXPECT_EQ(d.windowTitle().toStdString(), "Align Music to Click Track");
  EXPECT_EQ(d.findChild<QLabel*>("ClickTrackLabel")->text().toStdString(), "&Click Track #:");
  EXPECT_EQ(d.findChild<QLabel*>("Label1")->text().toStdString(), "Insert Tempo Changes");
  EXPECT_EQ(d.findChild<QLabel*>("Label1")->toolTip().toStdString(), "Wie oft");
  EXPECT_EQ(d.ComboBox1->toolTip().toStdString(), "Wie oft");
}

}  // namespace
}  // namespace vx::test
