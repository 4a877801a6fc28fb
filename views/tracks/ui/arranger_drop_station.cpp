// The drop station on the Tracks window's top panel. Some programs want a
// dragged file to exist before the drag starts: a track dropped on the
// station's picture is rendered there (the quadrant under the drop picks WAV,
// M4A, WMA or MID), and the rendered file is then dragged from the station.
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <filesystem>

#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/ui/vx_form.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// Lets a track be turned into a finished file first and dragged to another program second. Drag
// events over the picture keep the quadrant in Arranger.DropStationFormat (0 for none, 1 to 4
// otherwise), and a drop posts a message instead of rendering inside the event. The message's
// handler renders the track in Arranger.RowDragTrack and lists the result in
// Arranger.DropFileSourceFiles, from which the second drag takes its URLs. A file in that list
// still belongs to the station and is deleted by the next ClearDropStation, so the list is emptied
// once a target has taken the file.
constexpr int32_t kStationDragThreshold = 15;
const QColor kStationIdle(166, 202, 240);
const QColor kStationGreen(0, 128, 0);
const char* const kQuadrantNames[] = {"", "wav", "m4a", "wma", "mid"};

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// Expects format 1 to 4: format 2 with "hover" gives "drop_station_m4a_hover.bmp". The idle
// picture has its own fixed name and is not built here.
std::string QuadrantPicture(uint8_t format, const char* state) {
  return std::string("drop_station_") + kQuadrantNames[format] + "_" + state + ".bmp";
}

}  // namespace

// Tries the language's own folder, then the common one, then the resources. The folder's letter
// comes from the code, so 1 gives "imagesA" and 10 gives "imagesJ". When no candidate exists the
// common path is still returned, and the picture then loads as an empty pixmap.
std::string DropStationImagePath(const std::string& name) {
  const std::string program = ProgramFolderPath();
  if (LanguageCode != 0) {
    const std::string p = program + "data/images" + static_cast<char>(64 + LanguageCode) + "/" + name;
    if (std::filesystem::exists(p)) return p;
  }
  const std::string p = program + "data/images/" + name;
  if (std::filesystem::exists(p)) return p;
  // The pictures the program ships.
  const std::string shipped = ResourceFolderPath() + "data/images/" + name;
  return std::filesystem::exists(shipped) ? shipped : p;
}

void TArrangerWindow::BuildDropStation() {
  auto* panel = new QLabel(QString::fromStdString(PS(4174)), StatusTopPanel);
  panel->setObjectName("DropStationPanel");
  panel->setGeometry(320, 1, 72, 42);
  panel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  // A label paints its Window colour only with this on; the green and idle states depend on it.
  panel->setAutoFillBackground(true);
  panel->setToolTip(QString::fromStdString(PSHint(4175)));
  panel->setAcceptDrops(true);
  panel->installEventFilter(this);
  // Under the Japanese interface the caption is drawn in the Japanese face.
  if (LanguageCode == 10) {
    QFont f = panel->font();
    f.setFamilies({JapaneseFontFamily(), f.family()});
    panel->setFont(f);
  }
  DropStationPanel = panel;
  DropStationImage = new QLabel(panel);
  DropStationImage->setObjectName("DropStationImage");
  DropStationImage->setGeometry(4, 2, 64, 28);
  DropStationImage->setScaledContents(true);
  DropStationImage->setToolTip(QString::fromStdString(PSHint(5545)));
  DropStationImage->setAcceptDrops(true);
  DropStationImage->installEventFilter(this);
  SetDropStationGreen(false);
  SetDropStationPicture("drop_station_normal.bmp");
  ShowOrHideDropStation(MainOptions.GetBool(MainOpt::AllowDragDrop));
}

void TArrangerWindow::ShowOrHideDropStation(bool show) {
  if (DropStationPanel) DropStationPanel->setVisible(show);
}

