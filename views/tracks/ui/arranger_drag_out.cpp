// Dragging a track out of the program as a file: a drag on a strip's number
// label offers one file to the desktop's drag and drop; the file is written
// into the drag and drop folder only when the drop target asks for its data.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <array>
#include <filesystem>
#include <optional>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "editing/ui/range_commands.h"
#include "platform/paths.h"
#include "settings/program_start.h"
#include "settings/transport.h"
#include "songfiles/smf_writer.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

int32_t RowDragTrack = 0;
bool DragCtrlHeld = false, DragShiftHeld = false;
std::string DragBasePath, DragFilePath;
bool DragMidiAsMidi = true;
std::string DragDropFolderName;

namespace {

constexpr int32_t kFlashMs = 7000;
constexpr int32_t kSynthFlashMs = 15000;

bool Playing() { return Switches && Switches->ClockRunning.load(); }

// The file offered to the drop target; written on the target's first request.
class TDragOutMimeData : public QMimeData {
 public:
  TDragOutMimeData(TArrangerWindow* window, int32_t track, std::string path)
      : window_(window), track_(track), path_(std::move(path)) {}
  QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType) const override {
    if (mime != QStringLiteral("text/uri-list")) return {};
    if (!written_) written_ = window_->RenderDraggedTrack(track_, path_);
    if (!*written_) return {};
    return QVariant(QList<QVariant>{QUrl::fromLocalFile(QString::fromStdString(path_))});
  }

 private:
  TArrangerWindow* window_;
  int32_t track_;
  std::string path_;
  mutable std::optional<bool> written_;
};

}  // namespace

std::string GetDragDropFolder() {
  std::error_code ec;
  if (DragDropFolderName.empty() || !std::filesystem::is_directory(DragDropFolderName, ec))
    DragDropFolderName = (std::filesystem::path(ProgramFolderPath()) / "DragDrop").string();
  std::filesystem::create_directories(DragDropFolderName, ec);
  std::string folder = DragDropFolderName;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string SanitizeFileName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    switch (c) {
      case ':': c = '_'; break;
      case '\\': case '/': case '*': case '?': c = '-'; break;
      case '"': c = '\''; break;
      case '<': c = '('; break;
      case '>': c = ')'; break;
      default: break;
    }
  }
  return out;
}

std::string UniqueFileName(const std::string& name) {
  const std::filesystem::path p(name);
  const std::string stem = (p.parent_path() / p.stem()).string();
  const std::string ext = p.extension().string();
  std::error_code ec;
  for (int n = 0; n < 1000000; ++n) {
    const std::string candidate = stem + "_" + std::to_string(n) + ext;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
  return name;
}

std::string DragFileExtension(bool audioTrack) {
  if (audioTrack) return ".WAV";
  return DragMidiAsMidi || (DragShiftHeld && !DragCtrlHeld) ? ".MID" : ".WAV";
}

void TArrangerWindow::PossiblyInitDragDrop(int32_t track, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  if (Playing() || !(buttons & Qt::LeftButton) || RowDragTrack != 0) return;
  if (!PrepareDragOut(track, mods)) return;
  RowDragTrack = track;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragOutMimeData(track));
  drag->exec(Qt::CopyAction);
  RowDragTrack = 0;
}

bool TArrangerWindow::PrepareDragOut(int32_t track, Qt::KeyboardModifiers mods) {
  if (!TrackVars || track < 1 || track > 48) return false;
  DragCtrlHeld = mods & Qt::ControlModifier;
  DragShiftHeld = mods & Qt::ShiftModifier;
  if (TrackVars->EventCount[track] <= 0) {
    ShowFlashMessage(kFlashMs, PS(4167));
    return false;
  }
  const std::string song =
      CurrentSongFile.empty() ? PS(2296) : std::filesystem::path(CurrentSongFile).stem().string();
  const std::string name = TrackNames[track].empty() ? PS(4187) : TrackNames[track];
  // Both parts are cleaned, so the name stays inside the drag and drop folder.
  DragBasePath = GetDragDropFolder() + SanitizeFileName(song) + "_" + SanitizeFileName(name);
  const bool audio = TrackVars->TrackType[track] != 1;
  DragFilePath = UniqueFileName(DragBasePath + DragFileExtension(audio));
  return true;
}

bool TArrangerWindow::RenderDraggedAudioTrack(int32_t track, const std::string& path) {
  if (!ArrangerServices.SaveAudioTrackAsWave) return false;
  // The dragged track's range (the whole track up to the audio end when From
  // = Thru) is written with the track made current; all three come back after.
  const int32_t keptFrom = FromValue, keptThru = ThruValue, keptCurrent = TrackVars->CurrentTrack;
  if (FromValue == ThruValue) {
    FromValue = 0;
    ThruValue = TimeVars ? TimeVars->AudioEndTick : 0;
  }
  TrackVars->CurrentTrack = track;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  const bool ok = ArrangerServices.SaveAudioTrackAsWave(path);
  TrackVars->CurrentTrack = keptCurrent;
  FromValue = keptFrom;
  ThruValue = keptThru;
  return ok;
}

QMimeData* TArrangerWindow::DragOutMimeData(int32_t track) { return new TDragOutMimeData(this, track, DragFilePath); }

bool TArrangerWindow::RenderDraggedTrack(int32_t track, const std::string& path) {
  if (!TrackVars || track < 1 || track > 48 || TrackVars->EventCount[track] <= 0) return false;
  const bool midiFile = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".MID") == 0);
  if (TrackVars->TrackType[track] != 1) return RenderDraggedAudioTrack(track, path);
  if (!midiFile) {
    // A MIDI track leaves as audio only through a loaded soft synth (none can
    // be loaded in this build, so the render is refused either way).
    if (!TransportAudioHooks.AnySoftSynthLoaded || !TransportAudioHooks.AnySoftSynthLoaded())
      ShowFlashMessage(kSynthFlashMs, PS(2734));
    return false;
  }
  const int32_t keptFrom = FromValue, keptThru = ThruValue, keptCurrent = TrackVars->CurrentTrack;
  std::array<bool, 49> keptSelection{};
  for (int t = 1; t <= 48; ++t) {
    keptSelection[t] = TrackVars->Selected[t];
    TrackVars->Selected[t] = false;
  }
  if (FromValue == ThruValue) {
    FromValue = 0;
    ThruValue = TimeVars ? TimeVars->EndTick : 0;
  }
  TrackVars->CurrentTrack = track;
  TrackVars->Selected[track] = true;
  CopySongRange(false);
  SkipNameOnlyTracks = true;
  WriteMIDIFile(path, true, false, false);
  SkipNameOnlyTracks = false;
  const bool ok = FileIOError == 0;
  for (int t = 1; t <= 48; ++t) TrackVars->Selected[t] = keptSelection[t];
  TrackVars->CurrentTrack = keptCurrent;
  FromValue = keptFrom;
  ThruValue = keptThru;
  return ok;
}

}  // namespace vx
