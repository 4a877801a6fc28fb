/*
 * Turns a plug-in's programs and banks into big-endian byte records and sets them back from such
 * records, in parameter or chunk form. Saving asks the target whether it has chunks to choose the
 * form; loading goes by the data itself. The byte-vector functions do the work, and the path
 * versions only add reading or replacing the file. A parameter-form load keeps a fixed order:
 * sizes and plug-in id are checked, the load is announced with BeginLoadProgram or BeginLoadBank,
 * then names and values are set.
 */
#include "plugins/vst_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/file_io.h"
#include "platform/plugins/vst_host.h"

namespace vx {

namespace {

// The 28 common header bytes plus a 28-byte name give 56; the chunk form adds a 4-byte chunk
// length, making 60. Banks carry 128 bytes in place of the name: 28 + 128 = 156, and 160 with the
// length.
constexpr size_t kProgramHeader = 56;  // through the name field
constexpr size_t kChunkProgramHeader = 60;
constexpr size_t kBankHeader = 156;
constexpr size_t kChunkBankHeader = 160;
// No file of these kinds is larger (the readers refuse bigger ones).
constexpr size_t kMaxFileBytes = 256u << 20;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
// Copies the bit pattern, not the number, so the value survives exactly: 1.0f is written as 3F 80
// 00 00.
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}
// The caller makes sure that four bytes are there. Each byte is widened to unsigned before the
// shift, since a top byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Get32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
float GetFloat(const uint8_t* p) {
  const uint32_t v = Get32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
// A name that fills all 28 bytes without a zero is taken whole; the limit keeps the scan from
// running on into the values behind the field.
std::string NameField(const uint8_t* p) {
  const size_t n = ::strnlen(reinterpret_cast<const char*>(p), 28);
  return std::string(reinterpret_cast<const char*>(p), n);
}
// At most 26 bytes go into a zeroed field, so a written name ends with at least two zeros; a
// 30-byte name loses its last 4.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  uint8_t field[28] = {};
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), 26));
  out.insert(out.end(), field, field + 28);
}

// The 28 header bytes common to every form, from chunkMagic to the count.
void PutHeader(std::vector<uint8_t>& out, const char* fxMagic, uint32_t byteSize, TVstProgramTarget& t,
               int32_t count) {
  // With these two words in front, the form magic sits at offset 8 and its second letter is byte
  // 9, which the loaders test. The id lands at 16 and the count at 24.
  Put32(out, static_cast<uint32_t>(MakeFourCharCode('C', 'c', 'n', 'K')));
  Put32(out, byteSize);
  const auto* m = reinterpret_cast<const uint8_t*>(fxMagic);
  Put32(out, static_cast<uint32_t>(MakeFourCharCode(m[0], m[1], m[2], m[3])));
  Put32(out, 1);
  Put32(out, static_cast<uint32_t>(t.UniqueId()));
  Put32(out, static_cast<uint32_t>(t.PlugVersion()));
  Put32(out, static_cast<uint32_t>(count));
}


// elements is the parameter count for a program load and the program count for a bank load, both
// taken from the plug-in and not from the file.
VstPatchChunkInfo PatchInfo(TVstProgramTarget& t, int32_t elements) {
  VstPatchChunkInfo info{};
  info.version = 1;
  info.pluginUniqueID = t.UniqueId();
  info.pluginVersion = t.PlugVersion();
  info.numElements = elements;
  return info;
}

// Must not return: the reads that follow the callers' length tests would run past the data.
[[noreturn]] void Short(bool bank) {
  throw TVstError(bank ? "bank file is too short for the data it announces" : "preset file is too short for the data it announces");
}

std::vector<uint8_t> ReadFile(const std::string& path, bool bank) {
  struct stat st {};
  // The separate stat gives a missing file its own message; one that exists but cannot be read
  // gets the general text below.
  if (::stat(path.c_str(), &st) != 0) throw TVstError(bank ? "bank file does not exist" : "preset file does not exist");
  std::string data;
  if (!ReadWholeFile(path, data, kMaxFileBytes).Ok()) throw TVstError("cannot read " + path);
  return std::vector<uint8_t>(data.begin(), data.end());
}

}  // namespace

