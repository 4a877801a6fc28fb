/*
 * Decodes CD+G packets into a screen of colour indices and keeps that screen in step with a song
 * position. The player reads 24-byte packets through a buffer and hands them to the decoder, which
 * changes pixels, colours or offsets and widens one dirty rectangle that TakeDirty collects and
 * clears. A file must be opened before Advance does anything. Moving back in the song means
 * decoding again from the first packet, because each picture is built on the one before.
 */
#include "views/performance/cdg_decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vx {

namespace {

enum : uint8_t {
  kMemoryPreset = 1,
  kBorderPreset = 2,
  kTileBlock = 6,
  kScrollPreset = 20,
  kScrollCopy = 24,
  kTransparentColour = 28,
  kColoursLow = 30,
  kColoursHigh = 31,
  kTileBlockXor = 38,
};

// Gives the smallest rectangle holding both. Empty ones are dropped first, because a default
// rectangle has its corner at 0,0 and would stretch the result to the screen's top left.
TCdgRect Union(const TCdgRect& a, const TCdgRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

}  // namespace

void TCdgDecoder::Reset() {
  Pixels.fill(0);
  Colours.fill(TCdgColour{});
  ColourTableLoaded = false;
  Transparent = -1;
  MemoryPreset = BorderPreset = 0;
  HOffset = VOffset = 0;
  // The whole screen starts dirty, so the next TakeDirty makes the caller redraw what was shown
  // before the reset.
  dirty_ = {0, 0, kCdgWidth - 1, kCdgHeight - 1};
}

void TCdgDecoder::Blit(const TCdgRect& r) { dirty_ = Union(dirty_, r); }

TCdgRect TCdgDecoder::TakeDirty() {
  const TCdgRect r = dirty_;
  dirty_ = {};
  return r;
}

void TCdgDecoder::Process(const TCdgPacket& p) {
  if ((p.Command & 0x3F) != 9) return;
  const uint8_t* d = p.Data;
  switch (p.Instruction & 0x3F) {
    case kMemoryPreset:
      MemoryPreset = d[0] & 15;
      Pixels.fill(static_cast<uint8_t>(MemoryPreset));
      FullBlit();
      break;
    case kBorderPreset: {
      BorderPreset = d[0] & 15;
      const auto c = static_cast<uint8_t>(BorderPreset);
      for (int x = 0; x < kCdgWidth; ++x)
        for (int y = 0; y < kCdgHeight; ++y)
          if (x < 6 || x >= kCdgWidth - 6 || y < 12 || y >= kCdgHeight - 12) SetPixel(x, y, c);
      FullBlit();
      break;
    }
    case kTileBlock: Tile(d, false); break;
    case kTileBlockXor: Tile(d, true); break;
    case kScrollPreset: Scroll(d, false); break;
    case kScrollCopy: Scroll(d, true); break;
    case kTransparentColour: Transparent = d[0] & 15; break;
    case kColoursLow: LoadColours(d, 0); break;
    case kColoursHigh: LoadColours(d, 8); break;
    default: break;
  }
}

void TCdgDecoder::Tile(const uint8_t* d, bool xorMode) {
  const uint8_t c0 = d[0] & 15, c1 = d[1] & 15;
  // Row and column fields can reach 31 and 63, beyond the 18 rows and 50 columns of tiles.
  // Clamping puts such a tile on the last row or column and keeps the pixel writes inside the
  // array.
  const int top = std::min((d[2] & 31) * 12, kCdgHeight - 12);
  const int left = std::min((d[3] & 63) * 6, kCdgWidth - 6);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 6; ++j) {
      // Bit 5 is the leftmost of the six pixels. XOR combines colour indices, not colours, and
      // since both are below 16 the result still fits the table.
      const uint8_t c = (d[4 + i] >> (5 - j)) & 1 ? c1 : c0;
      const uint8_t old = Pixel(left + j, top + i);
      SetPixel(left + j, top + i, xorMode ? static_cast<uint8_t>(old ^ c) : c);
    }
  Blit({left, top, left + 5, top + 11});
}

void TCdgDecoder::Scroll(const uint8_t* d, bool copy) {
  const int h = d[1] & 63, v = d[2] & 63;
  const int hCmd = (h >> 4) & 3, vCmd = (v >> 4) & 3;
  // The limits 5 and 11 keep VisibleIndex inside the screen: 287 + 6 + 5 is 298 of 300 columns,
  // 191 + 12 + 11 is 214 of 216 rows.
  const int hOff = std::min(h & 7, 5), vOff = std::min(v & 15, 11);
  if (hOff != HOffset || vOff != VOffset) {
    HOffset = hOff;
    VOffset = vOff;
    FullBlit();
  }
  const auto fill = static_cast<uint8_t>(d[0] & 15);
  // Pixels is overwritten during the move, so sources are read from a snapshot; otherwise a pixel
  // already moved could be copied again.
  const std::array<uint8_t, kCdgWidth * kCdgHeight> old = Pixels;
  const auto at = [&old](int x, int y) { return old[static_cast<size_t>(kCdgHeight * x + y)]; };
  // One movement a packet: up, down, left, right in that order.
  int dx = 0, dy = 0;
  if (vCmd == 2) dy = -12;
  else if (vCmd == 1) dy = 12;
  else if (hCmd == 2) dx = -6;
  else if (hCmd == 1) dx = 6;
  if (dx == 0 && dy == 0) return;
  for (int x = 0; x < kCdgWidth; ++x)
    for (int y = 0; y < kCdgHeight; ++y) {
      // Each target looks up its source. Scrolling up by 12, row 204 asks for row 216, which is
      // outside: copy mode wraps it to row 0, preset mode writes the fill colour.
      const int sx = x - dx, sy = y - dy;
      const bool inside = sx >= 0 && sx < kCdgWidth && sy >= 0 && sy < kCdgHeight;
      if (inside) SetPixel(x, y, at(sx, sy));
      else SetPixel(x, y, copy ? at((sx + kCdgWidth) % kCdgWidth, (sy + kCdgHeight) % kCdgHeight) : fill);
    }
  if (dx > 0) FullBlit();
}

