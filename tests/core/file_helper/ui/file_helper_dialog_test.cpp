// The helper's dialog as its user meets it: the list under the filter, a
// partial name that narrows it, the search with its "not found" text, a
// folder opened by double-click and OK on a name that fits one file.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/file_helper/ui/file_helper_dialog.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Shown(const TFileHelperDialog& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.FileList->count(); ++i) out.push_back(d.FileList->item(i)->text().toStdString());
  return out;
}

TEST(FileHelperDialog, ListNarrowsSearchesAndChoosesAsTheUserTypes) {
  const std::string dir = test::MakeTempDir("helperdialog");
  for (const char* f : {"Blues in A.mid", "Waltz.mid", "readme.txt", "Old/Blues in E.mid"}) {
    fs::create_directories(fs::path(dir + f).parent_path());
    test::WriteFileBytes(dir + f, "x");
  }
  TFileHelperRequest r;
  r.Kind = THelperDialogKind::Open;
  r.Folder = dir;
  r.Title = "Open";
  r.Filters = ParseFilterEntries("MIDI Files|*.MID|All Files|*.*");
  r.EnterNameText = "Enter Full or Partial File Name";
  r.NotFoundText = "File Not Found in current folder";
  r.SearchText = "Search for file";
  r.FavoritesText = "Favorite Folders";
  r.FontText = "Font Selection";
  TFileHelperDialog d(r);
  EXPECT_EQ(d.windowTitle().toStdString(), "Open");
  EXPECT_EQ(d.FileNameEdit->placeholderText().toStdString(), r.EnterNameText);
  EXPECT_EQ(d.SearchButton->text().toStdString(), r.SearchText);
  EXPECT_EQ(Shown(d), (std::vector<std::string>{"[..]", "[Old]", "Blues in A.mid", "Waltz.mid"}));

  d.show();
  test::SaveScreenshot(&d, "file_helper_dialog");
  QTest::keyClicks(d.FileNameEdit, "blu");
  EXPECT_EQ(Shown(d), (std::vector<std::string>{"Blues in A.mid"}));
  d.SearchButton->click();
  EXPECT_EQ(Shown(d), (std::vector<std::string>{dir + "Blues in A.mid", dir + "Old/Blues in E.mid"}));
  d.FileNameEdit->setText("tango");
  d.SearchButton->click();
  EXPECT_EQ(d.StatusLabel->text().toStdString(), r.NotFoundText);

  // Another filter entry shows the other files; a folder opens on double-click.
  d.FileNameEdit->clear();
  d.FilterCombo->setCurrentIndex(1);
  EXPECT_EQ(d.FilterIndex(), 2);
  EXPECT_EQ(Shown(d).size(), 5u);
  emit d.FileList->itemActivated(d.FileList->item(1));
  EXPECT_EQ(d.Folder(), dir + "Old/");
  EXPECT_EQ(Shown(d), (std::vector<std::string>{"[..]", "Blues in E.mid"}));

  // OK on a partial name held by one file chooses it; on one that fits
  // nothing the dialog says so and stays.
  d.FileNameEdit->setText("nothing");
  d.OKButton->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(d.StatusLabel->text().toStdString(), r.NotFoundText);
  d.FileNameEdit->setText("in e");
  d.OKButton->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.ChosenFile(), dir + "Old/Blues in E.mid");
}

}  // namespace
}  // namespace vx
