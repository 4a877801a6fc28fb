/*
 * Models a RIFF-style audio file as an ordered list of chunks and edits the file through that
 * list. ReadFile walks the chunk headers, ReadAudioFile then loads the bodies except the audio,
 * and writeAllChunks lays the list out again without gaps and rewrites header and chunks. The
 * audio itself stays on disk, so an edit first puts the sample bytes in place, then changes the
 * data chunk's size, then calls writeAllChunks. Deleting and inserting frames go through a scrap
 * copy that replaces the original; channel conversion, mixing and added metadata work on the file
 * in place.
 */
#include "audio/formats/wav_description.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "audio/formats/move_file.h"
#include "platform/wave_limits.h"

namespace vx {

namespace fs = std::filesystem;

// The size converter for files whose sizes are little-endian. A converter is applied after GetLE32
// on reading and before PutLE32 on writing, so another one must be its own inverse, as a byte swap
// is.
int32_t RIFFIdentity(int32_t v) { return v; }

namespace {

// A size with the top bit set comes out negative, which is what ReadFile tests for. The bytes are
// widened to unsigned first, so shifting the top one by 24 cannot overflow an int.
int32_t GetLE32(const uint8_t* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}
void PutLE32(uint8_t* b, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
}
// Round half to even, then limit to the symmetric 16-bit range.
int16_t Clip16(double v) {
  double r = std::nearbyint(v);
  // The limits come before the cast, because converting a double outside the int16_t range is
  // undefined.
  if (r > 32767) r = 32767;
  if (r < -32767) r = -32767;
  return static_cast<int16_t>(r);
}
// The cast restores the sign: bytes FF FF make 65535, which becomes -1.
int16_t GetS16(const uint8_t* b) { return static_cast<int16_t>(b[0] | (b[1] << 8)); }
void PutS16(uint8_t* b, int16_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

uint8_t g_scratch[8];  // the value accessors give for fields a short chunk lacks

}  // namespace

// --- TChunkFile ---

TChunkFile::~TChunkFile() { Close(); }
bool TChunkFile::Open(const std::string& name, const char* mode) {
  Close();
  f_ = std::fopen(name.c_str(), mode);
  return f_ != nullptr;
}
void TChunkFile::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}
// Flushes first, so bytes still in the stream's buffer count, and goes back to the old position,
// so callers may ask in the middle of a read or write.
int64_t TChunkFile::Size() const {
  if (!f_) return 0;
  std::fflush(f_);
  off_t here = ftello(f_);
  fseeko(f_, 0, SEEK_END);
  off_t size = ftello(f_);
  fseeko(f_, here, SEEK_SET);
  return size;
}
// A C stream open for update needs a seek or flush between reading and writing; callers that
// switch direction rely on this call for it.
bool TChunkFile::Seek(int64_t pos) { return f_ && pos >= 0 && fseeko(f_, pos, SEEK_SET) == 0; }
int64_t TChunkFile::Position() const { return f_ ? ftello(f_) : 0; }
size_t TChunkFile::Read(void* buf, size_t n) { return f_ ? std::fread(buf, 1, n, f_) : 0; }
bool TChunkFile::Write(const void* buf, size_t n) { return f_ && std::fwrite(buf, 1, n, f_) == n; }
// The flush comes first, otherwise buffered bytes could be written after the cut and make the file
// longer again.
bool TChunkFile::Truncate(int64_t size) { return f_ && std::fflush(f_) == 0 && ftruncate(fileno(f_), size) == 0; }

// --- TRIFFchunk ---

TRIFFchunk::TRIFFchunk() { std::memcpy(chunkID, "    ", 4); }

// ptr must point into this object's own data, so it cannot simply be copied like the other
// members. The bytes held may be fewer than chunkSize, hence the copy by data.size().
TRIFFchunk::TRIFFchunk(const TRIFFchunk& clone)
    : chunkSize(clone.chunkSize), position(clone.position), intFunc(clone.intFunc) {
  std::memcpy(chunkID, clone.chunkID, 4);
  if (clone.ptr && clone.chunkSize > 0 && !clone.data.empty())
    SetBytes(clone.ptr, static_cast<int32_t>(clone.data.size()));
}

// With a size above 0 and no source the body is zero-filled. A size of 0 leaves ptr null, which
// WriteToFile takes to mean that the body is not in memory.
TRIFFchunk::TRIFFchunk(const char* _chunkID, int32_t _chunkSize, int32_t _position, const void* _ptr,
                       TFuncIntCallback _int)
    : chunkSize(_chunkSize), position(_position), intFunc(_int ? _int : RIFFIdentity) {
  std::memcpy(chunkID, _chunkID, 4);
  if (_chunkSize > 0) {
    data.assign(static_cast<size_t>(_chunkSize), 0);
    ptr = data.data();
    if (_ptr) std::memcpy(ptr, _ptr, static_cast<size_t>(_chunkSize));
  }
}

// assign may move the storage, so ptr is set again each time. chunkSize is left alone.
void TRIFFchunk::SetBytes(const void* src, int32_t size) {
  data.assign(static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + size);
  ptr = data.data();
}

// Lets accessors be used on a chunk that is too short for the field: they read zero, and what is
// written through them does not reach the chunk. Missing fields share one buffer that is cleared
// on each such call, so use the value before asking for the next.
void* TRIFFchunk::Field(size_t offset, size_t bytes) {
  if (ptr && data.size() >= offset + bytes) return ptr + offset;
  std::memset(g_scratch, 0, sizeof g_scratch);
  return g_scratch;
}

bool TRIFFchunk::IsID(const char* id) const { return std::memcmp(chunkID, id, 4) == 0; }

// Peeks at the chunk at the current position and returns there afterwards, so the caller has to
// seek on by itself. The size is passed on unchecked and may be negative or reach past the end of
// the file.
std::unique_ptr<TRIFFchunk> TRIFFchunk::create(TChunkFile& fs, bool storeData, TFuncIntCallback _int) {
  if (!fs.IsOpen()) return nullptr;
  int64_t at = fs.Position();
  if (fs.Size() - at < 8) return nullptr;
  uint8_t head[8];
  if (fs.Read(head, 8) != 8) return nullptr;
  if (!_int) _int = RIFFIdentity;
  auto c = std::make_unique<TRIFFchunk>();
  std::memcpy(c->chunkID, head, 4);
  c->chunkSize = _int(GetLE32(head + 4));
  c->position = static_cast<int32_t>(at);
  c->intFunc = _int;
  // A body that does not fit whole is not loaded: ptr stays null while chunkSize keeps the size
  // read.
  if (storeData && c->chunkSize > 0 && at + 8 + c->chunkSize <= fs.Size()) {
    c->data.assign(static_cast<size_t>(c->chunkSize), 0);
    c->ptr = c->data.data();
    fs.Read(c->ptr, static_cast<size_t>(c->chunkSize));
  }
  fs.Seek(at);
  return c;
}

// RIFF chunks start on even offsets: a body of 5 bytes takes up 6, while the size field still says
// 5.
int32_t TRIFFchunk::paddedChunkSize() const { return chunkSize + (chunkSize & 1); }

// The levels add up: 1 compares the ID, 2 also the size, 3 also the bytes held, 4 also the
// position. Level 0 or less matches nothing.
bool TRIFFchunk::compare(const TRIFFchunk& rc, int32_t level) const {
  if (level <= 0) return false;
  if (!IsID(rc.chunkID)) return false;
  if (level >= 2 && chunkSize != rc.chunkSize) return false;
  if (level >= 3) {
    bool mine = ptr != nullptr, theirs = rc.ptr != nullptr;
    // A chunk with its bytes loaded never equals one without, even when ID and size agree.
    if (mine != theirs) return false;
    if (mine && data != rc.data) return false;
  }
  if (level >= 4 && position != rc.position) return false;
  return true;
}

// Relies on the position and chunkSize that an earlier header read left here. True means that at
// least one byte arrived, not that the body is complete.
bool TRIFFchunk::ReadFromFile(TChunkFile& fstream) {
  if (!fstream.IsOpen() || chunkSize <= 0) return false;
  int64_t avail = fstream.Size() - (position + 8);
  if (avail <= 0) return false;
  // A size past the end of the file is kept, but only the bytes present are
  // held; writing the chunk back fills the rest with zeros.
  size_t want = static_cast<size_t>(std::min<int64_t>(avail, chunkSize));
  data.assign(want, 0);
  ptr = data.data();
  if (!fstream.Seek(position + 8)) return false;
  return fstream.Read(ptr, want) > 0;
}

bool TRIFFchunk::WriteToFile(TChunkFile& fstream, bool _addNullBytes) {
  if (!fstream.IsOpen()) return false;
  int64_t end = static_cast<int64_t>(position) + 8 + paddedChunkSize();
  int64_t size = fstream.Size();
  // A data chunk without its bytes in memory keeps its audio where it is.
  int64_t need = ptr ? end : static_cast<int64_t>(position) + 8;
  // With _addNullBytes the file grows to the chunk's padded end: a data chunk at 36 with size 1000
  // in a 44-byte file ends at 1044, so 1000 zeros are added. Without it the call fails only if
  // bytes to be written here would lie past the end.
  if (need > size || end > size) {
    if (!_addNullBytes) {
      if (need > size) return false;
    } else {
      static const uint8_t zeros[1024] = {};
      fstream.Seek(size);
      while (size < end) {
        size_t n = static_cast<size_t>(std::min<int64_t>(sizeof zeros, end - size));
        if (!fstream.Write(zeros, n)) return false;
        size += static_cast<int64_t>(n);
      }
    }
  }
  uint8_t head[8];
  std::memcpy(head, chunkID, 4);
  PutLE32(head + 4, intFunc(chunkSize));
  if (!fstream.Seek(position) || !fstream.Write(head, 8)) return false;
  if (ptr && chunkSize > 0) {
    // A body cut short on loading is written as far as it is held; the loop below supplies the
    // rest so that the body matches the size in the header.
    size_t held = std::min(data.size(), static_cast<size_t>(chunkSize));
    if (!fstream.Write(ptr, held)) return false;
    static const uint8_t zeros[1024] = {};
    for (size_t left = static_cast<size_t>(chunkSize) - held; left > 0;) {
      size_t n = std::min(left, sizeof zeros);
      if (!fstream.Write(zeros, n)) return false;
      left -= n;
    }
    // The pad byte keeps the next chunk on the even offset that repositionChunks gave it.
    if (chunkSize & 1) {
      uint8_t pad = 0;
      if (!fstream.Write(&pad, 1)) return false;
    }
  }
  return true;
}

// --- TRIFFfmt, TRIFFacid ---

TRIFFfmt::TRIFFfmt() : TRIFFchunk("fmt ", 16, 0, nullptr, RIFFIdentity) {}

std::unique_ptr<TRIFFfmt> TRIFFfmt::create(TChunkFile& fs) {
  // 24 is the 8-byte chunk header plus the 16 bytes of the basic format fields; the acid chunk's
  // 32 is 8 plus 24 in the same way.
  if (fs.Size() - fs.Position() < 24) return nullptr;
  auto header = TRIFFchunk::create(fs, true, RIFFIdentity);
  return header ? std::make_unique<TRIFFfmt>(*header) : nullptr;
}

// The base constructor has already zeroed the 24 bytes, so the beat count starts at 0 and
// getAcidLoopTempo falls back on the tempo set here.
TRIFFacid::TRIFFacid() : TRIFFchunk("acid", 24, 0, nullptr, RIFFIdentity) {
  *punknownShort() = 0x8000;
  *ptempo() = 120.0f;
}

std::unique_ptr<TRIFFacid> TRIFFacid::create(TChunkFile& fs) {
  if (fs.Size() - fs.Position() < 32) return nullptr;
  auto header = TRIFFchunk::create(fs, true, RIFFIdentity);
  return header ? std::make_unique<TRIFFacid>(*header) : nullptr;
}

// --- TAUDdescription ---

TAUDdescription::TAUDdescription() {
  std::memcpy(headerID, "    ", 4);
  std::memcpy(headerID2, "    ", 4);
  TAUDdescription::Init();
}

void TAUDdescription::Init() {
  filename.clear();
  scrapname.clear();
  intFunc = RIFFIdentity;
}

bool TAUDdescription::clear() {
  bool had = !chunklist.empty();
  chunklist.clear();
  return had;
}

// Returns -1 if the file does not open and -2 if its ID differs; in both cases the old chunk list
// is still there. On success the list holds headers only, since the bodies are not stored here.
int32_t TAUDdescription::ReadFile(const std::string& _filename, const char* _headerID, TFuncIntCallback _int) {
  std::error_code ec;
  if (!fs::is_regular_file(_filename, ec)) return -1;
  TChunkFile f;
  if (!f.Open(_filename, "rb")) return -1;
  int64_t size = f.Size();
  uint8_t head[12] = {};
  if (size < 4 || f.Read(head, 4) != 4 || std::memcmp(head, _headerID, 4) != 0) return -2;
  f.Read(head + 4, 8);
  std::memcpy(headerID, _headerID, 4);
  intFunc = _int ? _int : RIFFIdentity;
  mainSize = static_cast<uint32_t>(intFunc(GetLE32(head + 4)));
  std::memcpy(headerID2, head + 8, 4);
  clear();
  int64_t at = 12;
  // mainSize leaves out the first 8 bytes of the file. For a 44-byte file it is 36 and end is 40:
  // the empty data chunk at 36 is still read, and the next position, 44, ends the walk.
  const int64_t end = static_cast<int64_t>(mainSize) + 4;
  while (at < end) {
    if (!f.Seek(at)) break;
    auto c = TRIFFchunk::create(f, false, intFunc);
    if (!c) break;  // the header does not fit in the file
    // A damaged (negative) size would not move the walk forward: it ends it.
    if (c->chunkSize < 0) break;
    // A chunk that claims more than the file holds is taken up to its end.
    if (at + 8 + static_cast<int64_t>(c->chunkSize) > size) c->chunkSize = static_cast<int32_t>(size - at - 8);
    // Worked out before the move below, which leaves c empty. A 5-byte body at 12 leads to 12 + 8
    // + 5 + 1 = 26.
    int64_t next = at + 8 + static_cast<int64_t>(c->chunkSize) + (c->chunkSize & 1);
    addChunk(std::move(c));
    at = next;
  }
  filename = _filename;
  return chunks();
}

// Covers chunk headers and pad bytes but not the 12-byte file header: a 16-byte format and 1000
// bytes of audio give 24 + 1008 = 1032. An empty list gives -1, not 0, so test for it before
// adding.
int32_t TAUDdescription::sizeofAllChunks() const {
  if (chunklist.empty()) return -1;
  int64_t total = 0;
  for (const auto& c : chunklist) total += 8 + c->paddedChunkSize();
  return static_cast<int32_t>(total);
}

// Adds a copy, so the caller keeps its chunk; the returned pointer belongs to the list. nullptr
// means no clone, or a chunk already in the list that matches at dupeLevel; a level of 0 skips
// that test.
TRIFFchunk* TAUDdescription::appendChunk(const TRIFFchunk* clone, int32_t dupeLevel, bool autoPosition) {
  if (!clone) return nullptr;
  if (dupeLevel > 0)
    for (const auto& c : chunklist)
      if (c->compare(*clone, dupeLevel)) return nullptr;
  auto copy = std::make_unique<TRIFFchunk>(*clone);
  if (autoPosition) {
    int32_t pos = 12;
    if (!chunklist.empty()) pos = chunklist.back()->position + 8 + chunklist.back()->paddedChunkSize();
    copy->position = pos;
  }
  // Typed chunks keep their accessors.
  std::unique_ptr<TRIFFchunk> typed;
  if (copy->IsID("acid")) typed = std::make_unique<TRIFFacid>(*copy);
  else if (copy->IsID("fmt ")) typed = std::make_unique<TRIFFfmt>(*copy);
  else typed = std::move(copy);
  chunklist.push_back(std::move(typed));
  return chunklist.back().get();
}

// Changes positions in memory only. A chunk whose body is not loaded gets its new header from
// WriteToFile but its audio is not moved, so those bytes must already lie at the new place.
int32_t TAUDdescription::repositionChunks() {
  int32_t moved = 0;
  int64_t pos = 12;
  for (auto& c : chunklist) {
    if (c->position != pos) ++moved;
    c->position = static_cast<int32_t>(pos);
    pos += 8 + c->paddedChunkSize();
  }
  return moved;
}

int32_t TAUDdescription::writeAllChunks(TChunkFile* fstream, bool _addNullBytes) {
  if (!fstream || !fstream->IsOpen()) return -2;
  if (chunklist.empty()) return -1;
  // Must come before any writing: callers have just changed a size, and the positions of the
  // chunks behind it are still the old ones.
  repositionChunks();
  uint8_t head[12];
  std::memcpy(head, headerID, 4);
  PutLE32(head + 4, intFunc(mainSizeInclude() + sizeofAllChunks()));
  std::memcpy(head + 8, headerID2, 4);
  mainSize = static_cast<uint32_t>(mainSizeInclude() + sizeofAllChunks());
  if (!fstream->Seek(0) || !fstream->Write(head, 12)) return -2;
  int32_t written = 0;
  for (auto& c : chunklist)
    if (c->WriteToFile(*fstream, _addNullBytes)) ++written;
  int64_t end = 12 + static_cast<int64_t>(sizeofAllChunks());
  // Cuts off what a longer layout left behind, such as the second half of the audio after a mix to
  // mono.
  if (fstream->Size() > end) fstream->Truncate(end);
  return written;
}

// The scrap file goes in the same folder as the original, where a rename can replace it: "a.wav"
// gives "a_0.wav", or "a_1.wav" if that exists. Only the name is chosen; the caller creates the
// file.
bool TAUDdescription::GenerateScrapName(bool reuseExisting) {
  std::error_code ec;
  if (reuseExisting && !scrapname.empty()) {
    TChunkFile f;
    // Opening with "r+b" proves the old scrap file is writable without emptying it.
    if (fs::is_regular_file(scrapname, ec) && f.Open(scrapname, "r+b")) return true;
  }
  fs::path p(filename);
  fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (!fs::is_directory(folder, ec)) {
    scrapname.clear();
    return false;
  }
  for (int n = 0;; ++n) {
    fs::path candidate = folder / (p.stem().string() + "_" + std::to_string(n) + p.extension().string());
    if (!fs::exists(candidate, ec)) {
      scrapname = candidate.string();
      return true;
    }
  }
}

// Also corrects the caller's frame. In a file of 100 frames -1 becomes 99, counting from the end,
// and 250 becomes 99 as well.
int32_t TAUDdescription::byteOfFrame(int32_t& _frame) {
  int32_t total = totalFrames();
  // Without this the loop below would never end, as adding 0 leaves a negative frame negative.
  if (total < 1) return -1;
  while (_frame < 0) _frame += total;
  if (_frame > total - 1) _frame = total - 1;
  return bytesOfFrames(_frame);
}

int32_t TAUDdescription::ReplaceWithScrap() {
  // The edited copy replaces the file in one rename: the file is never
  // missing, whatever happens midway.
  if (MoveFileTo(scrapname, filename, true) != 0) return -2;
  fs::path sidecar(filename);
  std::error_code ec;
  // Removes the files of the same name with this extension, as they belonged to the audio before
  // the edit.
  for (const char* ext : {".BT1", ".bt1"}) fs::remove(fs::path(sidecar).replace_extension(ext), ec);
  std::string name = filename;
  // Reading again rebuilds the chunk list, so any chunk pointer a caller took before this, dataC
  // among them, is no longer valid.
  if (ReadAudioFile(name) < 1) return -2;
  return 0;
}

namespace {
// Copies [from, from + count) of `in` to the end of `out`; false on a short copy.
bool CopyRange(TChunkFile& in, TChunkFile& out, int64_t from, int64_t count) {
  // An empty range is a success; it occurs when a deletion reaches the very end of the file.
  if (count <= 0) return true;
  if (!in.Seek(from)) return false;
  std::vector<uint8_t> buf(65536);
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(buf.size())));
    if (in.Read(buf.data(), n) != n || !out.Write(buf.data(), n)) return false;
    count -= static_cast<int64_t>(n);
  }
  return true;
}
}  // namespace

