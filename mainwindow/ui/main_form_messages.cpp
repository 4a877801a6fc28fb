// The main window's message table: what reaches MainWindowHandle from other
// windows, other threads, other processes and the window itself.
#include <QGuiApplication>
#include <QTimer>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/main_form_services.h"
#include "mainwindow/ui/main_form_staffwin.h"
#include "mainwindow/ui/main_form_vocal.h"
#include "mainwindow/ui/punch_state.h"
#include "platform/ipc.h"
#include "songfiles/seq_events.h"
#include "transport/audio_chase.h"

namespace vx {

namespace {

bool ClosingNoticeKind(uint32_t msg, TEditWindowKind& kind) {
  switch (msg - WM_USER) {
    case 11: kind = TEditWindowKind::EventList; return true;
    case 12: kind = TEditWindowKind::Staff; return true;
    case 13: kind = TEditWindowKind::Lyrics; return true;
    case 14: kind = TEditWindowKind::AudioEdit; return true;
    case 17: kind = TEditWindowKind::LeadSheet; return true;
    case 18: kind = TEditWindowKind::PianoRoll; return true;
    default: return false;
  }
}

void SendTo(HWND wnd, uint32_t msg) {
  if (wnd != NullWindow) SendMessage(wnd, msg, 0, 0);
}

}  // namespace

LRESULT TMainForm::WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    close();
    return 0;
  }
  if (msg == WM_IPC_BRINGTOFRONT) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    return 0;
  }
  if (LRESULT outside = 0; OutsideMessage(msg, wParam, lParam, outside)) return outside;
  if (LRESULT services = 0; ServicesMessage(msg, wParam, lParam, services)) return services;
  if (JukeboxAndNoticeMessage(this, msg, wParam, lParam)) return 0;
  TEditWindowKind kind;
  if (ClosingNoticeKind(msg, kind)) {
    EditWindows.WindowClosed(kind, static_cast<HWND>(lParam));
    return 0;
  }
  switch (msg) {
    case WM_USER + 1:
      EngineNotifyMsg();
      return 0;
    case WM_USER + 4:
      PositionTickMsg(lParam);
      return 0;
    case WM_USER + 9:
      // The tempo changed while audio tracks hold data: the audio keeps its tempo.
      if (SeqAnyAudioTrackHasData())
        ShowFlashMessage(12000, PS(1624) + "\n\r\n\r" + PS(6164));
      return 0;
    case WM_USER + 10:
      EditWindows.UpdateEventWindows(wParam, static_cast<HWND>(lParam));
      return 0;
    case WM_USER + 15:
      ErrorMessageBox(PS(1619) + "\r\n" + PS(1622) + " " + std::to_string(static_cast<uint32_t>(wParam)));
      return 0;
    case WM_USER + 23:
    case WM_USER + 24: {
      // The guitar view's group steps; without the view, the notation's.
      const LRESULT found = GuitarGroupStepMessage(msg, wParam, lParam);
      return found >= 0 ? found : StaffGroupStepMessage(msg, wParam, lParam);
    }
    case WM_USER + 101:
      SendTo(TrackSheetHandle, WM_USER + 1);
      SendTo(TracksWindowHandle, WM_USER + 1);
      SendTo(BarsWindowHandle, WM_USER + 1);
      return 0;
    case WM_USER + 102: {
      const auto& staff = EditWindows.List(TEditWindowKind::Staff);
      if (staff.Windows.size() >= 2 && !OKCancelMessageBox(PS(277))) return 0;
      EditWindows.SendToKind(TEditWindowKind::Staff, 5, static_cast<uint16_t>(wParam), lParam);
      return 0;
    }
    case WM_USER + 111:
      EffectsChanged(static_cast<int>(wParam));
      return 0;
    case WM_USER + 112:
      AdjacentFileRoutine(true);
      return 0;
    case WM_USER + 113:
      AdjacentFileRoutine(false);
      return 0;
    case WM_USER + 106:
      UpdateTitleAndPunchState();
      return 0;
    case WM_USER + 110:
      SwitchAccelerators(wParam);
      return 0;
    case WM_MD_KVIs32BitAppMainWindow:
      // With Ctrl held down the window shows that the probe reached it.
      if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) ShowFlashMessage(7000, "259");
      // A copy whose close was granted is closing down, not open.
      return closed_ ? kMainWindowClosingAnswer : kMainWindowProbeAnswer;
    case WM_USER + 262:  // remote-control request: nothing is read or written
      return 0;
    case WM_USER + 263:  // the vocal-synthesis program has finished
      // Answered at once; the import and its dialog run after the sender is free.
      QTimer::singleShot(0, this, [] { FinishVocalSynth(); });
      return 0;
    case WM_USER + 310:
      FinishInit();
      return 0;
    case WM_USER + 16:
      ChaseAudioTime(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      return 0;
    case WM_USER + 311:
      // wParam 1: the punch switch was changed for the user (a loop take
      // turned it off); only the button, menu tick and light follow.
      if (wParam == 1) RefreshPunchState(*this);
      else ProcessPunchButton();
      return 0;
    default:
      // Messages whose handlers other parts of the program bring, and numbers
      // without a handler, are ignored.
      return 0;
  }
}

}  // namespace vx
