// Every window the Window menu opens, on a 1280x800 screen of a private X
// server (Xvfb), through the program's own start-up with a real song: no
// window or control lies outside the main window's visible part, no control
// outside its own window, and no caption is wider (or taller) than the
// control that shows it. The Preferences pages are checked the same way.
// Screenshots of the main window, the Preferences and the Mixer go to
// <build>/screenshots (screen_1280x800_*). Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QPointer>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ui/controls/bmp_controls.h"
#include "core/ui/modal_run.h"
#include "platform/ui/qt_message_pump.h"
#include "setup/ui/preferences_dialog.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/x_server.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

pid_t g_xvfb = 0;

// The text a control shows: mnemonic marks removed, "&&" kept as "&".
QString Shown(QString t) {
  t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  t.remove('&');
  t.replace(QChar(1), '&');
  return t;
}

std::string Name(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName().toStdString();
  QString n = QString::fromLatin1(w->metaObject()->className());
  if (auto* l = qobject_cast<const QLabel*>(w)) n += " \"" + l->text() + "\"";
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) n += " \"" + b->text() + "\"";
  return n.toStdString();
}

// A child laid directly on its window (a dialog, or the form inside a child
// window of the client area), where it is cut off when it lies outside.
bool OnItsWindow(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  return parent && (parent->isWindow() || qobject_cast<const QMdiSubWindow*>(parent->parentWidget()));
}

// A list that scrolls its rows itself (the Tracks window's strips): its last
// row may stand partly below, as in any list.
bool ScrolledByItsParent(const QWidget* w) {
  for (const QScrollBar* bar : w->parentWidget()->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
    if (bar->isVisible()) return true;
  return false;
}

bool ShowsNothing(const QWidget* w) {
  auto* l = qobject_cast<const QLabel*>(w);
  return l && l->text().isEmpty() && l->pixmap().isNull();
}

// The window a control belongs to, as the user would name it.
std::string WindowName(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(p)) return sub->windowTitle().toStdString();
    if (p->isWindow()) return (p->windowTitle().isEmpty() ? Name(p) : p->windowTitle().toStdString());
  }
  return "?";
}

bool InsideScrolledContent(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
  return false;
}

std::string Px(int need, int has) { return ": needs " + std::to_string(need) + " px, has " + std::to_string(has); }

// Captions wider or taller than their controls, and controls that lie
// outside their parent (cut off where the user cannot reach them).
void CheckControls(QWidget* root, std::set<std::string>& faults) {
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    if (!w->isVisible() || w->width() <= 0) continue;
    const std::string where = WindowName(w) + " / " + Name(w);
    const QFontMetrics fm = w->fontMetrics();
    if (w != root && !w->isWindow() && OnItsWindow(w) && !ShowsNothing(w) && !ScrolledByItsParent(w) && !InsideScrolledContent(w, root) &&
        !qobject_cast<QMdiSubWindow*>(w)) {
      const QRect inParent = w->geometry();
      const QRect parent = w->parentWidget()->rect();
      if (!parent.adjusted(-1, -1, 1, 1).contains(inParent))
        faults.insert(where + ": outside its window (" + std::to_string(inParent.right()) + "," +
                      std::to_string(inParent.bottom()) + " in " + std::to_string(parent.width()) + "x" +
                      std::to_string(parent.height()) + ")");
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      const QString text = l->text();
      if (text.isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) continue;
      const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
      if (l->wordWrap()) {
        const int need = l->heightForWidth(l->width());
        if (need > l->height() + 1) faults.insert(where + " \"" + text.toStdString() + "\" wrapped" + Px(need, l->height()));
        continue;
      }
      const QStringList lines = Shown(text).split('\n');
      int width = 0;
      for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
      const int indent = l->indent() > 0 ? l->indent() : 0;
      // A caption written upwards runs along the label's height.
      const int room = dynamic_cast<TLkbmVertLabel*>(l) ? cr.height() : cr.width();
      if (width + indent > room + 1)
        faults.insert(where + " \"" + text.toStdString() + "\"" + Px(width + indent, room));
      if (dynamic_cast<TLkbmVertLabel*>(l)) continue;
      const int height = fm.lineSpacing() * (static_cast<int>(lines.size()) - 1) + fm.ascent() + fm.descent();
      if (height > cr.height() + 1)
        faults.insert(where + " \"" + text.toStdString() + "\" cut in height" + Px(height, cr.height()));
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      auto* b = static_cast<QAbstractButton*>(w);
      if (b->text().isEmpty()) continue;
      const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
      const int indicator = w->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                                    nullptr, w) +
                            w->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                                    nullptr, w);
      const int need = indicator + fm.horizontalAdvance(Shown(b->text()));
      if (need > w->width() + 1) faults.insert(where + " \"" + b->text().toStdString() + "\"" + Px(need, w->width()));
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
      if (b->text().isEmpty()) continue;
      const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
      const int need = fm.horizontalAdvance(Shown(b->text())) + icon + 6;
      if (need > w->width() + 1) faults.insert(where + " \"" + b->text().toStdString() + "\"" + Px(need, w->width()));
    } else if (auto* t = qobject_cast<QToolButton*>(w)) {
      if (t->text().isEmpty() || t->toolButtonStyle() != Qt::ToolButtonTextOnly || !t->icon().isNull()) continue;
      const int need = fm.horizontalAdvance(Shown(t->text())) + 6;
      if (need > w->width() + 1) faults.insert(where + " \"" + t->text().toStdString() + "\"" + Px(need, w->width()));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      if (g->title().isEmpty()) continue;
      const int need = fm.horizontalAdvance(Shown(g->title())) + 16;
      if (need > w->width() + 1) faults.insert(where + " \"" + g->title().toStdString() + "\"" + Px(need, w->width()));
    }
  }
}