// Returns the number of frames removed, 0 if there is nothing to do, -1 without a scrap name and
// -2 if copying, writing or replacing fails. The original stays untouched until ReplaceWithScrap.
int32_t TAUDdescription::deleteFrames(int32_t frameFrom, int32_t frameTotal) {
  TRIFFchunk* dataC = fundamentalDataChunk();
  if (!audioDefined() || !dataC) return 0;
  // This also wraps or limits frameFrom, so it has to run before the last frame is worked out from
  // it.
  int32_t startByte = absByteOfFrame(frameFrom);
  if (startByte < 0 || frameTotal < 1) return 0;
  // With 100 frames, frameFrom 90 and frameTotal 20, last is 99 and count 10. At 4 bytes a frame
  // and data at 36, bytes 404 to 443 are left out of the copy.
  int32_t last = std::min(frameFrom + frameTotal - 1, totalFrames() - 1);
  int32_t count = last - frameFrom + 1;
  int32_t bytes = bytesOfFrames(count);
  if (!GenerateScrapName(true)) return -1;
  {
    TChunkFile in, out;
    if (!in.Open(filename, "rb") || !out.Open(scrapname, "w+b")) return -2;
    int64_t size = in.Size();
    if (!CopyRange(in, out, 0, startByte) || !CopyRange(in, out, startByte + bytes, size - (startByte + bytes)))
      return -2;
    // The size must change before writeAllChunks, which derives the headers and later positions
    // from it; on failure it is put back, as the original file is still in use.
    dataC->chunkSize -= bytes;
    if (writeAllChunks(&out, true) < 1) {
      dataC->chunkSize += bytes;
      return -2;
    }
  }
  // The block above has ended, so both streams are closed and the copy is flushed before it takes
  // the original's place.
  if (ReplaceWithScrap() != 0) return -2;
  return count;
}

