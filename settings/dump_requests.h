#pragma once
// Dump-request macros: the user's macro text VX.DRM in the settings folder is
// compiled into the binary file VX.INS (390-byte records: a header with the
// macro count, then one record per macro: name, loop and template text),
// from which the librarian builds and sends request messages.
//
// A macro line: 'Name' (first,last,step) F0 tokens... F7, where a token is
// two upper-case hex digits or one placeholder: c the MIDI channel (asked,
// stored as channel - 1), P a patch number (asked), L the loop value, R the
// OR of the byte before and the byte after.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

constexpr size_t kInsRecordSize = 390;
constexpr size_t kMacroNameChars = 38;
constexpr size_t kMacroTemplateChars = 150;
constexpr size_t kDrmLineChars = 150;

struct TRequestMacro {
  std::string Name;
  int32_t First = 1, Last = 1, Step = 1;
  std::string Template;  // from "F0" to "F7" as written
};

// Compiles macro text. 0 with the macros, else the 1-based line of the
// first syntax error (macros then holds those before it).
int CompileDrmText(const std::string& text, std::vector<TRequestMacro>& macros);

// The bytes of VX.INS for the macros.
std::string InstrumentFileBytes(const std::vector<TRequestMacro>& macros);
// Reads VX.INS bytes. 0 with the macros; 1219 for the older magic; 812 for a
// wrong magic or a count, length or size that does not fit the bytes.
int ReadInstrumentFileBytes(const std::string& bytes, std::vector<TRequestMacro>& macros);

std::string DrmFileName();         // VX.DRM
std::string InstrumentFileName();  // VX.INS

// Compiles VX.DRM into VX.INS when the text is newer (a missing VX.INS
// counts as oldest; without VX.DRM nothing happens). Reports the result in
// boxes; a failed compile keeps the old VX.INS. True when VX.INS was written.
bool CompileInstrumentList();

// A request made from a template: its bytes, F1 marking "OR with the next
// byte" and FE the loop value; and the loop.
struct TDumpRequest {
  std::vector<uint8_t> Bytes;
  uint16_t First = 1, Last = 1, Step = 1;
  bool Empty() const { return Bytes.empty(); }
};
// Builds the request of a macro; ask answers the channel (c) and patch (P)
// questions with false for Cancel, which abandons it (false).
bool BuildDumpRequest(const TRequestMacro& macro, TDumpRequest& out,
                      const std::function<bool(char placeholder, uint8_t& value)>& ask);
// The messages the request sends, one for each loop value (L from First in
// steps of Step while L <= Last; counting stops after the last value).
std::vector<std::vector<uint8_t>> DumpRequestMessages(const TDumpRequest& request);

struct TDumpRequestsVars {
  // The request armed for the next receive (cleared before a plain receive),
  // and the macro chosen last (1-based).
  TDumpRequest PendingDumpRequest{};
  int32_t LastRequestMacro = 1;
};
extern TDumpRequestsVars DumpRequestsVars;

}  // namespace vx
