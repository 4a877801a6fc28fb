#pragma once
// CD+G graphics: the 300 x 216 screen of colour indices, the 16-colour
// table and the graphics instructions of the subcode packets (presets, tiles,
// scrolls, transparent colour, colour tables), and the player that keeps the
// decoded packets in step with the song at 300 packets a second.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int kCdgWidth = 300, kCdgHeight = 216;
constexpr int kCdgVisibleWidth = 288, kCdgVisibleHeight = 192;
constexpr int kCdgPacketSize = 24;
constexpr int kCdgPacketsPerSecond = 300;

struct TCdgPacket {
  uint8_t Command = 0;
  uint8_t Instruction = 0;
  uint8_t ParityQ[2] = {};
  uint8_t Data[16] = {};
  uint8_t ParityP[4] = {};
};
static_assert(sizeof(TCdgPacket) == kCdgPacketSize);

// A colour as the table holds it (eight bits a component).
struct TCdgColour {
  uint8_t Red = 0, Green = 0, Blue = 0;
  bool operator==(const TCdgColour& o) const { return Red == o.Red && Green == o.Green && Blue == o.Blue; }
};

// A screen rectangle, inclusive.
struct TCdgRect {
  int Left = 0, Top = 0, Right = -1, Bottom = -1;
  bool Empty() const { return Right < Left || Bottom < Top; }
};

class TCdgDecoder {
 public:
  TCdgDecoder() { Reset(); }
  // Black colours, index 0 everywhere, offsets 0, no table, no transparent colour.
  void Reset();
  // Applies one packet; other than graphics packets are skipped.
  void Process(const TCdgPacket& p);

  uint8_t Pixel(int x, int y) const { return Pixels[static_cast<size_t>(kCdgHeight * x + y)]; }
  void SetPixel(int x, int y, uint8_t c) { Pixels[static_cast<size_t>(kCdgHeight * x + y)] = c; }
  // The visible picture's pixel (0..287, 0..191) as the screen index the
  // display offsets show there.
  uint8_t VisibleIndex(int x, int y) const { return Pixel(x + 6 + HOffset, y + 12 + VOffset); }
  // The outline rule: a background-coloured pixel with a diagonal neighbour
  // that is drawn keeps a nearly-preset colour instead of the background.
  bool IsBackgroundIndex(uint8_t i) const {
    return i == MemoryPreset || i == BorderPreset || (Transparent >= 0 && i == Transparent);
  }
  bool OutlinedAt(int x, int y) const;

  // Takes the rectangle drawn since the last call (empty: nothing).
  TCdgRect TakeDirty();

  std::array<uint8_t, kCdgWidth * kCdgHeight> Pixels{};
  std::array<TCdgColour, 16> Colours{};
  bool ColourTableLoaded = false;
  int Transparent = -1;
  int MemoryPreset = 0, BorderPreset = 0;
  int HOffset = 0, VOffset = 0;

 private:
  void Blit(const TCdgRect& r);
  void FullBlit() { Blit({0, 0, kCdgWidth - 1, kCdgHeight - 1}); }
  void Tile(const uint8_t* d, bool xorMode);
  void Scroll(const uint8_t* d, bool copy);
  void LoadColours(const uint8_t* d, int first);
  TCdgRect dirty_;
};

// The file's packets decoded in step with the song position: back in the
// song replays from the start; drawing waits while the decoder is 500 ms or
// more behind or no colour table has come yet. Reads stop at the last whole
// packet; a read error ends decoding with the picture as it is.
class TCdgPlayer {
 public:
  bool Open(const std::string& cdgFile);  // false: no such file (nothing changes)
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& FileName() const { return name_; }
  // Decodes up to song position ms; true when the screen should be drawn
  // (the decoder is in step and has its colours).
  bool Advance(double ms);
  void Rewind();

  TCdgDecoder Decoder;
  double PacketsDone = 0, SongPosMs = 0, DecodePosMs = 0;
  bool AtEnd = false;
  // The reason a read failed (errno), 0 when the file simply ended; set when
  // AtEnd is, the packets decoded so far kept.
  int ReadError = 0;

 private:
  bool ReadPacket(TCdgPacket& p);
  std::string name_;
  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  size_t bufferPos_ = 0;
};

// The ".CDG" file beside an audio file (either case of the extension), or empty.
std::string CdgFileBeside(const std::string& audioFile);

}  // namespace vx
