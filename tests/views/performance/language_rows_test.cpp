// The language dialog's rows: English first, then the languages whose
// module is in the program folder, in code order, letter-only codes too.
#include <gtest/gtest.h>

#include "tests/support/test_home.h"
#include "views/performance/language_rows.h"

namespace vx {
namespace {

TEST(LanguageRows, EnglishThenEveryInstalledModuleInCodeOrder) {
  const std::string dir = test::MakeTempDir("langrows");
  EXPECT_EQ(LanguageRows(dir).size(), 1u);
  for (const char* f : {"VXWG.lng", "VXWC.lng", "VXWM.lng", "VXWJ.dll", "VXWZ.LNG"}) test::WriteFileBytes(dir + f, "1\tx\n");
  const std::vector<TLanguageRow> rows = LanguageRows(dir);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Text, "English");
  EXPECT_EQ(rows[1].Code, 3);
  EXPECT_EQ(rows[1].Text, "Traditional Chinese");
  EXPECT_EQ(rows[2].Text, "German");
  EXPECT_EQ(rows[3].Text, "M") << "a code without a name shows its letter";
  EXPECT_EQ(LanguageRowOf(rows, 7), 2);
  EXPECT_EQ(LanguageRowOf(rows, 10), 0) << "a language not installed selects English";
}

}  // namespace
}  // namespace vx
