/*
 * Shows the SysEx banks of the song in a list and receives, sends, loads, saves, names and edits
 * them. Buttons and list keys lead to the same methods, which mostly work on the selected slot and
 * record it in SysexCurrentSlot, from where RefillList restores the selection. Receiving spans
 * several messages: ReceiveSysex arms input buffers and opens a progress window, InputBuffer
 * collects the bytes in received_, and EndReceive stores them when that window reports back.
 * receiving_ and the shared SysexBusy flag tell these steps whether a transfer is under way, and
 * armed_ counts the buffers waiting on each port.
 */
#include "setup/ui/sysex_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <cstdio>

#include "core/dialog_globals.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/song_file_io.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/progress_forms.h"
#include "core/ui/vx_form.h"
#include "core/ui_services.h"
#include "core/untyped_file.h"
#include "engine/vxseq32.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "settings/dump_requests.h"
#include "settings/ini_variables.h"
#include "settings/port_setup.h"
#include "settings/song_file_settings.h"
#include "settings/sysex_data.h"
#include "settings/sysex_librarian.h"
#include "setup/ui/entry_dialog_hooks.h"
#include "setup/ui/sysex_editor.h"
#include "song/shared_globals.h"
#include "transport/recorded_takes.h"

namespace vx {

TEntryDialogHooks EntryDialogHooks;
// Set by the constructor and cleared by the destructor, so it is null while no window exists.
TSysexWindow* TSysexWindow::Instance = nullptr;

namespace {

constexpr int32_t kHelp = 49232;

QString Q(const std::string& s) { return QString::fromStdString(s); }

struct TButtonDef {
  int Msg;
  int Hint;
  int Key;  // Qt key in the list, 0 none
};
// Entry 0 is blank so that the index equals the button number in PB, 1 to 11. The last button has
// key 0 and is reached by clicking only.
const TButtonDef kButtons[12] = {{},
                                 {813, 5057, Qt::Key_C},
                                 {814, 5058, Qt::Key_T},
                                 {815, 5059, Qt::Key_Q},
                                 {816, 5060, Qt::Key_L},
                                 {817, 5061, Qt::Key_V},
                                 {818, 5062, Qt::Key_N},
                                 {819, 5063, Qt::Key_A},
                                 {820, 5064, Qt::Key_O},
                                 {821, 5065, Qt::Key_D},
                                 {822, 5066, Qt::Key_E},
                                 {1051, 5067, 0}};

// Builds pairs of description and pattern separated by bars, with the all-files pair added on
// request.
std::string SysexFilter(bool withAll) {
  std::string f = PS(971) + "|*.SYX";
  if (withAll) f += "|" + PS(974) + "|*.*";
  return f;
}

// Missing switches count as a stopped clock.
bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// The input buffer size, within what the settings allow even before they are read.
uint16_t InputBufferBytes() { return static_cast<uint16_t>(std::clamp(Ini.SysexInputBufferSize, 64, 1024)); }

}  // namespace

// EndReceive leaves a dump here when it is meant for an event window, then posts that window a
// message. The name is fixed, so each such dump replaces the one before.
std::string EventSysexFileName() { return TempFolderPath() + "TMPEVT.SYX"; }

TSysexWindow::TSysexWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("SysexWindow");
  Instance = this;
  QFont fixed("Monospace");
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPixelSize(13);
  // The Japanese interface gives the window, header and list included, the
  // Japanese face at 9 points instead of the fixed-pitch font.
  if (ActiveLanguageCode == 10) {
    fixed = QFont(JapaneseFontPresent ? JapaneseFontFamily() : QStringLiteral("System"));
    fixed.setPointSize(9);
    setFont(fixed);
  }
  // Measured after the font is settled, because the list width and the button positions depend on
  // it. With 8 pixel characters the list is 408 wide and the buttons start at 424.
  const int cw = QFontMetrics(fixed).averageCharWidth();
  Stat1 = new QLabel(Q(PS(823)), this);
  Stat1->setFont(fixed);
  Stat1->setGeometry(8, 4, 51 * cw, 18);
  LB1 = new QListWidget(this);
  LB1->setObjectName("LB1");
  LB1->setFont(fixed);
  LB1->setGeometry(8, 24, 51 * cw, 200);
  LB1->installEventFilter(this);
  const int bx = 8 + 51 * cw + 8;
  for (int i = 1; i <= 11; ++i) {
    PB[i] = new QPushButton(Q(PS(kButtons[i].Msg)), this);
    PB[i]->setObjectName(QString("PB%1").arg(i));
    PB[i]->setToolTip(Q(PSHint(kButtons[i].Hint)));
    PB[i]->setAutoDefault(false);
    // Six buttons fill the first column and the rest go in the second: button 7 lands in column 1,
    // row 0, and button 11 in column 1, row 4.
    const int col = (i - 1) / 6, row = (i - 1) % 6;
    PB[i]->setGeometry(bx + col * 84, 24 + row * 33, 80, 28);
  }
  // The first three actions do nothing while the clock is running.
  connect(PB[1], &QPushButton::clicked, this, [this] { if (!ClockRunning()) ReceiveSysex(false, NullWindow); });
  connect(PB[2], &QPushButton::clicked, this, [this] { if (!ClockRunning()) TransmitSlot(SelectedSlot(), true); });
  connect(PB[3], &QPushButton::clicked, this, [this] { if (!ClockRunning()) Request(NullWindow); });
  connect(PB[4], &QPushButton::clicked, this, [this] { LoadSlot(); });
  connect(PB[5], &QPushButton::clicked, this, [this] { SaveSlot(); });
  connect(PB[6], &QPushButton::clicked, this, [this] { NameSlot(); });
  connect(PB[7], &QPushButton::clicked, this, [this] { ToggleAuto(); });
  connect(PB[8], &QPushButton::clicked, this, [this] { PortOfSlot(); });
  connect(PB[9], &QPushButton::clicked, this, [this] { DeleteSlot(); });
  connect(PB[10], &QPushButton::clicked, this, [this] { EditSlot(); });
  connect(PB[11], &QPushButton::clicked, this, [this] { SendAll(); });
  connect(LB1, &QListWidget::itemDoubleClicked, this, [this] { NameSlot(); });

