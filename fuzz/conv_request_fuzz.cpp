// The page converter's request reader on any bytes: it refuses what is not a
// record of the right size and strings longer than their field, and what it
// accepts writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "notation/engine/conv_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Short inputs are spread over a record so the fields are reached.
  std::vector<uint8_t> rec(vx::kConvRecSize, 0);
  const uint8_t* bytes = data;
  size_t n = size;
  if (size < vx::kConvRecSize) {
    rec[4] = 0x4B;
    rec[5] = 0x78;
    static const size_t offsets[] = {10, 12, 268, 524, 528, 784};
    for (size_t i = 0; i < size; ++i) rec[offsets[i % 6] + (i / 6) % 256] = data[i];
    bytes = rec.data();
    n = rec.size();
  }
  vx::TConvRec r;
  std::string error;
  if (!vx::ReadConvRec(bytes, n, r, error)) return 0;
  std::vector<uint8_t> back;
  if (!vx::WriteConvRec(r, back, error)) std::abort();
  vx::TConvRec again;
  if (!vx::ReadConvRec(back.data(), back.size(), again, error)) std::abort();
  if (again.NamePartOnly != r.NamePartOnly || again.FilePath != r.FilePath || again.NumberOfPages != r.NumberOfPages)
    std::abort();
  return 0;
}