// Opens a gap of zero bytes before frameFrom, which is wrapped or limited like any frame number,
// so a value past the end inserts before the last frame. Return values follow deleteFrames, with
// frameTotal on success.
int32_t TAUDdescription::insertFrames(int32_t frameFrom, int32_t frameTotal) {
  TRIFFchunk* dataC = fundamentalDataChunk();
  if (!audioDefined() || !dataC) return 0;
  int32_t startByte = absByteOfFrame(frameFrom);
  if (startByte < 0 || frameTotal < 1) return 0;
  int32_t bytes = bytesOfFrames(frameTotal);
  if (!GenerateScrapName(true)) return -1;
  {
    TChunkFile in, out;
    if (!in.Open(filename, "rb") || !out.Open(scrapname, "w+b")) return -2;
    int64_t size = in.Size();
    if (!CopyRange(in, out, 0, startByte)) return -2;
    static const uint8_t zeros[1024] = {};
    for (int64_t left = bytes; left > 0;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, sizeof zeros));
      if (!out.Write(zeros, n)) return -2;
      left -= static_cast<int64_t>(n);
    }
    // Everything after the gap moves back by bytes, chunks behind the audio included;
    // writeAllChunks then gives those chunks positions to match.
    if (!CopyRange(in, out, startByte, size - startByte)) return -2;
    dataC->chunkSize += bytes;
    if (writeAllChunks(&out, true) < 1) {
      dataC->chunkSize -= bytes;
      return -2;
    }
  }
  if (ReplaceWithScrap() != 0) return -2;
  return frameTotal;
}