  // The handle lets messages reach HandleMessage. It is also given to the progress windows, and
  // the property makes it available from the widget itself.
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM w, LPARAM l) { return HandleMessage(msg, w, l); });
  setProperty("vxHandle", static_cast<uint>(handle_));
  RefillList();
  resize(bx + 2 * 84 + 8, 270);
  setWindowState(Qt::WindowMinimized);
}

TSysexWindow::~TSysexWindow() {
  // The test keeps a window that is going away from clearing the pointer to a newer one.
  if (Instance == this) Instance = nullptr;
  // The progress window was given handle_, so it is deleted before the handle is unregistered.
  // Deleting null is harmless when no receive is open.
  delete progress_;
  UnregisterMessageTarget(handle_);
}

int TSysexWindow::SelectedSlot() const {
  const int row = LB1->currentRow();
  // No selection counts as slot 1, so callers get a usable slot number and need no check of their
  // own.
  return row >= 0 ? row + 1 : 1;
}

void TSysexWindow::SelectSlot(int slot) { LB1->setCurrentRow(std::clamp(slot, 1, kSysexBankCount) - 1); }

void TSysexWindow::RefillList() {
  // Clearing the list loses the selection, which is then restored from SysexCurrentSlot. A method
  // that acts on the selected slot therefore stores it there before refilling.
  LB1->clear();
  for (int s = 1; s <= kSysexBankCount; ++s) LB1->addItem(Q(SysexBankLine(s)));
  SelectSlot(SysexLibrarianVars.SysexCurrentSlot);
}

LRESULT TSysexWindow::HandleMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER + 1: RefillList(); break;
    case WM_USER + 3: TransmitSlot(static_cast<int>(wParam), lParam != 0); break;
    case WM_USER + 4: InputBuffer(wParam, lParam); break;
    case WM_USER + 5:  // start-up: an open input gets its buffers
      SetSysexInputBufferSize(InputBufferBytes());
      ArmInputBuffers(static_cast<uint8_t>(wParam), Ini.SysexInputBufferCount);
      break;
    case WM_MSGCANCEL_DONE:
      // The progress window has finished. During a receive, a low byte of 1 keeps the bytes and
      // anything else discards them. Outside a receive only the busy flag is cleared.
      if (receiving_) EndReceive((wParam & 0xFF) == 1);
      else if (Song.Switches) Song.Switches->SysexBusy.store(false);
      break;
    default: break;
  }
  return 0;
}

