#pragma once
// The zero-run packing of the accompaniment program's files (song headers,
// chunk bodies, styles): a byte other than 0 stands for itself; a 0 byte is
// followed by a count n (1..255) and stands for n zero bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

std::vector<uint8_t> ZeroRunPack(const uint8_t* data, size_t size);
// Unpacks at most maxOut bytes. Stops at the end of the input, when the
// output is full, or at the end marker A0 B0 <endByte> when endByte is not 0.
// A count byte missing at the end of the input adds nothing.
// endFound (when given) tells whether the end marker stopped it.
std::vector<uint8_t> ZeroRunUnpack(const uint8_t* data, size_t size, size_t maxOut, uint8_t endByte = 0,
                                   bool* endFound = nullptr);

}  // namespace vx