// Works on the file itself, without a scrap copy. Returns -1 without usable audio, -2 if already
// mono, -3 if not 16 bits, -5 for more channels and -4 if the file does not open or take the new
// samples.
int32_t TAUDdescription::convertToMono16Bit(double mixLeft, double mixRight) {
  int32_t channels = 0, bits = 0;
  if (!audioDefined() || !audioSpecifications(nullptr, &channels, &bits, nullptr, nullptr)) return -1;
  if (channels == 1) return -2;
  if (bits != 16) return -3;
  if (channels != 2) return -5;  // only two channels can be mixed down
  TRIFFchunk* dataC = fundamentalDataChunk();
  TChunkFile f;
  if (!f.Open(filename, "r+b")) return -4;
  int32_t frames = totalFrames();
  int64_t start = dataC->position + 8;
  std::vector<uint8_t> buf(static_cast<size_t>(frames) * 4);
  f.Seek(start);
  size_t got = f.Read(buf.data(), buf.size());
  // Keeps whole stereo frames of 4 bytes only, so the loop never reads half a frame.
  buf.resize(got - got % 4);
  std::vector<uint8_t> out(buf.size() / 2);
  for (size_t i = 0; i < buf.size() / 4; ++i)
    PutS16(&out[2 * i], Clip16(GetS16(&buf[4 * i]) * mixLeft + GetS16(&buf[4 * i + 2]) * mixRight));
  f.Seek(start);
  if (!f.Write(out.data(), out.size())) return -4;
  // The mono samples fill the first half of the old audio. Size and format are updated before
  // writeAllChunks, which moves the later chunks up and cuts the file.
  dataC->chunkSize /= 2;
  SetChannels16(1);
  writeAllChunks(&f, true);
  return 0;
}

