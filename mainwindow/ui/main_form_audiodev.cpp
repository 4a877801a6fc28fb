// The audio device commands of the main window: "Test Audio Performance"
// and, in debug mode, the "ConvertFile" sample-rate test.
#include <QAction>
#include <QMenu>

#include "audiowork/mixdown/audio_performance_test.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui_services.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "settings/track_services.h"

namespace vx {

// Call this once per form: a second call would connect the test item again, so that one click ran
// it twice, and would add another ConvertFile item.
void TMainForm::BuildAudioDeviceMenus() {
  auto* audio = findChild<QMenu*>("AudioFilesMenu");
  if (!audio) return;
  QAction* test = findChild<QAction*>("MenuTestAudioPerformance");
  if (!test) {
    test = audio->addAction(tr("Test &Audio Performance"));
    test->setObjectName("MenuTestAudioPerformance");
  }
  connect(test, &QAction::triggered, this, [this] { MenuTestAudioPerformanceClick(); });
  test->setEnabled(true);

  QAction* convert = audio->addAction(QStringLiteral("ConvertFile"));
  convert->setObjectName("ConvertFile");
  convert->setVisible(false);
  // Checked at each opening of the menu, so a change of DebugMode takes effect without rebuilding
  // it.
  connect(audio, &QMenu::aboutToShow, convert, [convert] { convert->setVisible(DebugMode); });
  connect(convert, &QAction::triggered, this, [this] {
    std::string input, output;
    // An empty result from either dialog ends the command before anything is converted.
    if (OpenFileDialogEx("WAV", "Wave Files (*.WAV)|*.WAV", "ConvertFile: 22,050 Hz mono input", input, this).empty())
      return;
    if (SaveFileDialogEx("", "WAV", {"WAV"}, "Wave Files (*.WAV)|*.WAV", "ConvertFile: 11,025 Hz output", this, true,
                         output)
            .empty())
      return;
    std::string message;
    if (!ResampleTestToFile(input, output, message)) ErrorMessageBox(message);
  });
}

void TMainForm::MenuTestAudioPerformanceClick() {
  // A song without events skips this question but still reaches the save question below.
  if (TotalEventCount > 0 && !OKCancelMessageBox(PS(1623))) return;
  if (!AskSaveChanges()) return;
  Song.SongModified = false;
  // The flag is up only during this first MenuNewClick; the one that ends the test runs with it
  // down.
  MainWin.AudioPerformanceTestRunning = true;
  MenuNewClick();
  MainWin.AudioPerformanceTestRunning = false;
  // Handles waiting messages now, since the test call returns only with its finished result.
  ProcessAllMessages();
  SetWaitCursor(true);
  const TDiskSpeedResult r = RunDiskSpeedTest();
  SetWaitCursor(false);
  // An empty text shows no box, yet the closing new song still follows.
  if (!r.Text.empty()) OKMessageBox(r.Text);
  Song.SongModified = false;
  MenuNewClick();
}

}  // namespace vx
