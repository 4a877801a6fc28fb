/*
 * Builds a modal picker over the caller's item list and returns the picked item's index in that
 * list. A change of the filter text runs Refill, which rebuilds the rows, and a change of the
 * current row updates the memo. Rows carry their item's index, so the result holds however the
 * filter thins the list. The items are kept by reference and must outlive the dialog.
 */
#include "accompaniment/generator/ui/chooser_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vx::gen {

TChooserDialog::TChooserDialog(const std::string& title, const std::vector<TChoiceItem>& items, QWidget* parent)
    : QDialog(parent), items_(items) {
  setObjectName("ChooserDialog");
  setWindowTitle("hnw2 - " + QString::fromStdString(title));
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  Filter = new QLineEdit(this);
  Filter->setObjectName("Filter");
  Filter->setPlaceholderText(tr("Filter"));
  layout->addWidget(Filter);
  List = new QTreeWidget(this);
  List->setObjectName("List");
  List->setColumnCount(2);
  List->setHeaderLabels({tr("Name"), tr("Tempo")});
  List->setRootIsDecorated(false);
  List->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(List, 1);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setMaximumHeight(90);
  layout->addWidget(Memo);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OK = new QPushButton(tr("OK"), this);
  OK->setObjectName("OK");
  OK->setDefault(true);
  Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName("Cancel");
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  layout->addLayout(buttons);
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Filter, &QLineEdit::textChanged, this, [this] { Refill(); });
  // Clearing the list can leave no current row; `now` is then null and the memo is emptied.
  connect(List, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
    Memo->setPlainText(now ? QString::fromStdString(items_[static_cast<size_t>(now->data(0, Qt::UserRole).toInt())].Memo)
                           : QString());
  });
  connect(List, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
  // Comes after the connections, so that selecting the first row already fills the memo.
  Refill();
}

void TChooserDialog::Refill() {
  List->clear();
  const QString f = Filter->text().trimmed();
  for (size_t i = 0; i < items_.size(); ++i) {
    const TChoiceItem& it = items_[i];
    const QString title = QString::fromStdString(it.Title);
    // An item stays when its title or its memo contains the text; a filter of blanks counts as
    // empty and keeps every item.
    if (!f.isEmpty() && !title.contains(f, Qt::CaseInsensitive) &&
        !QString::fromStdString(it.Memo).contains(f, Qt::CaseInsensitive))
      continue;
    auto* row = new QTreeWidgetItem(List, {title, it.Tempo > 0 ? QString::number(it.Tempo) : QString()});
    // If only item 2 matches, its row is at position 0 but still yields 2.
    row->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  if (List->topLevelItemCount() > 0) List->setCurrentItem(List->topLevelItem(0));
}

int TChooserDialog::Chosen() const {
  // No row is current when the filter matches nothing, so OK then gives -1 just as Cancel does.
  const QTreeWidgetItem* row = List->currentItem();
  return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

int RunChooserDialog(const std::string& title, const std::vector<TChoiceItem>& items) {
  TChooserDialog d(title, items);
  d.raise();
  d.activateWindow();
  return d.exec() == QDialog::Accepted ? d.Chosen() : -1;
}

}  // namespace vx::gen
