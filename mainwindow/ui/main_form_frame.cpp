// The main window's frame: the Window menu's arrangement commands, showing
// and hiding the tool-bar area and the piano panel, the transport strip's
// place, the frame's resize bookkeeping, window setups and the DAW plug-in
// mode commands.
#include <QApplication>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "settings/track_services.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_piano.h"
#include "mainwindow/ui/message_hook.h"
#include "mainwindow/ui/window_arrangement.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "views/performance/ui/piano_settings_dialog.h"

namespace vx {

namespace {

constexpr int kToolBarAreaHeight = 156;

// A panel painted with a vertical gradient, with or without a black
// one-pixel frame: the tool-bar groups go from (232, 230, 230) to
// (202, 202, 202) inside a frame, the panel behind them from (194, 195, 195)
// to (101, 101, 101) without one.
class TGradientPanel : public QFrame {
 public:
  TGradientPanel(QWidget* parent, QColor top, QColor bottom, bool framed)
      : QFrame(parent), top_(top), bottom_(bottom), framed_(framed) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top_);
    g.setColorAt(1, bottom_);
    p.fillRect(rect(), g);
    if (!framed_) return;
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  QColor top_, bottom_;
  bool framed_;
};

QString Caption(int id, int maxChars) { return QString::fromStdString(PS(id)).left(maxChars); }

// The position panel row sits in the transport strip: it is shown and hidden
// through its place there.
void ShowPanelRow(QToolBar* strip, QWidget* row, bool show) {
  for (QAction* a : strip->actions())
    if (strip->widgetForAction(a) == row) a->setVisible(show);
  row->setVisible(show);
}

}  // namespace

void TMainForm::BuildFrameCommands() {
  BuildLayoutWatch();
  InstallMessageHook(this);

  // The tool-bar area above the transport strip; its groups are laid out
  // into it. The big piano panel stays hidden until the sizeable piano exists.
  auto* area = new QToolBar(tr("Tool Bar"), this);
  area->setObjectName("ToolBarArea");
  area->setMovable(false);
  area->setFloatable(false);
  PanelWithCanvas2 = new TGradientPanel(area, QColor(194, 195, 195), QColor(101, 101, 101), false);
  PanelWithCanvas2->setObjectName("PanelWithCanvas2");
  PanelWithCanvas2->setFixedHeight(kToolBarAreaHeight);
  PanelWithCanvas2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  area->addWidget(PanelWithCanvas2);
  Panel3 = new TGradientPanel(this, QColor(232, 230, 230), QColor(202, 202, 202), true);
  Panel3->setObjectName("Panel3");
  Panel3->hide();
  Panel5 = TransportBar;
  insertToolBar(TransportBar, area);
  insertToolBarBreak(TransportBar);

  MenuTile = WindowMenu->addAction(tr("&Tile"));
  MenuTile->setObjectName("MenuTile");
  connect(MenuTile, &QAction::triggered, this, [this] { MenuTileClick(); });
  MenuCascade = WindowMenu->addAction(tr("&Cascade"));
  MenuCascade->setObjectName("MenuCascade");
  connect(MenuCascade, &QAction::triggered, this, [this] { MenuCascadeClick(); });
  MenuArrangeIcons = WindowMenu->addAction(tr("Arrange &Icons"));
  MenuArrangeIcons->setObjectName("MenuArrangeIcons");
  connect(MenuArrangeIcons, &QAction::triggered, this, [this] { MenuArrangeIconsClick(); });
  MenuCloseall = WindowMenu->addAction(tr("C&lose all"));
  MenuCloseall->setObjectName("MenuCloseall");
  connect(MenuCloseall, &QAction::triggered, this, [this] { MenuCloseallClick(); });
  WindowMenu->addSeparator();
  MenuDefaultWindowSetup = WindowMenu->addAction(tr("&Normalize Window Setup"));
  MenuDefaultWindowSetup->setObjectName("MenuDefaultWindowSetup");
  connect(MenuDefaultWindowSetup, &QAction::triggered, this, [this] { ApplyDefaultWindowSetup(); });

  OptionsMenu->addSeparator();
  MenuHideToolBar = OptionsMenu->addAction(Caption(289, 70));
  MenuHideToolBar->setObjectName("MenuHideToolBar");
  MenuHideToolBar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  connect(MenuHideToolBar, &QAction::triggered, this, [this] { MenuHideToolBarClick(); });
  MenuHidePiano = OptionsMenu->addAction(Caption(291, 60));
  MenuHidePiano->setObjectName("MenuHidePiano");
  connect(MenuHidePiano, &QAction::triggered, this, [this] { MenuHidePianoClick(); });
  MenuPianoSettings = OptionsMenu->addAction(tr("Piano Settin&gs..."));
  MenuPianoSettings->setObjectName("MenuPianoSettings");
  connect(MenuPianoSettings, &QAction::triggered, this, [] { RunPianoSettingsDialog(); });
  MenuStartDAWPluginMode = OptionsMenu->addAction(QString::fromStdString(PS(4158)));
  MenuStartDAWPluginMode->setObjectName("MenuStartDAWPluginMode");
  connect(MenuStartDAWPluginMode, &QAction::triggered, this, [this] { SetDawPluginMode(!WindowLayoutVars.DawPluginMode); });
  SetTotalToolHeight();
}

