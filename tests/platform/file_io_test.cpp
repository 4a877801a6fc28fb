#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/support/test_home.h"

namespace vx {
namespace {

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("fileio");
    file = dir + "test.ini";
  }
  std::string dir, file;
};

TEST_F(FileIo, ReplacingAFileIsAllOrNothing) {
  test::WriteFileBytes(file, "old");
  chmod(file.c_str(), 0640);
  ASSERT_TRUE(WriteFileReplacing(file, "new contents"));
  EXPECT_EQ(test::ReadFileBytes(file), "new contents");
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A target that cannot be replaced leaves everything as it was, with no
  // temporary file behind.
  std::filesystem::create_directory(dir + "busy");
  EXPECT_FALSE(WriteFileReplacing(dir + "busy", "x"));
  EXPECT_FALSE(WriteFileReplacing(dir + "missing/f.ini", "x"));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // test.ini and busy
}

TEST_F(FileIo, NewFilesTakeTheCallersModeLessTheUmask) {
  mode_t mask = umask(022);
  ASSERT_TRUE(WriteFileReplacing(file, "x", 0600));
  ASSERT_TRUE(WriteFileReplacing(dir + "plain", "y"));
  umask(mask);
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  stat((dir + "plain").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileIo, WholeFileReadsHonourTheLimit) {
  const std::string big(200000, 'a');
  test::WriteFileBytes(file, big);
  std::string out;
  TFileRead r = ReadWholeFile(file, out);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(out, big);

  r = ReadWholeFile(file, out, big.size());
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(out.size(), big.size());

  r = ReadWholeFile(file, out, big.size() - 1);
  EXPECT_TRUE(r.Opened);
  EXPECT_TRUE(r.TooLarge);
  EXPECT_FALSE(r.Ok());
  EXPECT_TRUE(out.empty());

  r = ReadFileHead(file, 70000, out);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(out, big.substr(0, 70000));

  r = ReadWholeFile(dir + "missing", out);
  EXPECT_FALSE(r.Opened);
  EXPECT_FALSE(r.Ok());
  EXPECT_TRUE(out.empty());

  // A folder opens but cannot be read.
  r = ReadWholeFile(dir, out);
  EXPECT_FALSE(r.Ok());
}

TEST(FileLines, SplitsAtLineFeedsAndCutsLongLines) {
  struct Case {
    std::string data;
    size_t cap;
    std::vector<std::string> lines;
  } cases[] = {
      {"", kNoLineLimit, {}},
      {"a", kNoLineLimit, {"a"}},
      {"a\n", kNoLineLimit, {"a"}},
      {"a\r\nb\r\n", kNoLineLimit, {"a", "b"}},
      {"a\n\nb", kNoLineLimit, {"a", "", "b"}},
      {"\r\n", kNoLineLimit, {""}},
      {"abcdef\nxy\r\n", 3, {"abc", "xy"}},
      {"abc\rdef", kNoLineLimit, {"abc\rdef"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFileLines(c.data, c.cap), c.lines) << c.data;
}

TEST_F(FileIo, LinesAreReadFromTheFile) {
  test::WriteFileBytes(file, "[S]\r\nkey=value\r\n");
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadFileLines(file, lines).Ok());
  EXPECT_EQ(lines, (std::vector<std::string>{"[S]", "key=value"}));
  EXPECT_FALSE(ReadFileLines(dir + "missing", lines).Opened);
  EXPECT_TRUE(lines.empty());
}

TEST_F(FileIo, CommittingATemporaryFileReplacesTheTarget) {
  test::WriteFileBytes(file, "old");
  test::WriteFileBytes(dir + "tmp", "new");
  ASSERT_TRUE(CommitFileReplacing(dir + "tmp", file));
  EXPECT_EQ(test::ReadFileBytes(file), "new");
  EXPECT_FALSE(std::filesystem::exists(dir + "tmp"));
  EXPECT_FALSE(CommitFileReplacing(dir + "tmp", file));
  EXPECT_EQ(test::ReadFileBytes(file), "new");
}

// The file made beside a target has a name of its own, in the target's
// folder, private while written; nothing of that name is ever opened anew.
TEST_F(FileIo, FilesBesideATargetAreNewAndPrivate) {
  test::WriteFileBytes(dir + "victim", "keep");
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string temp;
    const int fd = CreateFileBeside(file, temp);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    close(fd);
    EXPECT_EQ(temp.rfind(dir + ".test.ini.", 0), 0u) << temp;
    names.insert(temp);
  }
  EXPECT_EQ(names.size(), 20u);
  std::string temp;
  EXPECT_LT(CreateFileBeside(dir + "missing/f.ini", temp), 0);
  // A name near the longest a file may have still gets a file beside it.
  const std::string longName = dir + std::string(250, 'n') + ".SEQ";
  ASSERT_TRUE(WriteFileReplacing(longName, "long"));
  EXPECT_EQ(test::ReadFileBytes(longName), "long");
}

// A write through a symbolic link (absolute, relative, a chain, a dangling
// one) replaces the file the link names, beside it, and the link stays.
TEST_F(FileIo, WritesThroughALinkReplaceTheFileItNames) {
  std::filesystem::create_directory(dir + "real");
  std::filesystem::create_directory(dir + "links");
  const struct {
    const char* Name;
    std::string LinkText;  // as the link holds it
    std::string Target;    // the file that must receive the data
  } cases[] = {
      {"absolute", dir + "real/a.SEQ", dir + "real/a.SEQ"},
      {"relative", "../real/b.SEQ", dir + "real/b.SEQ"},
      {"chain", "absolute", dir + "real/a.SEQ"},
      {"dangling", "../real/new.SEQ", dir + "real/new.SEQ"},
  };
  test::WriteFileBytes(dir + "real/a.SEQ", "old a");
  test::WriteFileBytes(dir + "real/b.SEQ", "old b");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    const std::string link = dir + "links/" + k.Name;
    std::filesystem::create_symlink(k.LinkText, link);
    EXPECT_EQ(std::filesystem::weakly_canonical(FileWrittenThrough(link)), std::filesystem::weakly_canonical(k.Target));
    ASSERT_TRUE(WriteFileReplacing(link, std::string("new ") + k.Name));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadFileBytes(k.Target), std::string("new ") + k.Name);
    // The temporary file was made beside the target: nothing else in either folder.
    std::string temp;
    const int fd = CreateFileBeside(link, temp);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(temp).parent_path()),
              std::filesystem::path(k.Target).parent_path())
        << temp;
    test::WriteFileBytes(temp, "committed");
    ASSERT_TRUE(CommitFileReplacing(temp, link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadFileBytes(k.Target), "committed");
  }
  size_t inLinks = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir + "links")) inLinks += e.is_symlink() ? 0 : 1;
  EXPECT_EQ(inLinks, 0u);
  EXPECT_EQ(FileWrittenThrough(file), file);  // no link: the path itself
}

