#pragma once
// Named shared memory maps between two processes of the same user (POSIX
// shared memory). Every map begins with a 4-byte size header; the wrapper
// hides it and hands out the bytes behind it. Names are private to the user
// ("/vxw-<uid>-<name>"), maps are made with mode 0600, and a map opened by
// name must belong to the user, be closed to others and be large enough for
// the size the opener expects before it is mapped.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vx {

class EMemMapException : public std::runtime_error {
 public:
  // NotFound: no usable map of that name (missing, another owner's, open to
  // others or smaller than expected).
  explicit EMemMapException(const std::string& text, bool notFound = false)
      : std::runtime_error(text), NotFound(notFound) {}
  bool NotFound;
};

class TMemMap {
 public:
  // Makes a map of size data bytes (replacing a stale one of the same name);
  // with size 0 opens an existing one, keeping its header's size.
  static TMemMap* Create(const std::string& name, int32_t size);
  // Opens an existing map for the size the caller expects and writes that
  // size into its header.
  static TMemMap* CreateFromExistingMap(const std::string& name, int32_t size);
  ~TMemMap();
  TMemMap(const TMemMap&) = delete;
  TMemMap& operator=(const TMemMap&) = delete;

  int32_t GetMemSize() const;
  void ReadBuffer(void* dest) const;
  void WriteBuffer(const void* source, int32_t count);
  uint8_t* GetMemPtr() const { return fMem; }
  // Removes the name (the creator does this when it is done with the map).
  static void Unlink(const std::string& name);
  // The name as the system knows it.
  static std::string SystemName(const std::string& name);

 private:
  TMemMap() = default;
  // A new map of the first bytes of fd (closed either way) whose header
  // holds size.
  static TMemMap* MapWhole(int fd, size_t bytes, int32_t size);
  uint8_t* fView = nullptr;
  size_t fViewSize = 0;
  uint8_t* fMem = nullptr;
};

}  // namespace vx
