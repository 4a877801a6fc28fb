// The destination dialog of synthetic vocals: its 48 entries with name, kind
// and blank mark, the suggested track, a MIDI track with events refused with
// the dialog left open, and what the runner returns.
#include <QComboBox>
#include <QPushButton>

#include <algorithm>

#include "audiowork/editing/ui/voc_synth_dest_dialog.h"
#include "core/flash_messages.h"
#include "core/song_texts.h"
#include "tests/audiowork/editing/region_fixture.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx::test {
namespace {

// EventCount is set by hand and no event is inserted, so the blank marks expected below follow
// from these counts alone. Type 1 is listed as MIDI, types 2 and 3 as audio.
class VocSynthDestTest : public RegionFixture {
 protected:
  void SetUp() override {
    RegionFixture::SetUp();
    SetModalTimeout(3000);
    for (int t = 1; t <= kTrackSlotCount; ++t) {
      Song.TrackVars->TrackType[t] = 1;
      Song.TrackVars->EventCount[t] = 0;
      TrackNames[t].clear();
    }
    TrackNames[2] = "Melody";
    Song.TrackVars->EventCount[2] = 16;
    TrackNames[7] = "Vocal";
    Song.TrackVars->TrackType[7] = 2;
    Song.TrackVars->EventCount[7] = 3;
    Song.TrackVars->TrackType[9] = 3;
  }
  // Names and counts live in globals that outlast the test, so they are cleared here; a leftover
  // count would claim events that no list holds.
  void TearDown() override {
    SetModalHook({});
    for (int t = 1; t <= kTrackSlotCount; ++t) Song.TrackVars->EventCount[t] = 0, TrackNames[t].clear();
    RegionFixture::TearDown();
  }
};

TEST_F(VocSynthDestTest, ListsEveryTrackWithItsKindAndBlankMark) {
  std::vector<std::string> entries;
  // Neither a row nor Qt's -1 for no selection, so a hook that never ran cannot pass for a result.
  int selected = -2;
  // The hook is set before the runner is called, because the runner returns only once the dialog
  // has closed.
  AnswerNextModal([&](QDialog* d) {
    auto* dlg = static_cast<TVocSynthDestTrackDlg*>(d);
    for (int i = 0; i < dlg->TrackNameCombo->count(); ++i) entries.push_back(dlg->TrackNameCombo->itemText(i).toStdString());
    selected = dlg->TrackNameCombo->currentIndex();
    dlg->OKButton->click();
  });
  EXPECT_EQ(RunVocSynthDestTrackDialog(5), 5);
  ASSERT_EQ(entries.size(), 48u);
  // Rows count from 0 and tracks from 1, so suggested track 5 is row 4.
  EXPECT_EQ(selected, 4);
  EXPECT_EQ(entries[0], "1 - Untitled (MIDI) (blank)");
  EXPECT_EQ(entries[1], "2 - Melody (MIDI)");
  EXPECT_EQ(entries[6], "7 - Vocal (audio)");
  EXPECT_EQ(entries[8], "9 - Untitled (audio) (blank)");
  EXPECT_EQ(entries[47], "48 - Untitled (MIDI) (blank)");
}

TEST_F(VocSynthDestTest, ChoicesAndWhatTheRunnerReturns) {
  // A result of 0 stands both for cancel and for OK with nothing chosen. Track 7 has 3 events and
  // is still accepted, since the refusal concerns MIDI tracks only.
  struct Case {
    const char* name;
    int suggested;
    int choose;  // 0: leave the selection
    bool ok;
    int want;
  } cases[] = {
      {"suggested track taken", 12, 0, true, 12},
      {"no suggestion, OK without a choice", 0, 0, true, 0},
      {"cancel", 12, 0, false, 0},
      {"blank MIDI track accepted", 12, 1, true, 1},
      {"audio track with events passes to the caller", 12, 7, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerNextModal([&](QDialog* d) {
      auto* dlg = static_cast<TVocSynthDestTrackDlg*>(d);
      if (c.choose) dlg->TrackNameCombo->setCurrentIndex(c.choose - 1);
      (c.ok ? dlg->OKButton : dlg->CancelButton)->click();
    });
    EXPECT_EQ(RunVocSynthDestTrackDialog(c.suggested), c.want);
  }
}

TEST_F(VocSynthDestTest, AMidiTrackWithEventsIsRefusedAndTheDialogStays) {
  bool stayed = false;
  std::string flashed;
  AnswerNextModal([&](QDialog* d) {
    auto* dlg = static_cast<TVocSynthDestTrackDlg*>(d);
    // Emptied first, so a matching line can only come from the OK below.
    FlashMessageLog.clear();
    dlg->TrackNameCombo->setCurrentIndex(1);
    dlg->OKButton->click();
    // Read before the second OK, which closes the dialog.
    stayed = dlg->isVisible() && dlg->TrackNameCombo->currentIndex() == 1;
    for (const std::string& line : FlashMessageLog)
      if (line.find("non-blank") != std::string::npos) flashed = line;
    // Row 3 is track 4, a blank MIDI track, so this OK is accepted and the runner returns 4, not
    // the suggested 12.
    dlg->TrackNameCombo->setCurrentIndex(3);
    dlg->OKButton->click();
  });
  EXPECT_EQ(RunVocSynthDestTrackDialog(12), 4);
  EXPECT_TRUE(stayed);
  EXPECT_NE(flashed.find("Track can't be a non-blank MIDI track"), std::string::npos) << flashed;
}

}  // namespace
}  // namespace vx::test
