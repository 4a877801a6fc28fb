/*
 * Hands open and save dialogs to a separate helper process and turns its answer into a file name.
 * RunDialogThroughHelper finds the helper's window or starts the program, writes the request to an
 * exchange file, offers the run message and pumps events until FileHelperWaiting is cleared, the
 * user breaks off or the helper's window is gone. The same file is then read back as the answer
 * and erased. The main window and the plugin host are disabled during the wait, so code added
 * there must still reach the lines that enable them.
 */
#include "core/ui/file_helper_bridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "core/file_dialog_options.h"
#include "core/file_helper_exchange.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "platform/file_date.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace vx {

namespace {

// How long a started helper has to publish its window, and how long the run
// message is offered.
constexpr int kHelperStartMs = 10000;
constexpr int kRunPostMs = 5000;

// The window title alone identifies the helper. The first match wins, and out keeps its old
// content when there is none.
bool FindHelperWindow(TTopLevelWindow& out) {
  for (const TTopLevelWindow& w : EnumTopLevelWindows())
    if (w.Title == kFileHelperTitle) {
      out = w;
      return true;
    }
  return false;
}

std::string HelperProgramPath() { return ExecutableFolderPath() + kFileHelperProgram; }

// Pumps messages until done() holds or ms have passed.
bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the clock, so one that already holds succeeds even with no time
  // left. The short event loops keep the program handling messages, which lets FileHelperWaiting
  // change during a wait; other event handlers can run here too.
  while (!done()) {
    if (t.elapsed() >= ms) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

bool StartHelper(TTopLevelWindow& helper) {
  const std::string program = HelperProgramPath();
  // An old helper only brings up the notice; the start goes on with it.
  if (FileExistsFF(program) && !FileIsNewerThan(program, 2012, 10, 27, 0, 0, 0))
    ShowFlashMessage(7000, std::string(kFileHelperProgram) +
                               " is an older version.  The custom file dialog's combo box and filter may not display "
                               "newly suppported file extensions such as MP4, M4A, etc.");
  if (!IsExecutableFile(program) || !SpawnProgram(program, {})) return false;
  // The condition also fills in helper, which the send below needs.
  if (!PumpUntil([&helper] { return FindHelperWindow(helper); }, kHelperStartMs)) return false;
  LRESULT ignored = 0;
  // PrivateClipboardFormat must be registered by now, or the helper is given 0. A failed send does
  // not fail the start.
  IpcSendMessage(helper, kFileHelperRunMsg, kFileHelperClipboardFormat, static_cast<LPARAM>(PrivateClipboardFormat),
                 ignored, 2000);
  return true;
}

// "/songs/Blues" is proposed as "Blues", while "/songs/Blues.sty" stays whole because of its dot.
std::string SaveProposal(const std::string& proposed) {
  if (proposed.empty()) return SongTitle;
  if (proposed.find_first_of("*.") != std::string::npos) return proposed;
  const size_t slash = proposed.rfind('/');
  return slash == std::string::npos ? proposed : proposed.substr(slash + 1);
}

void FillRequest(THelperExchange& x, const THelperDialogRun& run) {
  ResetHelperExchange(x, MainWindowHandle);
  // For saving, this field may hold a shortened name or the song title; CallerBuffer below takes
  // the caller's name unchanged.
  x.SetShortString(HelperX::FileName, run.Mode == kFileHelperSave ? SaveProposal(run.ProposedName) : run.ProposedName);
  x.SetShortString(HelperX::CallerBuffer, run.ProposedName);
  std::string folder;
  GetCurrentFolder(folder);
  x.SetShortString(HelperX::CurrentFolder, WithSlash(folder));
  x.SetShortString(HelperX::DefaultExt, run.DefaultExt);
  x.SetFilterText(run.Filter);
  x.SetShortString(HelperX::Title, run.Title);
  x.SetShortString(HelperX::TextEnterName, PS(1935));
  x.SetShortString(HelperX::TextNotFound, PS(1936));
  x.SetShortString(HelperX::TextFavorites, PS(1937));
  x.SetShortString(HelperX::TextFont, PS(1938));
  x.SetShortString(HelperX::TextSearch, PS(1939));
  x.SetShortString(HelperX::Hello, "Hello");
  // Entries count from 1, so 0 means that none was chosen yet and the field stays as the reset
  // left it.
  if (SaveFilterIndex != 0) x.SetU16(HelperX::FilterIndex, static_cast<uint16_t>(SaveFilterIndex));
  x.Bytes[HelperX::UseHelper] = UseHelperFileDialog;
  // Extensions beyond the record's ExtensionCount places are dropped.
  for (size_t i = 0; i < run.Extensions.size() && i < HelperX::ExtensionCount; ++i) x.SetExtension(i, run.Extensions[i]);
}

QWidget* PluginHostWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("DXPluginHostForm")) return w;
  return nullptr;
}

}  // namespace

