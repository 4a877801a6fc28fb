/*
 * Packs and unpacks the dialog record by byte offset and moves the whole block to and from its
 * file. The text, extension and filter accessors are built on the same few byte helpers, and none
 * of them checks an offset, so callers pass the HelperX constants. A reset must come before a
 * request is filled in, because it clears every field.
 */
#include "core/file_helper_exchange.h"

#include <algorithm>
#include <cstring>

#include "core/file_paths.h"
#include "core/folders.h"
#include "core/window_handles.h"
#include "platform/file_io.h"

namespace vx {

THelperExchange HelperExchange;

namespace {

// One value for all records: a reset of any record overwrites it.
int32_t g_sizeSet = kHelperExchangeSize;

}  // namespace

uint32_t THelperExchange::U32(size_t at) const {
  // Each byte is widened before the shift, since a plain int could overflow at 24 bits. Bytes 44
  // 46 58 56 (hex) read as 0x56584644.
  return static_cast<uint32_t>(Bytes[at]) | static_cast<uint32_t>(Bytes[at + 1]) << 8 |
         static_cast<uint32_t>(Bytes[at + 2]) << 16 | static_cast<uint32_t>(Bytes[at + 3]) << 24;
}

void THelperExchange::SetU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) Bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t THelperExchange::U16(size_t at) const {
  return static_cast<uint16_t>(Bytes[at] | Bytes[at + 1] << 8);
}

void THelperExchange::SetU16(size_t at, uint16_t v) {
  Bytes[at] = static_cast<uint8_t>(v);
  Bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::string THelperExchange::ShortString(size_t at, size_t maxLen) const {
  // The stored length is capped, so a wrong length byte cannot read past the field.
  const size_t n = std::min<size_t>(Bytes[at], maxLen);
  return std::string(reinterpret_cast<const char*>(&Bytes[at + 1]), n);
}

void THelperExchange::SetShortString(size_t at, const std::string& s, size_t maxLen) {
  const std::string cut = CutUtf8(s, std::min<size_t>(maxLen, 255));
  // The whole field is cleared first, so nothing of a longer earlier text stays behind the new
  // one.
  std::memset(&Bytes[at], 0, maxLen + 1);
  Bytes[at] = static_cast<uint8_t>(cut.size());
  std::memcpy(&Bytes[at + 1], cut.data(), cut.size());
}

std::string THelperExchange::Extension(size_t i) const {
  // Each slot is a length byte and three text bytes: extension 2 starts at 3351 + 8 = 3359.
  return i < HelperX::ExtensionCount ? ShortString(HelperX::Extensions + 4 * i, 3) : std::string();
}

void THelperExchange::SetExtension(size_t i, const std::string& ext) {
  if (i < HelperX::ExtensionCount) SetShortString(HelperX::Extensions + 4 * i, ext, 3);
}

std::string THelperExchange::FilterText() const {
  return ShortString(HelperX::Filter) + ShortString(HelperX::FilterTail, HelperX::FilterTailMax);
}

void THelperExchange::SetFilterText(const std::string& filter) {
  std::string bars = filter;
  std::replace(bars.begin(), bars.end(), '\0', '|');
  // The split counts bytes, so a character may lie across both fields; FilterText joins them
  // again. A filter of 300 bytes gives 255 here and 45 in the tail.
  const std::string head = bars.substr(0, 255);
  SetShortString(HelperX::Filter, head);
  SetShortString(HelperX::FilterTail, bars.size() > head.size() ? bars.substr(head.size()) : std::string(),
                 HelperX::FilterTailMax);
}

bool THelperExchange::IdentifiersMatch() const {
  return U32(HelperX::FirstId) == kHelperExchangeFirstId && U32(HelperX::SecondId) == kHelperExchangeSecondId;
}

void ResetHelperExchange(THelperExchange& x, HWND mainWindow) {
  x.Bytes.fill(0);
  x.SetU32(HelperX::FirstId, kHelperExchangeFirstId);
  x.SetU32(HelperX::SecondId, kHelperExchangeSecondId);
  x.SetU32(HelperX::RecordSize, static_cast<uint32_t>(kHelperExchangeSize));
  g_sizeSet = kHelperExchangeSize;
  x.Bytes[HelperX::Marker3551] = 1;
  x.SetU32(HelperX::MainWindow, mainWindow);
}

void ResetHelperExchange() { ResetHelperExchange(HelperExchange, MainWindowHandle); }

int32_t HelperExchangeSizeSet() { return g_sizeSet; }

std::string HelperExchangeFile() {
  EnsureFoldersInitialised();
  return SettingsFolder + kHelperExchangeFileName;
}

bool WriteHelperExchange(const std::string& path, const THelperExchange& x) {
  return WriteFileReplacing(path, std::string(reinterpret_cast<const char*>(x.Bytes.data()), x.Bytes.size()), 0600);
}

bool ReadHelperExchange(const std::string& path, THelperExchange& x, size_t& got) {
  std::string data;
  got = 0;
  // A failed read returns before the record is cleared, so its old contents remain.
  if (!ReadFileHead(path, x.Bytes.size(), data).Ok()) return false;
  x.Bytes.fill(0);
  std::memcpy(x.Bytes.data(), data.data(), data.size());
  got = data.size();
  return true;
}

}  // namespace vx