void TSysexWindow::ArmInputBuffers(uint8_t port, int count) {
  // Ports count from 1; a port outside the open inputs gets no buffers.
  if (!PortVars || port < 1 || port > PortVars->InPortCount) return;
  // Up to count buffers wait on the port; a receive adds only what is missing.
  // A count the settings never set reads as the smallest the settings allow.
  count = std::clamp(count, 2, 512);
  // With 5 buffers armed and a count of 8, three more are allocated. A failed allocation ends the
  // loop, and armed_ still holds the true number.
  while (armed_[port] < count) {
    if (!AllocateInBuffer(port)) break;
    ++armed_[port];
  }
}

// Takes over one returned input buffer: counts it off its port, replaces it if the input is still
// open, passes its bytes on and frees it.
void TSysexWindow::InputBuffer(WPARAM wParam, LPARAM lParam) {
  // The handle must be resolved before it is released. A handle that no longer leads to a header
  // is dropped.
  MIDIHDR* hdr = static_cast<MIDIHDR*>(HandleTarget(static_cast<THandle>(lParam)));
  ReleaseHandle(static_cast<THandle>(lParam));
  if (!hdr) return;
  // The port number travels in the header's user field; capping it at 32 bounds the index into
  // armed_.
  const uint8_t port = static_cast<uint8_t>(std::min<DWORD_PTR>(hdr->dwUser, 32));
  if (armed_[port] > 0) --armed_[port];
  // Only a wParam of 0 has its bytes used and its buffer replaced. With other values the buffer is
  // just counted off and freed.
  if (wParam == 0) {
    // A buffer that comes back after its input was closed is not replaced:
    // there is no input left to take it.
    const bool inputOpen = PortVars && port >= 1 && port <= PortVars->InPortCount;
    if (!MidiInputsClosing() && inputOpen && AllocateInBuffer(port)) ++armed_[port];
    const auto* data = reinterpret_cast<const uint8_t*>(hdr->lpData);
    // Never reads past the buffer, even if the recorded count is larger than its length.
    const size_t n = std::min<size_t>(hdr->dwBytesRecorded, hdr->dwBufferLength);
    // An add-on capturing the MIDI sees every buffer received.
    AddSysexToCapture(false, data, n);
    // Bytes join the dump only while a receive is active and still marked busy. Outside a receive
    // they are handed to the recording code instead.
    if (receiving_ && Song.Switches && Song.Switches->SysexBusy.load()) {
      received_.insert(received_.end(), data, data + n);
      if (progress_) progress_->Text->setText(Q(PS(825) + " " + std::to_string(received_.size())));
    } else if (!receiving_) {
      RecordIncomingSysex(data, n);
    }
  }
  DeleteInBuffer(&hdr);
}