void TCdgDecoder::LoadColours(const uint8_t* d, int first) {
  for (int k = 0; k < 8; ++k) {
    // Two six-bit halves form a 12-bit value with four bits each for red, green and blue. Bytes
    // 0x3C and 0x00 give 0xF00, so red is 15 * 17 = 255 and the others are 0.
    const int v = ((d[2 * k] << 6) & 0xFFF) | (d[2 * k + 1] & 63);
    Colours[static_cast<size_t>(first + k)] = {static_cast<uint8_t>(((v >> 8) & 15) * 17),
                                               static_cast<uint8_t>(((v >> 4) & 15) * 17),
                                               static_cast<uint8_t>((v & 15) * 17)};
  }
  ColourTableLoaded = true;
  FullBlit();
}

bool TCdgDecoder::OutlinedAt(int x, int y) const {
  if (!IsBackgroundIndex(Pixel(x, y))) return false;
  for (int dx : {-1, 1})
    for (int dy : {-1, 1}) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 1 || ny < 1 || nx >= kCdgWidth || ny >= kCdgHeight) continue;
      if (!IsBackgroundIndex(Pixel(nx, ny))) return true;
    }
  return false;
}

bool TCdgPlayer::Open(const std::string& cdgFile) {
  // The new file is opened before the old one is closed, so a failure leaves the current song
  // playing.
  const int fd = ::open(cdgFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Close();
  fd_ = fd;
  name_ = cdgFile;
  Rewind();
  return true;
}

void TCdgPlayer::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
  buffer_.clear();
  bufferPos_ = 0;
}

void TCdgPlayer::Rewind() {
  if (fd_ >= 0) ::lseek(fd_, 0, SEEK_SET);
  buffer_.clear();
  bufferPos_ = 0;
  Decoder.Reset();
  PacketsDone = SongPosMs = DecodePosMs = 0;
  AtEnd = false;
  ReadError = 0;
}

bool TCdgPlayer::ReadPacket(TCdgPacket& p) {
  if (buffer_.size() - bufferPos_ < kCdgPacketSize) {
    // Keep the part of a packet not used yet and read on.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(bufferPos_));
    bufferPos_ = 0;
    const size_t kept = buffer_.size();
    // Room for 3000 more packets, ten seconds of graphics, is added behind the kept bytes and then
    // cut to what the read delivered.
    buffer_.resize(kept + 3000 * kCdgPacketSize);
    ssize_t n;
    do n = ::read(fd_, buffer_.data() + kept, buffer_.size() - kept);
    while (n < 0 && errno == EINTR);
    if (n < 0) ReadError = errno;
    buffer_.resize(kept + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    // The end, a read error or a cut last packet: decoding stops here.
    if (buffer_.size() < kCdgPacketSize) return false;
  }
  std::memcpy(&p, buffer_.data() + bufferPos_, kCdgPacketSize);
  bufferPos_ += kCdgPacketSize;
  return true;
}

bool TCdgPlayer::Advance(double ms) {
  if (fd_ < 0) return false;
  if (ms < SongPosMs) Rewind();
  SongPosMs = ms;
  const double target = ms * kCdgPacketsPerSecond / 1000.0;
  // At 1000 ms the target is 300 packets. Until a colour table has loaded, decoding runs on past
  // the target, since nothing can be drawn without one.
  while (!AtEnd && (target > PacketsDone || !Decoder.ColourTableLoaded)) {
    TCdgPacket p;
    if (!ReadPacket(p)) {
      AtEnd = true;
      break;
    }
    Decoder.Process(p);
    PacketsDone += 1;
    DecodePosMs = PacketsDone * 1000.0 / kCdgPacketsPerSecond;
  }
  return Decoder.ColourTableLoaded && (AtEnd || SongPosMs - DecodePosMs < 500);
}

std::string CdgFileBeside(const std::string& audioFile) {
  const std::filesystem::path p(audioFile);
  std::error_code ec;
  for (const char* ext : {".CDG", ".cdg", ".Cdg"}) {
    std::filesystem::path c = p;
    c.replace_extension(ext);
    // The error-code overload makes an unreadable path count as no file instead of throwing.
    if (std::filesystem::is_regular_file(c, ec)) return c.string();
  }
  return {};
}

}  // namespace vx