bool TVstPlugInTarget::HasInstance() { return P.Effect() != nullptr; }
int32_t TVstPlugInTarget::UniqueId() { return P.UniqueId; }
int32_t TVstPlugInTarget::PlugVersion() { return P.Version; }
int32_t TVstPlugInTarget::NumParams() { return P.numParams; }
int32_t TVstPlugInTarget::NumPrograms() { return P.numPrograms; }
bool TVstPlugInTarget::HasChunks() { return P.HasChunks(); }
int32_t TVstPlugInTarget::GetProgram() { return P.GetProgram(); }
void TVstPlugInTarget::SetProgram(int32_t n) { P.SetProgram(n); }
std::string TVstPlugInTarget::GetProgramName() { return P.GetProgramName(); }
void TVstPlugInTarget::SetProgramName(const std::string& name) { P.SetProgramName(name); }
float TVstPlugInTarget::GetParameter(int32_t i) { return P.GetParameter(i); }
void TVstPlugInTarget::SetParameter(int32_t i, float v) { P.SetParameter(i, v); }
std::vector<uint8_t> TVstPlugInTarget::GetChunk(bool isPreset) {
  void* p = nullptr;
  const int32_t n = P.GetChunk(&p, isPreset);
  // No pointer or a length of zero or less counts as an empty chunk. Otherwise the bytes are
  // copied, so the result does not depend on the plug-in's own block.
  if (!p || n <= 0) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}
void TVstPlugInTarget::SetChunk(const uint8_t* data, size_t size, bool isPreset) {
  // The host call takes a signed 32-bit length, so the size is capped before the cast, which could
  // otherwise turn negative.
  P.SetChunk(data, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)), isPreset);
}
void TVstPlugInTarget::BeginLoadProgram(VstPatchChunkInfo* info) { P.BeginLoadProgram(info); }
void TVstPlugInTarget::BeginLoadBank(VstPatchChunkInfo* info) { P.BeginLoadBank(info); }

// Selecting comes first because name and values are read from the current program. With 3
// parameters the record is 56 + 12 = 68 bytes, and its size field holds 48 + 12 = 60.
std::vector<uint8_t> BuildFxProgram(TVstProgramTarget& t, int32_t programNr) {
  t.SetProgram(programNr);
  std::vector<uint8_t> out;
  const int32_t params = std::max(0, t.NumParams());
  PutHeader(out, "FxCk", static_cast<uint32_t>(48 + 4 * params), t, params);
  PutName(out, t.GetProgramName());
  for (int32_t i = 0; i < params; ++i) PutFloat(out, t.GetParameter(i));
  return out;
}