// The counterpart of the mono mix, with the same return values except that -2 means already
// stereo. A sample of 1000 with gains 1.0 and 0.5 becomes 1000 on the left and 500 on the right.
int32_t TAUDdescription::convertToStereo16Bit(double mixLeft, double mixRight) {
  int32_t channels = 0, bits = 0;
  if (!audioDefined() || !audioSpecifications(nullptr, &channels, &bits, nullptr, nullptr)) return -1;
  if (channels == 2) return -2;
  if (bits != 16) return -3;
  if (channels != 1) return -5;
  TRIFFchunk* dataC = fundamentalDataChunk();
  TChunkFile f;
  if (!f.Open(filename, "r+b")) return -4;
  int32_t frames = totalFrames();
  int64_t start = dataC->position + 8;
  std::vector<uint8_t> buf(static_cast<size_t>(frames) * 2);
  f.Seek(start);
  size_t got = f.Read(buf.data(), buf.size());
  buf.resize(got - got % 2);
  std::vector<uint8_t> out(buf.size() * 2);
  for (size_t i = 0; i < buf.size() / 2; ++i) {
    int16_t s = GetS16(&buf[2 * i]);
    PutS16(&out[4 * i], Clip16(s * mixLeft));
    PutS16(&out[4 * i + 2], Clip16(s * mixRight));
  }
  f.Seek(start);
  // The doubled audio runs over the chunks that followed it on disk. Their bytes were loaded by
  // ReadAudioFile, and writeAllChunks puts them back behind the new end.
  if (!f.Write(out.data(), out.size())) return -4;
  dataC->chunkSize *= 2;
  SetChannels16(2);
  writeAllChunks(&f, true);
  return 0;
}

