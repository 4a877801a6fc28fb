#pragma once
// Patch lists imported from two outside formats into the patch-name text:
// the accompaniment program's ".PAT" files (lines "program[.msb[.lsb]]=name")
// and instrument definition files ".INS" (instruments with bank lines that
// name patch sections, the sections with "number=name" lines, "BASEDON="
// inheritance and one-based numbering). Logic only; the dialogs around it
// are ConvertPatchList's (setup/ui/instrument_dialogs.h).
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TConvertedPatch {
  std::string Name;
  int Program = 0;
  int BankMSB = 0;
  int BankLSB = 0;
};

struct TInsBankDef {
  int32_t Bank = 0;
  uint8_t Method = 0;  // bank select method 0-3
  bool OneBased = false;
  int16_t Count = 0;   // bank definitions of the instrument
  std::string Section;
};

struct TInsInstrument {
  std::string Name;
  std::vector<TInsBankDef> Banks;
};

std::vector<TConvertedPatch> ParsePatLines(const std::vector<std::string>& lines);
// Pass 1: the instruments that define at least one bank, in file order.
std::vector<TInsInstrument> ParseInsInstruments(const std::vector<std::string>& lines);
// Pass 2: the patches of the instrument's banks, in order.
std::vector<TConvertedPatch> ConvertInsPatches(const std::vector<std::string>& lines, const TInsInstrument& inst);

// The text of a patch-name file: "[name]" (when not empty), then one
// "program,msb,lsb=name" line per patch.
std::string PatchNameFileText(const std::string& listName, const std::vector<TConvertedPatch>& patches);
// Appends the lines of text to the patch-name text file (replaced through a
// temporary file, so a failure keeps the old text whole); false on failure.
bool AppendToPatchText(const std::string& patchTextPath, const std::string& text);

}  // namespace vx
