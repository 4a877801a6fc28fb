#pragma once
// Writes CD+G packet files for the tests: graphics packets of each
// instruction, and empty packets to fill time (300 packets a second).
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "views/performance/cdg_decoder.h"

namespace vx::test {

class TCdgWriter {
 public:
  TCdgPacket& Add(uint8_t instruction, std::initializer_list<uint8_t> data) {
    TCdgPacket p;
    p.Command = 9;
    p.Instruction = instruction;
    int i = 0;
    for (uint8_t b : data) p.Data[i++] = b;
    packets.push_back(p);
    return packets.back();
  }
  void MemoryPreset(uint8_t c) { Add(1, {c}); }
  void BorderPreset(uint8_t c) { Add(2, {c}); }
  // A tile of 12 rows; each row's six bits, the leftmost pixel in bit 5.
  void Tile(uint8_t c0, uint8_t c1, uint8_t row, uint8_t column, const std::vector<uint8_t>& bits, bool xorMode = false) {
    TCdgPacket& p = Add(xorMode ? 38 : 6, {c0, c1, row, column});
    for (size_t i = 0; i < 12 && i < bits.size(); ++i) p.Data[4 + i] = bits[i];
  }
  void Scroll(bool copy, uint8_t colour, uint8_t h, uint8_t v) { Add(copy ? 24 : 20, {colour, h, v}); }
  void Transparent(uint8_t c) { Add(28, {c}); }
  // Eight colours (4 bits a component: r, g, b) from entry first (0 or 8).
  void Colours(int first, const std::vector<std::array<uint8_t, 3>>& rgb) {
    TCdgPacket& p = Add(first == 0 ? 30 : 31, {});
    for (size_t k = 0; k < 8 && k < rgb.size(); ++k) {
      const int v = (rgb[k][0] & 15) << 8 | (rgb[k][1] & 15) << 4 | (rgb[k][2] & 15);
      p.Data[2 * k] = static_cast<uint8_t>((v >> 6) & 63);
      p.Data[2 * k + 1] = static_cast<uint8_t>(v & 63);
    }
  }
  // Empty (non-graphics) packets up to the packet of song time ms.
  void PadTo(double ms) {
    const size_t n = static_cast<size_t>(ms * kCdgPacketsPerSecond / 1000.0);
    while (packets.size() < n) packets.push_back(TCdgPacket{});
  }
  bool Write(const std::string& path, size_t cutLastBytes = 0) const {
    std::string bytes(reinterpret_cast<const char*>(packets.data()), packets.size() * sizeof(TCdgPacket));
    bytes.resize(bytes.size() - std::min(cutLastBytes, bytes.size()));
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
  }
  std::vector<TCdgPacket> packets;
};

}  // namespace vx::test
