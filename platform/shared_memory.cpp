/*
 * Maps named POSIX shared memory that holds a 4-byte size followed by the data. Create makes a
 * fresh object or, for size 0, opens one; CreateFromExistingMap opens one for an expected size.
 * Both check the name, obtain a descriptor and pass it to MapWhole, which closes it, writes the
 * header and returns an object the caller must delete. ReadBuffer and WriteBuffer copy without
 * locking, so the processes must order their accesses themselves.
 */
#include "platform/shared_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

constexpr const char* kMappingError = "Error creating memory mapping";
constexpr size_t kHeader = 4;

int32_t GetI32(const uint8_t* p) {
  uint32_t v = 0;
  // Lowest byte first, whatever the host's byte order: 258 is stored as 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

void PutI32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

// The map must be the user's own, closed to others, a plain object, and hold
// the header and the expected data.
bool UsableMap(int fd, size_t need) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (st.st_uid != getuid() || (st.st_mode & 077) != 0 || !S_ISREG(st.st_mode)) return false;
  return static_cast<size_t>(st.st_size) >= need;
}

}  // namespace

std::string TMemMap::SystemName(const std::string& name) {
  return "/vxw-" + std::to_string(getuid()) + "-" + name;
}

TMemMap* TMemMap::MapWhole(int fd, size_t bytes, int32_t size) {
  TMemMap* map = new TMemMap;
  void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid without the descriptor, so it is closed on success and failure alike.
  close(fd);
  if (view == MAP_FAILED) {
    delete map;
    throw EMemMapException(kMappingError);
  }
  map->fView = static_cast<uint8_t*>(view);
  map->fViewSize = bytes;
  map->fMem = map->fView + kHeader;
  PutI32(map->fView, size);
  return map;
}

TMemMap* TMemMap::Create(const std::string& name, int32_t size) {
  if (!ValidName(name) || size < 0) throw EMemMapException(kMappingError);
  if (size == 0) {
    const int fd = shm_open(SystemName(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
    // A missing or unusable map gives nullptr here, while a failed mapping still throws.
    if (fd < 0) return nullptr;
    struct stat st {};
    if (!UsableMap(fd, kHeader) || fstat(fd, &st) != 0) {
      close(fd);
      return nullptr;
    }
    // UsableMap has ensured at least 4 bytes, so the subtraction cannot wrap; a 104-byte object
    // gives size 100.
    return MapWhole(fd, static_cast<size_t>(st.st_size), static_cast<int32_t>(st.st_size - kHeader));
  }
  const std::string sys = SystemName(name);
  shm_unlink(sys.c_str());  // a map left by an earlier run starts afresh
  // O_EXCL makes the call fail if another process has taken the name since the unlink, rather than
  // open that object.
  const int fd = shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw EMemMapException(kMappingError);
  const size_t bytes = static_cast<size_t>(size) + kHeader;
  // The umask can strip bits from the mode given to shm_open, so it is set again; a new object has
  // length 0 and must grow before its bytes can be touched.
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    shm_unlink(sys.c_str());
    throw EMemMapException(kMappingError);
  }
  return MapWhole(fd, bytes, size);
}

TMemMap* TMemMap::CreateFromExistingMap(const std::string& name, int32_t size) {
  if (!ValidName(name) || size < 0) throw EMemMapException("Error creating memory mapping handle", true);
  const int fd = shm_open(SystemName(name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) throw EMemMapException("Error creating memory mapping handle", true);
  const size_t need = static_cast<size_t>(size) + kHeader;
  if (!UsableMap(fd, need)) {
    close(fd);
    throw EMemMapException("Error creating memory mapping handle", true);
  }
  // Only the expected size is mapped: nothing past it is reachable.
  return MapWhole(fd, need, size);
}

TMemMap::~TMemMap() {
  // Only this view goes; the name and other processes' views remain.
  if (fView) munmap(fView, fViewSize);
}

int32_t TMemMap::GetMemSize() const {
  if (!fView) throw EMemMapException("Error getting mapping size");
  return GetI32(fView);
}

void TMemMap::ReadBuffer(void* dest) const {
  if (!fMem) return;
  const int32_t size = GetMemSize();
  // The header may have been changed by the other process: never past the view.
  const size_t n = std::min(static_cast<size_t>(std::max(size, 0)), fViewSize - kHeader);
  std::memcpy(dest, fMem, n);
}

void TMemMap::WriteBuffer(const void* source, int32_t count) {
  if (!fMem) return;
  // The other process can change the header, so the view limits the count too: a 104-byte view
  // takes at most 100 bytes, even if the header says 5000.
  if (count < 0 || count > GetMemSize() || static_cast<size_t>(count) > fViewSize - kHeader)
    throw EMemMapException("Buffer 'Size' is too big!");
  std::memcpy(fMem, source, static_cast<size_t>(count));
}

void TMemMap::Unlink(const std::string& name) {
  if (ValidName(name)) shm_unlink(SystemName(name).c_str());
}

}  // namespace vx
