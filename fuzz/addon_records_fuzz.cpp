// The add-on records and texts read from a shared map of any content.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mainwindow/addon_records.h"

// Reads each record and the text, then writes them back into the same buffer; nothing is compared,
// so only a crash or sanitizer report fails an input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vx;
  std::vector<uint8_t> rec(data, data + size);
  // Short input is padded with zeros and long input cut, so the reader gets a full record.
  rec.resize(kIndexedMidiDataSize);
  TIndexedMidiData d = ReadIndexedMidiData(rec.data());
  WriteIndexedMidiData(rec.data(), d);
  rec.resize(kTrackInfoSize);
  TTrackInfo t = ReadTrackInfo(rec.data());
  WriteTrackInfo(rec.data(), t);
  if (size > 0) {
    std::vector<uint8_t> field(data, data + size);
    std::string text = ReadFieldText(field.data(), field.size());
    WriteFieldText(field.data(), field.size(), text);
  }
  return 0;
}
