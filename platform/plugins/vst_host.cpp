/*
 * Loads VST 2 libraries, drives them through their AEffect record and answers the requests they
 * send back. Open loads the library, checks the record, sends the start-up messages and sets
 * FActive, which many of the wrappers test before they call; Close and UnLoad undo this in
 * reverse. The callback carries no host pointer of its own, so it finds the host through g_current
 * and the plug-in by looking up the effect pointer in that host's PlugIns list. The thread
 * identity in g_mainThread decides which requests are served on the spot.
 */
#include "platform/plugins/vst_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/plugins/lv2_host.h"

namespace vx {

std::function<void(const std::string&)> VstUnservedOpcodeNotice;

namespace {

// The host constructed last; the callback has no other way to reach one. Null before the first
// host and after the current one is destroyed, and the callback then answers with fixed defaults.
std::atomic<TVstHost*> g_current{nullptr};
// Starts as the thread that runs static initialization; SetVstMainThread replaces it when another
// thread takes that role.
std::thread::id g_mainThread = std::this_thread::get_id();

// Operations reported once each off the main thread.
std::mutex g_loggedLock;
std::set<int32_t> g_logged;

// Reports a request that the callback's switch did not answer. On the main thread with a notice
// installed, each request is passed on, repeats included; otherwise the set lets only the first
// request per opcode print.
void Unserved(int32_t opcode, int32_t index, intptr_t value, float opt) {
  char text[160];
  std::snprintf(text, sizeof text, "Check: %d - %d - %ld - %g", opcode, index, static_cast<long>(value), opt);
  if (std::this_thread::get_id() == g_mainThread && VstUnservedOpcodeNotice) {
    VstUnservedOpcodeNotice(text);
    return;
  }
  // Never a box (nor a wait) on the audio path: a line in the log, once per operation.
  std::lock_guard<std::mutex> g(g_loggedLock);
  if (g_logged.insert(opcode).second) std::fprintf(stderr, "VST plug-in asked the host for: %s\n", text);
}

// Copies the terminating NUL as well, hence size + 1. A null destination is left alone, though the
// callback still answers 1.
void CopyText(void* ptr, const std::string& s) {
  if (!ptr) return;
  std::memcpy(ptr, s.c_str(), s.size() + 1);
}

}  // namespace

// Must run on the thread that owns the editors, because idle requests are served at once on that
// thread alone.
void SetVstMainThread() { g_mainThread = std::this_thread::get_id(); }

TVstHost::TVstHost() {
  g_current = this;
  TimeInfo.sampleRate = 44100.0;
  TimeInfo.tempo = 120.0;
  TimeInfo.timeSigNumerator = 4;
  TimeInfo.timeSigDenominator = 4;
  TimeInfo.smpteFrameRate = 1;
  // Nanos, ppq, tempo, bars, cycle, time signature, SMPTE and clock valid.
  TimeInfo.flags = 256 | 512 | 1024 | 2048 | 4096 | 8192 | 16384 | 32768;
}

TVstHost::~TVstHost() {
  // Clears g_current only while it still points here. If a second host was created after this one,
  // the exchange fails and the newer host stays current.
  TVstHost* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

TVstHost* TVstHost::Current() { return g_current.load(); }

void TVstHost::UpdateVstTimeInfo(uint16_t samples) {
  TimeInfo.samplePos += samples;
  // Length in samples of four quarter notes: 60 s * 4 = 240, so 44100 * 240 / 120 = 88200. The
  // position wraps there, which keeps ppqPos from 0 up to 4 rather than counting through the song.
  // A tempo of zero or less falls back to 120 to avoid dividing by zero.
  const double barLength = TimeInfo.sampleRate * 240.0 / (TimeInfo.tempo > 0 ? TimeInfo.tempo : 120.0);
  if (TimeInfo.samplePos >= barLength) TimeInfo.samplePos -= barLength;
  TimeInfo.ppqPos = TimeInfo.samplePos / TimeInfo.sampleRate * TimeInfo.tempo / 60.0;
}

void TVstHost::ResetVstTimeInfo() {
  TimeInfo.samplePos = 0;
  TimeInfo.ppqPos = 0;
}

bool TVstHost::HostCanDo(const std::string& what) {
  static const char* const kCanDos[] = {"sendVstEvents",     "sendVstMidiEvent",       "sendVstTimeInfo",
                                        "receiveVstEvents",  "receiveVstMidiEvent",    "receiveVstTimeInfo",
                                        "reportConnectionChanges", "acceptIOChanges", "sizeWindow",
                                        "asyncProcessing",   "offline",                "supplyIdle",
                                        "editFile",          "startStopProcess"};
  // Exact, case-sensitive match; an unlisted name gives false, which the callback turns into 0.
  for (const char* c : kCanDos)
    if (what == c) return true;
  return false;
}

// Entered from plug-in code on whatever thread that code runs, possibly before any host exists, so
// each use of host has a fallback. Cases that return are answered; those that break fall through
// to Unserved and give 0.
intptr_t AudioMasterCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  TPluginFpGuard fp;
  TVstHost* host = TVstHost::Current();
  TVstPlugIn* known = nullptr;
  // During the entry function the plug-in's record is not stored yet, so a call made from there
  // finds no match and known stays null.
  if (host && effect)
    for (TVstPlugIn* p : host->PlugIns)
      if (p->Effect() == effect) known = p;
  switch (opcode) {
    case audioMasterVersion: return host ? host->VstVersion : 2300;
    case audioMasterCurrentId: return 0;
    case audioMasterIdle:
    case audioMasterNeedIdle:
      // The plug-in wants idle time. Served at once only on the main thread
      // (an editor or effIdle call from the audio thread is not safe); the
      // host window's idle pass serves it otherwise.
      if (!known) return 0;
      // Set before the thread check, so that a request from the audio thread is remembered, and so
      // that the Idle call below, which tests this flag, goes through.
      known->NeedIdle.store(true);
      // An idle call the plug-in makes from inside one is not served again.
      if (static thread_local bool serving = false; !serving && std::this_thread::get_id() == g_mainThread) {
        serving = true;
        if (opcode == audioMasterNeedIdle) {
          known->Idle();
        } else {
          // The asking plug-in's editor comes first, then the other editors of the host. EditIdle
          // does nothing for a plug-in whose editor is closed.
          known->EditIdle();
          for (TVstPlugIn* p : host->PlugIns)
            if (p != known) p->EditIdle();
        }
        serving = false;
      }
      return 0;
    case audioMasterAutomate:
    case audioMasterWantMidi:
    case audioMasterIOChanged:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterProcessEvents:
    case audioMasterVendorSpecific:
      (void)known;
      return 0;
    case audioMasterPinConnected: return 0;
    // The plug-in gets the address of the host's own record, not a copy, so it sees later updates
    // and the pointer lasts no longer than the host.
    case audioMasterGetTime: return host ? reinterpret_cast<intptr_t>(&host->TimeInfo) : 0;
    // Rounded to whole beats before scaling: 120.4 BPM is reported as 1200000.
    case audioMasterTempoAt: return static_cast<intptr_t>(std::lround(host ? host->Tempo : 120.0f)) * 10000;
    case audioMasterGetNumAutomatableParameters: return 0;
    case audioMasterGetParameterQuantization:
      // Only the query with value -1 is answered; one for a particular parameter goes on to
      // Unserved.
      if (value == -1) return 0;
      break;
    case audioMasterSizeWindow: return 0;
    case audioMasterGetSampleRate: return std::lround(host ? host->SampleRate : 44100.0f);
    case audioMasterGetBlockSize: return host ? host->BlockSize : 2048;
    case audioMasterGetInputLatency: return host ? host->LatencyInput : 0;
    case audioMasterGetOutputLatency: return host ? host->LatencyOutput : 0;
    case audioMasterWillReplaceOrAccumulate: return 1;
    // 1 stands for the user interface thread and 2 for the audio thread; any thread other than the
    // main one counts as audio.
    case audioMasterGetCurrentProcessLevel: return std::this_thread::get_id() == g_mainThread ? 1 : 2;
    case audioMasterGetAutomationState: return 1;
    case audioMasterSetOutputSampleRate:
      if (host) host->SampleRate = opt;
      return 0;
    case audioMasterGetVendorString: CopyText(ptr, host ? host->VendorString : ""); return 1;
    case audioMasterGetProductString: CopyText(ptr, host ? host->ProductString : ""); return 1;
    case audioMasterGetVendorVersion: return 0;
    // A null name is answered with 0 before it could reach the string conversion.
    case audioMasterCanDo: return ptr && TVstHost::HostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetLanguage: return host ? host->Language : 1;
    case audioMasterGetDirectory: return host ? reinterpret_cast<intptr_t>(host->PlugInDir.c_str()) : 0;
    default: break;
  }
  Unserved(opcode, index, value, opt);
  return 0;
}

TVstPlugIn::TVstPlugIn(TVstHost* host) : Host(host) {
  if (Host) Host->PlugIns.push_back(this);
}

TVstPlugIn::~TVstPlugIn() {
  // Unloads while still listed with the host, so a callback the plug-in makes during effClose can
  // still be matched to this object.
  UnLoad();
  if (Host) Host->PlugIns.erase(std::remove(Host->PlugIns.begin(), Host->PlugIns.end(), this), Host->PlugIns.end());
}

intptr_t TVstPlugIn::VstDispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Without a loaded effect the answer is 0, so callers that need to tell "not loaded" from a real
  // 0 test FActive first.
  if (!PVstEffect || !PVstEffect->dispatcher) return 0;
  // Covers the plug-in's code for the length of the call and puts the caller's floating-point
  // modes back afterwards.
  TPluginFpGuard fp;
  return PVstEffect->dispatcher(PVstEffect, opcode, index, value, ptr, opt);
}

