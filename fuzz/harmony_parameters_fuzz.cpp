// Arbitrary bytes as the harmony worker's parameter file ("TMPAudHarm.bin",
// padded with zeros to its 1,137 bytes): decoded and prepared for a run as
// the worker does it, the MIDI file it names replaced by a small one of the
// private folder (the MIDI reader has a target of its own).
#include <cstdint>
#include <string>

#include "fuzz_files.h"

#include "harmony/harmony_engine.h"
#include "harmony/ui/harmony_worker.h"

using namespace vx;

namespace {

const uint8_t kMidi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,  'M', 'T', 'r', 'k', 0, 0, 0, 20,
                         0,   0xFF, 3, 4, 'L', 'e', 'a', 'd', 0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string midi = [] {
    const std::string m = vx_fuzz::FuzzHome() + "voices.mid";
    vx_fuzz::WriteFuzzFile(m, kMidi, sizeof kMidi);
    return m;
  }();
  std::string record(reinterpret_cast<const char*>(data), size);
  if (record.size() < kHarmonyParameterFileSize) record.resize(kHarmonyParameterFileSize, '\0');
  THarmonyEngineArgs args;
  THarmonyHost host;
  if (!DecodeWorkerParameters(record, args, host)) return 0;
  if (!args.MidiPath.empty()) args.MidiPath = midi;
  PrepareHarmonyRun(args);
  ReleaseHarmonyReader();
  return 0;
}