// Hidden partial files a killed write left (".<name>.XXXXXX") go at the next
// write of that name once nothing has written them for a while; fresh ones,
// other names and look-alikes stay.
TEST_F(FileIo, StalePartialFilesGoAtTheNextWrite) {
  auto make = [&](const std::string& name, bool old) {
    test::WriteFileBytes(dir + name, "part");
    if (!old) return;
    const struct timespec when[2] = {{time(nullptr) - kStalePartialSeconds - 60, 0},
                                     {time(nullptr) - kStalePartialSeconds - 60, 0}};
    utimensat(AT_FDCWD, (dir + name).c_str(), when, 0);
  };
  make(".test.ini.Ab12Cd", true);
  make(".test.ini.Zz9999", false);   // another write may be under way
  make(".other.ini.Ab12Cd", true);   // another file's
  make(".test.ini.Ab12C", true);     // not our pattern
  make(".test.ini.Ab-2Cd", true);
  make("test.ini.Ab12Cd", true);
  make(".second.ini.Qq77Rr", true);
  ASSERT_TRUE(WriteFileReplacing(file, "new"));
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"test.ini", ".test.ini.Zz9999", ".other.ini.Ab12Cd", ".test.ini.Ab12C",
                                         ".test.ini.Ab-2Cd", "test.ini.Ab12Cd", ".second.ini.Qq77Rr"}));
  // A later write of another name in the folder (read once, at the first
  // write) still clears that name's leftovers, and only those.
  ASSERT_TRUE(WriteFileReplacing(dir + "second.ini", "2"));
  EXPECT_FALSE(std::filesystem::exists(dir + ".second.ini.Qq77Rr"));
  EXPECT_TRUE(std::filesystem::exists(dir + ".other.ini.Ab12Cd"));
  // A folder swept for names a caller owns.
  RemoveStalePartialFiles(dir, [](const std::string& base) { return base == "other.ini"; });
  EXPECT_FALSE(std::filesystem::exists(dir + ".other.ini.Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(dir + ".test.ini.Zz9999"));
}

// A committed file keeps what the replaced file had: its mode and group (a
// group the user may give); a new one gets the umask's mode.
TEST_F(FileIo, CommittedFilesKeepTheReplacedFilesModeAndGroup) {
  test::WriteFileBytes(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(-1), 54321), 0);
  }
  const std::string temp = CreateEmptyFileBeside(file);
  ASSERT_FALSE(temp.empty());
  ASSERT_EQ(chmod(temp.c_str(), 0644), 0);
  ASSERT_TRUE(CommitFileReplacing(temp, file));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_gid, 54321u);
  }

  const mode_t old = umask(027);
  const std::string fresh = dir + "fresh.ini";
  const std::string temp2 = CreateEmptyFileBeside(fresh);
  const bool committed = CommitFileReplacing(temp2, fresh);
  umask(old);
  ASSERT_TRUE(committed);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A user who may not give the replaced file's group keeps the file in a
// group of their own: that group gets no more than others had, and no
// set-group-id bit. Run by an unprivileged user (needs root to set up).
TEST_F(FileIo, AGroupTheUserMayNotGiveGetsOnlyWhatOthersHad) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kUser = 54321;
  constexpr gid_t kForeignGroup = 54322;
  char tmpl[] = "/tmp/vxw-fileio-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string top = tmpl;
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  const std::string folder = top + "/user";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), kUser, kUser), 0);
  struct TCase {
    mode_t Before, After;
  };
  for (const TCase c : {TCase{0640, 0600}, TCase{02664, 0644}, TCase{0600, 0600}}) {
    SCOPED_TRACE(c.Before);
    const std::string song = folder + "/Song.SEQ";
    test::WriteFileBytes(song, "old");
    ASSERT_EQ(chown(song.c_str(), kUser, kForeignGroup), 0);
    ASSERT_EQ(chmod(song.c_str(), c.Before), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool dropped = setgroups(0, nullptr) == 0 && setgid(kUser) == 0 && setuid(kUser) == 0;
      _exit(dropped && WriteFileReplacing(song, "new") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged save failed";
    struct stat st {};
    ASSERT_EQ(stat(song.c_str(), &st), 0);
    EXPECT_EQ(test::ReadFileBytes(song), "new");
    EXPECT_EQ(st.st_gid, gid_t(kUser));
    EXPECT_EQ(st.st_mode & 07777, c.After);
  }
  std::error_code ec;
  std::filesystem::remove_all(top, ec);
}

}  // namespace
}  // namespace vx
