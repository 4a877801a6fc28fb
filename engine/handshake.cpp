// Version handshake between the program and the engine library, and the
// inert set-up exports.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/engine_state.h"

namespace {
std::atomic<bool> g_handshake_done{false};
constexpr double kLibraryVersion = 1.38;
constexpr double kOldestProgram = 1.19;
}  // namespace

using namespace vx::engine;

extern "C" {

VXSEQ_EXPORT bool DLLCompatibleWithProgram(double ProgramVersion) {
  g_handshake_done.store(true);
  return ProgramVersion >= kOldestProgram;
}

// A program too old to make the handshake never gets a version: the library
// says why in a box captioned "VXSEQ32" and ends the process.
VXSEQ_EXPORT double GetMIDIDLLVersion() {
  if (!g_handshake_done.load()) {
    EngineErrorBox(EngineText(20009), "VXSEQ32");
    std::fflush(stderr);
    std::exit(1);
  }
  return kLibraryVersion;
}

VXSEQ_EXPORT void PassHandles(vx::HWND NotifyWindow_, vx::HWND SecondWindow_) {
  NotifyWindow.store(NotifyWindow_);
  SecondWindow = SecondWindow_;
}

VXSEQ_EXPORT void SetLanguage(uint8_t Code) { LanguageCode = Code; }

VXSEQ_EXPORT void SetBankMode(uint8_t Mode) { EngineVars.BankMode = Mode; }

VXSEQ_EXPORT void EnableSpecialControllers(bool On) { EngineVars.SpecialControllers.store(On); }

VXSEQ_EXPORT void SetWaveTrack(int32_t Track) { WaveTrack.store(Track); }

VXSEQ_EXPORT void SetSysexInputBufferSize(uint16_t Bytes) { EngineVars.SysexInBufferSize.store(Bytes); }

VXSEQ_EXPORT void SetThisVariable(int32_t Selector, int32_t Value) {
  if (Selector == 1) {
    if (Value == 1) EngineVars.MtcOutputOn.store(true);
    else if (Value == 0) EngineVars.MtcOutputOn.store(false);
  } else if (Selector == 2) {
    if (Value == 1) EngineVars.MetronomeOnSoftSynth.store(false);
    else if (Value == 2) EngineVars.MetronomeOnSoftSynth.store(true);
  }
}

}  // extern "C"
