// Files dropped into the Tracks window from the desktop: audio files go to
// audio tracks and MIDI files to MIDI tracks at the bar under the drop, each
// through the main window's loader.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <array>
#include <filesystem>
#include <limits>

#include "audiowork/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/input_state.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "editing/range_helpers.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

constexpr int32_t kFlashMs = 7000;
constexpr size_t kMaxDroppedName = 2048;
// A format-0 file dropped with Ctrl is read into the last track first.
constexpr int32_t kInsertSlot = 48;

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

// Files of the desktop; a track dragged out of this window (or the drop
// station's file) dropped back inside brings nothing.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || data->hasFormat(kTrackDragFormat) || Arranger.DraggingFromDropStation) return files;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
  return files;
}

// Files for tracks: at least one audio or MIDI file. Other files (a song, a
// video) are left to the main window, which opens them.
bool HoldsTrackFiles(const QMimeData* data) {
  for (const std::string& f : LocalFiles(data))
    if (DropKindOf(f) != TDropKind::None) return true;
  return false;
}

// A track of this window being dragged out (not the drop station's file).
bool OwnTrackDrag(const QMimeData* data) {
  return data && data->hasFormat(kTrackDragFormat) && Arranger.RowDragTrack > 0 && !Arranger.DraggingFromDropStation;
}

}  // namespace

void TArrangerWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (HoldsTrackFiles(e->mimeData()) || OwnTrackDrag(e->mimeData())) e->acceptProposedAction();
  else e->ignore();
}

void TArrangerWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (HoldsTrackFiles(e->mimeData()) || OwnTrackDrag(e->mimeData())) e->acceptProposedAction();
  else e->ignore();
}

void TArrangerWindow::dropEvent(QDropEvent* e) {
  if (OwnTrackDrag(e->mimeData())) {
    // A track dragged out and dropped back on the window moves to that row
    // as the number label's own drag does; no file is written.
    e->acceptProposedAction();
    SetDropStationPicture("drop_station_normal.bmp");
    Arranger.DropStationHasFile = false;
    Arranger.DropStationFormat = 0;
    TrackNumberLabelMouseUp(mapToGlobal(e->position().toPoint()), e->modifiers());
    return;
  }
  const std::vector<std::string> files = LocalFiles(e->mimeData());
  if (!HoldsTrackFiles(e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  AcceptTheDragFiles(files, e->position().toPoint(), e->modifiers());
}

void TArrangerWindow::AcceptTheDragFiles(const std::vector<std::string>& files, QPoint at, Qt::KeyboardModifiers) {
  if (!Song.TrackVars) return;
  const int32_t under = WindowYPosToTrackNum(std::max(at.y(), TopMargin));
  int32_t target = 0;
  bool first = true, anyMidi = false;
  int32_t dropEnd = -1;  // where the last dropped file ends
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
    const bool hasData = Song.TrackVars->EventCount[target] > 0;
    if (audio && ((Song.TrackVars->TrackType[target] == 1 && hasData) || !first)) target = NextAudioOrEmptyTrack(target);
    if (!audio && ((Song.TrackVars->TrackType[target] != 1 && hasData) || !first)) target = NextMidiOrEmptyTrack(target);
    if (target < 1 || target > 48) {
      ShowFlashMessage(kFlashMs, PS(audio ? 4122 : 4124));
      target = under;
      continue;
    }
    SetCurrentTrack(target);
    LastXLoc = std::max(LastXLoc, OVULeftMargin);
    UpdateTheTime(true);
    // What the import changes: the data's end is read from the tracks it grew.
    std::array<int32_t, 49> countsBefore{};
    for (int t = 1; t <= 48; ++t) countsBefore[t] = Song.TrackVars->EventCount[t];
    const bool ctrl = CtrlIsDown();
    DialogThru = -1;
    const int format = ArrangerServices.LoadDroppedFile ? ArrangerServices.LoadDroppedFile(name) : -1;
    if (target != under) {
      if (audio && first) ShowFlashMessage(kFlashMs, PS(4123) + " " + std::to_string(target));
      if (!audio && format == 0) ShowFlashMessage(kFlashMs, PS(4125) + " " + std::to_string(target));
    }
    if (!audio && format == 0 && ctrl && countsBefore[kInsertSlot] == 0 && Song.TrackVars->EventCount[kInsertSlot] > 0)
      InsertDroppedTrack(target, countsBefore[target] > 0);
    if (audio) {
      if (DialogThru >= Now) dropEnd = DialogThru + 1;
    } else if (format == 0) {
      dropEnd = CeilTickToBar(TrackDataEndTick(target));
    } else {
      int32_t end = -1;
      for (int t = 1; t <= 48; ++t)
        if (Song.TrackVars->EventCount[t] != countsBefore[t]) end = std::max(end, TrackDataEndTick(t));
      if (end >= 0) dropEnd = CeilTickToBar(end);
    }
    anyMidi = anyMidi || !audio;
    first = false;
  }
  if (first) return;
  // The position moves on to the end of what was dropped.
  if (MainOptions.GetBool(MainOpt::AdvanceAfterFileDrop) && dropEnd >= 0) SetNow(dropEnd);
  MainMessage(WM_USER + 4, 0, false);
  Song.SongModified = true;
  if (anyMidi) UpdateSongEnd();
  BlastTheEntireOVUScreen();
}

void TArrangerWindow::InsertDroppedTrack(int32_t track, bool slide) {
  // The dropped data (in the last slot) goes in at Now; what the track held
  // from Now on moves later by the dropped length.
  EvPntr head = Song.TrackEventHeads[kInsertSlot], tail = Song.TrackEventTails[kInsertSlot];
  if (!head) return;
  const int32_t end = TrackDataEndTick(kInsertSlot);
  if (slide && end > Now) SlideTrackEvents(track, end - Now, Now, false, std::numeric_limits<int32_t>::max());
  Song.TrackEventHeads[kInsertSlot] = Song.TrackEventTails[kInsertSlot] = Song.TrackEventCursors[kInsertSlot] = nullptr;
  Song.TrackVars->EventCount[kInsertSlot] = 0;
  ScratchHead = head;
  ScratchTail = tail;
  MergeScratchIntoTrack(track, false);
  ScratchHead = ScratchTail = nullptr;
  RecountAllTrackEvents();
}

}  // namespace vx