void TArrangerWindow::SetDropStationPicture(const std::string& name) {
  DropStationPicture = name;
  if (DropStationImage) DropStationImage->setPixmap(QPixmap(QString::fromStdString(DropStationImagePath(name))));
}

// The state is recorded even before the panel exists; only the repainting needs the panel.
void TArrangerWindow::SetDropStationGreen(bool green) {
  DropStationGreen = green;
  if (!DropStationPanel) return;
  QPalette p = DropStationPanel->palette();
  p.setColor(QPalette::Window, green ? kStationGreen : kStationIdle);
  DropStationPanel->setPalette(p);
}

// PrepareDragOut calls this before it picks a file name, because a quadrant left over from an
// earlier drop would otherwise decide the new extension.
void TArrangerWindow::ClearDropStation() {
  Arranger.DropStationFormat = 0;
  Arranger.DropStationHasFile = false;
  Arranger.DraggingFromDropStation = false;
  SetDropStationGreen(false);
  SetDropStationPicture("drop_station_normal.bmp");
  std::error_code ec;
  // Errors are swallowed: a file that can't be removed stays on disk, and the list forgets it all
  // the same.
  for (const std::string& f : Arranger.DropFileSourceFiles)
    if (std::filesystem::exists(f, ec)) std::filesystem::remove(f, ec);
  Arranger.DropFileSourceFiles.clear();
}

void TArrangerWindow::DropStationFeedback(QPoint inImage, bool inside) {
  if (Arranger.DraggingFromDropStation || !DropStationImage) return;
  const int w = DropStationImage->width(), h = DropStationImage->height();
  // On the 64 by 28 picture the halves split at x 32 and y 14, so point (40, 20) gives 1 + 1 + 2 =
  // 4, MID.
  if (inside && QRect(0, 0, w, h).contains(inImage)) {
    // Top-left WAV, top-right M4A, bottom-left WMA, bottom-right MID.
    const uint8_t format = uint8_t(1 + (inImage.x() >= w / 2 ? 1 : 0) + (inImage.y() >= h / 2 ? 2 : 0));
    // Drag moves arrive in quick succession; the picture is loaded from disk only when the
    // quadrant changes.
    if (format != Arranger.DropStationFormat) {
      Arranger.DropStationFormat = format;
      SetDropStationPicture(QuadrantPicture(format, "hover"));
    }
  } else if (Arranger.DropStationFormat != 0) {
    Arranger.DropStationFormat = 0;
    SetDropStationPicture("drop_station_normal.bmp");
  }
}

void TArrangerWindow::DropOnStation() {
  // While this is set, DragOutEnded leaves RowDragTrack alone for the render, and
  // PossiblyInitDragDrop starts no new drag.
  Arranger.DropStationRenderPending = true;
  PostMessage(handle_, kDropStationRenderMessage, 0, 0);
}

void TArrangerWindow::DropPostMessageTest() {
  // Cleared ahead of the checks, so that an early return can't leave track drags blocked.
  Arranger.DropStationRenderPending = false;
  const int32_t track = Arranger.RowDragTrack;
  if (!Song.TrackVars || track < 1 || track > 48) return;
  // The quadrant decides the file's type.
  Arranger.DragFilePath = UniqueFileName(Arranger.DragBasePath + DragFileExtension(Song.TrackVars->TrackType[track] != 1));
  const bool ok = RenderDraggedTrack(track, Arranger.DragFilePath);
  // Reset on success and failure alike, since the render was the last user of the dragged track's
  // number.
  Arranger.RowDragTrack = 0;
  if (!ok) {
    Arranger.DropStationFormat = 0;
    SetDropStationPicture("drop_station_normal.bmp");
    return;
  }
  Arranger.DropStationHasFile = true;
  SetDropStationGreen(true);
  SetDropStationPicture(QuadrantPicture(Arranger.DropStationFormat, "active"));
  Arranger.DropFileSourceFiles = {Arranger.DragFilePath};
}

