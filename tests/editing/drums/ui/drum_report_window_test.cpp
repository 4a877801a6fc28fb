// The audio drums' developer report through the program's own start-up,
// offscreen: with Developer Mode on, the Generate command's drum step shows
// the report in a code-built window whose list holds one row per bar pick,
// sorted by a column's numbers when its header is clicked.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_options.h"
#include "core/event_list.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "core/ui/code_built_dialogs.h"
#include "editing/drums/drum_runs.h"
#include "settings/main_options.h"
#include "song/generation_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx::test {
namespace {

using DrumReportWindow = ProgramTest;

TEST_F(DrumReportWindow, DeveloperModeListsEveryPickAndSortsByBar) {
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack) << "start-up fills the slot";
  TempoHead->Tempo = 100.0;
  TempoVars->BPM = 100.0;
  const int32_t ppq = TempoVars->PPQ;
  for (int beat = 0; beat < 12 * 4; ++beat) InsertEvent(2, 0x99, 36, 100, beat * ppq, uint16_t(ppq / 2), false);
  UpdateSongEnd();
  SongGenerationSettings.SetChorusEndBar(12);
  FromValue = ThruValue = 0;
  DrumWholeSong = true;
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  MainOptions.SetBool(MainOpt::DrumDeveloperMode, true);

  int picksInText = -1, rows = -1;
  std::vector<int> barsAscending, barsDescending;
  const auto bars = [](TxListView* v) {
    std::vector<int> out;
    for (int i = 0; i < v->topLevelItemCount(); ++i) out.push_back(v->topLevelItem(i)->text(0).toInt());
    return out;
  };
  answers.push_back([&](QDialog* d) {
    auto* memo = d->findChild<QPlainTextEdit*>("DrumReportMemo");
    auto* list = d->findChild<TxListView*>("DrumReportPicks");
    if (!memo || !list) return d->reject();
    picksInText = 0;
    for (const QString& line : memo->toPlainText().split('\n')) picksInText += line.startsWith("Bar# ");
    rows = list->topLevelItemCount();
    QHeaderView* h = list->header();
    for (int click = 0; click < 2; ++click) {
      const QPointF pos(h->sectionViewportPosition(0) + 5, h->height() / 2.0);
      QMouseEvent press(QEvent::MouseButtonPress, pos, h->viewport()->mapToGlobal(pos), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(h->viewport(), &press);
      QMouseEvent release(QEvent::MouseButtonRelease, pos, h->viewport()->mapToGlobal(pos), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(h->viewport(), &release);
      (click == 0 ? barsAscending : barsDescending) = bars(list);
    }
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(6));
  MainOptions.SetBool(MainOpt::DrumDeveloperMode, false);
  ASSERT_GT(picksInText, 0) << "the report window was not shown";
  EXPECT_EQ(rows, picksInText) << "one row per pick";
  ASSERT_FALSE(barsAscending.empty());
  EXPECT_TRUE(std::is_sorted(barsAscending.begin(), barsAscending.end()));
  EXPECT_TRUE(std::is_sorted(barsDescending.rbegin(), barsDescending.rend()));
  EXPECT_LE(barsAscending.front(), 1) << "the lead-in picks come first";
  EXPECT_GE(barsAscending.back(), 10);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
