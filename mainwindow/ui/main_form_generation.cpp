#include "mainwindow/ui/main_form_generation.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QToolButton>
#include <filesystem>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_pickers.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/file_dialogs.h"
#include "editing/generation/accomp_generation.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"

namespace vx {

namespace {

void Refresh(TMainForm& form) {
  if (form.ToolBars) form.ToolBars->ShowSongTitle();
  form.UpdateTitleAndPunchState();
  form.activateWindow();
}

// A click on the read-only style name box chooses a style.
class TStyleBoxClick : public QObject {
 public:
  explicit TStyleBoxClick(TMainForm& form) : QObject(&form), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      // The accompaniment program's style chooser; the song keeps its style
      // when nothing is chosen.
      std::string style = SongStyle;
      if (RunMidiStyleChooser(style, kSongStyleLength)) {
        SongStyle = style;
        Refresh(form_);
      }
      return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  TMainForm& form_;
};

}  // namespace

void BuildGenerationMenus(TMainForm& form) {
  if (QAction* add = form.findChild<QAction*>("MenuAddHNTracks"))
    QObject::connect(add, &QAction::triggered, &form, [&form] {
      if (MakeFirstEightAccompTracks()) Refresh(form);
    });
  if (QAction* convert = form.findChild<QAction*>("MenuConvertHNTracks"))
    QObject::connect(convert, &QAction::triggered, &form, [&form] {
      if (MakeAccompTracksOrdinary()) Refresh(form);
    });
  TToolBars* bars = form.ToolBars;
  if (!bars) return;
  // The Generate button drops the Generate menu down (main_form_generate.cpp).
  if (bars->LMDEdit2) bars->LMDEdit2->installEventFilter(new TStyleBoxClick(form));
}

}  // namespace vx
