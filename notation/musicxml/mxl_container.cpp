/*
 * Finds the score inside a compressed MusicXML file and unpacks it in memory. ReadMxlScore checks
 * the file's size, reads its bytes and hands them to ReadMxlScoreFromBytes, which goes from the
 * central directory to META-INF/container.xml, from there to the score's name and from the name to
 * the score's entry. The helpers on that path return false with a bare reason in why, and
 * ReadMxlScoreFromBytes wraps it in a sentence naming the file. The byte readers check no bounds,
 * so a record's fixed size must be tested before its fields are read.
 */
#include "notation/musicxml/mxl_container.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "notation/musicxml/xml_document.h"

namespace vx {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxCommentSize = 0xFFFF;

uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
// Zip numbers are little-endian: the bytes 50 4B 03 04 give 0x04034b50, which is kLocalHeader. The
// top byte is made unsigned before its shift, since 0x80 or more moved up by 24 bits would not fit
// a signed int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// What the central directory says of one entry. Unpack relies on these sizes and this CRC, and
// takes from the local header only its signature and the lengths of its name and extra field.
struct TEntry {
  std::string Name;
  uint32_t Flags = 0, Method = 0, Crc = 0, Packed = 0, Size = 0, LocalOffset = 0;
};

std::string BaseName(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }

// The central directory; false with a reason when it cannot be read.
bool ReadDirectory(const std::vector<uint8_t>& b, std::vector<TEntry>& entries, std::string& why) {
  if (b.size() < kEndSize) return why = "it is too short to be a compressed score", false;
  // The end record is the last one in the file, before a comment of at most 64 KiB.
  const size_t lowest = b.size() > kEndSize + kMaxCommentSize ? b.size() - kEndSize - kMaxCommentSize : 0;
  size_t end = SIZE_MAX;
  // Goes backwards from the last place where a 22-byte record fits. The start is one higher
  // because at-- compares before it lowers: with 100 bytes it begins at 79 and looks at offset 78
  // first. The record's comment must also fit in the file, which passes over many chance matches
  // of the signature.
  for (size_t at = b.size() - kEndSize + 1; at-- > lowest;)
    if (U32(b, at) == kEndOfDirectory && at + kEndSize + U16(b, at + 20) <= b.size()) {
      end = at;
      break;
    }
  if (end == SIZE_MAX) return why = "its table of contents is missing", false;
  const uint32_t disk = U16(b, end + 4), dirDisk = U16(b, end + 6);
  const uint32_t count = U16(b, end + 10), dirSize = U32(b, end + 12), dirOffset = U32(b, end + 16);
  if (disk != 0 || dirDisk != 0) return why = "it is split over several files", false;
  // All bits set is the zip format's sign that the real value stands in a 64-bit record.
  if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF)
    return why = "it uses the 64-bit container layout, which this program does not read", false;
  if (count > kMaxMxlEntries) return why = "it holds too many files", false;
  // Added in 64 bits, as the sum of two large 32-bit values could wrap round and pass the test.
  if (uint64_t(dirOffset) + dirSize > end) return why = "its table of contents is damaged", false;
  size_t at = dirOffset;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + kCentralSize > end || U32(b, at) != kCentralHeader) return why = "its table of contents is damaged", false;
    TEntry e;
    e.Flags = U16(b, at + 8);
    e.Method = U16(b, at + 10);
    e.Crc = U32(b, at + 16);
    e.Packed = U32(b, at + 20);
    e.Size = U32(b, at + 24);
    const size_t nameLen = U16(b, at + 28), extraLen = U16(b, at + 30), commentLen = U16(b, at + 32);
    e.LocalOffset = U32(b, at + 42);
    // Name, extra field and comment follow the 46 fixed bytes: a 22-byte name with neither of the
    // others puts the next record 68 bytes on.
    const size_t next = at + kCentralSize + nameLen + extraLen + commentLen;
    if (next > end) return why = "its table of contents is damaged", false;
    e.Name.assign(reinterpret_cast<const char*>(b.data() + at + kCentralSize), nameLen);
    entries.push_back(std::move(e));
    at = next;
  }
  return true;
}

// Names must match exactly, case included, and the first of several equal names wins. The pointer
// leads into entries, so the vector must not change while it is used.
const TEntry* FindEntry(const std::vector<TEntry>& entries, const std::string& name) {
  for (const TEntry& e : entries)
    if (e.Name == name) return &e;
  return nullptr;
}