// Copies the other file's chunks except its format and audio. The result counts the chunks
// offered, including those that appendChunk turned down because the same ID, size and bytes were
// already here.
int32_t TAUDdescription::addMetaData(TAUDdescription* srcdesc) {
  if (!srcdesc) return 0;
  int32_t offered = 0;
  for (const auto& c : srcdesc->chunklist) {
    if (c.get() == srcdesc->fundamentalFormatChunk() || c.get() == srcdesc->fundamentalDataChunk()) continue;
    appendChunk(c.get(), 3, true);
    ++offered;
  }
  if (offered <= 0) return 0;
  TChunkFile f;
  if (!f.Open(filename, "r+b")) return -4;
  writeAllChunks(&f, true);
  return offered;
}

// --- TWAVdescription ---

TWAVdescription::TWAVdescription() { TWAVdescription::Init(); }

void TWAVdescription::Init() {
  TAUDdescription::Init();
  fmt_Chunk = nullptr;
  dataChunk = nullptr;
  acidChunk = nullptr;
  intFunc = RIFFIdentity;
  std::memcpy(headerID, "RIFF", 4);
  std::memcpy(headerID2, "WAVE", 4);
}

// The three pointers refer to chunks owned by the list, so they are reset before the list frees
// them.
bool TWAVdescription::clear() {
  fmt_Chunk = nullptr;
  dataChunk = nullptr;
  acidChunk = nullptr;
  return TAUDdescription::clear();
}

std::unique_ptr<TWAVdescription> TWAVdescription::create(const std::string& _filename) {
  auto d = std::make_unique<TWAVdescription>();
  if (d->ReadAudioFile(_filename) < 1) return nullptr;
  return d;
}

// Makes a new WAV without audio and empties any file of that name. 16-bit stereo at 44100 Hz gets
// a block align of 4 and 176400 bytes per second.
std::unique_ptr<TWAVdescription> TWAVdescription::create(const std::string& _filename, int32_t _datatype,
                                                         int32_t _channels, int32_t _samplerate, int32_t _bitdepth) {
  if (_channels < 0 || _samplerate < 0 || _bitdepth < 0 || !WaveFormatFits(uint32_t(_samplerate), uint32_t(_channels), uint32_t(_bitdepth)))
    return nullptr;
  auto d = std::make_unique<TWAVdescription>();
  auto fmt = std::make_unique<TRIFFfmt>();
  fmt->position = 12;
  *fmt->pdatatype() = static_cast<int16_t>(_datatype);
  *fmt->pchannels() = static_cast<uint16_t>(_channels);
  *fmt->psamplerate() = static_cast<uint32_t>(_samplerate);
  *fmt->pbitdepth() = static_cast<uint16_t>(_bitdepth);
  *fmt->pblockalign() = static_cast<uint16_t>(_bitdepth * _channels / 8);
  *fmt->pbytespersecond() = static_cast<uint32_t>(_samplerate) * *fmt->pblockalign();
  d->fmt_Chunk = fmt.get();
  d->addChunk(std::move(fmt));
  // 36 is the 12-byte file header plus the format chunk's 8 + 16 bytes.
  auto data = std::make_unique<TRIFFchunk>("data", 0, 36, nullptr, RIFFIdentity);
  d->dataChunk = data.get();
  d->addChunk(std::move(data));
  TChunkFile f;
  if (!f.Open(_filename, "w+b")) return nullptr;
  if (d->writeAllChunks(&f, true) < 2) return nullptr;
  d->filename = _filename;
  return d;
}

