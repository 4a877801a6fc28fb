/*
 * Shows the helper's file dialog and settles which file the user meant. The constructor builds the
 * widgets, chooses the start folder and filter, connects the signals and fills the list. FillList
 * derives the list from folder_, the chosen filter's masks and the name field, so handlers set
 * these first and call it afterwards. Selecting a file copies its name to the field; activating an
 * item opens a folder or goes on to OkClick, which accepts the dialog only once ResolveChosenFile
 * has found a path. showingFinds_ tells whether the list holds search results instead.
 */
#include "core/file_helper/ui/file_helper_dialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/favorite_folders.h"
#include "core/file_paths.h"
#include "core/text_helpers.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsFontFile(const std::string& name) {
  const std::string ext = UpperCaseAscii(fs::path(name).extension().string());
  return ext == ".TTF" || ext == ".OTF" || ext == ".TTC" || ext == ".PFB";
}

// Falls back to the working directory when the asked folder is empty or does not exist.
std::string StartFolder(const std::string& asked) {
  std::error_code ec;
  if (!asked.empty() && fs::is_directory(asked, ec)) return WithSlash(asked);
  return WithSlash(fs::current_path(ec).string());
}

}  // namespace

TFileHelperDialog::TFileHelperDialog(const TFileHelperRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
  setObjectName("FileHelperDialog");
  setWindowTitle(Q(request.Title));
  auto* grid = new QGridLayout(this);

  auto* favLabel = new QLabel(Q(request.FavoritesText), this);
  FavoritesCombo = new QComboBox(this);
  FavoritesCombo->setObjectName("FavoritesCombo");
  LoadFavoriteFolders();
  for (const std::string& f : FavoriteFolders.Favorites) FavoritesCombo->addItem(Q(f));
  // A recent folder that is also a favourite is listed once, at the favourite's place.
  for (const std::string& f : FavoriteFolders.Recent)
    if (FavoritesCombo->findText(Q(f)) < 0) FavoritesCombo->addItem(Q(f));
  FavoritesCombo->setCurrentIndex(-1);
  grid->addWidget(favLabel, 0, 0);
  grid->addWidget(FavoritesCombo, 0, 1, 1, 2);

  FolderLabel = new QLabel(this);
  FolderLabel->setObjectName("FolderLabel");
  grid->addWidget(FolderLabel, 1, 0, 1, 3);

  FileList = new QListWidget(this);
  FileList->setObjectName("FileList");
  grid->addWidget(FileList, 2, 0, 1, 2);

  auto* fontBox = new QGroupBox(Q(request.FontText), this);
  auto* fontLayout = new QVBoxLayout(fontBox);
  FontPreview = new QLabel(fontBox);
  FontPreview->setObjectName("FontPreview");
  FontPreview->setMinimumWidth(180);
  FontPreview->setWordWrap(true);
  fontLayout->addWidget(FontPreview);
  grid->addWidget(fontBox, 2, 2);

  FileNameEdit = new QLineEdit(this);
  FileNameEdit->setObjectName("FileNameEdit");
  FileNameEdit->setPlaceholderText(Q(request.EnterNameText));
  FileNameEdit->setToolTip(Q(request.EnterNameText));
  SearchButton = new QPushButton(Q(request.SearchText), this);
  SearchButton->setObjectName("SearchButton");
  grid->addWidget(FileNameEdit, 3, 0, 1, 2);
  grid->addWidget(SearchButton, 3, 2);

  FilterCombo = new QComboBox(this);
  FilterCombo->setObjectName("FilterCombo");
  for (const TFilterEntry& e : request.Filters) FilterCombo->addItem(Q(e.Caption));
  grid->addWidget(FilterCombo, 4, 0, 1, 2);

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName("StatusLabel");
  grid->addWidget(StatusLabel, 5, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  grid->addLayout(buttons, 5, 2);

  const int index = request.FilterIndex;
  // Set before the signal is connected, so FillList does not run before folder_ is set. An index
  // outside the list leaves the combo on its first entry.
  if (index >= 1 && index <= FilterCombo->count()) FilterCombo->setCurrentIndex(index - 1);
  filterIndex_ = FilterCombo->count() > 0 ? FilterCombo->currentIndex() + 1 : 0;

  // A proposed name with a folder opens there; its name part is offered.
  std::string proposed = request.ProposedName;
  std::string folder = request.Folder;
  if (const size_t slash = proposed.rfind('/'); slash != std::string::npos) {
    // "/music/a.mid" gives folder "/music/" and name "a.mid". A requested folder gives way only if
    // the proposed one exists; the name is cut to its last part in either case.
    if (folder.empty() || fs::is_directory(proposed.substr(0, slash + 1))) folder = proposed.substr(0, slash + 1);
    proposed = proposed.substr(slash + 1);
  }
  // A mask such as "*.mid" would otherwise be looked for literally in the listed names.
  if (proposed.find('*') != std::string::npos) proposed.clear();
  folder_ = StartFolder(folder);
  FileNameEdit->setText(Q(proposed));

  // textEdited fires for the user's edits, not for setText or clear, so copying a selected name
  // into the field does not narrow the list.
  connect(FileNameEdit, &QLineEdit::textEdited, this, [this] {
    showingFinds_ = false;
    FillList();
  });
  connect(FilterCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    filterIndex_ = i + 1;
    showingFinds_ = false;
    FillList();
  });
  connect(FavoritesCombo, &QComboBox::activated, this,
          [this](int i) { ChangeFolder(FavoritesCombo->itemText(i).toStdString()); });
  connect(FileList, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) { ItemChosen(it); });
  connect(FileList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* it) { ItemSelected(it); });
  connect(SearchButton, &QPushButton::clicked, this, [this] { SearchClick(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  resize(720, 460);
  FillList();
}

// An index outside the filters gives no masks, which NameMatchesMasks takes as letting every name
// through.
std::vector<std::string> TFileHelperDialog::Masks() const {
  if (filterIndex_ >= 1 && static_cast<size_t>(filterIndex_) <= request_.Filters.size())
    return request_.Filters[static_cast<size_t>(filterIndex_) - 1].Masks;
  return {};
}

void TFileHelperDialog::ChangeFolder(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  // Normalising folds a typed "..": "/a/b/.." becomes "/a/".
  folder_ = WithSlash(fs::path(folder).lexically_normal().string());
  showingFinds_ = false;
  FillList();
}

void TFileHelperDialog::FillList() {
  FolderLabel->setText(Q(folder_));
  FileList->clear();
  StatusLabel->clear();
  entries_ = EntriesHolding(ListFolderEntries(folder_, Masks()), FileNameEdit->text().toStdString());
  for (const TFolderEntry& e : entries_) {
    auto* item = new QListWidgetItem(e.IsFolder ? QStringLiteral("[") + Q(e.Name) + QStringLiteral("]") : Q(e.Name));
    // The two roles hold the full path and the folder flag that ItemSelected and ItemChosen read;
    // for ".." in "/a/b/" the path is already "/a/".
    item->setData(Qt::UserRole, Q((fs::path(folder_) / e.Name).lexically_normal().string()));
    item->setData(Qt::UserRole + 1, e.IsFolder);
    FileList->addItem(item);
  }
}

void TFileHelperDialog::SearchClick() {
  const std::string typed = FileNameEdit->text().toStdString();
  // An empty field finds nothing and so ends in the not-found text.
  const std::vector<std::string> finds = SearchForFile(folder_, typed, Masks());
  FileList->clear();
  // Set so that ItemSelected puts the full path into the field: a find may lie in a subfolder,
  // where its bare name would not resolve against folder_.
  showingFinds_ = true;
  if (finds.empty()) {
    StatusLabel->setText(Q(request_.NotFoundText));
    return;
  }
  StatusLabel->clear();
  for (const std::string& f : finds) {
    auto* item = new QListWidgetItem(Q(f));
    item->setData(Qt::UserRole, Q(f));
    item->setData(Qt::UserRole + 1, false);
    FileList->addItem(item);
  }
}

void TFileHelperDialog::ItemSelected(QListWidgetItem* item) {
  // Qt passes null when no item is current; a selected folder leaves the typed name alone.
  if (!item || item->data(Qt::UserRole + 1).toBool()) return;
  const std::string path = item->data(Qt::UserRole).toString().toStdString();
  FileNameEdit->setText(Q(showingFinds_ ? path : fs::path(path).filename().string()));
  ShowFontPreview(path);
}

void TFileHelperDialog::ItemChosen(QListWidgetItem* item) {
  if (!item) return;
  // Taken as a copy, because ChangeFolder refills the list and that deletes the item.
  const std::string path = item->data(Qt::UserRole).toString().toStdString();
  if (item->data(Qt::UserRole + 1).toBool()) {
    // Cleared first, or the old text would filter the new folder's list.
    FileNameEdit->clear();
    ChangeFolder(path);
    return;
  }
  FileNameEdit->setText(Q(path));
  OkClick();
}

void TFileHelperDialog::ShowFontPreview(const std::string& file) {
  FontPreview->clear();
  // Reset first, so that a file that is no font, or one that fails to load, leaves an empty
  // preview in the dialog's font.
  FontPreview->setFont(font());
  if (!IsFontFile(file)) return;
  const int id = QFontDatabase::addApplicationFont(Q(file));
  const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
  if (families.isEmpty()) return;
  QFont f(families.front());
  f.setPointSize(14);
  FontPreview->setFont(f);
  FontPreview->setText(families.front() + QStringLiteral("\nAaBbCc 0123456789"));
}

void TFileHelperDialog::OkClick() {
  const std::string typed = FileNameEdit->text().toStdString();
  // A folder typed or chosen opens.
  std::error_code ec;
  fs::path asFolder(typed);
  if (asFolder.is_relative()) asFolder = fs::path(folder_) / asFolder;
  // Comes before the file lookup, so that a folder name opens instead of being refused. Empty text
  // joined to folder_ would name the current folder itself, hence the first test.
  if (!typed.empty() && fs::is_directory(asFolder, ec)) {
    FileNameEdit->clear();
    ChangeFolder(asFolder.string());
    return;
  }
  chosen_ = ResolveChosenFile(request_, folder_, typed, filterIndex_);
  if (chosen_.empty()) {
    StatusLabel->setText(Q(request_.NotFoundText));
    return;
  }
  accept();
}

}  // namespace vx
