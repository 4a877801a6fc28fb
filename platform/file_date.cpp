/*
 * Packs a local date and time into one integer with the larger units in the higher bits, so a
 * file's last write is checked against a given date by a single unsigned comparison.
 */
#include "platform/file_date.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace vx {

uint32_t EncodeFileDate(int year, int month, int day, int hour, int minute, int second) {
  // The year has seven bits: 1980 to 2107 keep their order, while 2108 wraps to 0 and packs like
  // 1980.
  const uint32_t date = static_cast<uint32_t>(((year - 1980) & 0x7F) << 9 | (month & 15) << 5 | (day & 31));
  const uint32_t time = static_cast<uint32_t>((hour & 31) << 11 | (minute & 63) << 5 | ((second / 2) & 31));
  return date << 16 | time;
}

bool FileIsNewerThan(const std::string& fileName, int year, int month, int day, int hour, int minute, int second) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  close(fd);
  if (!ok) return false;
  struct tm local {};
  const time_t written = st.st_mtime;
  // Before 1980 no file date can be packed: such a file counts as old.
  if (!localtime_r(&written, &local) || local.tm_year + 1900 < 1980) return false;
  // Strictly greater: seconds 10 and 11 both pack as 5, so a write within the same step is not
  // newer.
  return EncodeFileDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec) > EncodeFileDate(year, month, day, hour, minute, second);
}

}  // namespace vx
