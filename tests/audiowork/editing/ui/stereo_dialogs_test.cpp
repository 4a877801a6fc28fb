// The merge and split dialogs driven as a user would: the merge proposes the
// selected mono tracks, and each refusal shows its message, selects the
// offending field and keeps the dialog open; OK stores the three tracks.
#include <QLabel>
#include <QLineEdit>

#include <memory>

#include "audiowork/editing/stereo_tracks.h"
#include "audiowork/editing/ui/stereo_dialogs.h"
#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "song/mixer_table.h"
#include "tests/audiowork/editing/region_fixture.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx::test {
namespace {

class StereoDialogsTest : public RegionFixture {
 protected:
  void SetUp() override {
    RegionFixture::SetUp();
    InitMixerTable();
    ResetStereoDialogValues();
    SetModalTimeout(3000);
    for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->TrackType[s] = 1;
  }
  void TearDown() override {
    SetModalHook({});
    RegionFixture::TearDown();
  }
  // Fills the three fields and presses OK; the text of the box it showed.
  static QString Press(TStereoTracksForm& d, const char* a, const char* b, const char* c) {
    d.Edit1->setText(QString::fromLatin1(a));
    d.Edit2->setText(QString::fromLatin1(b));
    d.Edit3->setText(QString::fromLatin1(c));
    static QString shown;
    shown.clear();
    AnswerNextModal([](QDialog* box) {
      shown = BoxText(box);
      box->reject();
    });
    d.accept();
    SetModalHook({});
    return shown;
  }
};

TEST_F(StereoDialogsTest, MergeProposesTheTwoSelectedMonoTracks) {
  Song.TrackVars->TrackType[5] = Song.TrackVars->TrackType[7] = 2;
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Selected[5] = Song.TrackVars->Selected[7] = true;
  TMergeMonoAudioTracksToStereo d(nullptr);
  EXPECT_EQ(d.windowTitle(), "Merge Two Mono Audio Tracks to Stereo");
  EXPECT_EQ(d.Edit1->text(), "5");
  EXPECT_EQ(d.Edit2->text(), "7");
  EXPECT_EQ(d.Edit3->text(), "4");
  // One selected mono track keeps the stored values.
  Song.TrackVars->Selected[7] = false;
  TMergeMonoAudioTracksToStereo again(nullptr);
  EXPECT_EQ(again.Edit1->text(), "5");
  ResetStereoDialogValues();
  TMergeMonoAudioTracksToStereo fresh(nullptr);
  EXPECT_EQ(fresh.Edit1->text(), "1");
  EXPECT_EQ(fresh.Edit2->text(), "2");
}

TEST_F(StereoDialogsTest, EveryRefusalShowsItsMessageAndKeepsTheDialogOpen) {
  Region(2, 0, Ramp("a", 441));
  Region(3, 0, Ramp("b", 441));
  Song.TrackVars->TrackType[6] = 2;  // mono without events
  InsertEvent(9, 0x90, 60, 100, 0, 10, false);  // a MIDI event on track 9
  Region(10, 0, Ramp("c", 441));
  Region(58, 0, Ramp("d", 441));
  Song.TrackVars->TrackType[10] = Song.TrackVars->TrackType[58] = 3;
  struct TCase {
    bool Merge;
    const char *A, *B, *C;
    int Message;  // 0: our own refusal of one track as both destinations
    int Field;    // 1..3
  };
  const TCase cases[] = {
      {true, "9", "3", "4", 2742, 1},  {true, "6", "3", "4", 2743, 1},  {true, "2", "9", "4", 2744, 2},
      {true, "2", "6", "4", 2745, 2},  {true, "2", "3", "9", 2746, 3},  {false, "9", "4", "10", 2747, 1},
      {false, "4", "3", "10", 2748, 2}, {false, "4", "4", "10", 0, 2},   {false, "4", "5", "2", 2749, 3},
      {false, "4", "5", "11", 2749, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Merge ? "merge " : "split ") + c.A + " " + c.B + " " + c.C);
    std::unique_ptr<TStereoTracksForm> d;
    if (c.Merge)
      d = std::make_unique<TMergeMonoAudioTracksToStereo>(nullptr);
    else
      d = std::make_unique<TSplitStereoToMono>(nullptr);
    d->show();
    const QString text = Press(*d, c.A, c.B, c.C);
    if (c.Message)
      EXPECT_EQ(text.toStdString(), PS(c.Message));
    else
      EXPECT_EQ(text, "Destination Tracks for Left Ch and Right Ch must differ");
    EXPECT_NE(d->result(), QDialog::Accepted);
    QLineEdit* field = c.Field == 1 ? d->Edit1 : c.Field == 2 ? d->Edit2 : d->Edit3;
    EXPECT_EQ(field->selectedText(), field->text());
  }
}

