// The bar-marker dialog at 480 ticks a quarter: it shows the bar and beat a
// location falls on and the beat's time, follows the beat box, refuses an
// invalid location, and OK stores the marker in the bar's record.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "audiowork/editing/bar_markers.h"
#include "audiowork/editing/ui/bar_marker_dialog.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "platform/language_module.h"
#include "song/bar_changes.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/song_maps_fixture.h"

namespace vx::test {
namespace {

class BarMarkerDialogTest : public SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    Song.TempoVars->PPQ = 480;
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
    ClearBarChanges();
    SetModalTimeout(3000);
  }
  void TearDown() override {
    SetModalHook({});
    ClearBarChanges();
  }
};

TEST_F(BarMarkerDialogTest, ShowsTheBarAndBeatOfTheLocationAndStoresTheMarker) {
  AnswerNextModal([](QDialog* d) {
    auto* f = qobject_cast<TBarMarker*>(d);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->EditID200->text(), "3900");
    // 3,900 ms is bar 2 beat 4's neighbourhood: as beat 1 it counts for bar 3.
    EXPECT_EQ(f->Label4->text().toStdString(), PS(5648) + " 3, " + PS(5649) + " 1 " + PS(5650) + " 4,000 " + PS(5651));
    EXPECT_EQ(f->Label2->text().toStdString().rfind(PS(5655) + " -100 " + PS(5656), 0), 0u);
    f->ComboBox3->setCurrentIndex(3);  // beat 4 of bar 2 at 3,500 ms
    EXPECT_EQ(f->Label4->text().toStdString(), PS(5648) + " 2, " + PS(5649) + " 4 " + PS(5650) + " 3,500 " + PS(5651));
    EXPECT_EQ(f->windowTitle().toStdString(), PS(5654) + " " + PS(5652) + " 2, " + PS(5653) + " 4");
    f->ComboBox1->setCurrentIndex(2);
    f->accept();
  });
  ASSERT_TRUE(ShowBarMarkerDialog(nullptr, 3900, 0));
  EXPECT_EQ(GetBarChange(2).BarOffset_BeatOffsetmsAmount[3], 3900);
  EXPECT_EQ(GetBarChange(2).BarOffset_OffsetType_PQ_P_Q[3], 2);
}

TEST_F(BarMarkerDialogTest, AnInvalidLocationKeepsTheDialogOpen) {
  AnswerNextModal([](QDialog* d) {
    auto* f = qobject_cast<TBarMarker*>(d);
    ASSERT_NE(f, nullptr);
    f->EditID200->setText("20000000");
    AnswerNextModal([](QDialog* box) { box->reject(); });
    f->accept();
    EXPECT_TRUE(f->isVisible());
    f->reject();
  });
  EXPECT_FALSE(ShowBarMarkerDialog(nullptr, 1000, 0));
  EXPECT_EQ(BarChangeList.Count(), 0);
}

// The location, beat and type controls and their labels show their hints.
TEST_F(BarMarkerDialogTest, EachControlShowsItsOwnHint) {
  TBarMarker d(nullptr);
  const std::pair<QWidget*, int> rows[] = {{d.EditID200, 5546}, {d.Label1, 5546}, {d.ComboBox3, 5547},
                                           {d.Label3, 5547},    {d.ComboBox1, 5548}, {d.Label6, 5548}};
  for (const auto& [w, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_FALSE(w->toolTip().isEmpty());
    EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
  }
}

// With a language module that lacks them, the beat and type lists show the
// catalogue's texts (a number missing there would read "1").
TEST_F(BarMarkerDialogTest, TranslatedListsComeFromTheCatalogue) {
  auto module = TLanguageModule::FromText("270\tJa\n");
  LanguageDLL = module.get();
  TBarMarker d(nullptr);
  LanguageDLL = nullptr;
  auto items = [](QComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); ++i) v.push_back(c->itemText(i).toStdString());
    return v;
  };
  EXPECT_EQ(items(d.ComboBox3), (std::vector<std::string>{"Beat 1 (Bar Marker)", "Beat 2 (1 beat riff)",
                                                          "Beat 3 (Half-Bar Marker)", "Beat 4 (1 beat riff)'"}));
  EXPECT_EQ(items(d.ComboBox1),
            (std::vector<std::string>{"Riff can begin and end here", "Riff can begin here", "Riff can end here"}));
}

}  // namespace
}  // namespace vx::test
