// The song panel's bar-number offset through the program's own start-up: a
// double click opens the number dialog, the offset renumbers the bars the
// windows show, a negative one moves the chorus past the lead-in bars, and
// the song file keeps it.
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "editing/ui/entry_dialogs.h"
#include "settings/main_options.h"
#include "song/generation_settings.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/position_displays.h"

namespace vx {
namespace {

// Drives the offset panel with real events and answers the dialog from a queue. EnterOffset queues
// its answer before it sends the double click, since the dialog has to find the answer waiting
// when it opens. The answer records the caption and the starting value in members, which the test
// checks once EnterOffset returns. The checks build on each other: the offset set by the first
// entry is the one later entries must leave alone and the saved song must bring back.
class BarOffsetEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QLabel* OffsetPanel() { return form->findChild<QLabel*>("MeasureOffsetButton"); }
  // A double click on the panel, the dialog answered with text (or cancelled).
  void EnterOffset(const std::string& text, bool ok = true) {
    answers.push_back([text, ok, this](QDialog* d) {
      auto* dialog = qobject_cast<TINTEGEREDIT*>(d);
      // Another kind of dialog is rejected unrecorded, so the count of captions in the test shows
      // it.
      if (!dialog) {
        d->reject();
        return;
      }
      captions.push_back(d->windowTitle().toStdString());
      // Read before the next line overwrites the field, so this is the value the dialog opened
      // with.
      shownValue = dialog->MemoID217->text().toStdString();
      dialog->MemoID217->setText(QString::fromStdString(text));
      if (screenshot) test::SaveScreenshot(d, "bar_offset_dialog");
      // With ok false nothing is clicked here, and the visibility check below does the cancelling.
      if (ok) dialog->OKButton->click();
      // A refused number leaves the dialog open: the user gives up.
      if (dialog->isVisible()) dialog->CancelButton->click();
    });
    QLabel* panel = OffsetPanel();
    ASSERT_NE(panel, nullptr);
    const QPointF at(panel->width() / 2.0, panel->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonDblClick, at, panel->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::vector<std::string> captions;
  std::string shownValue;
  bool screenshot = false;
  std::string dir = test::MakeTempDir("bar_offset_e2e");
};

TEST_F(BarOffsetEndToEnd, OffsetRenumbersTheBarsAndTravelsWithTheSong) {
  const std::string midi = dir + "song.mid", seq = dir + "song.SEQ";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  SongGenerationSettings.SetChorusBeginBar(1);
  SongGenerationSettings.SetChorusEndBar(2);
  EXPECT_EQ(OffsetPanel()->text().toStdString(), "0");
  // rfind from position 0 can match only at the start, so this compares just the bar part.
  EXPECT_EQ(PositionDisplays.Now.rfind("1:", 0), 0u) << PositionDisplays.Now;

  screenshot = true;
  EnterOffset("-2");
  screenshot = false;
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], PS(3410));
  EXPECT_EQ(shownValue, "0");
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::BarNumberOffset), -2);
  EXPECT_EQ(BarNumberOffset, -2) << "the dialogs count bars from the offset";
  EXPECT_EQ(OffsetPanel()->text().toStdString(), "-2");
  EXPECT_EQ(PositionDisplays.Now.rfind("-1:", 0), 0u) << "bar 1 shows as bar -1: " << PositionDisplays.Now;
  // With -2, bars 1 and 2 show as -1 and 0, and bar 3 shows as 1. Begin 1 and end 2 both lie in
  // the lead-in, so both become 3.
  EXPECT_EQ(SongGenerationSettings.ChorusBeginBar(), 3) << "the chorus starts after the two lead-in bars";
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 3);

  // Outside the range, or cancelled: the offset stays.
  EnterOffset("150");
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::BarNumberOffset), -2);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EnterOffset("5", false);
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::BarNumberOffset), -2);
  answers.clear();

  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(seq));
  // Opening the MIDI file brings the offset to 0 first, so the -2 seen afterwards must come from
  // the song file.
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::BarNumberOffset), 0) << "a MIDI file has no offset";
  AnswerFile(seq);
  Trigger(form->MenuOpen);
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::BarNumberOffset), -2) << "the song file kept the offset";
  EXPECT_EQ(OffsetPanel()->text().toStdString(), "-2");
  EXPECT_EQ(PositionDisplays.Now.rfind("-1:", 0), 0u) << PositionDisplays.Now;
}

}  // namespace
}  // namespace vx
