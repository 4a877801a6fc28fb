// Dragging a track out of the program as a file: a drag on a strip's number
// label offers one file to the desktop's drag and drop; the file is written
// into the drag and drop folder only when the drop target asks for its data.
// The track leaves as a Standard MIDI File or as audio (WAV, or WMA, MP4, M4A
// or MP3 converted from a WAV), by the options, the keys held and the drop
// station's quadrant.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <array>
#include <filesystem>
#include <optional>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/range_commands.h"
#include "platform/paths.h"
#include "plugins/plugin_host_install.h"
#include "settings/drag_drop_folder.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "song/shared_globals.h"
#include "songfiles/smf_writer.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// A drag-out's drag loop is running (a move inside it starts no other).
bool DragOutRunning = false;

constexpr int32_t kFlashMs = 7000;
constexpr int32_t kLongFlashMs = 10000;
constexpr int32_t kSynthFlashMs = 15000;
constexpr int32_t kSynthPortHelp = 49227;
const char* const kAudioExtensions[] = {".WAV", ".WMA", ".MP4", ".M4A", ".MP3"};
// The station's quadrants: 1 WAV, 2 M4A, 3 WMA, 4 MID.
const char* const kQuadrantExtensions[] = {"", ".WAV", ".M4A", ".WMA", ".MID"};

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

std::string UpperExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// The offered file, written on the target's first request. The track drag's
// own format lets the program's windows tell it from files of the desktop.
class TDragOutMimeData : public QMimeData {
 public:
  TDragOutMimeData(TArrangerWindow* window, int32_t track, std::string path)
      : window_(window), track_(track), path_(std::move(path)) {}
  QStringList formats() const override { return {QStringLiteral("text/uri-list"), kTrackDragFormat}; }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType) const override {
    if (mime == kTrackDragFormat) return QByteArray::number(track_);
    if (mime != QStringLiteral("text/uri-list")) return {};
    if (!written_) {
      // The drop lands outside the program: no quadrant applies.
      Arranger.DropStationFormat = 0;
      written_ = window_->RenderDraggedTrack(track_, path_);
    }
    if (!*written_) return {};
    return QVariant(QList<QVariant>{QUrl::fromLocalFile(QString::fromStdString(path_))});
  }

 private:
  TArrangerWindow* window_;
  int32_t track_;
  std::string path_;
  mutable std::optional<bool> written_;
};

// From, Thru and the current track, put back when the render ends; From =
// Thru stands for the whole track (From 0 through endTick).
class TRangeKeeper {
 public:
  TRangeKeeper(int32_t track, int32_t endTick)
      : from_(FromValue), thru_(ThruValue), current_(Song.TrackVars->CurrentTrack) {
    if (FromValue == ThruValue) {
      FromValue = 0;
      ThruValue = endTick;
    }
    Song.TrackVars->CurrentTrack = track;
  }
  ~TRangeKeeper() {
    Song.TrackVars->CurrentTrack = current_;
    FromValue = from_;
    ThruValue = thru_;
  }

 private:
  int32_t from_, thru_, current_;
};

}  // namespace

const QString kTrackDragFormat = QStringLiteral("application/x-vxw-track");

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

std::string DragAudioExtension() {
  return kAudioExtensions[std::min<uint8_t>(MainOptions.GetByte(MainOpt::DragAudioAs), 4)];
}

bool DragMidiAsMidiFile() {
  if (Arranger.DropStationFormat >= 1 && Arranger.DropStationFormat <= 4) return Arranger.DropStationFormat == 4;
  return MainOptions.GetBool(MainOpt::DragMidiTracksAsFiles);
}

std::string DragFileExtension(bool audioTrack) {
  if (Arranger.DropStationFormat >= 1 && Arranger.DropStationFormat <= 4) return kQuadrantExtensions[Arranger.DropStationFormat];
  if (audioTrack) return DragAudioExtension();
  // One file either way: with a single modifier the extension decides.
  return DragMidiAsMidiFile() || (Arranger.DragShiftHeld && !Arranger.DragCtrlHeld) ? ".MID" : DragAudioExtension();
}

void TArrangerWindow::PossiblyInitDragDrop(int32_t track, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  if (Playing() || !(buttons & Qt::LeftButton) || DragOutRunning || Arranger.DropStationRenderPending) return;
  if (!MainOptions.GetBool(MainOpt::AllowDragDrop)) return;
  if (!PrepareDragOut(track, mods)) return;
  Arranger.RowDragTrack = track;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragOutMimeData(track));
  DragOutRunning = true;
  const bool dropped = drag->exec(Qt::CopyAction) != Qt::IgnoreAction;
  DragOutRunning = false;
  DragOutEnded(dropped);
}

void TArrangerWindow::DragOutEnded(bool dropped) {
  if (dropped) {
    Arranger.DropFileSourceFiles.clear();
  } else if (!Arranger.DropStationHintShown) {
    Arranger.DropStationHintShown = true;
    ShowFlashMessage(kLongFlashMs, PS(4173));
  }
  if (!Arranger.DropStationRenderPending) Arranger.RowDragTrack = 0;
}

bool TArrangerWindow::PrepareDragOut(int32_t track, Qt::KeyboardModifiers mods) {
  if (!Song.TrackVars || track < 1 || track > 48) return false;
  Arranger.DragCtrlHeld = mods & Qt::ControlModifier;
  Arranger.DragShiftHeld = mods & Qt::ShiftModifier;
  if (Song.TrackVars->EventCount[track] <= 0) {
    ShowFlashMessage(kFlashMs, PS(4167));
    return false;
  }
  const std::string song =
      CurrentSongFile.empty() ? PS(2296) : std::filesystem::path(CurrentSongFile).stem().string();
  const std::string name = TrackNames[track].empty() ? PS(4187) : TrackNames[track];
  // Both parts are cleaned, so the name stays inside the drag and drop folder.
  Arranger.DragBasePath = GetDragDropFolder() + SanitizeFileName(song) + "_" + SanitizeFileName(name);
  ClearDropStation();
  Arranger.DragFilePath = UniqueFileName(Arranger.DragBasePath + DragFileExtension(Song.TrackVars->TrackType[track] != 1));
  Arranger.DropFileSourceFiles = {Arranger.DragFilePath};
  return true;
}