bool HelperDialogsInUse() { return FileHelperAvailable && FileHelperUsable && UseHelperFileDialog != 0; }

uint32_t PrivateClipboardFormat = 0;

uint32_t RegisterPrivateClipboardFormat() {
  // Registered formats take ids from 0xC000; the name fixes ours.
  uint32_t h = 0;
  for (const char* p = "Korvane Data1"; *p; ++p) h = h * 31 + static_cast<uint8_t>(*p);
  // Keeps the low 14 bits, so the id lies from 0xC000 to 0xFFFF: a hash of 0x12345 leaves 0x2345
  // and gives 0xE345. The caller has to store the result.
  return 0xC000 | (h & 0x3FFF);
}

bool RunDialogThroughHelper(QWidget* owner, const THelperDialogRun& run, std::string& fileName) {
  (void)owner;
  TTopLevelWindow helper;
  if (!FindHelperWindow(helper) && !StartHelper(helper)) {
    ErrorMessageBox(PS(1934));
    FileHelperUsable = false;
    return false;
  }
  LRESULT ignored = 0;
  IpcSendMessage(helper, WM_IPC_BRINGTOFRONT, 0, 0, ignored, 2000);

  FillRequest(HelperExchange, run);
  const std::string exchange = HelperExchangeFile();
  // The request has to be on disk before the run message goes out. Nothing is disabled yet, so
  // this return has nothing to undo.
  if (!WriteHelperExchange(exchange, HelperExchange)) {
    ErrorMessageBox(PS(28));
    return false;
  }

  // Events run during the wait and may destroy these windows; a QPointer then becomes null instead
  // of dangling.
  QPointer<QWidget> main = MainFormWidget();
  QPointer<QWidget> host = PluginHostWindow();
  if (main) main->setEnabled(false);
  SetWaitCursor(true);
  // Set before the message is offered, so that a quick answer clearing it is not overwritten.
  FileHelperWaiting = true;
  bool posted = false;
  PumpUntil(
      [&] {
        LRESULT accepted = 0;
        // Offered again on each turn until the helper returns a value other than zero or
        // kRunPostMs is over.
        posted = IpcSendMessage(helper, kFileHelperRunMsg, run.Mode, 0, accepted, 2000) && accepted != 0;
        return posted;
      },
      kRunPostMs);
  if (host) host->setEnabled(false);

  // Until the helper answers, the user breaks the wait with Shift and Ctrl,
  // or the helper has gone.
  QElapsedTimer sinceCheck;
  sinceCheck.start();
  PumpUntil(
      [&] {
        if (!posted || !FileHelperWaiting) return true;
        if (KeyIsDown(VK_SHIFT) && KeyIsDown(VK_CONTROL)) return true;
        // The loop turns about every 20 ms, but the windows are listed only twice a second.
        if (sinceCheck.elapsed() >= 500) {
          sinceCheck.restart();
          TTopLevelWindow still;
          if (!FindHelperWindow(still)) return true;
        }
        return false;
      },
      INT32_MAX);
  // Only a run the helper ended has an answer in the record; a broken wait
  // leaves the program's own request there.
  const bool answered = posted && !FileHelperWaiting;
  FileHelperWaiting = false;

  if (host) host->setEnabled(true);
  THelperExchange answer;
  size_t got = 0;
  const bool read = ReadHelperExchange(exchange, answer, got);
  EraseFile(exchange);
  bool ok = read && answered;
  // These cases are failures with a message. A wait the user broke off normally passes this test
  // and ends without one, since ok is already false.
  if (!posted || !read || answer.U32(HelperX::FirstId) != kHelperExchangeFirstId) {
    ErrorMessageBox(PS(28));
    ok = false;
  } else if (answered && (answer.U32(HelperX::SecondId) != kHelperExchangeSecondId ||
                          answer.U32(HelperX::SizeSeen) != static_cast<uint32_t>(HelperExchangeSizeSet()))) {
    ErrorMessageBox(PS(28));
  }
  SetWaitCursor(false);
  if (main) main->setEnabled(true);
  if (!ok) return false;

  // Stored before the check for a chosen file, so the filter entry is kept even when the dialog
  // was cancelled.
  if (run.Mode == kFileHelperSave) SaveFilterIndex = answer.U16(HelperX::FilterIndex);
  // A zero first byte here means that no file was chosen; fileName is then left alone.
  if (answer.Bytes[HelperX::CallerBuffer] == 0) return false;
  fileName = answer.ShortString(HelperX::FileName);
  return !fileName.empty();
}

void CloseFileHelper() {
  TTopLevelWindow helper;
  if (!FindHelperWindow(helper)) return;
  LRESULT ignored = 0;
  IpcSendMessage(helper, WM_CLOSE, 0, 0, ignored, 2000);
}

}  // namespace vx