TEST_F(StereoDialogsTest, OkStoresTheTracksAndARightOnlyStereoSourceSplits) {
  Region(58, 0, Ramp("d", 441));
  Song.TrackVars->TrackType[10] = Song.TrackVars->TrackType[58] = 3;
  TSplitStereoToMono d(nullptr);
  EXPECT_EQ(d.windowTitle(), "Split Stereo Track To 2 Mono Tracks");
  EXPECT_TRUE(Press(d, "20", "21", "10").isEmpty());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(StereoVars.SplitLeftDestination, 20);
  EXPECT_EQ(StereoVars.SplitRightDestination, 21);
  EXPECT_EQ(StereoVars.SplitSource, 10);
}

// Each field and its label show the hint of what the field holds.
TEST_F(StereoDialogsTest, EachFieldShowsItsOwnHint) {
  TMergeMonoAudioTracksToStereo merge(nullptr);
  TSplitStereoToMono split(nullptr);
  const std::pair<QWidget*, int> rows[] = {
      {merge.Label1, 4640}, {merge.Label2, 4641}, {merge.Label3, 4642}, {split.Edit3, 5089}, {split.Label3, 5089},
      {split.Edit1, 5090},  {split.Label1, 5090}, {split.Edit2, 5091},  {split.Label2, 5091}};
  for (const auto& [w, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_FALSE(w->toolTip().isEmpty());
    EXPECT_EQ(w->toolTip(), QString::fromStdString(PSHint(id)));
  }
}

// With a language module that holds only the standard buttons, both dialogs
// show the catalogue's caption and labels (a number missing there would read "1").
TEST_F(StereoDialogsTest, TranslatedCaptionsComeFromTheCatalogue) {
  auto module = TLanguageModule::FromText("270\tJa\n");
  LanguageDLL = module.get();
  struct Row {
    const char* Control;  // "" for the window title
    const char* English;
  };
  const Row merge[] = {{"", "Merge Two Mono Audio Tracks to Stereo"},
                       {"Label1", "Source Track For &Left Ch:"},
                       {"Label2", "Source Track For &Right Ch:"},
                       {"Label3", "&Destination Track:"}};
  const Row split[] = {{"", "Split Stereo Track To 2 Mono Tracks"},
                       {"Label1", "Destination Track For &Left Ch:"},
                       {"Label2", "Destination Track For &Right Ch:"},
                       {"Label3", "&Stereo Source Track:"}};
  auto check = [](TStereoTracksForm& d, const Row (&rows)[4]) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.English);
      const QString shown = *r.Control ? d.findChild<QLabel*>(r.Control)->text() : d.windowTitle();
      EXPECT_EQ(shown.toStdString(), r.English);
    }
  };
  {
    TMergeMonoAudioTracksToStereo d(nullptr);
    check(d, merge);
  }
  {
    TSplitStereoToMono d(nullptr);
    check(d, split);
  }
  LanguageDLL = nullptr;
}

}  // namespace
}  // namespace vx::test
