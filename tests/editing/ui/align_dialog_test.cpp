// The Align to Click Track dialog takes every track 1..48 as the click track.
#include <QComboBox>
#include <QLineEdit>

#include "core/message_catalogue.h"
#include "editing/ui/align_dialog.h"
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

TEST_F(AlignDialogTest, ClickTrackFortyEightIsAcceptedAndFortyNineRefused) {
  struct TCase {
    const char* Text;
    bool Accepted;
  };
  for (const TCase& c : {TCase{"48", true}, TCase{"1", true}, TCase{"49", false}, TCase{"0", false}}) {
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

}  // namespace
}  // namespace vx::test