// Fields and captions that lie over one another in one parent.
bool IsField(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
         qobject_cast<const QRadioButton*>(w) || qobject_cast<const QPushButton*>(w);
}

void CheckOverlaps(QWidget* root, std::set<std::string>& faults) {
  QList<QWidget*> parents = root->findChildren<QWidget*>();
  parents.prepend(root);
  for (QWidget* parent : parents) {
    if (!parent->isVisible()) continue;
    std::vector<QWidget*> fields;
    for (QObject* o : parent->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible() && !w->isWindow() && IsField(w)) fields.push_back(w);
    for (size_t i = 0; i < fields.size(); ++i)
      for (size_t j = i + 1; j < fields.size(); ++j) {
        const QRect both = fields[i]->geometry().intersected(fields[j]->geometry());
        if (both.width() > 2 && both.height() > 2)
          faults.insert(WindowName(parent) + " / " + Name(fields[i]) + " lies over " + Name(fields[j]));
      }
  }
}

class WindowFitScreen : public test::ProgramTest {
 protected:
  void SetUp() override {
    if (g_xvfb == 0) GTEST_SKIP() << "needs Xvfb";
    ProgramTest::SetUp();
    // Every dialog a Window menu item opens is checked, then closed; the
    // Preferences are checked page by page.
    SetModalHook([this](QDialog* d) {
      QPointer<QDialog> guard(d);
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        dialogs.push_back(Name(guard));
        CheckWindow(guard);
        if (auto* prefs = qobject_cast<TTabbedPreferencesDlg*>(guard.data())) {
          prefsChecked = true;
          test::SaveScreenshot(prefs, "screen_1280x800_preferences");
          if (QTabWidget* pages = prefs->findChild<QTabWidget*>())
            for (int i = 0; i < pages->count(); ++i) {
              pages->setCurrentIndex(i);
              for (int k = 0; k < 3; ++k) QApplication::processEvents();
              if (i > 0) test::SaveScreenshot(prefs, QStringLiteral("screen_1280x800_preferences_page%1").arg(i + 1));
              CheckControls(prefs, faults);
              CheckOverlaps(prefs, faults);
            }
        }
        Press(guard, QMessageBox::No);
      });
    });
    // A modal window that did not come through the hook is closed after a
    // while, so that the test never waits for a user.
    watchdog_ = std::make_unique<QTimer>();
    watchdog_->setInterval(3000);
    QObject::connect(watchdog_.get(), &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal == lastModal_) {
        faults.insert(WindowName(modal) + ": a modal window the test could not answer");
        modal->close();
      }
      lastModal_ = modal;
    });
    watchdog_->start();
  }

  void TearDown() override {
    watchdog_.reset();
    ProgramTest::TearDown();
  }

  void Trigger(QAction* a) {
    a->trigger();
    for (int i = 0; i < 8; ++i) Pump();
  }

  // A window's controls, and its place: a child of the client area inside
  // the area's visible part, a window of its own inside the main window.
  void CheckWindow(QWidget* w) {
    const QRect area(QPoint(0, 0), form->ClientArea->viewport()->size());
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
      if (!area.contains(sub->geometry()))
        faults.insert(sub->windowTitle().toStdString() + ": outside the client area (" +
                      std::to_string(sub->geometry().right()) + "," + std::to_string(sub->geometry().bottom()) +
                      " in " + std::to_string(area.width()) + "x" + std::to_string(area.height()) + ")");
      // The title bar shows the whole title.
      const int buttons = 3 * sub->style()->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, sub) + 16;
      const int need = sub->fontMetrics().horizontalAdvance(sub->windowTitle()) + buttons;
      if (!sub->isMinimized() && need > sub->width())
        faults.insert(sub->windowTitle().toStdString() + ": title cut" + Px(need, sub->width()));
    } else if (w->isWindow() && w != form.get()) {
      const QRect frame = form->frameGeometry();
      if (!frame.contains(w->frameGeometry()))
        faults.insert(WindowName(w) + ": outside the main window");
    }
    if (!qobject_cast<QMdiSubWindow*>(w) || !static_cast<QMdiSubWindow*>(w)->isMinimized()) {
      CheckControls(w, faults);
      CheckOverlaps(w, faults);
    }
  }

  void CheckOpenWindows() {
    CheckControls(form.get(), faults);
    CheckOverlaps(form.get(), faults);
    for (QMdiSubWindow* sub : form->ClientArea->subWindowList())
      if (sub->isVisible()) CheckWindow(sub);
    // Windows of their own (the plug-in window, the VU meters, lead
    // sheets): not menus, tool tips or the dialog being answered.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != form.get() && w->isVisible() && !w->isModal() && w->windowType() != Qt::ToolTip &&
          w->windowType() != Qt::Popup && !qobject_cast<QMenu*>(w))
        CheckWindow(w);
  }

  // The items of the Window menu and its submenus that open windows: not the
  // arrangement commands, the window setups or the list of open windows.
  std::vector<QAction*> OpeningItems(QMenu* menu) {
    static const std::set<QString> kNotOpening = {"MenuTile", "MenuCascade", "MenuArrangeIcons", "MenuCloseall",
                                                  "MenuDefaultWindowSetup", "MenuLoadWindowSetup",
                                                  "MenuSaveWindowSetup"};
    std::vector<QAction*> out;
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || a->property("vxOpenWindowItem").toBool()) continue;
      if (QMenu* m = a->menu()) {
        const auto inner = OpeningItems(m);
        out.insert(out.end(), inner.begin(), inner.end());
        continue;
      }
      if (!a->isEnabled() || !a->isVisible() || kNotOpening.count(a->objectName())) continue;
      out.push_back(a);
    }
    return out;
  }

  std::unique_ptr<QTimer> watchdog_;
  QPointer<QWidget> lastModal_;
  std::set<std::string> faults;
  std::vector<std::string> dialogs;
  bool prefsChecked = false;
};