std::vector<uint8_t> SavePreset(TVstProgramTarget& t) {
  std::vector<uint8_t> out;
  if (!t.HasInstance()) return out;
  if (t.HasChunks()) {
    const std::vector<uint8_t> chunk = t.GetChunk(true);
    PutHeader(out, "FPCh", static_cast<uint32_t>(chunk.size() + 48), t, t.NumParams());
    PutName(out, t.GetProgramName());
    Put32(out, static_cast<uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
  }
  // Without chunks the current program is selected again, which lets the bank writer share the
  // same record builder.
  return BuildFxProgram(t, t.GetProgram());
}

std::vector<uint8_t> SaveBank(TVstProgramTarget& t) {
  if (!t.HasInstance()) return {};
  std::vector<uint8_t> out;
  const int32_t programs = std::max(0, t.NumPrograms());
  if (t.HasChunks()) {
    const std::vector<uint8_t> chunk = t.GetChunk(false);
    PutHeader(out, "FBCh", static_cast<uint32_t>(chunk.size() + 160), t, programs);
    out.insert(out.end(), 128, 0);
    Put32(out, static_cast<uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
  }
  const int32_t params = std::max(0, t.NumParams());
  PutHeader(out, "FxBk", static_cast<uint32_t>(156 + programs * (56 + 4 * params)), t, programs);
  out.insert(out.end(), 128, 0);
  // Program records follow one another without an index, each with its own header, so a reader
  // finds the next one only from the parameter count of the one before.
  for (int32_t k = 0; k < programs; ++k) {
    const std::vector<uint8_t> program = BuildFxProgram(t, k);
    out.insert(out.end(), program.begin(), program.end());
  }
  return out;
}

void LoadPreset(TVstProgramTarget& t, const uint8_t* data, size_t size) {
  if (!t.HasInstance()) return;
  // Byte 9 is read next, so ten bytes are the least that can be examined; the full header size
  // depends on the form it names.
  if (size < 10) Short(false);
  const bool params = data[9] == 'x';
  if (!params) {
    if (size < kChunkProgramHeader) Short(false);
    if (static_cast<int32_t>(Get32(data + 16)) != t.UniqueId()) throw TVstError("preset file not for this plugin!");
    t.SetProgramName(NameField(data + 28));
    // Everything behind the 60-byte header is passed on as the chunk.
    t.SetChunk(data + kChunkProgramHeader, size - kChunkProgramHeader, true);
    return;
  }
  if (size < kProgramHeader) Short(false);
  if (static_cast<int32_t>(Get32(data + 16)) != t.UniqueId()) throw TVstError("preset file not for this plugin!");
  const uint32_t count = Get32(data + 24);
  // Dividing the space left, instead of multiplying the count, keeps a huge count from wrapping.
  // In a 68-byte file 12 / 4 = 3 values fit, so a count of 4 is refused before the plug-in is
  // touched.
  if (count > (size - kProgramHeader) / 4) Short(false);
  VstPatchChunkInfo info = PatchInfo(t, t.NumParams());
  t.BeginLoadProgram(&info);
  t.SetProgramName(NameField(data + 28));
  const int32_t own = std::max(0, t.NumParams());
  // Stops at the smaller of the two counts: surplus file values are ignored, and parameters the
  // file does not cover are not set here.
  for (uint32_t i = 0; i < count && static_cast<int32_t>(i) < own; ++i)
    t.SetParameter(static_cast<int32_t>(i), GetFloat(data + kProgramHeader + 4 * i));
}

void LoadBank(TVstProgramTarget& t, const uint8_t* data, size_t size) {
  if (!t.HasInstance()) return;
  if (size < 10) Short(true);
  const bool params = data[9] == 'x';
  if (!params) {
    if (size < kChunkBankHeader) Short(true);
    if (static_cast<int32_t>(Get32(data + 16)) != t.UniqueId()) throw TVstError("bank file not for this plugin!");
    t.SetChunk(data + kChunkBankHeader, size - kChunkBankHeader, false);
    return;
  }
  if (size < kBankHeader) Short(true);
  if (static_cast<int32_t>(Get32(data + 16)) != t.UniqueId()) throw TVstError("bank file not for this plugin!");
  // Every program record must be present before anything is set.
  const uint32_t programs = Get32(data + 24);
  // Records may differ in length, so the first pass notes where each begins. Two programs of 2
  // values start at 156 and 156 + 64 = 220.
  std::vector<size_t> starts;
  size_t at = kBankHeader;
  for (uint32_t k = 0; k < programs; ++k) {
    // The subtraction cannot wrap, because the count test below keeps at within size. A huge
    // program count ends here too, once the data runs out.
    if (size - at < kProgramHeader) Short(true);
    const uint32_t count = Get32(data + at + 24);
    if (count > (size - at - kProgramHeader) / 4) Short(true);
    starts.push_back(at);
    at += kProgramHeader + 4 * size_t(count);
  }
  VstPatchChunkInfo info = PatchInfo(t, t.NumPrograms());
  t.BeginLoadBank(&info);
  const int32_t ownPrograms = std::max(0, t.NumPrograms()), ownParams = std::max(0, t.NumParams());
  // Records beyond the plug-in's own programs were still checked for length above, but are not
  // applied.
  for (size_t k = 0; k < starts.size() && static_cast<int32_t>(k) < ownPrograms; ++k) {
    const uint8_t* rec = data + starts[k];
    // Must precede the name and the values, which go to the selected program.
    t.SetProgram(static_cast<int32_t>(k));
    t.SetProgramName(NameField(rec + 28));
    const uint32_t count = Get32(rec + 24);
    for (uint32_t i = 0; i < count && static_cast<int32_t>(i) < ownParams; ++i)
      t.SetParameter(static_cast<int32_t>(i), GetFloat(rec + kProgramHeader + 4 * i));
  }
}

bool SavePreset(TVstProgramTarget& t, const std::string& path) {
  const std::vector<uint8_t> b = SavePreset(t);
  return WriteFileReplacing(path, std::string(b.begin(), b.end()));
}

bool SaveBank(TVstProgramTarget& t, const std::string& path) {
  const std::vector<uint8_t> b = SaveBank(t);
  return WriteFileReplacing(path, std::string(b.begin(), b.end()));
}

// The file is read before the target is asked for an instance, so a missing file raises even when
// there is nothing to load into.
void LoadPreset(TVstProgramTarget& t, const std::string& path) {
  const std::vector<uint8_t> b = ReadFile(path, false);
  LoadPreset(t, b.data(), b.size());
}

void LoadBank(TVstProgramTarget& t, const std::string& path) {
  const std::vector<uint8_t> b = ReadFile(path, true);
  LoadBank(t, b.data(), b.size());
}

}  // namespace vx