// Throws TVstError when any step up to the magic check fails, after releasing what was loaded.
// When an effect is already present, the loading part is skipped.
void TVstPlugIn::Open() {
  if (!PVstEffect) {
    UnLoad();
    struct stat st {};
    if (DLLFileName.empty() || ::stat(DLLFileName.c_str(), &st) != 0)
      throw TVstError("This is not a valid Vst Plugin!");
    // RTLD_NOW makes a missing symbol fail here instead of in the middle of a later call;
    // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
    FDLLHandle = ::dlopen(DLLFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FDLLHandle) throw TVstError("This is not a valid Vst Plugin!");
    auto entry = reinterpret_cast<TMainProc>(::dlsym(FDLLHandle, "VSTPluginMain"));
    // Older plug-ins export their entry point under the name main, so it is tried second.
    if (!entry) entry = reinterpret_cast<TMainProc>(::dlsym(FDLLHandle, "main"));
    if (!entry) {
      UnLoad();
      throw TVstError("This is not a valid Vst Plugin!");
    }
    {
      TPluginFpGuard fp;
      PVstEffect = entry(&AudioMasterCallback);
    }
    if (!PVstEffect) {
      UnLoad();
      throw TVstError("Loading failed!");
    }
  }
  // Checked before the dispatcher is used. FActive is still false at this point, so UnLoad sends
  // no effClose through a record that is not a VST effect.
  if (PVstEffect->magic != kEffectMagic) {
    UnLoad();
    throw TVstError("There is no magic in it... failed!");
  }
  // Each opening message goes to the plug-in once.
  VstDispatch(effOpen);
  ++OpenCount;
  VstDispatch(effCanDo, 0, 0, const_cast<char*>("bypass"));
  VstDispatch(effSetSampleRate, 0, 0, nullptr, Host ? Host->SampleRate : 44100.0f);
  VstDispatch(effSetBlockSize, 0, Host ? Host->BlockSize : 2048);
  VstDispatch(effSetBypass, 0, 0);
  FActive = true;
  // Copied after effOpen, so values the plug-in settles while opening are the ones kept. These are
  // snapshots: later changes in the record do not show up here.
  Flags = PVstEffect->flags;
  UniqueId = PVstEffect->uniqueID;
  Version = PVstEffect->version;
  InitialDelay = PVstEffect->initialDelay;
  numInputs = PVstEffect->numInputs;
  numOutputs = PVstEffect->numOutputs;
  numPrograms = PVstEffect->numPrograms;
  numParams = PVstEffect->numParams;
  // Comes last: the plug-in learns its sample rate and block size before it is switched on.
  MainsChanged(true);
  ++MainsOnCount;
}