// Starts a receive that EndReceive completes later. With an event window the dump goes to the
// temporary event file, otherwise to the selected bank. request tells whether a prepared dump
// request is to be sent once the input is ready.
void TSysexWindow::ReceiveSysex(bool request, HWND eventWindow) {
  if (receiving_) return;
  ReceivingToEvent = eventWindow != NullWindow;
  TheEventWin = eventWindow;
  // Drops a request left from an earlier receive, which would otherwise be sent again below.
  if (!request) DumpRequestsVars.PendingDumpRequest = TDumpRequest{};
  SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  const int slot = SysexLibrarianVars.SysexCurrentSlot;
  // Only a bank that already holds data needs permission to be overwritten; a dump for an event
  // leaves the banks alone.
  if (!ReceivingToEvent && SongFileVars.SysexBanks[slot].Size > 0 &&
      !YesNoMessageBox(PS(804) + " " + std::to_string(slot) + " ?"))
    return;
  if (!PortVars || PortVars->InPortCount == 0) return;
  // With a single input there is nothing to ask.
  if (PortVars->InPortCount > 1) {
    int8_t port = static_cast<int8_t>(SysexLibrarianVars.SysexInPort);
    if (!EntryDialogHooks.AskPort || !EntryDialogHooks.AskPort(port, true, false, false, kHelp, this)) return;
    SysexLibrarianVars.SysexInPort = static_cast<uint8_t>(port);
  }
  // Brings a remembered port back into range: port 3 with only one input present becomes 1.
  if (SysexLibrarianVars.SysexInPort < 1 || SysexLibrarianVars.SysexInPort > PortVars->InPortCount) SysexLibrarianVars.SysexInPort = 1;
  // The old bytes are cleared and the flags set before buffers are armed, so that the first buffer
  // to arrive is counted as part of this dump.
  received_.clear();
  receiving_ = true;
  if (Song.Switches) Song.Switches->SysexBusy.store(true);
  progress_ = new TMSGCANCEL(this, handle_);
  progress_->setObjectName("SysexReceiveProgress");
  progress_->HasOKButton = true;
  progress_->setWindowTitle(Q(PS(794)));
  progress_->Text->setText(Q(PS(825) + " 0"));
  progress_->show();
  // The buffer size is set before any buffers are allocated for this receive.
  SetSysexInputBufferSize(InputBufferBytes());
  // While an add-on captures the MIDI its input buffers are already armed.
  if (!CaptureRingEnabled()) ArmInputBuffers(SysexLibrarianVars.SysexInPort, Ini.SysexInputBufferCount);
  WaitDispatchingMessages(20);
  // The request goes out only after the input is armed, so the reply finds buffers waiting.
  // Between messages the code waits twice SysexDelay; a delay of 50 gives 100.
  if (!DumpRequestsVars.PendingDumpRequest.Empty()) {
    for (const std::vector<uint8_t>& m : DumpRequestMessages(DumpRequestsVars.PendingDumpRequest)) {
      SendSysexBytes(SysexLibrarianVars.SysexInPort, m.data(), m.size(), true);
      WaitDispatchingMessages(2u * Ini.SysexDelay);
    }
  }
  Song.SongModified = true;
}

// Ends the receive and stores or discards what was collected.
void TSysexWindow::EndReceive(bool ok) {
  const int slot = SysexLibrarianVars.SysexCurrentSlot;
  if (Song.Switches) Song.Switches->SysexBusy.store(false);
  // From here on InputBuffer no longer adds to received_, even if more buffers arrive during the
  // wait below.
  receiving_ = false;
  // The port is stopped and restarted only when no add-on is capturing, matching ReceiveSysex,
  // which leaves the buffers alone in that case.
  if (!CaptureRingEnabled() && PortVars && PortVars->InPortCount > 0) {
    ResetMidiIn(SysexLibrarianVars.SysexInPort);
    WaitDispatchingMessages(100);
    StartMidiIn(SysexLibrarianVars.SysexInPort);
  }
  std::vector<uint8_t> bytes;
  // The swap takes the bytes and leaves received_ empty.
  bytes.swap(received_);
  if (ReceivingToEvent) {
    if (ok && !WriteFileReplacing(EventSysexFileName(), std::string(bytes.begin(), bytes.end())))
      DosError(IOCodeFromErrno(errno, true));
    if (ok) PostMessage(TheEventWin, WM_USER + 1, 0, 0);
  } else if (!ok) {
    // A cancelled receive empties the bank, including any earlier contents the user agreed to
    // overwrite.
    ClearSysexBank(slot);
  } else if (const int err = WriteSysexBank(slot, bytes)) {
    DosError(IOCodeFromErrno(err, true));
  }
  ReceivingToEvent = false;
  TheEventWin = NullWindow;
  if (progress_) {
    // Deletion is deferred because the message that led here comes from this window, which may
    // still be handling its own event.
    progress_->deleteLater();
    progress_ = nullptr;
  }
  RefillList();
  LB1->setFocus();
}

