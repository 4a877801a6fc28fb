// The VST program and bank readers over arbitrary bytes, against a plug-in
// in memory that fails on any parameter or program it does not have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plugins/vst_host.h"
#include "plugins/vst_files.h"

namespace {

// Stands in for a plug-in with two programs of three parameters each. An abort turns a bad index
// from the readers into a crash the fuzzer records, where a quiet return would hide it.
class TTarget : public vx::TVstProgramTarget {
 public:
  int32_t Program = 0;
  float Values[2][3] = {};
  uint8_t Last = 0;
  int32_t UniqueId() override { return vx::MakeFourCharCode('F', 'u', 'z', 'z'); }
  int32_t PlugVersion() override { return 1; }
  int32_t NumParams() override { return 3; }
  int32_t NumPrograms() override { return 2; }
  bool HasChunks() override { return false; }
  int32_t GetProgram() override { return Program; }
  void SetProgram(int32_t n) override {
    // Checking before storing keeps Program usable as the row index into Values.
    if (n < 0 || n >= 2) std::abort();
    Program = n;
  }
  std::string GetProgramName() override { return "Fuzz"; }
  void SetProgramName(const std::string& name) override {
    if (name.size() > 28) std::abort();
  }
  float GetParameter(int32_t i) override { return Values[Program][i]; }
  void SetParameter(int32_t i, float v) override {
    if (i < 0 || i >= 3) std::abort();
    Values[Program][i] = v;
  }
  std::vector<uint8_t> GetChunk(bool) override { return {}; }
  void SetChunk(const uint8_t* data, size_t size, bool) override {
    // Folding the bytes together reads the whole range, so a memory checker can notice a pointer
    // or size that reaches outside the input.
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum ^ data[i]);
    Last = sum;
  }
  void BeginLoadProgram(vx::VstPatchChunkInfo*) override {}
  void BeginLoadBank(vx::VstPatchChunkInfo*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTarget t;
  // The preset pass runs first, and the bank pass then works on the same target with whatever
  // program and values the first left. The try sits inside the loop so that a rejected preset does
  // not skip the bank; a TVstError is a normal refusal, while other exceptions escape and end the
  // run.
  for (bool bank : {false, true}) {
    try {
      if (bank) vx::LoadBank(t, data, size);
      else vx::LoadPreset(t, data, size);
    } catch (const vx::TVstError&) {
    }
  }
  return 0;
}