void TVstPlugIn::EditGetRect(int& width, int& height) {
  width = height = 0;
  // The plug-in hands back a pointer to its own rectangle. If it sets none, the size stays 0 by 0,
  // and a reversed rectangle is cut to 0.
  ERect* r = nullptr;
  if (!FActive) return;
  VstDispatch(effEditGetRect, 0, 0, &r);
  if (!r) return;
  width = std::max(0, r->right - r->left);
  height = std::max(0, r->bottom - r->top);
}

bool TVstPlugIn::EditOpen(uintptr_t window) {
  if (!FActive || FEditOpen || !HasEditor()) return false;
  // Only a positive answer counts as open. With FEditOpen false, EditIdle and EditClose send
  // nothing to the plug-in.
  FEditOpen = VstDispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) > 0;
  return FEditOpen;
}

void TVstPlugIn::EditClose() {
  if (FEditOpen) VstDispatch(effEditClose);
  FEditOpen = false;
}

intptr_t TVstPlugIn::EditIdle() { return FEditOpen ? VstDispatch(effEditIdle) : 0; }

void TVstPlugIn::SetEditKnobMode(int32_t mode) { VstDispatch(effSetEditKnobMode, 0, mode); }

// Sends effIdle only after the plug-in has asked for idle time; the request stays in force across
// calls, and Close withdraws it.
intptr_t TVstPlugIn::Idle() { return NeedIdle.load() && FActive ? VstDispatch(effIdle) : 0; }

