// Shared memory maps between processes: the size header, the checks made
// before a map is opened by name, and the bounds of every copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/shared_memory.h"

namespace vx {
namespace {

// The tests of this file run as parallel processes: each uses a map of its own.
const std::string kName = "VXWTestMap" + std::to_string(getpid());

class SharedMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { TMemMap::Unlink(kName); }
};

int32_t Header(TMemMap* m) {
  int32_t v = 0;
  std::memcpy(&v, m->GetMemPtr() - 4, 4);
  return v;
}

TEST_F(SharedMemoryTest, OpeningAnExistingMapWritesTheExpectedSizeAndSharesTheBytes) {
  std::unique_ptr<TMemMap> made(TMemMap::Create(kName, 150));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetMemSize(), 150);
  std::memcpy(made->GetMemPtr(), "hello", 6);
  std::unique_ptr<TMemMap> opened(TMemMap::CreateFromExistingMap(kName, 150));
  EXPECT_EQ(Header(opened.get()), 150);
  EXPECT_STREQ(reinterpret_cast<char*>(opened->GetMemPtr()), "hello");
  opened->GetMemPtr()[0] = 'J';
  EXPECT_EQ(made->GetMemPtr()[0], 'J');
  // The map is the user's own and closed to others.
  struct stat st {};
  const int fd = shm_open(TMemMap::SystemName(kName).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(SharedMemoryTest, UnusableMapsAreRefusedAsNotFound) {
  auto refused = [](int32_t size) {
    try {
      std::unique_ptr<TMemMap> m(TMemMap::CreateFromExistingMap(kName, size));
    } catch (const EMemMapException& e) {
      EXPECT_STREQ(e.what(), "Error creating memory mapping handle");
      return e.NotFound;
    }
    return false;
  };
  EXPECT_TRUE(refused(10)) << "no map of that name";
  std::unique_ptr<TMemMap> small(TMemMap::Create(kName, 20));
  EXPECT_TRUE(refused(21)) << "a map smaller than the record";
  EXPECT_FALSE(refused(20));
  // A map others may write is not trusted.
  const int fd = shm_open(TMemMap::SystemName(kName).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, 0666), 0);
  close(fd);
  EXPECT_TRUE(refused(20));
  // Names that could leave the user's namespace are refused.
  try {
    std::unique_ptr<TMemMap> m(TMemMap::CreateFromExistingMap("../x", 1));
    ADD_FAILURE();
  } catch (const EMemMapException& e) {
    EXPECT_TRUE(e.NotFound);
  }
}

TEST_F(SharedMemoryTest, WritesStopAtTheHeaderSizeAndReadsAtTheView) {
  std::unique_ptr<TMemMap> m(TMemMap::Create(kName, 8));
  const char data[9] = "12345678";
  EXPECT_THROW(m->WriteBuffer(data, 9), EMemMapException);
  EXPECT_EQ(m->GetMemPtr()[0], 0) << "nothing written";
  m->WriteBuffer(data, 8);
  // Another process raising the header does not make a read run past the view.
  const int32_t huge = 1 << 30;
  std::memcpy(m->GetMemPtr() - 4, &huge, 4);
  char out[16] = {};
  m->ReadBuffer(out);
  EXPECT_EQ(std::string(out, 8), "12345678");
  EXPECT_EQ(out[8], 0);
}

}  // namespace
}  // namespace vx