// Passes on -1 and -2 from ReadFile, and adds -3 when the format or data chunk is missing and -4
// for a format that does not fit.
int32_t TWAVdescription::ReadAudioFile(const std::string& _filename) {
  clear();
  int32_t r = ReadFile(_filename, "RIFF", RIFFIdentity);
  if (r < 0) return r;
  if (r >= 2) {
    TChunkFile f;
    if (f.Open(filename, "r+b")) {
      for (auto& c : chunklist) {
        // The audio is not loaded, so the chunk's ptr stays null and WriteToFile writes its header
        // while leaving the samples in place.
        if (c->IsID("data")) {
          dataChunk = c.get();
          continue;
        }
        c->ReadFromFile(f);
        if (c->IsID("fmt ")) {
          // The plain chunk is replaced in its slot by a typed copy, so the pointer is taken from
          // the new object, after the swap.
          c = std::make_unique<TRIFFfmt>(*c);
          fmt_Chunk = static_cast<TRIFFfmt*>(c.get());
        } else if (c->IsID("acid")) {
          c = std::make_unique<TRIFFacid>(*c);
          acidChunk = static_cast<TRIFFacid*>(c.get());
        }
      }
    }
  }
  if (!fmt_Chunk || !dataChunk) return -3;
  // A rate, channel count or width no WAV can hold is refused before any
  // frame arithmetic is done with them.
  if (!WaveFormatFits(*fmt_Chunk->psamplerate(), *fmt_Chunk->pchannels(), *fmt_Chunk->pbitdepth())) return -4;
  return r;
}

// A trailing part of a frame is dropped: 1002 bytes at 4 a frame make 250. A block align of 0
// gives 0 frames instead of a division by zero.
int32_t TWAVdescription::totalFrames() {
  if (!audioDefined() || *fmt_Chunk->pblockalign() == 0 || dataChunk->chunkSize < 0) return 0;
  return dataChunk->chunkSize / *fmt_Chunk->pblockalign();
}

int32_t TWAVdescription::bytesOfFrames(int32_t _frames) {
  if (!audioDefined()) return 0;
  return _frames * *fmt_Chunk->pblockalign();
}

// The offset from the start of the file: frame 10 at 4 bytes a frame with data at 36 is 40 + 36 +
// 8 = 84. The caller's frame is corrected as in byteOfFrame.
int32_t TWAVdescription::absByteOfFrame(int32_t& _frame) {
  if (!audioDefined()) return -1;
  int32_t b = byteOfFrame(_frame);
  return b < 0 ? b : b + dataChunk->position + 8;
}

double TWAVdescription::audioDuration() {
  if (!audioDefined() || *fmt_Chunk->psamplerate() == 0) return 0;
  return static_cast<double>(totalFrames()) / *fmt_Chunk->psamplerate();
}

bool TWAVdescription::audioSpecifications(int32_t* _dataType, int32_t* _channels, int32_t* _bitdepth,
                                          int32_t* _sampleRate, bool* _bigEndian) {
  if (!audioDefined()) return false;
  if (_dataType) *_dataType = *fmt_Chunk->pdatatype();
  if (_channels) *_channels = *fmt_Chunk->pchannels();
  if (_bitdepth) *_bitdepth = *fmt_Chunk->pbitdepth();
  if (_sampleRate) *_sampleRate = static_cast<int32_t>(*fmt_Chunk->psamplerate());
  if (_bigEndian) *_bigEndian = false;
  return true;
}

// Changes the format chunk in memory only; the caller has to write it out. The byte rate is
// derived from the block align, so that is set first.
void TWAVdescription::SetChannels16(int32_t channels) {
  *fmt_Chunk->pchannels() = static_cast<uint16_t>(channels);
  *fmt_Chunk->pblockalign() = static_cast<uint16_t>(*fmt_Chunk->pbitdepth() / 8 * channels);
  *fmt_Chunk->pbytespersecond() = *fmt_Chunk->pblockalign() * *fmt_Chunk->psamplerate();
}

int32_t TWAVdescription::convertToMono16Bit(double mixLeft, double mixRight) {
  return TAUDdescription::convertToMono16Bit(mixLeft, mixRight);
}
int32_t TWAVdescription::convertToStereo16Bit(double mixLeft, double mixRight) {
  return TAUDdescription::convertToStereo16Bit(mixLeft, mixRight);
}

// Prefers a tempo measured from the length: 8 beats in 4 seconds give 60 / 0.5 = 120. Without a
// beat count or duration the stored tempo is used; -1 means no acid chunk and -2 no audio.
double TWAVdescription::getAcidLoopTempo() {
  if (!audioDefined()) return -2;
  if (!acidChunk) return -1;
  uint32_t beats = *acidChunk->pnumBeats();
  if (beats == 0) return *acidChunk->ptempo();
  double seconds = audioDuration();
  if (seconds <= 0) return *acidChunk->ptempo();
  return 60.0 / (seconds / beats);
}

