// The audio drums' developer report through the program's own start-up, on
// a real song opened through File > Open (the brass quintet): with Developer
// Mode on, the Generate command's drum step renders under its progress
// window and shows the report in a code-built window whose list holds one
// row per bar pick, sorted by a column's numbers when its header is clicked.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/ui/code_built_dialogs.h"
#include "editing/drums/drum_runs.h"
#include "settings/main_options.h"
#include "song/generation_settings.h"
#include "core/ui/progress_forms.h"
#include "mainwindow/ui/main_form.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

using DrumReportWindow = ProgramTest;

// Saves the render's progress window once the render has let messages run,
// and notes whether its Cancel could be pressed then.
class TProgressShot : public QObject {
 public:
  bool Saved = false;
  bool CancelEnabled = false;
  // Installed on the application, this sees events for every object, so the cast and the Show
  // check pick out the progress form.
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* p = qobject_cast<TProgressForm*>(o);
    if (p && e->type() == QEvent::Show && !Saved) {
      QPointer<TProgressForm> form(p);
      // Queued, so the picture is taken when messages next run rather than inside the Show event,
      // which the form has not handled yet. The form may be hidden or destroyed by then, hence the
      // QPointer check. Saved is set only in here, so a form that vanished early leaves the next
      // one to be tried.
      QMetaObject::invokeMethod(
          p,
          [this, form] {
            if (!form || !form->isVisible()) return;
            Saved = true;
            CancelEnabled = form->AbortButton->isEnabled();
            SaveScreenshot(form, "generated_render_progress");
          },
          Qt::QueuedConnection);
    }
    // False lets the event go on to its object; true would swallow it.
    return false;
  }
};

TEST_F(DrumReportWindow, DeveloperModeListsEveryPickAndSortsByBar) {
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack) << "start-up fills the slot";
  AnswerFile(VX_FIXTURES_DIR "/musicxml/brassed_up.mid");
  form->MenuOpen->trigger();
  Pump();
  ASSERT_GT(TotalEventCount, 0) << "the song was not opened";
  SongGenerationSettings.SetChorusEndBar(12);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  MainOptions.SetBool(MainOpt::DrumDeveloperMode, true);

  // Both stay at -1 unless the report dialog is recognised below, so the later check for more than
  // 0 catches a missing window as well as an empty report.
  int picksInText = -1, rows = -1;
  std::vector<int> barsAscending, barsDescending;
  const auto bars = [](TxListView* v) {
    std::vector<int> out;
    for (int i = 0; i < v->topLevelItemCount(); ++i) out.push_back(v->topLevelItem(i)->text(0).toInt());
    return out;
  };
  // Queued before the render, because the dialog is answered while the generate call is still
  // running; the captured locals outlive that call.
  answers.push_back([&](QDialog* d) {
    auto* memo = d->findChild<QPlainTextEdit*>("DrumReportMemo");
    auto* list = d->findChild<TxListView*>("DrumReportPicks");
    if (!memo || !list) return d->reject();
    picksInText = 0;
    // Each comparison adds 0 or 1, so this counts the lines that start with "Bar# ".
    for (const QString& line : memo->toPlainText().split('\n')) picksInText += line.startsWith("Bar# ");
    rows = list->topLevelItemCount();
    QHeaderView* h = list->header();
    for (int click = 0; click < 2; ++click) {
      const QPointF pos(h->sectionViewportPosition(0) + 5, h->height() / 2.0);
      // A header section counts as clicked on the release, so both halves are sent, to the
      // viewport that handles the mouse. sendEvent returns after delivery, so the rows can be read
      // straight away.
      QMouseEvent press(QEvent::MouseButtonPress, pos, h->viewport()->mapToGlobal(pos), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(h->viewport(), &press);
      QMouseEvent release(QEvent::MouseButtonRelease, pos, h->viewport()->mapToGlobal(pos), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(h->viewport(), &release);
      (click == 0 ? barsAscending : barsDescending) = bars(list);
    }
    SaveScreenshot(d, "drum_report_window");
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  TProgressShot shot;
  qApp->installEventFilter(&shot);
  const int track = 20;
  ASSERT_EQ(Song.TrackVars->EventCount[track], 0);
  // The result is kept and asserted only after the filter is off, since a failed ASSERT leaves the
  // test at once.
  const bool rendered = GeneratedAudioHooks.GenerateAudioDrumTrack(track);
  qApp->removeEventFilter(&shot);
  ASSERT_TRUE(rendered);
  ASSERT_TRUE(shot.Saved) << "the render's progress window";
  EXPECT_TRUE(shot.CancelEnabled) << "the progress window's Cancel stays usable while the main window is disabled";
  MainOptions.SetBool(MainOpt::DrumDeveloperMode, false);
  ASSERT_GT(picksInText, 0) << "the report window was not shown";
  EXPECT_EQ(rows, picksInText) << "one row per pick";
  ASSERT_FALSE(barsAscending.empty());
  EXPECT_TRUE(std::is_sorted(barsAscending.begin(), barsAscending.end()));
  // Read backwards, a descending 12, 5, 1 becomes 1, 5, 12; equal bars may repeat.
  EXPECT_TRUE(std::is_sorted(barsDescending.rbegin(), barsDescending.rend()));
  EXPECT_LE(barsAscending.front(), 1) << "the lead-in picks come first";
  // A bar of two digits makes the order checks tell numbers from text: sorted as text, 10 would
  // come before 2.
  EXPECT_GE(barsAscending.back(), 10);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
