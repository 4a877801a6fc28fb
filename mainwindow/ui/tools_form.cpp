/*
 * Builds a column of eight text buttons from a table and makes each one stand in for a QAction
 * found by object name in the main form. The buttons hold no command code: a click triggers the
 * action, and the action's changed signal sets the button's enabled state. The widget also
 * registers a message target, whose handle goes into LastActiveWindow on activation. Its first
 * show and its closing store the on/off switch and the window's geometry in the settings.
 */
#include "mainwindow/ui/tools_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "editing/range_helpers.h"
#include "mainwindow/ui/main_form.h"
#include "settings/main_options.h"
#include "settings/window_positions.h"

namespace vx {

namespace {

struct TToolsButton {
  const char* Caption;
  int HintId;
  const char* Item;  // the main menu's item it runs
};
// The order matters: the constructor's click handler treats index 6 as Paste.
const TToolsButton kButtons[8] = {
    {"New", 4602, "MenuNew"},   {"Open", 4603, "MenuOpen"}, {"Save", 4604, "MenuSave"},
    {"Save As", 4605, "MenuSaveAs"}, {"Cut", 4606, "MenuCut"}, {"Copy", 4607, "MenuCopy"},
    {"Paste", 4608, "MenuPaste"}, {"Undo", 4609, "MenuUndo"},
};

void RecordPlacement(QWidget* w, WindowPlacementRec& p) {
  const QRect r = w->geometry();
  p.State = w->isMinimized() ? 1 : 0;
  p.Left = r.left();
  p.Top = r.top();
  p.Width = r.width();
  p.Height = r.height();
}

}  // namespace

TToolsForm::TToolsForm(TMainForm* form) : QWidget(form, Qt::Tool), form_(form) {
  setObjectName("ToolsWindow");
  handle_ = RegisterMessageTarget([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
  setAttribute(Qt::WA_DeleteOnClose);
  // Floats above the main window and hides with it when the program is minimised.
  setProperty("FloatingWindow", true);
  setProperty("helpContext", 49153);
  setWindowTitle(LanguageDLL ? QString::fromStdString(PS(1735)) : tr("Tools"));
  setMinimumWidth(80);
  resize(90, 8 * 30 + 12);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(2);
  for (int i = 0; i < 8; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
    b->setText(tr(kButtons[i].Caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFocusPolicy(Qt::NoFocus);
    if (MessageIdHeld(static_cast<uint16_t>(kButtons[i].HintId)))
      b->setToolTip(QString::fromStdString(PSHint(kButtons[i].HintId)));
    SpeedButtons[i] = b;
    column->addWidget(b);
    // The lookup runs once, here, so the main form's actions must exist before the palette is
    // built; a button whose action is missing stays disabled.
    QAction* item = form->findChild<QAction*>(QString::fromLatin1(kButtons[i].Item));
    if (!item) {
      b->setEnabled(false);
      continue;
    }
    b->setEnabled(item->isEnabled());
    // With b as context the connection ends when the button is destroyed, though the action lives
    // on.
    connect(item, &QAction::changed, b, [b, item] { b->setEnabled(item->isEnabled()); });
    connect(b, &QToolButton::clicked, this, [form, i, item] {
      // Paste: the one-track paste when exactly one track is chosen.
      if (i == 6 && CountSelectedMidiTracks() == 1)
        if (QAction* one = form->findChild<QAction*>("MenuOneTrackPaste"); one && one->isEnabled()) {
          one->trigger();
          return;
        }
      if (item->isEnabled()) item->trigger();
    });
  }
  column->addStretch(1);
}

TToolsForm::~TToolsForm() {
  // Clears the global first, or it would go on holding a handle that is no longer registered.
  if (LastActiveWindow == handle_) LastActiveWindow = NullWindow;
  UnregisterMessageTarget(handle_);
}

// The palette activated becomes the window activated last.
void TToolsForm::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) LastActiveWindow = handle_;
}

void TToolsForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A widget can be shown again after being hidden, so the flag limits the recording to the first
  // show.
  if (Initialized) return;
  MainOptions.SetByte(MainOpt::ToolsWindowSwitch, 1);
  RecordPlacement(this, WinPos.WindowPlacements[kPlacement]);
  Initialized = true;
}

void TToolsForm::closeEvent(QCloseEvent* e) {
  MainOptions.SetByte(MainOpt::ToolsWindowSwitch, 0);
  // Taken before the close goes on, since WA_DeleteOnClose destroys the widget afterwards.
  RecordPlacement(this, WinPos.WindowPlacements[kPlacement]);
  QWidget::closeEvent(e);
}

}  // namespace vx