void TMainForm::MenuTileClick() { TileChildren(ClientArea); }
void TMainForm::MenuCascadeClick() { CascadeChildren(ClientArea); }

void TMainForm::MenuArrangeIconsClick() {
  // Minimised children line up along the client area's bottom edge.
  const int bottom = ClientArea->viewport()->height();
  int x = 0;
  for (QMdiSubWindow* sub : ClientArea->subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isMinimized()) continue;
    if (x > 0 && x + sub->width() > ClientArea->viewport()->width()) x = 0;
    sub->move(x, bottom - sub->height());
    x += sub->width();
  }
}

void TMainForm::MenuCloseallClick() {
  // Every shown child, last to first, is minimised: nothing is destroyed, and
  // each comes back with its contents from its icon or the Window menu. The
  // icons line up along the client area's bottom edge.
  const QList<QMdiSubWindow*> subs = ClientArea->subWindowList(QMdiArea::CreationOrder);
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if ((*it)->isVisible() && !(*it)->isMinimized()) (*it)->showMinimized();
  MenuArrangeIconsClick();
}

void TMainForm::MenuHideToolBarClick() {
  ToggleToolBarState();
  WriteIniSettings();
}

void TMainForm::MenuHidePianoClick() { TogglePianoState(); }

void TMainForm::SetTotalToolHeight() {
  const bool tool = Ini.ToolBarVisible != 0, piano = Ini.PianoVisible != 0 && Panel3 && Panel3->isVisible();
  const int toolArea = tool ? kToolBarAreaHeight : 0;
  const int transport = Panel5 && !Panel5->isHidden() ? Panel5->sizeHint().height() : 0;
  const int pianoPanel = piano && Panel3 ? Panel3->height() : 0;
  TotalToolHeight = TotalToolHeightFor(tool, piano, toolArea, transport, pianoPanel);
}

void TMainForm::ToggleToolBarState() {
  Ini.ToolBarVisible = Ini.ToolBarVisible ? 0 : 1;
  if (Ini.ToolBarVisible) {
    MenuHideToolBar->setText(Caption(289, 70));
    StatusPanel2->clear();
    PanelWithCanvas2->setFixedHeight(kToolBarAreaHeight);
    PanelWithCanvas2->parentWidget()->show();
    ShowPanelRow(TransportBar, Panel1, true);
  } else {
    MenuHideToolBar->setText(Caption(288, 70));
    StatusPanel2->setText(QString::fromStdString(PS(5695)));
    PanelWithCanvas2->setFocus();
    statusBar()->repaint();
    ShowPanelRow(TransportBar, Panel1, false);
    PanelWithCanvas2->setFixedHeight(0);
    PanelWithCanvas2->parentWidget()->hide();
  }
  // The heights once the parts are shown or hidden.
  SetTotalToolHeight();
  MenuHideToolBar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  MenuArrangeIconsClick();
}

void TMainForm::TogglePianoState() {
  Ini.PianoVisible = Ini.PianoVisible ? 0 : 1;
  MenuHidePiano->setText(Caption(Ini.PianoVisible ? 290 : 291, 60));
  SetTotalToolHeight();
  // The keyboards start again without lit keys.
  ClearPianoNotes();
  if (PianoBar) PianoBar->setVisible(Ini.PianoVisible != 0);
  if (Ini.PianoVisible) {
    PossiblyMakeBigPianoVisible();
  } else {
    Panel3->hide();
  }
  MenuArrangeIconsClick();
}

void TMainForm::PossiblyMakeBigPianoVisible() {
  // The sizeable piano has a tool bar row of its own; the main window's tool
  // bar layout places it with the transport strip.
  if (Ini.PianoVisible && PianoBar) PianoBar->setVisible(true);
}

void TMainForm::TogglePanel5Location() {
  if (!Panel5 || !Panel5->isVisible()) return;
  TransportAtBottom = !TransportAtBottom;
  removeToolBar(TransportBar);
  addToolBar(TransportAtBottom ? Qt::BottomToolBarArea : Qt::TopToolBarArea, TransportBar);
  TransportBar->show();
  PossiblyMakeBigPianoVisible();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  AdjustToolbarWidths();
  PossiblyRecalcBigPianoLowestNote(contentsRect().width(), width());
  if (!MainWin.MainFormCreated) NoteFrameResize(FrameResize, event->size().width(), event->size().height());
  if (FrameResize.RelayoutNeeded && !MainWin.ClosingDown && MainWin.StartupFinished &&
      MainOptions.GetByte(MainOpt::ResizeCascadesChildren) != 0)
    MenuCascadeClick();
  FrameResize.RelayoutNeeded = false;
}

}  // namespace vx