void TVstPlugIn::Close() {
  // An open editor goes before the instance it draws.
  EditClose();
  // The pointer is cleared after this call, not before, because the dispatch goes through it. A
  // second Close finds FActive false and sends nothing.
  if (FActive && PVstEffect) VstDispatch(effClose);
  PVstEffect = nullptr;
  FActive = false;
  NeedIdle.store(false);
}

void TVstPlugIn::UnLoad() {
  // Must precede dlclose, since effClose runs code inside the library. Calling UnLoad repeatedly
  // is harmless because the handle is nulled.
  Close();
  numInputs = numOutputs = numPrograms = Version = InitialDelay = -1;
  UniqueId = 0;
  Flags = 0;
  if (FDLLHandle) ::dlclose(FDLLHandle);
  FDLLHandle = nullptr;
}

void TVstPlugIn::SetProgram(int32_t n) {
  if (FActive) VstDispatch(effSetProgram, 0, n);
}
int32_t TVstPlugIn::GetProgram() { return FActive ? static_cast<int32_t>(VstDispatch(effGetProgram)) : -1; }
void TVstPlugIn::SetProgramName(const std::string& name) {
  if (!FActive) return;
  char buf[256] = {};
  // Copies at most 255 characters into the zeroed buffer, so a longer name is cut and still ends
  // in NUL.
  std::strncpy(buf, name.c_str(), sizeof buf - 1);
  VstDispatch(effSetProgramName, 0, 0, buf);
}

std::string TVstPlugIn::TextQuery(int32_t opcode, int32_t index, bool answerMustBeZero) {
  if (!FActive) return "";
  // A larger buffer than plug-ins are allowed to fill, zeroed, with a NUL kept at its end.
  char buf[1024] = {};
  const intptr_t r = VstDispatch(opcode, index, 0, buf);
  buf[sizeof buf - 1] = 0;
  // Plug-ins signal success differently by query: program and parameter texts must answer 0, while
  // effect, vendor and product names must answer non-zero. The wrong kind of answer gives an empty
  // string.
  if (answerMustBeZero ? r != 0 : r == 0) return "";
  // At most 255 characters are kept even if the plug-in wrote more.
  return std::string(buf, ::strnlen(buf, 255));
}