// Lets the user pick a macro from the instrument file, fills in its variable bytes and starts a
// receive that sends the result.
void TSysexWindow::Request(HWND eventWindow) {
  std::string bytes;
  if (!ReadWholeFile(InstrumentFileName(), bytes).Opened) {
    OKMessageBox(PS(811));
    return;
  }
  std::vector<TRequestMacro> macros;
  // A nonzero result is itself the number of the message to show.
  if (const int code = ReadInstrumentFileBytes(bytes, macros)) {
    ErrorMessageBox(PS(code));
    return;
  }
  int chosen = DumpRequestsVars.LastRequestMacro;
  if (!RunInstrumentsDialog(macros, chosen, this)) return;
  DumpRequestsVars.LastRequestMacro = chosen;
  TDumpRequest req;
  // Called for each variable byte of the macro. For 'c' it asks for 1 to 16, starting at 1; for
  // other letters 0 to 127, starting at 0. Returning false abandons the request.
  const bool built = BuildDumpRequest(macros[static_cast<size_t>(chosen - 1)], req, [this](char c, uint8_t& v) {
    if (!EntryDialogHooks.AskByte) return false;
    v = c == 'c' ? 1 : 0;
    return c == 'c' ? EntryDialogHooks.AskByte(v, 1, 16, 2, kHelp, PS(809), this)
                    : EntryDialogHooks.AskByte(v, 0, 127, 3, kHelp, PS(810), this);
  });
  if (!built) return;
  // Must be stored before ReceiveSysex, which reads it from there and keeps it because request is
  // true.
  DumpRequestsVars.PendingDumpRequest = req;
  ReceiveSysex(true, eventWindow);
}

// Sends one bank to the port stored with it. An empty slot or one out of range is ignored.
void TSysexWindow::TransmitSlot(int slot, bool withProgress) {
  if (slot < 1 || slot > kSysexBankCount || SongFileVars.SysexBanks[slot].Size <= 0 || !Song.Switches) return;
  std::vector<uint8_t> bytes;
  // Reading comes before the busy flag and the progress window, so a failed read has nothing to
  // undo.
  if (!ReadSysexBank(slot, bytes)) {
    OKMessageBox(PS(795) + " TMPBNK" + std::to_string(slot) + ".SYX");
    return;
  }
  Song.Switches->SysexBusy.store(true);
  TMSGCANCEL* progress = nullptr;
  // With progress the user sees a window counting the bytes sent. Without it the main form is
  // disabled for the length of the send, and enabled again afterwards.
  if (withProgress) {
    progress = new TMSGCANCEL(this, handle_);
    progress->setObjectName("SysexSendProgress");
    progress->setWindowTitle(Q(PS(793) + "     [" + std::to_string(slot) + "]"));
    progress->show();
  } else if (QWidget* main = MainFormWidget()) {
    main->setEnabled(false);
  }
  SendSysexBytes(SongFileVars.SysexBanks[slot].Port, bytes.data(), bytes.size(), withProgress, [progress](int64_t sent) {
    if (progress) progress->Text->setText(Q(PS(824) + " " + std::to_string(sent)));
  });
  if (progress) {
    progress->ShutDown(false);
    delete progress;
  } else if (QWidget* main = MainFormWidget()) {
    main->setEnabled(true);
  }
  Song.Switches->SysexBusy.store(false);
}

void TSysexWindow::SendAll() {
  // Goes through the banks in slot order, skips the empty ones and shows no progress windows.
  for (int s = 1; s <= kSysexBankCount; ++s)
    if (SongFileVars.SysexBanks[s].Size > 0) TransmitSlot(s, false);
  LB1->setFocus();
}

void TSysexWindow::LoadSlot() {
  const int slot = SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  // Asks before the file dialog opens, so a refusal costs the user no file choice.
  if (SongFileVars.SysexBanks[slot].Size > 0 && !YesNoMessageBox(PS(804) + " " + std::to_string(slot) + " ?")) return;
  std::string chosen;
  const std::string path = OpenFileDialogEx("SYX", SysexFilter(true), PS(805), chosen, this);
  if (path.empty()) return;
  std::string data;
  const TFileRead r = ReadWholeFile(path, data, static_cast<size_t>(kMaxSysexPayload));
  if (!r.Opened || r.Error) {
    // A file that did not open and gave no error code is reported as not found.
    DosError(IOCodeFromErrno(r.Error ? r.Error : ENOENT, false));
    return;
  }
  // The data has to start with F0, the System Exclusive start byte. Empty and oversized files get
  // the same message.
  if (r.TooLarge || data.empty() || static_cast<uint8_t>(data[0]) != 0xF0) {
    OKMessageBox(PS(806));
    return;
  }
  if (const int err = WriteSysexBank(slot, std::vector<uint8_t>(data.begin(), data.end()))) {
    DosError(IOCodeFromErrno(err, true));
    return;
  }
  Song.SongModified = true;
  RefillList();
}

