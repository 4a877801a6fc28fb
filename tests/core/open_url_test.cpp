#include "core/open_url.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(OpenUrl, OnlyWebAddressesAreHandedToTheBrowser) {
  const struct {
    const char* address;
    bool browsable;
  } cases[] = {
      {"https://example.org/download", true},
      {"HTTP://example.org", true},
      {"", false},
      {"http://", false},
      {"www.example.org", false},  // the dialog adds the scheme first
      {"file:///etc/passwd", false},
      {"-e evil", false},
      {"javascript:alert(1)", false},
      {"https://example.org/\nsecond line", false},
      {"ftp://example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBrowsableUrl(c.address), c.browsable) << c.address;
  EXPECT_FALSE(OpenUrlInBrowser("file:///etc/passwd"));
}

TEST(OpenUrl, AddressesBeginningWithWwwGetTheScheme) {
  const struct {
    const char* given;
    const char* opened;
  } cases[] = {
      {"www.example.org", "http://www.example.org"},
      {"WWW.example.org/a", "http://WWW.example.org/a"},
      {"https://www.example.org", "https://www.example.org"},
      {"example.org/www", "example.org/www"},
      {"www.example.org/?next=http://x", "www.example.org/?next=http://x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CompleteWebAddress(c.given), c.opened) << c.given;
}

}  // namespace
}  // namespace vx