bool TWAVdescription::wFormatExtensibleIsPCM() {
  if (!audioDefined()) return false;
  int32_t tag = *fmt_Chunk->pdatatype();
  int32_t channels = *fmt_Chunk->pchannels(), bits = *fmt_Chunk->pbitdepth();
  int32_t align = *fmt_Chunk->pblockalign();
  uint32_t rate = *fmt_Chunk->psamplerate();
  // The tag is read as a signed 16-bit value, so -2 is 0xFFFE, the extensible format; 1 is plain
  // PCM.
  if (tag != 1 && tag != -2) return false;
  if (channels != 1 && channels != 2) return false;
  if (bits > 32 || bits % 8 != 0 || bits == 0) return false;
  if (bits / 8 * channels != align) return false;
  return rate != 0 && static_cast<int32_t>(*fmt_Chunk->pbytespersecond() / rate) == align;
}

// Mixes source frames srcFrameFrom to srcFrameTo, both included, into this file from dstFrameAt.
// Samples are addressed as two bytes each, so both files have to be 16-bit. Returns 1 when done, 0
// without usable audio and -2 for a bad range, channel count or file error.
int32_t TWAVdescription::copyoverframes(int32_t srcFrameFrom, int32_t srcFrameTo, int32_t dstFrameAt,
                                        int32_t channelSelect, float _overdub, float _underdub,
                                        TWAVdescription* wavdesc) {
  if (!wavdesc || !audioDefined() || !wavdesc->audioDefined()) return 0;
  if (wavdesc->absByteOfFrame(srcFrameFrom) < 0) return 0;
  TChunkFile src, dst;
  if (!src.Open(wavdesc->filename, "rb") || !dst.Open(filename, "r+b")) return -2;
  if (srcFrameTo + 1 > wavdesc->totalFrames() || srcFrameTo < srcFrameFrom || dstFrameAt < 0) return -2;
  int32_t srcCh = *wavdesc->fmt_Chunk->pchannels(), dstCh = *fmt_Chunk->pchannels();
  if ((srcCh != 1 && srcCh != 2) || (dstCh != 1 && dstCh != 2)) return -2;
  int32_t frames = srcFrameTo - srcFrameFrom + 1;
  if (totalFrames() < dstFrameAt + frames) {
    // The file grows before any frame is copied, so the chunks behind the audio are rewritten past
    // its new end and not overwritten by the loop.
    dataChunk->chunkSize = bytesOfFrames(dstFrameAt + frames);
    writeAllChunks(&dst, true);
  }
  // 0 picks the left channel, 1 the right, 2 or 3 both; with any other value the samples stay as
  // they are.
  bool both = channelSelect == 2 || channelSelect == 3;
  bool one = channelSelect == 0 || channelSelect == 1;
  // A negative gain on either side means overwrite instead of mix. Otherwise an old sample of 1000
  // at 1.0 plus a source of 2000 at 0.5 gives 2000.
  bool replace = _overdub < 0 || _underdub < 0;
  auto mix = [&](int16_t d, double s, double gain) -> int16_t {
    return replace ? Clip16(s) : Clip16(d * static_cast<double>(_underdub) + s * gain);
  };
  const int32_t block = 512;
  std::vector<uint8_t> sb, db;
  for (int32_t done = 0; done < frames; done += block) {
    int32_t n = std::min(block, frames - done);
    sb.assign(static_cast<size_t>(n) * srcCh * 2, 0);
    db.assign(static_cast<size_t>(n) * dstCh * 2, 0);
    int64_t sAt = wavdesc->dataChunk->position + 8 + static_cast<int64_t>(srcFrameFrom + done) * srcCh * 2;
    int64_t dAt = dataChunk->position + 8 + static_cast<int64_t>(dstFrameAt + done) * dstCh * 2;
    src.Seek(sAt);
    src.Read(sb.data(), sb.size());
    dst.Seek(dAt);
    // The old frames are needed even when overwriting, since a channel that is not selected goes
    // back to the file unchanged.
    dst.Read(db.data(), db.size());
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* d = &db[static_cast<size_t>(i) * dstCh * 2];
      const uint8_t* s = &sb[static_cast<size_t>(i) * srcCh * 2];
      double over = _overdub;
      if (srcCh == 1 && dstCh == 1) {
        PutS16(d, mix(GetS16(d), GetS16(s), over));
      } else if (srcCh == 2 && dstCh == 2) {
        for (int c = 0; c < 2; ++c)
          if (both || (one && c == channelSelect)) PutS16(d + 2 * c, mix(GetS16(d + 2 * c), GetS16(s + 2 * c), over));
      } else if (srcCh == 1 && dstCh == 2) {
        for (int c = 0; c < 2; ++c)
          if (both || (one && c == channelSelect)) PutS16(d + 2 * c, mix(GetS16(d + 2 * c), GetS16(s), over));
      } else if (both) {  // stereo into mono: the mean of left and right
        double l = GetS16(s), r = GetS16(s + 2);
        // With both gains 1, left 1000, right 3000 and an old sample of 100, the result is 100 +
        // 4000 / 2 = 2100.
        PutS16(d, replace ? Clip16(0.5 * l + 0.5 * r) : Clip16(GetS16(d) * static_cast<double>(_underdub) + (l + r) * over / 2));
      } else if (one) {
        PutS16(d, mix(GetS16(d), GetS16(s + 2 * channelSelect), over));
      }
    }
    // Reading moved the position past this block, so go back to write over the same frames.
    dst.Seek(dAt);
    if (!dst.Write(db.data(), db.size())) return -2;
  }
  return 1;
}

}  // namespace vx
