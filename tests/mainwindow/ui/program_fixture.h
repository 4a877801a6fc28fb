#pragma once
// Starts the program as its main() does, offscreen: the program's own install
// routine, the main window's creation and showing, and the rest of start-up.
// Modal dialogs are answered from a script of answers in order; a dialog the
// script does not expect is recorded and closed with No (or Cancel).
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accompaniment/generator_bridge.h"
#include "audioengine/audio_engine_install.h"
#include "core/flash_messages.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "engine/vxseq32.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/hook_tables_install.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/program_install.h"
#include "notation/engine/notation_model.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "plugins/plugin_host.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/port_setup.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/first_start.h"
#include "transport/recorded_takes.h"

namespace vx::test {

class ProgramTest : public UiTest {
 protected:
  using TAnswer = std::function<void(QDialog*)>;

  void SetUp() override {
    UiTest::SetUp();
    // Each test meets the folders of a first run, whatever the tests before
    // it in this process left there (options, song lists, temporary files).
    std::error_code ec;
    for (const std::string& folder : {ProgramFolderPath(), SettingsFolderPath(), DataFolderPath(), TempFolderPath()})
      std::filesystem::remove_all(folder, ec);
    // The message log's file went with the settings: the log starts a new session.
    ResetFlashMessageLog();
    ResetMainWindowState();
    // The notation view mode lives for the process and is stored nowhere: a
    // new process starts in plain notation, whatever view a test before chose.
    ResetNotationSwitches();
    StaffWin = TStaffWindowState{};
    // So does the pitch range of a region dragged over a staff.
    StaffDraw = TStaffDrawing{};
    InstallMainFormServices({});
    MainFormServices.Terminate = [](int) {};
    InstallProgramHooks();  // as main() does
    InstallAudioEngine();
    // The settings read at start-up say "no tip of the day", unless a test
    // asks for the setting as stored.
    keepTipsSetting = false;
    // Songs loaded without chords keep them that way (no chord interpreter
    // run, no question) unless a test asks for the stored setting.
    keepAutoInterpretSetting = false;
    readIniSettings = MainFormServices.ReadIniSettings;
    MainFormServices.ReadIniSettings = [] {
      const bool read = readIniSettings && readIniSettings();
      if (!keepTipsSetting) Ini.ShowTipsAtStartup = 0;
      if (!keepAutoInterpretSetting) MainOptions.SetByte(MainOpt::AutoInterpretChords, 0);
      return read;
    };
    std::filesystem::remove(RecoverySongPath(), ec);
    std::filesystem::remove(DefaultSongPath(), ec);
    SetModalHook([this](QDialog* d) {
      QPointer<QDialog> guard(d);
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        boxes.push_back(BoxText(guard).toStdString());
        if (!answers.empty()) {
          TAnswer a = std::move(answers.front());
          answers.pop_front();
          a(guard);
          return;
        }
        unexpected.push_back(boxes.back());
        Press(guard, QMessageBox::No);
      });
    });
  }

  void TearDown() override {
    form.reset();
    // The accompaniment program ends when the program's process does; this
    // process goes on to the next test, so a copy still running ends here.
    if (const pid_t generator = GeneratorProcess(); generator > 0 && ::kill(generator, 0) == 0) {
      ::kill(generator, SIGTERM);
      WaitFor([generator] { return ::kill(generator, 0) != 0; }, 10000);
    }
    GeneratorWindow = 0;
    StopClock();
    ShutdownAudioEngine();
    // As the close steps do: the next start makes its host and plug-in lists anew.
    DestroyPluginHost();
    InstallMainFormServices({});
    ResetMainWindowState();
    ClearChildWindowRegistry();
    UiTest::TearDown();
  }

  // Creates and shows the main window and waits until start-up has finished.
  // The settings folder holds what a completed first start leaves (patch
  // names compiled, the first MIDI output chosen), unless the test is of the
  // first start itself.
  bool StartUp() {
    if (!firstStart) InstallFirstStartSettings(SettingsFolderPath(), MidiOutDeviceName(0));
    // The plug-in window reads its lists when it is created: a test of the
    // first start of the settings finds them too, a test of the scan does not.
    if (!scanPluginsAtStart) PlaceFirstStartPluginLists();
    for (const char* list : {"DXPluginList.ini", "DXiPluginList.ini"})
      if (scanPluginsAtStart) std::filesystem::remove(ProgramFolderPath() + list);
    form = std::make_unique<TMainForm>();
    if (!form->FormCreate()) return false;
    form->show();
    QElapsedTimer t;
    t.start();
    while (!MainWin.StartupFinished && t.elapsed() < 20000) Pump();
    return MainWin.StartupFinished;
  }

  static void Pump() {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    DispatchPostedMessages();
  }

  // Pumps the program until done() holds or ms have passed; done()'s answer.
  static bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      Pump();
      QThread::msleep(2);
    }
    return done();
  }

  // A message box is answered with the button (No falls back to Cancel,
  // then OK); any other dialog is rejected.
  static void Press(QDialog* d, QMessageBox::StandardButton which) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      for (auto b : {which, QMessageBox::Cancel, QMessageBox::Ok})
        if (QAbstractButton* button = box->button(b)) {
          button->click();
          return;
        }
    }
    if (auto* own = qobject_cast<TMsgBoxDlg*>(d)) {
      const int want = which == QMessageBox::Yes ? IDYES : which == QMessageBox::Ok ? IDOK : IDNO;
      for (QPushButton* b : own->findChildren<QPushButton*>())
        if (TMsgBoxDlg::ModalResultOf(b) == want && b->isVisible()) {
          b->click();
          return;
        }
    }
    d->reject();
  }

  void AnswerBox(QMessageBox::StandardButton which) {
    answers.push_back([which](QDialog* d) { Press(d, which); });
  }

  // The next dialog is a file dialog; it is answered with the file.
  void AnswerFile(const std::string& path) {
    answers.push_back([path](QDialog* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      if (!fd) {
        d->reject();
        return;
      }
      fd->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(fd)->accept();
    });
  }

  static inline bool (*readIniSettings)() = nullptr;
  static inline bool keepTipsSetting = false;
  static inline bool keepAutoInterpretSetting = false;
  // Set by the tests of a first start: the settings folder stays empty.
  bool firstStart = false;
  // The start scans the installed plug-ins (no plug-in lists in place).
  bool scanPluginsAtStart = false;

  std::unique_ptr<TMainForm> form;
  std::deque<TAnswer> answers;
  std::vector<std::string> boxes;
  std::vector<std::string> unexpected;
};

}  // namespace vx::test
