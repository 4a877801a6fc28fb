// Audio import in the main window: the Insert Wave File and Batch File
// Conversion items, and audio files dropped onto the window.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "editing/import/audio_import.h"
#include "editing/import/ui/audio_import_install.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/batch_convert_dialog.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/preferences_install.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

bool ClockIsRunning() { return Song.Switches && Song.Switches->ClockRunning; }

// Takes files dropped onto the main window into the song: each goes through
// the file loader as a drop onto the current track, and a song file opens.
class TFileDropFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DragEnter) {
      auto* e = static_cast<QDragEnterEvent*>(event);
      // A track dragged out of the Tracks window (or the drop station's file)
      // released over the program brings nothing in.
      if (e->mimeData()->hasUrls() && !e->mimeData()->hasFormat(kTrackDragFormat) && !Arranger.DraggingFromDropStation) {
        e->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      const QList<QUrl> urls = e->mimeData()->urls();
      e->acceptProposedAction();
      DropWithCtrl = e->modifiers().testFlag(Qt::ControlModifier);
      for (const QUrl& url : urls) {
        if (!url.isLocalFile() || ClockIsRunning()) continue;
        const std::string file = url.toLocalFile().toStdString();
        // A song file has no tracks to give: it opens as File > Open does.
        const TLoadPath path = ChooseLoadPath(file);
        if (path == TLoadPath::Native || path == TLoadPath::Accompaniment) {
          if (!AskSaveChanges()) break;
          LoadAFile(file, true, false, false);
          ApplyAudioFormatChange();
        } else {
          LoadAFile(file, true, true, true);
        }
      }
      DropWithCtrl = false;
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void TMainForm::BuildAudioImportMenus() {
  QAction* insertWave = new QAction(tr("Insert &Wave File..."), this);
  insertWave->setObjectName(QStringLiteral("InsertWaveFile"));
  insertWave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
  FileMenu->insertAction(MenuSave, insertWave);
  connect(insertWave, &QAction::triggered, this, [] {
    if (ClockIsRunning()) return;
    ImportWaveCommand();
    // A file kept in its own format changed the song's: the devices and the
    // plug-ins take it.
    ApplyAudioFormatChange();
  });
  QAction* batch = new QAction(tr("&Batch File Conversion..."), this);
  batch->setObjectName(QStringLiteral("BatchConvert"));
  FileMenu->insertAction(MenuSave, batch);
  connect(batch, &QAction::triggered, this, [] { RunBatchConvert(); });
  setAcceptDrops(true);
  installEventFilter(new TFileDropFilter(this));
}

}  // namespace vx