QMimeData* TArrangerWindow::DragOutMimeData(int32_t track) { return new TDragOutMimeData(this, track, Arranger.DragFilePath); }

bool TArrangerWindow::RenderDraggedTrack(int32_t track, const std::string& path) {
  if (!Song.TrackVars || track < 1 || track > 48 || Song.TrackVars->EventCount[track] <= 0) return false;
  const bool audioTrack = Song.TrackVars->TrackType[track] != 1;
  const std::string ext = UpperExtension(path);
  if (audioTrack && ext == ".MID") {
    ShowFlashMessage(kLongFlashMs, PS(5640));
    Arranger.RowDragTrack = 0;
    Arranger.DropStationFormat = 0;
    SetDropStationPicture("drop_station_normal.bmp");
    return false;
  }
  if (!audioTrack && ext != ".MID" && !AnySoftSynthLoaded()) {
    ShowFlashMessage(kSynthFlashMs, PS(2734));
    Arranger.RowDragTrack = 0;
    return false;
  }
  if (!audioTrack && ext == ".MID") {
    // The track alone, copied to the song clipboard and written from there.
    std::array<bool, 49> keptSelection{};
    for (int t = 1; t <= 48; ++t) {
      keptSelection[t] = Song.TrackVars->Selected[t];
      Song.TrackVars->Selected[t] = false;
    }
    bool ok = false;
    {
      const TRangeKeeper range(track, Song.TimeVars ? Song.TimeVars->EndTick : 0);
      Song.TrackVars->Selected[track] = true;
      CopySongRange(false);
      SmfWriterVars.SkipNameOnlyTracks = true;
      WriteMIDIFile(path, true, false, false);
      SmfWriterVars.SkipNameOnlyTracks = false;
      ok = FileIOError == 0;
    }
    for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = keptSelection[t];
    return ok;
  }
  // Audio: a WAV straight into place, or a WAV beside it handed to the encoder.
  const std::string wave = ext == ".WAV" ? path : GetDragDropFolder() + "DROP_TEMP.WAV";
  std::error_code ec;
  std::filesystem::remove(wave, ec);
  bool ok = false;
  {
    const TRangeKeeper range(track, Song.TimeVars ? (audioTrack ? Song.TimeVars->AudioEndTick : Song.TimeVars->EndTick) : 0);
    if (audioTrack) ok = ArrangerServices.SaveAudioTrackAsWave && ArrangerServices.SaveAudioTrackAsWave(wave);
    else ok = RenderMidiTrackToWave(wave, true);
  }
  if (!ok || ext == ".WAV") return ok;
  if (ext == ".MP3") ShowFlashMessage(kFlashMs, PS(5368) + " : " + path);
  ok = ArrangerServices.EncodeWaveFile && ArrangerServices.EncodeWaveFile(wave, path);
  std::filesystem::remove(wave, ec);
  return ok && std::filesystem::exists(path, ec);
}

bool RenderMidiTrackToWave(const std::string& fileName, bool rangeOnly) {
  if (!Song.TrackVars) return false;
  const int32_t t = Song.TrackVars->CurrentTrack;
  if (t < 1 || t > 48 || Song.TrackVars->TrackType[t] != 1) {
    ShowErrorBox(PS(2732), "");
    return false;
  }
  if (Song.TrackVars->EventCount[t] <= 0) {
    ShowErrorBox(PS(2733), "");
    return false;
  }
  // A track on a soft-synth port renders there; others through port 32, or
  // (asked for a file) through the soft-synth port the user picks.
  int8_t slot = Song.TrackVars->Port[t] >= 17 && Song.TrackVars->Port[t] <= 32 ? int8_t(Song.TrackVars->Port[t]) : 32;
  if (fileName == "~" && (Song.TrackVars->Port[t] < 17 || Song.TrackVars->Port[t] > 32) &&
      !RunMidiPortDialog(slot, false, false, true, kSynthPortHelp, nullptr))
    return false;
  if (!ArrangerServices.MixdownSongToWave) return false;
  // Only this track sounds: every other slot's selection and count is
  // cleared for the render and put back after it.
  const uint8_t keptPort = Song.TrackVars->Port[t];
  std::array<bool, 97> keptSelected{};
  std::array<int32_t, 97> keptCounts{};
  for (int s = 1; s <= 96; ++s) {
    keptSelected[s] = Song.TrackVars->Selected[s];
    keptCounts[s] = Song.TrackVars->EventCount[s];
    Song.TrackVars->Selected[s] = false;
    Song.TrackVars->EventCount[s] = 0;
  }
  Song.TrackVars->Port[t] = uint8_t(slot);
  Song.TrackVars->Selected[t] = true;
  Song.TrackVars->EventCount[t] = keptCounts[t];
  const bool ok = ArrangerServices.MixdownSongToWave(fileName, rangeOnly, fileName == "~" ? "" : "~");
  for (int s = 1; s <= 96; ++s) {
    Song.TrackVars->Selected[s] = keptSelected[s];
    Song.TrackVars->EventCount[s] = keptCounts[s];
  }
  Song.TrackVars->Port[t] = keptPort;
  return ok;
}

}  // namespace vx
