// The accompaniment program's chooser window driven as a user does: the
// catalogue with tempos, the memo of the selected item, the filter, OK and
// Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "accompaniment/generator/ui/chooser_window.h"
#include "vx_test_paths.h"

namespace vx::gen {
namespace {

TEST(ChooserWindow, FilterSelectAndChoose) {
  const std::vector<TChoiceItem> styles = StyleCatalogue(std::string(VX_BUILD_DIR) + "/HN/");
  ASSERT_EQ(styles.size(), 8u);
  TChooserDialog d("Styles", styles);
  d.show();
  ASSERT_EQ(d.List->topLevelItemCount(), 8);
  EXPECT_FALSE(d.List->topLevelItem(0)->text(1).isEmpty()) << "the typical tempo";
  EXPECT_FALSE(d.Memo->toPlainText().isEmpty()) << "the first item's memo";
  QTest::keyClicks(d.Filter, "triplet");  // in the shuffle's memo only
  ASSERT_EQ(d.List->topLevelItemCount(), 1);
  QTest::mouseClick(d.OK, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_GE(d.Chosen(), 0);
  EXPECT_EQ(styles[static_cast<size_t>(d.Chosen())].Name, "SHUFFLE.STY");
}

TEST(ChooserWindow, CancelChoosesNothing) {
  const std::vector<TChoiceItem> drums = DrumStyleCatalogue(std::string(VX_BUILD_DIR) + "/HN/Drums/");
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TChooserDialog*>(w); d && d->isVisible()) QTest::mouseClick(d->Cancel, Qt::LeftButton);
  });
  EXPECT_EQ(RunChooserDialog("Vivobeats", drums), -1);
}

}  // namespace
}  // namespace vx::gen