TEST_F(WindowFitScreen, EveryWindowOfTheWindowMenuFitsTheScreenAndItsCaptions) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
  ASSERT_TRUE(StartUp());
  const std::string song = std::string(VX_FIXTURES_DIR) + "/musicxml/brassed_up.mid";
  TModalHook checks = SetModalHook(nullptr);
  SetModalHook([song, hook = checks](QDialog* d) {
    // The open dialog takes the song; every other dialog goes to the checks.
    if (auto* fd = qobject_cast<QFileDialog*>(d)) {
      QTimer::singleShot(0, fd, [fd, song] {
        fd->selectFile(QString::fromStdString(song));
        static_cast<QDialog*>(fd)->accept();
      });
      return;
    }
    hook(d);
  });
  Trigger(form->MenuOpen);
  ASSERT_GT(Song.TrackVars->EventCount[1], 0);
  test::SaveScreenshot(form.get(), "screen_1280x800_main_window");
  CheckOpenWindows();

  std::vector<std::string> opened;
  for (QAction* item : OpeningItems(form->WindowMenu)) {
    opened.push_back(item->objectName().toStdString() + " " + Shown(item->text()).toStdString());
    Trigger(item);
    CheckOpenWindows();
  }
  // The Markers window's Insert dialog, and the Preferences below, are
  // checked by the dialog hook.
  Trigger(form->findChild<QAction*>("MenuShowMarkers"));
  if (QWidget* markers = form->MarkerWindow)
    if (auto* insert = markers->findChild<QAbstractButton*>("InsertButton")) {
      insert->click();
      for (int i = 0; i < 5; ++i) Pump();
    }
  EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), "AddMarkerForm"), dialogs.end());
  if (QWidget* mixer = form->StandingWindow(TStandingWindow::Mixer)) {
    form->ActivateMdiChild(mixer);
    Pump();
    test::SaveScreenshot(mixer->parentWidget(), "screen_1280x800_mixer");
  }
  Trigger(form->findChild<QAction*>("MenuTabbedPreferences"));
  EXPECT_TRUE(prefsChecked) << "the Preferences were checked";

  std::string list;
  for (const std::string& f : faults) list += "  " + f + "\n";
  std::string items;
  for (const std::string& o : opened) items += "  " + o + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << list << "after the items:\n" << items;
  EXPECT_GT(opened.size(), 10u) << items;
}

}  // namespace
}  // namespace vx

int main(int argc, char** argv) {
  vx::test::TXServer server = vx::test::StartPrivateXServer("1280x800x24");
  vx::g_xvfb = server.Pid;
  if (server.Pid) {
    setenv("DISPLAY", server.Display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  vx::test::TestHome();
  int result = 0;
  {
    QApplication app(argc, argv);
    vx::InstallQtMessagePump();
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  vx::test::StopPrivateXServer(server);
  return result;
}