// Unpacks one entry, refusing anything larger than limit.
bool Unpack(const std::vector<uint8_t>& b, const TEntry& e, size_t limit, std::vector<uint8_t>& out, std::string& why) {
  const std::string quoted = "\"" + e.Name + "\"";
  if (e.Flags & 1) return why = quoted + " is encrypted", false;
  if (e.Method != 0 && e.Method != 8) return why = quoted + " is packed in a way this program does not read", false;
  if (e.Size == 0xFFFFFFFF || e.Packed == 0xFFFFFFFF)
    return why = "it uses the 64-bit container layout, which this program does not read", false;
  if (e.Size > limit) return why = quoted + " is too large", false;
  const size_t local = e.LocalOffset;
  if (local + kLocalSize > b.size() || U32(b, local) != kLocalHeader) return why = quoted + " is damaged", false;
  // The local header has its own name and extra lengths, which may differ from the directory's, so
  // the data's start comes from these. A 22-byte name without an extra field puts it 52 bytes
  // after the header's start.
  const size_t data = local + kLocalSize + U16(b, local + 26) + U16(b, local + 28);
  // data is compared with the size first; otherwise the subtraction could wrap to a huge number.
  if (data > b.size() || e.Packed > b.size() - data) return why = quoted + " is cut short", false;
  if (e.Method == 0) {
    if (e.Packed != e.Size) return why = quoted + " is damaged", false;
    out.assign(b.data() + data, b.data() + data + e.Size);
  } else {
    z_stream z{};
    // Negative window bits select raw deflate, because zip entries carry no zlib header or
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return why = "the unpacker could not start", false;
    z.next_in = const_cast<Bytef*>(b.data() + data);
    z.avail_in = e.Packed;
    // One spare byte shows data beyond the size the directory gives; the
    // buffer is made once at its full size (no second copy while growing).
    out.assign(size_t(e.Size) + 1, 0);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // All the input and room for all the output are there, so one call must reach the end of the
    // stream. A result of 990 bytes where Size says 1000 is refused just as one that is too long.
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != e.Size) return why = quoted + " is damaged", false;
    out.resize(e.Size);
  }
  if (crc32(0L, out.data(), static_cast<uInt>(out.size())) != e.Crc) return why = quoted + " is damaged", false;
  return true;
}

// The score's name from META-INF/container.xml: the first rootfile's full-path.
bool ScoreNameOf(const std::vector<uint8_t>& xml, std::string& name, std::string& why) {
  std::string err;
  TXmlDocPtr doc = ParseXmlBytes(reinterpret_cast<const char*>(xml.data()), xml.size(), "META-INF/container.xml", err);
  if (!doc) return why = "its META-INF/container.xml cannot be read (" + err + ")", false;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  xmlNode* files = root && XmlNameIs(root, "container") ? FindXmlChild(root, "rootfiles") : nullptr;
  // A rootfile whose full-path is absent or empty is passed over for the next one.
  for (xmlNode* f = files ? FindXmlChild(files, "rootfile") : nullptr; f; f = FindNextXmlChild(files, "rootfile", f)) {
    name = FindXmlAttribute(f, "full-path");
    if (!name.empty()) return true;
  }
  return why = "its META-INF/container.xml names no score", false;
}

}  // namespace

// Looks for a local header at the very start, so a zip without entries, which begins with its end
// record, does not count.
bool LooksLikeZip(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

bool FileLooksLikeZip(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::vector<uint8_t> head(4, 0);
  if (!in.read(reinterpret_cast<char*>(head.data()), 4)) return false;
  return LooksLikeZip(head);
}

bool ReadMxlScoreFromBytes(const std::vector<uint8_t>& container, const std::string& FileName,
                           std::vector<uint8_t>& score, std::string& scoreName, std::string& Error) {
  // Later steps run only while ok holds, so manifest and entry are not null where they are
  // dereferenced, and why keeps the reason of the first failure. A failure empties score, but
  // scoreName may still hold the name found.
  std::string why;
  std::vector<TEntry> entries;
  std::vector<uint8_t> containerXml;
  const TEntry* manifest = nullptr;
  const TEntry* entry = nullptr;
  bool ok = ReadDirectory(container, entries, why);
  if (ok) {
    manifest = FindEntry(entries, "META-INF/container.xml");
    if (!manifest) why = "it has no META-INF/container.xml naming the score", ok = false;
  }
  ok = ok && Unpack(container, *manifest, kMaxMxlContainerXmlBytes, containerXml, why) &&
       ScoreNameOf(containerXml, scoreName, why);
  if (ok) {
    entry = FindEntry(entries, scoreName);
    if (!entry) why = "the score \"" + scoreName + "\" that META-INF/container.xml names is not in it", ok = false;
  }
  ok = ok && Unpack(container, *entry, kMaxMxlScoreBytes, score, why);
  if (!ok) {
    Error = BaseName(FileName) + ": this compressed MusicXML file cannot be read: " + why + ".";
    score.clear();
  }
  return ok;
}

bool ReadMxlScore(const std::string& FileName, std::vector<uint8_t>& score, std::string& scoreName, std::string& Error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(FileName, ec);
  if (ec) {
    Error = BaseName(FileName) + ": the file cannot be read.";
    return false;
  }
  if (size > kMaxMxlFileBytes) {
    Error = BaseName(FileName) + ": the compressed score is larger than this program reads (" +
            std::to_string(kMaxMxlFileBytes / (1024 * 1024)) + " MB).";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream in(FileName, std::ios::binary);
  // Asks for exactly the size found above, so a file that has shrunk since then fails here.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    Error = BaseName(FileName) + ": the file cannot be read.";
    return false;
  }
  return ReadMxlScoreFromBytes(bytes, FileName, score, scoreName, Error);
}

}  // namespace vx
