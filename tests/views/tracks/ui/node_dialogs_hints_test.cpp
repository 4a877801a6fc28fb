// The hints of the volume-and-boost and gain-range dialogs: the boost's hint
// says whose level it is (the audio track's own or the MIDI track's synth's),
// and every hint is a text the catalogue holds.
#include "views/tracks/ui/node_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "core/message_catalogue.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"

namespace vx {
namespace {

class NodeDialogHints : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocateSharedRecords()); }
};

TEST_F(NodeDialogHints, TheBoostHintFollowsTheTrackKindAndTheRangeEditsHaveTheirs) {
  const struct {
    bool audio;
    std::string hint;
  } kinds[] = {{true, PS(5273) + "\n" + PS(5274)}, {false, PS(5271) + "\n " + PS(5272)}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.audio ? "audio" : "MIDI");
    TVOLEDITDlg d;
    d.Audio = k.audio;
    d.show();
    EXPECT_EQ(d.Label1->toolTip().toStdString(), k.hint);
    EXPECT_EQ(d.Memo1->toolTip().toStdString(), k.hint);
  }
  for (int id : {5271, 5272, 5273, 5274, 6180, 6181}) EXPECT_TRUE(CatalogueHasId(static_cast<uint16_t>(id))) << id;
  TGainNodeRangeDlg range;
  EXPECT_EQ(range.Edit1->toolTip().toStdString(), PSHint(6180));
  EXPECT_EQ(range.Edit2->toolTip().toStdString(), PSHint(6181));
}

}  // namespace
}  // namespace vx
