#include "mainwindow/ui/message_hook.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "song/song_notice.h"
#include "transport/live_record.h"

namespace vx {

namespace {

// A recorded tap: the note on and at once off, as the add-on interface records it.
void RecordKeyNote(uint8_t note) {
  RecordLiveMidiEvent(0x90, note, 100);
  RecordLiveMidiEvent(0x90, note, 0);
}

}  // namespace

bool TMessageHook::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_K && key != Qt::Key_L) return false;
  // Not recording: the key reaches the focused control as usual.
  if (!LiveRecordingActive()) return false;
  RecordKeyNote(key == Qt::Key_K ? 60 : 64);
  // The tracks window's live display marks a beat tap (K) and a bar tap (L).
  NotifySong(TSongChange::Notes, kNoticeRecordedNote, key == Qt::Key_K ? 255 : 254);
  return true;
}

TMessageHook* InstallMessageHook(QObject* owner) {
  auto* hook = new TMessageHook(owner);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(hook);
  return hook;
}

}  // namespace vx
