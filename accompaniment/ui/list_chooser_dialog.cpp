/*
 * Shows the items of the global ListChoice in a modal dialog and writes the user's choice back to
 * it. Each change of the filter text rebuilds the list through ReFillList, which keeps in rows_
 * the mapping between visible rows and item indexes. Selecting a row stores its item index at once
 * and shows the matching memo; OK stores filter and index again and closes. Callers fill
 * ListChoice first and read ChooserIndex afterwards.
 */
#include "accompaniment/ui/list_chooser_dialog.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "accompaniment/instrument_presets.h"
#include "core/file_system.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"

namespace vx {

namespace {

// Language code 0 uses the built-in English text and leaves the catalogue alone.
QString Caption(int msg, const char* english) {
  return ActiveLanguageCode != 0 ? QString::fromStdString(PS(msg)) : QString::fromUtf8(english);
}

}  // namespace

Txsl2Dialog::Txsl2Dialog(QWidget* owner) : TVXForm(owner) {
  setObjectName("xsl2Dialog");
  setFixedSize(1000, 588);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(ListChoice.ChooserCaption.empty() ? QStringLiteral("Choose from the List") : QString::fromStdString(ListChoice.ChooserCaption));
  Label1 = new QLabel(Caption(5673, "Filter String"), this);
  Label1->setGeometry(10, 10, 120, 22);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(130, 8, 600, 24);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(10, 40, 980, 330);
  Memo = new QLabel(Caption(5674, "Memo"), this);
  Memo->setGeometry(10, 376, 200, 20);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(760, 10, 230, 22);
  MemoID201 = new QPlainTextEdit(this);
  MemoID201->setObjectName("MemoID201");
  MemoID201->setReadOnly(true);
  MemoID201->setGeometry(10, 398, 980, 140);
  Button1 = new QPushButton(Caption(5675, "Show Folder..."), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(10, 548, 140, 30);
  Button1->setVisible(ListChoice.ChooserShowFolder == 1);
  OK = new QPushButton(Caption(5676, "&OK"), this);
  OK->setObjectName("OK");
  OK->setGeometry(780, 548, 100, 30);
  OK->setDefault(true);
  Cancel = new QPushButton(Caption(5677, "&Cancel"), this);
  Cancel->setObjectName("Cancel");
  Cancel->setGeometry(890, 548, 100, 30);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  // The instrument presets folder in the file manager.
  connect(Button1, &QPushButton::clicked, this, [] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(StripTrailingBackslash(DXSettingsFolder()))));
  });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  // Connected besides itemClicked because a click on the row that is already current changes no
  // row, while the arrow keys change the row without a click.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
    // OKClick returns early while the filter field has the focus, so the list takes it first.
    ListBox1->setFocus();
    OKClick();
  });
  // Set before textChanged is connected, so the stored filter does not trigger a rebuild; the call
  // further down fills the list once.
  Edit1->setText(QString::fromStdString(ListChoice.ChooserFilter));
  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& t) {
    ListChoice.ChooserFilter = t.toStdString();
    ReFillList();
  });
  ReFillList();
  Edit1->setFocus();
}

void Txsl2Dialog::ReFillList() {
  // Clearing and selecting would raise currentRowChanged, and ListBox1Click would then run while
  // the list and rows_ are out of step.
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  // Items leads from row to item and RowOfItem back, negative for a hidden item. If the filter
  // leaves items 1 and 4, row 1 is item 4 and RowOfItem[4] is 1.
  rows_ = FilterChooserRows(ListChoice.ChooserItems, ListChoice.ChooserMemos, ListChoice.ChooserFilter, ListChoice.ChooserIndex);
  QStringList texts;
  texts.reserve(static_cast<int>(rows_.Items.size()));
  int widest = 0;
  const QFontMetrics fm(ListBox1->font());
  for (int32_t item : rows_.Items) {
    const QString t = QString::fromStdString(ListChoice.ChooserItems[static_cast<size_t>(item)]);
    texts << t;
    // Only the first 2000 texts are measured, which bounds the cost of a refill on long lists.
    if (texts.size() <= 2000) widest = std::max(widest, fm.horizontalAdvance(t));
  }
  ListBox1->addItems(texts);
  if (ListChoice.ChooserIndex >= 0 && static_cast<size_t>(ListChoice.ChooserIndex) < rows_.RowOfItem.size() &&
      rows_.RowOfItem[static_cast<size_t>(ListChoice.ChooserIndex)] >= 0) {
    ListBox1->setCurrentRow(rows_.RowOfItem[static_cast<size_t>(ListChoice.ChooserIndex)]);
    ShowMemo();
  }
  const int n = ListBox1->count();
  Label2->setText(n >= 2 ? QString::number(n) + " " + QString::fromStdString(PS(5671)) : QString());
  ListBox1->setProperty("vxScrollExtent", widest + 240);
}

void Txsl2Dialog::ListBox1Click() {
  int row = ListBox1->currentRow();
  // Without a current row the last one is taken; an empty list gives -1 again and the next test
  // returns.
  if (row < 0) row = ListBox1->count() - 1;
  if (row < 0 || static_cast<size_t>(row) >= rows_.Items.size()) return;
  ListChoice.ChooserIndex = rows_.Items[static_cast<size_t>(row)];
  ShowMemo();
}

// The memo of the current item: a "GETFILE:" memo shows its file's text.
void Txsl2Dialog::ShowMemo() {
  // A negative index becomes a huge size_t in the cast, fails the bound and yields an empty memo.
  const std::string memo =
      static_cast<size_t>(ListChoice.ChooserIndex) < ListChoice.ChooserMemos.size() ? ListChoice.ChooserMemos[static_cast<size_t>(ListChoice.ChooserIndex)] : "";
  // The prefix is compared in upper case, but the path is cut from the original memo so its letter
  // case survives. If the file is missing or cannot be opened, the memo itself is shown.
  if (UpperCaseDBCS(memo).rfind("GETFILE:", 0) == 0 && FileExistsFF(memo.substr(8))) {
    QFile f(QString::fromStdString(memo.substr(8)));
    if (f.open(QIODevice::ReadOnly)) {
      MemoID201->setPlainText(QString::fromUtf8(f.readAll()));
      return;
    }
  }
  MemoID201->setPlainText(QString::fromStdString(memo));
}

// Enter in the filter field does not close the chooser.
void Txsl2Dialog::OKClick() {
  // OK is the default button, so Enter typed in the field arrives here as a click; the focus tells
  // the two apart.
  if (focusWidget() == Edit1) return;
  ListChoice.ChooserFilter = Edit1->text().toStdString();
  const int row = ListBox1->currentRow();
  ListChoice.ChooserIndex = row >= 0 && static_cast<size_t>(row) < rows_.Items.size() ? rows_.Items[static_cast<size_t>(row)] : 0;
  accept();
}

bool RunListChooser(QWidget* owner) {
  if (ListChoice.ChooserMemos.empty()) return false;
  Txsl2Dialog d(owner ? owner : ActiveBoxOwner());
  // Selecting rows has already changed ChooserIndex, even when the dialog is cancelled, so callers
  // must go by the result. The caption is cleared so that the next chooser starts with the default
  // title.
  const bool ok = RunModal(&d) == QDialog::Accepted;
  ListChoice.ChooserCaption.clear();
  return ok;
}

}  // namespace vx
