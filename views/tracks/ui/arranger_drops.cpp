// Files dropped into the Tracks window from the desktop: audio files go to
// audio tracks and MIDI files to MIDI tracks at the bar under the drop, each
// through the main window's loader.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "core/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"
#include "settings/track_services.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

constexpr int32_t kFlashMs = 7000;
constexpr size_t kMaxDroppedName = 2048;

enum class TDropKind { None, Audio, Midi };

TDropKind DropKindOf(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* a : {".WAV", ".MP3", ".WMA", ".MP4", ".M4A"})
    if (ext == a) return TDropKind::Audio;
  for (const char* m : {".MID", ".DP", ".KAR"})
    if (ext == m) return TDropKind::Midi;
  return TDropKind::None;
}

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data) return files;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
  return files;
}

}  // namespace

void TArrangerWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (!LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
}

void TArrangerWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (!LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
}

void TArrangerWindow::dropEvent(QDropEvent* e) {
  const std::vector<std::string> files = LocalFiles(e->mimeData());
  if (files.empty()) return;
  e->acceptProposedAction();
  AcceptTheDragFiles(files, e->position().toPoint(), e->modifiers());
}

void TArrangerWindow::AcceptTheDragFiles(const std::vector<std::string>& files, QPoint at, Qt::KeyboardModifiers) {
  if (!TrackVars) return;
  const int32_t under = WindowYPosToTrackNum(std::max(at.y(), TopMargin));
  int32_t target = 0;
  bool first = true, anyMidi = false;
  for (const std::string& name : files) {
    if (name.size() > kMaxDroppedName) continue;
    const TDropKind kind = DropKindOf(name);
    if (kind == TDropKind::None) {
      ShowFlashMessage(kFlashMs, std::filesystem::path(name).filename().string() + " " + PS(4126));
      continue;
    }
    LastXLoc = at.x();
    if (target == 0) target = under;
    const bool audio = kind == TDropKind::Audio;
    const bool hasData = TrackVars->EventCount[target] > 0;
    if (audio && ((TrackVars->TrackType[target] == 1 && hasData) || !first)) target = NextAudioOrEmptyTrack(target);
    if (!audio && ((TrackVars->TrackType[target] != 1 && hasData) || !first)) target = NextMidiOrEmptyTrack(target);
    if (target < 1 || target > 48) {
      ShowFlashMessage(kFlashMs, PS(audio ? 4122 : 4124));
      target = under;
      continue;
    }
    SetCurrentTrack(target);
    LastXLoc = std::max(LastXLoc, OVULeftMargin);
    UpdateTheTime(true);
    const int format = ArrangerServices.LoadDroppedFile ? ArrangerServices.LoadDroppedFile(name) : -1;
    if (target != under) {
      if (audio && first) ShowFlashMessage(kFlashMs, PS(4123) + " " + std::to_string(target));
      if (!audio && format == 0) ShowFlashMessage(kFlashMs, PS(4125) + " " + std::to_string(target));
    }
    anyMidi = anyMidi || !audio;
    first = false;
  }
  if (first) return;
  MainMessage(WM_USER + 4, 0, false);
  SongModified = true;
  if (anyMidi) UpdateSongEnd();
  BlastTheEntireOVUScreen();
}

}  // namespace vx