std::string TVstPlugIn::GetProgramName() { return TextQuery(effGetProgramName, 0, true); }
std::string TVstPlugIn::GetProgramNameIndexed(int32_t n) {
  if (!FActive) return "";
  char buf[1024] = {};
  // Has its own call because value must be -1 here, where TextQuery passes 0. A zero answer means
  // there is no such name.
  const intptr_t r = VstDispatch(effGetProgramNameIndexed, n, -1, buf);
  buf[sizeof buf - 1] = 0;
  return r ? std::string(buf, ::strnlen(buf, 255)) : "";
}
std::string TVstPlugIn::GetParamName(int32_t i) { return TextQuery(effGetParamName, i, true); }
std::string TVstPlugIn::GetParamDisplay(int32_t i) { return TextQuery(effGetParamDisplay, i, true); }
std::string TVstPlugIn::GetParamLabel(int32_t i) { return TextQuery(effGetParamLabel, i, true); }
std::string TVstPlugIn::GetEffectName() { return TextQuery(effGetEffectName, 0, false); }
std::string TVstPlugIn::GetVendorString() { return TextQuery(effGetVendorString, 0, false); }
std::string TVstPlugIn::GetProductString() { return TextQuery(effGetProductString, 0, false); }
void TVstPlugIn::MainsChanged(bool on) { VstDispatch(effMainsChanged, 0, on ? 1 : 0); }
void TVstPlugIn::SetSampleRate(float rate) { VstDispatch(effSetSampleRate, 0, 0, nullptr, rate); }
void TVstPlugIn::SetBlockSize(int32_t n) { VstDispatch(effSetBlockSize, 0, n); }

int32_t TVstPlugIn::GetChunk(void** p, bool isPreset) {
  *p = nullptr;
  const intptr_t n = VstDispatch(effGetChunk, isPreset ? 1 : 0, 0, p);
  // The length counts only if the plug-in also set the pointer; zero, negative or over-large
  // lengths give 0. The data stays in the plug-in's memory, so the caller copies it if it is
  // needed for longer.
  return *p && n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

intptr_t TVstPlugIn::SetChunk(const void* data, int32_t size, bool isPreset) {
  // The const is cast away only because the dispatcher takes a plain void pointer; size travels in
  // value.
  return VstDispatch(effSetChunk, isPreset ? 1 : 0, size, const_cast<void*>(data));
}

void TVstPlugIn::BeginLoadProgram(VstPatchChunkInfo* info) {
  if (FActive) VstDispatch(effBeginLoadProgram, 0, 0, info);
}
void TVstPlugIn::BeginLoadBank(VstPatchChunkInfo* info) {
  if (FActive) VstDispatch(effBeginLoadBank, 0, 0, info);
}

void TVstPlugIn::ProcessReplacing(float** inputs, float** outputs, int32_t frames) {
  // Calls the record's function pointer directly instead of the dispatcher. With no effect loaded
  // or no such function, the outputs are left untouched, so silence is up to the caller.
  if (PVstEffect && PVstEffect->processReplacing) PVstEffect->processReplacing(PVstEffect, inputs, outputs, frames);
}
void TVstPlugIn::SetParameter(int32_t index, float value) {
  if (PVstEffect && PVstEffect->setParameter) PVstEffect->setParameter(PVstEffect, index, value);
}
float TVstPlugIn::GetParameter(int32_t index) {
  // A missing effect or function reads as 0, which cannot be told apart from a parameter that
  // stands at 0.
  return PVstEffect && PVstEffect->getParameter ? PVstEffect->getParameter(PVstEffect, index) : 0.0f;
}
intptr_t TVstPlugIn::ProcessEvents(VstEvents* events) { return VstDispatch(effProcessEvents, 0, 0, events); }

}  // namespace vx
