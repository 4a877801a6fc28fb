/*
 * Checks FontExists against the families Qt reports: an installed name is found, while that name
 * with extra words and the empty name are not.
 */
#include "core/ui/font_exists.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QStringList>

namespace vx {
namespace {

TEST(FontExists, FindsInstalledFamiliesByExactName) {
  const QStringList families = QFontDatabase::families();
  if (families.isEmpty()) GTEST_SKIP() << "no fonts installed";
  const std::string first = families.first().toStdString();
  EXPECT_TRUE(FontExists(first));
  EXPECT_FALSE(FontExists(first + " Nonexistent Variant"));
  EXPECT_FALSE(FontExists(""));
}

}  // namespace
}  // namespace vx
