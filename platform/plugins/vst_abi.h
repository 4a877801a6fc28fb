/*
 * Fixes the memory layout and the numbers through which the host and a separately compiled plug-in
 * library talk inside one process. The library's entry function (TMainProc) takes the host
 * callback and returns an AEffect; from then on the host calls through the function pointers in
 * that record, and the plug-in calls back through the callback. Both directions pass the same
 * opcode, index, value, ptr and opt, whose meaning depends on the operation. Field order, widths
 * and operation numbers are therefore a contract, and the static_asserts stop the build when a
 * checked layout moves.
 */
#pragma once
// The VST 2 plug-in interface as the plug-in host uses it, in the 64-bit
// Linux layout: pointer-sized fields, a pointer-sized dispatcher value and
// result. Only the records and operation numbers the host needs are here.
#include <cstddef>
#include <cstdint>

namespace vx {

struct AEffect;

using TAudioMasterCallbackFunc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                              void* ptr, float opt);
using TDispatcherFunc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                     float opt);
using TProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using TSetParameterProc = void (*)(AEffect* effect, int32_t index, float parameter);
using TGetParameterFunc = float (*)(AEffect* effect, int32_t index);
using TMainProc = AEffect* (*)(TAudioMasterCallbackFunc audioMaster);

// A four-character code c1 c2 c3 c4 as c1*2^24 + c2*2^16 + c3*2^8 + c4.
constexpr int32_t FourCC(char a, char b, char c, char d) {
  // Each char passes through uint8_t first, so a negative char cannot spread its sign bits over
  // the other bytes, and the shifts run on unsigned values. 'V','s','t','P' (0x56, 0x73, 0x74,
  // 0x50) gives 0x56737450.
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}
constexpr int32_t kEffectMagic = FourCC('V', 's', 't', 'P');

// The record belongs to the plug-in: the host keeps the pointer it got from the entry function,
// reads the fields and calls the function pointers, and drops the pointer after effClose without
// freeing it.
struct AEffect {
  int32_t magic;
  TDispatcherFunc dispatcher;
  TProcessProc process;  // accumulating
  TSetParameterProc setParameter;
  TGetParameterFunc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  TProcessProc processReplacing;
  void* processDoubleReplacing;
  char future[56];
};
// The 4-byte magic is followed by 4 bytes of padding, so the first pointer sits at 8; four
// pointers later numPrograms is at 8 + 4*8 = 40. A flag word at 56 is padded the same way before
// resvd1.
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(sizeof(AEffect) == 192);

// Flag bits of AEffect.flags.
enum : int32_t {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
};

// Dispatcher operations.
enum : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,
  // The rate travels in opt as a float, whereas the block size of the next operation travels in
  // value.
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effIdentify = 22,
  // The index picks the scope: 1 for the current program, 0 for the whole bank. The plug-in stores
  // the data's address through ptr and returns the byte count.
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effGetProgramNameIndexed = 29,
  effGetPlugCategory = 35,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effCanDo = 51,
  effIdle = 53,
  effGetVstVersion = 58,
  effSetEditKnobMode = 61,
  effShellGetNextPlugin = 70,
  effStartProcess = 71,
  effStopProcess = 72,
  effBeginLoadBank = 75,
  effBeginLoadProgram = 76,
};

// Host callback operations.
enum : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterPinConnected = 4,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  // The answer is in ten-thousandths of a beat per minute, so 120 BPM is 1200000.
  audioMasterTempoAt = 10,
  audioMasterGetNumAutomatableParameters = 11,
  audioMasterGetParameterQuantization = 12,
  audioMasterIOChanged = 13,
  audioMasterNeedIdle = 14,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterWillReplaceOrAccumulate = 22,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterSetOutputSampleRate = 30,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// One short MIDI event of a VstEvents block.
struct VstMidiEvent {
  int32_t type;  // 1
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32);

// A block of events: the count, then that many pointers (the array is longer than 2).
struct VstEvents {
  int32_t numEvents;
  intptr_t reserved;
  // A block for n events needs 16 + n*8 bytes, for example 56 bytes for five; sizeof(VstEvents)
  // covers two only.
  void* events[2];
};
static_assert(offsetof(VstEvents, events) == 16);

struct VstTimeInfo {
  // Counted in samples, while ppqPos is counted in quarter notes: at 44100 Hz and 120 BPM, sample
  // 22050 is ppqPos 1.0.
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};
static_assert(sizeof(VstTimeInfo) == 88);

struct VstPatchChunkInfo {
  int32_t version;
  int32_t pluginUniqueID;
  int32_t pluginVersion;
  int32_t numElements;
  char future[48];
};
static_assert(sizeof(VstPatchChunkInfo) == 64);

struct ERect {
  // The order is top, left, bottom, right, so the width is the fourth value minus the second.
  // Swapping fields here would still compile but mix up the editor's sides.
  int16_t top, left, bottom, right;
};

}  // namespace vx