// Carries URLs but not kTrackDragFormat, which marks a track drag. QDrag takes ownership of the
// returned object.
QMimeData* TArrangerWindow::DropStationMimeData() const {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const std::string& f : Arranger.DropFileSourceFiles) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
  data->setUrls(urls);
  return data;
}

void TArrangerWindow::PossiblyInitDropStationDragDrop(Qt::MouseButtons buttons) {
  if (Playing() || !(buttons & Qt::LeftButton)) return;
  // Must be set before exec, which returns only when the drag is over: the station's own drag
  // events read it meanwhile to refuse the file coming back.
  Arranger.DraggingFromDropStation = true;
  SetDropStationGreen(true);
  auto* drag = new QDrag(this);
  drag->setMimeData(DropStationMimeData());
  DropStationDragEnded(drag->exec(Qt::CopyAction) != Qt::IgnoreAction);
}

// A cancelled drag returns early with the file, the green panel and the picture kept, so the user
// can try again.
void TArrangerWindow::DropStationDragEnded(bool dropped) {
  Arranger.DraggingFromDropStation = false;
  if (!dropped) return;
  // The other program has the file: the station is idle again and keeps no
  // claim on it.
  Arranger.RowDragTrack = 0;
  Arranger.DropStationHasFile = false;
  Arranger.DropStationFormat = 0;
  SetDropStationGreen(false);
  SetDropStationPicture("drop_station_normal.bmp");
  // Emptied without deleting anything, as the target may still be reading the file.
  Arranger.DropFileSourceFiles.clear();
}

// Returning true consumes the event; events of other widgets and other types return false and go
// on to their normal handling.
bool TArrangerWindow::DropStationEvent(QObject* watched, QEvent* e) {
  if (!DropStationPanel || (watched != DropStationPanel && watched != DropStationImage)) return false;
  const bool onImage = watched == DropStationImage;
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* d = static_cast<QDragMoveEvent*>(e);
      const bool trackDrag = d->mimeData() && d->mimeData()->hasFormat(kTrackDragFormat) && !Arranger.DraggingFromDropStation;
      if (!trackDrag) {
        d->ignore();
        return true;
      }
      // Over the panel onImage is false, so the position, which is then in panel coordinates, goes
      // unused and any chosen quadrant is reset.
      DropStationFeedback(d->position().toPoint(), onImage);
      // Only the picture takes the drop; the panel around it gives the feedback.
      if (onImage) d->acceptProposedAction();
      else d->ignore();
      return true;
    }
    case QEvent::DragLeave:
      if (onImage) DropStationFeedback(QPoint(), false);
      return true;
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      if (!onImage || !d->mimeData() || !d->mimeData()->hasFormat(kTrackDragFormat) || Arranger.DraggingFromDropStation) {
        d->ignore();
        return true;
      }
      // Taken again from the drop point, so the format matches where the button was released.
      DropStationFeedback(d->position().toPoint(), true);
      d->acceptProposedAction();
      DropOnStation();
      return true;
    }
    case QEvent::MouseButtonPress: {
      const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
      Arranger.DropStationPressX = at.x();
      Arranger.DropStationPressY = at.y();
      return true;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      const QPoint at = m->globalPosition().toPoint();
      // The distance is measured per axis and must exceed 15: 15 pixels sideways starts nothing,
      // 16 does.
      const bool moved = std::abs(at.x() - Arranger.DropStationPressX) > kStationDragThreshold ||
                         std::abs(at.y() - Arranger.DropStationPressY) > kStationDragThreshold;
      if ((m->buttons() & Qt::LeftButton) && moved && Arranger.DropStationHasFile && !Arranger.DraggingFromDropStation &&
          MainOptions.GetBool(MainOpt::AllowDragDrop))
        PossiblyInitDropStationDragDrop(m->buttons());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vx
