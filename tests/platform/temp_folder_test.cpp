// The temporary folder ("vxw" in the runtime folder, without one "vxw-<uid>"
// in TMPDIR) when it is the user's own and private, else a fresh private
// folder beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Saves the environment variables that the test changes and puts them back afterwards, so that
// later tests in the same process see the original values.
class TempFolderChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VXW_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* v = std::getenv(name);
      // The value is copied because later setenv calls may invalidate getenv's pointer; nullopt
      // keeps an unset variable distinct from an empty one.
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    unsetenv("VXW_HOME");
    unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

struct TTempFolderCase {
  const char* Name;
  // Receives the usual folder's path and its parent, which ends in a slash, and prepares whatever
  // is to be found there.
  std::function<void(const std::string& usual, const std::string& tmpdir)> Make;
  bool Used;  // the usual folder is used
};

TEST_F(TempFolderChoice, OnlyAPrivateFolderOfTheUsersOwnIsUsed) {
  const bool root = geteuid() == 0;
  // mkdir's mode is cut by the umask: under 022, 0777 would become 0755, which is an accepted
  // case. The chmod sets the exact bits.
  auto folder = [](const std::string& p, mode_t mode) {
    ASSERT_EQ(mkdir(p.c_str(), mode), 0);
    ASSERT_EQ(chmod(p.c_str(), mode), 0);
  };
  const std::vector<TTempFolderCase> cases = {
      {"missing: made private", [](const std::string&, const std::string&) {}, true},
      {"the user's own, 0700", [&](const std::string& u, const std::string&) { folder(u, 0700); }, true},
      {"the user's own, readable by others: made private",
       [&](const std::string& u, const std::string&) { folder(u, 0755); }, true},
      {"the user's own, writable by others", [&](const std::string& u, const std::string&) { folder(u, 0777); },
       false},
      {"a link to a private folder of the user's",
       [&](const std::string& u, const std::string& t) {
         // The target would be accepted by itself, so the refusal comes from the link.
         folder(t + "elsewhere", 0700);
         std::filesystem::create_directory_symlink(t + "elsewhere", u);
       },
       false},
      {"another user's, 0777",
       [&](const std::string& u, const std::string&) {
         folder(u, 0777);
         // Changing the owner needs root. Without it the folder stays the user's own, yet is still
         // refused for its 0777 mode.
         if (root) {
           ASSERT_EQ(chown(u.c_str(), 54321, 54321), 0);
         }
       },
       false},
      {"another user's, 0700",
       [&](const std::string& u, const std::string&) {
         folder(u, 0700);
         // Without root this is just the user's own 0700 folder, which is accepted; hence the
         // expectation !root.
         if (root) {
           ASSERT_EQ(chown(u.c_str(), 54321, 54321), 0);
         }
       },
       !root},
  };
  // The usual folder is "vxw" in the runtime folder, or without one
  // "vxw-<uid>" in TMPDIR; a fresh one is "vxw-<uid>-XXXXXX" beside it.
  for (const bool runtime : {false, true}) {
    for (const TTempFolderCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (runtime ? " (runtime folder)" : " (TMPDIR)"));
      const std::string tmpdir = test::MakeTempDir("tmpdir");
      std::string usual;
      if (runtime) {
        // TMPDIR still holds a folder from the first pass, so this pass also shows that the
        // runtime folder takes precedence.
        setenv("XDG_RUNTIME_DIR", tmpdir.substr(0, tmpdir.size() - 1).c_str(), 1);
        usual = tmpdir + "vxw";
      } else {
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", tmpdir.c_str(), 1);
        usual = tmpdir + "vxw-" + std::to_string(getuid());
      }
      c.Make(usual, tmpdir);
      // A failed ASSERT inside Make leaves only the lambda, so the test has to stop here itself.
      if (HasFatalFailure()) return;
      struct stat before {};
      // Fails harmlessly in the "missing" case; the result is compared only for refused folders,
      // which Make has created.
      lstat(usual.c_str(), &before);
      const std::string used = TempFolderPath();
      struct stat st {};
      // The trailing slash is removed because lstat would otherwise follow a link and report its
      // target.
      ASSERT_EQ(lstat(used.substr(0, used.size() - 1).c_str(), &st), 0) << used;
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_uid, geteuid());
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      if (c.Used) {
        EXPECT_EQ(used, usual + "/");
      } else {
        // rfind with position 0 matches only at the start, so this is a prefix test that leaves
        // the random suffix open.
        EXPECT_EQ(used.rfind(tmpdir + "vxw-" + std::to_string(getuid()) + "-", 0), 0u) << used;
        struct stat after {};
        ASSERT_EQ(lstat(usual.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the refused folder is left as it was";
        EXPECT_EQ(after.st_uid, before.st_uid);
        // A second call must return the same fresh folder, not make another. Since every case has
        // its own tmpdir, the prefix check above also fails if an earlier case's folder is
        // returned.
        EXPECT_EQ(TempFolderPath(), used) << "one folder for the whole run";
      }
    }
  }
}

}  // namespace
}  // namespace vx