void TSysexWindow::SaveSlot() {
  const int slot = SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  if (SongFileVars.SysexBanks[slot].Size <= 0) return;
  std::vector<uint8_t> bytes;
  // The bank is read before a file name is asked for, so an unreadable one is reported at once.
  if (!ReadSysexBank(slot, bytes)) {
    OKMessageBox(PS(796));
    return;
  }
  std::string chosen;
  const std::string path = SaveFileDialogEx("", "SYX", {"SYX"}, SysexFilter(false), PS(797), this, true, chosen);
  if (path.empty()) return;
  // The file is replaced whole or not at all.
  if (!WriteFileReplacing(path, std::string(bytes.begin(), bytes.end()))) DosError(IOCodeFromErrno(errno, true));
  LB1->setFocus();
}

void TSysexWindow::NameSlot() {
  const int slot = SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  // The placeholder name of an unnamed bank is offered as blank text, and a blank answer turns
  // back into the placeholder below.
  std::string name = SongFileVars.SysexBanks[slot].Name == EmptySysexBankName() ? std::string() : SongFileVars.SysexBanks[slot].Name;
  if (!EntryDialogHooks.AskString || !EntryDialogHooks.AskString(name, PS(808), kSysexBankNameLength, kHelp)) return;
  // Cuts the name to the bank's limit even if the dialog returned a longer one.
  name = name.substr(0, kSysexBankNameLength);
  SongFileVars.SysexBanks[slot].Name = name.empty() ? EmptySysexBankName() : name;
  Song.SongModified = true;
  RefillList();
  LB1->setFocus();
}

void TSysexWindow::ToggleAuto() {
  // The stored slot makes RefillList put the selection back on the same line after the change.
  const int slot = SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  SongFileVars.SysexBanks[slot].SendOnLoad = !SongFileVars.SysexBanks[slot].SendOnLoad;
  Song.SongModified = true;
  RefillList();
  LB1->setFocus();
}

void TSysexWindow::PortOfSlot() {
  const int slot = SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  int8_t port = static_cast<int8_t>(SongFileVars.SysexBanks[slot].Port);
  if (!EntryDialogHooks.AskPort || !EntryDialogHooks.AskPort(port, false, false, false, kHelp, this)) return;
  // Ports count from 1, so an answer of 0 or below is stored as 1.
  SongFileVars.SysexBanks[slot].Port = static_cast<uint8_t>(std::max<int8_t>(port, 1));
  Song.SongModified = true;
  RefillList();
  LB1->setFocus();
}

void TSysexWindow::DeleteSlot() {
  const int slot = SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  // An empty bank returns before the question is asked.
  if (SongFileVars.SysexBanks[slot].Size <= 0 || !YesNoMessageBox(PS(807))) return;
  ClearSysexBank(slot);
  Song.SongModified = true;
  RefillList();
  LB1->setFocus();
}

void TSysexWindow::EditSlot() {
  const int slot = SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(SelectedSlot());
  // The song is marked as changed only when the editor reports new bytes. The list is refilled
  // either way.
  if (RunSysexBankEditor(slot, this)) Song.SongModified = true;
  RefillList();
  LB1->setFocus();
}

void TSysexWindow::closeEvent(QCloseEvent* e) {
  // Closing only minimises the window, so it stays alive and keeps answering messages. Inside an
  // MDI area the enclosing subwindow is the one to minimise.
  e->ignore();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMinimized();
  else showMinimized();
}

bool TSysexWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == LB1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Ctrl and Alt combinations pass through to the list untouched.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      NameSlot();
      return true;
    }
    for (int i = 1; i <= 11; ++i)
      if (kButtons[i].Key && k->key() == kButtons[i].Key) {
        // Going through click() runs the button's own handler, including its clock check.
        // Returning true keeps the letter from the list's own keyboard search.
        PB[i]->click();
        return true;
      }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace vx
