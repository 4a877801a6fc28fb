#include "songfiles/ui/comment_window.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "core/language_setting.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"
#include "songfiles/seq_format.h"

namespace vx {

namespace {

TCommentWindow* g_window = nullptr;

QString CatalogueOr(int id, const char* fallback) {
  const std::string s = PS(id);
  return s.empty() ? QString::fromLatin1(fallback) : QString::fromStdString(s);
}

// The frame that shows the window: its sub-window in the client area, else itself.
QWidget* Frame(QWidget* w) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) return sub;
  return w;
}

}  // namespace

TCommentWindow::TCommentWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("EditWindow");
  setWindowTitle(CatalogueOr(58, "Comments"));
  // Stays hidden when the main window creates it, unless it was shown at the last close.
  setProperty("StartsHidden", !MainOptions.GetBool(kOptCommentsWindowShown));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(4, 2, 4, 2);
  Button1 = new QPushButton(CatalogueOr(4166, "Font..."), Panel1);
  Button1->setObjectName("Button1");
  Button1->setToolTip(CatalogueOr(4321, "Press this button to select a font, a font style and a size for the texts "
                                        "displayed in this window. "));
  row->addWidget(Button1);
  row->addStretch(1);
  layout->addWidget(Panel1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  layout->addWidget(Memo1, 1);
  resize(360, 240);
  // The Japanese interface gives the form and its panel the Japanese font;
  // a stored comment font then sets the form's.
  if (LanguageCode == 10) {
    const QFont jp = JapaneseInterfaceFont(9);
    setFont(jp);
    Panel1->setFont(jp);
  }
  ApplyStoredFont();
  // Typing changes the song; loading a text does not.
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) Song.SongModified = true;
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Single-key shortcuts of the main window are off while the memo has the keys.
  Memo1->installEventFilter(this);
  g_window = this;
}

TCommentWindow::~TCommentWindow() {
  if (g_window == this) g_window = nullptr;
}

bool TCommentWindow::event(QEvent* e) {
  // In the main window's client area the window's frame closes by hiding.
  if (e->type() == QEvent::ParentChange)
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
      sub->setAttribute(Qt::WA_DeleteOnClose, false);
      sub->installEventFilter(this);
    }
  return QWidget::event(e);
}

bool TCommentWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && watched == parentWidget()) {
    // Closing hides the window; its text stays for the next save.
    event->ignore();
    parentWidget()->hide();
    return true;
  }
  if (watched == Memo1 && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    ShowNoHelp(this);
    return true;
  }
  if (watched == Memo1 && MainWindowHandle != NullWindow) {
    if (event->type() == QEvent::FocusIn)
      PostMessage(MainWindowHandle, WM_USER + 110, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(Memo1)), 0);
    else if (event->type() == QEvent::FocusOut &&
             static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)  // a menu keeps text mode
      PostMessage(MainWindowHandle, WM_USER + 110, 0, 0);
  }
  return QWidget::eventFilter(watched, event);
}

std::string TCommentWindow::GetComments(int maxChars) const {
  QString text = Memo1->toPlainText();
  if (maxChars >= 0 && text.size() > maxChars) text.truncate(maxChars);
  return text.toStdString();
}

void TCommentWindow::SetComments(const std::string& text) {
  loading_ = true;
  Memo1->setPlainText(QString::fromStdString(text));
  loading_ = false;
}

void TCommentWindow::ClearComments() { SetComments(""); }

void TCommentWindow::ApplyStoredFont() {
  const TLogFontRec f = MainOptions.GetLogFont(kOptCommentFont);
  // No stored face: the window keeps the interface font.
  if (f.lfFaceName[0] == 0) return;
  setFont(FontFromLogFont(f));
}

void TCommentWindow::Button1Click() {
  TLogFontRec f = MainOptions.GetLogFont(kOptCommentFont);
  if (f.lfFaceName[0] == 0) LogFontFromFont(font(), f);
  if (!ChooseFontDialog(f, false)) return;
  MainOptions.SetLogFont(kOptCommentFont, f);
  WriteIniSettings();
  ApplyStoredFont();
  Memo1->update();
  Memo1->setFocus();
}

TCommentWindow* CommentWindow() { return g_window; }

bool CommentWindowVisible() { return g_window && Frame(g_window)->isVisible() && !g_window->isHidden(); }

void ShowCommentWindow() {
  if (!g_window) return;
  QWidget* frame = Frame(g_window);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
    if (sub->isMinimized()) sub->showNormal();
    sub->show();
    g_window->show();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  } else {
    frame->show();
    frame->raise();
    frame->activateWindow();
  }
  g_window->Memo1->setFocus();
}

std::string CommentWindowText() { return g_window ? g_window->GetComments(kCommentsLimit) : std::string(); }

void SetCommentWindowText(const std::string& text, bool showWindow) {
  if (!g_window) return;
  g_window->SetComments(text);
  if (showWindow && !text.empty() && !CommentWindowVisible()) ShowCommentWindow();
}

}  // namespace vx
