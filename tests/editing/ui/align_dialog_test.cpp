// The Align to Click Track dialog takes every track 1..48 as the click track.
#include <QComboBox>
#include <QLineEdit>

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

}  // namespace
}  // namespace vx::test
