#include "platform/plugins/vst_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/plugins/lv2_host.h"

namespace vx {

TVstHostUi VstHostUi;

std::string VstReportCaseText() {
  return "A VST plug-in asked the host for something it does not do yet. Please report this case (the plug-in "
         "and what you were doing) to the program's maintainers.";
}

namespace {

std::atomic<TVstHost*> g_current{nullptr};
std::thread::id g_mainThread = std::this_thread::get_id();

// Operations reported once each off the main thread.
std::mutex g_loggedLock;
std::set<int32_t> g_logged;

bool OnMainThread() { return std::this_thread::get_id() == g_mainThread; }

// A box on the main thread; never a box (nor a wait) on the audio path: a
// line in the log there, once per operation.
void Show(int32_t opcode, const std::string& text, bool warning = false) {
  if (OnMainThread()) {
    if (VstHostUi.Message) VstHostUi.Message(text, warning);
    return;
  }
  std::lock_guard<std::mutex> g(g_loggedLock);
  if (g_logged.insert(opcode).second) std::fprintf(stderr, "VST plug-in asked the host for: %s\n", text.c_str());
}

void Unserved(int32_t opcode, int32_t index, intptr_t value, float opt) {
  char text[160];
  std::snprintf(text, sizeof text, "Check: %d - %d - %ld - %g", opcode, index, static_cast<long>(value), opt);
  Show(opcode, text, true);
}

void CopyText(void* ptr, const std::string& s) {
  if (!ptr) return;
  std::memcpy(ptr, s.c_str(), s.size() + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// audioMasterSizeWindow: the window that holds the editor takes the new size.
intptr_t SizeWindow(TVstPlugIn* known, int32_t width, intptr_t height) {
  if (!known || !known->OnSizeWindow || !OnMainThread()) return 0;
  // These makers' editors resize themselves and misbehave when the host does.
  const std::string vendor = Upper(known->GetVendorString());
  if (vendor.find("DASH") != std::string::npos || vendor.find("WUSIK") != std::string::npos) return 0;
  return known->OnSizeWindow(width, static_cast<int>(height)) ? 1 : 0;
}

// audioMasterOpenWindow: a window made for the plug-in, kept with the host.
intptr_t OpenWindow(TVstHost* host, void* ptr) {
  if (!ptr || !host || !OnMainThread()) return 0;
  const auto* w = static_cast<const VstWindow*>(ptr);
  const std::string caption(w->title, ::strnlen(w->title, sizeof w->title));
  if (VstHostUi.MakeWindow)
    if (void* made = VstHostUi.MakeWindow(caption, w->xPos, w->yPos, w->width, w->height, w->style))
      host->PlugInWindows.push_back(made);
  Show(audioMasterOpenWindow, VstReportCaseText());
  return 0;
}

// audioMasterOpenFileSelector.
intptr_t OpenFileSelector(TVstHost* host, void* ptr) {
  if (!ptr || !host || host->FileSelectorLent) return 0;
  if (!OnMainThread()) return 0;
  auto* r = static_cast<VstFileSelect*>(ptr);
  const std::string title(r->title, ::strnlen(r->title, sizeof r->title));
  if (r->type == 3) {
    Show(audioMasterOpenFileSelector, "TODO: Not implemented!");
    return 1;
  }
  if (r->type < 0 || r->type > 2) return 1;
  std::string filter;
  for (int32_t k = 0; k < r->nbFileTypes && r->fileTypes; ++k) {
    const VstFileType& t = r->fileTypes[k];
    const std::string name(t.name, ::strnlen(t.name, sizeof t.name));
    const std::string ext(t.dosType, ::strnlen(t.dosType, sizeof t.dosType));
    filter += name + " (*." + ext + ")|*." + ext + "|";
  }
  const std::string folder = r->initialPath ? r->initialPath : "";
  const std::string chosen =
      VstHostUi.FileDialog ? VstHostUi.FileDialog(r->type == 1, title, folder, filter) : std::string();
  if (chosen.empty()) return 1;
  // The path stays with the host until the plug-in closes the selector.
  host->FileSelectorLent = true;
  host->FileSelectorTitle = title;
  host->FileSelectorPath.assign(chosen.begin(), chosen.end());
  host->FileSelectorPath.push_back(0);
  r->returnPath = host->FileSelectorPath.data();
  r->sizeReturnPath = static_cast<int32_t>(chosen.size());
  return 1;
}

// audioMasterCloseFileSelector.
intptr_t CloseFileSelector(TVstHost* host, void* ptr) {
  if (!ptr || !host) return 0;
  const auto* r = static_cast<const VstFileSelect*>(ptr);
  if (r->type == 3) return 0;
  if (r->type < 0 || r->type > 3) {
    Show(audioMasterCloseFileSelector,
         "TODO: close a fileselector operation with VstFileSelect* in <ptr>: Must be always called after an open !");
    return 0;
  }
  if (host->FileSelectorLent && host->FileSelectorTitle == std::string(r->title, ::strnlen(r->title, sizeof r->title))) {
    host->FileSelectorLent = false;
    host->FileSelectorTitle.clear();
    host->FileSelectorPath.clear();
  }
  return 0;
}

}  // namespace

void SetVstMainThread() { g_mainThread = std::this_thread::get_id(); }

TVstHost::TVstHost() {
  g_current = this;
  // The program's folder until the owner names its VST folder.
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    const std::string path(exe, static_cast<size_t>(n));
    PlugInDir = path.substr(0, path.find_last_of('/') + 1);
  }
  TimeInfo.sampleRate = 44100.0;
  TimeInfo.tempo = 120.0;
  TimeInfo.timeSigNumerator = 4;
  TimeInfo.timeSigDenominator = 4;
  TimeInfo.smpteFrameRate = 1;
  // Nanos, ppq, tempo, bars, cycle, time signature, SMPTE and clock valid.
  TimeInfo.flags = 256 | 512 | 1024 | 2048 | 4096 | 8192 | 16384 | 32768;
}

TVstHost::~TVstHost() {
  if (VstHostUi.FreeWindow)
    for (void* w : PlugInWindows) VstHostUi.FreeWindow(w);
  TVstHost* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

TVstHost* TVstHost::Current() { return g_current.load(); }

void TVstHost::UpdateVstTimeInfo(uint16_t samples) {
  TimeInfo.samplePos += samples;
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
  for (const char* c : kCanDos)
    if (what == c) return true;
  return false;
}

intptr_t AudioMasterCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  TPluginFpGuard fp;
  TVstHost* host = TVstHost::Current();
  TVstPlugIn* known = nullptr;
  if (host && effect)
    for (TVstPlugIn* p : host->PlugIns)
      if (p->Effect() == effect) {
        known = p;
        break;
      }
  switch (opcode) {
    case audioMasterVersion: return host ? host->VstVersion : 2300;
    case audioMasterCurrentId:
      if (known) known->VstDispatch(effIdentify);
      return 0;
    case audioMasterIdle:
    case audioMasterNeedIdle:
      // The plug-in wants idle time. Served at once only on the main thread
      // (an editor or effIdle call from the audio thread is not safe); the
      // host window's idle pass serves it otherwise.
      if (!known) return 0;
      known->NeedIdle.store(true);
      // An idle call the plug-in makes from inside one is not served again.
      if (static thread_local bool serving = false; !serving && OnMainThread()) {
        serving = true;
        if (opcode == audioMasterNeedIdle) {
          known->Idle();
        } else {
          known->EditIdle();
          for (TVstPlugIn* p : host->PlugIns) p->EditIdle();
        }
        serving = false;
      }
      return 0;
    case audioMasterAutomate:
    case audioMasterWantMidi:
    case audioMasterProcessEvents:
    case audioMasterIOChanged:
    case audioMasterPinConnected:
    case audioMasterOfflineStart:
    case audioMasterOfflineRead:
    case audioMasterOfflineWrite:
    case audioMasterOfflineGetCurrentPass:
    case audioMasterOfflineGetCurrentMetaPass:
    case audioMasterVendorSpecific:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      // Notices to the plug-in's owner; none of them is answered.
      return 0;
    case audioMasterGetTime: return host ? reinterpret_cast<intptr_t>(&host->TimeInfo) : 0;
    case audioMasterSetTime:
      Show(opcode, "TODO: audioMasterSetTime, VstTimenfo* in <ptr>, filter in <value>, not supported");
      return 0;
    case audioMasterTempoAt: return static_cast<intptr_t>(std::lround(host ? host->Tempo : 120.0f)) * 10000;
    case audioMasterGetNumAutomatableParameters: return host ? host->NumAutomatableParameters : 0;
    case audioMasterGetParameterQuantization:
      if (value == -1) return host ? host->ParameterQuantization : 0;
      Show(opcode, "TODO: audioMasterGetParameterQuantization, returns the integer value for +1.0 representation");
      return 0;
    case audioMasterSizeWindow: return SizeWindow(known, index, value);
    case audioMasterGetSampleRate: return std::lround(host ? host->SampleRate : 44100.0f);
    case audioMasterGetBlockSize: return host ? host->BlockSize : 2048;
    case audioMasterGetInputLatency: return host ? host->LatencyInput : 0;
    case audioMasterGetOutputLatency: return host ? host->LatencyOutput : 0;
    case audioMasterGetPreviousPlug:
      Show(opcode, "TODO: audioMasterGetPreviousPlug, input pin in <value> (-1: first to come), returns cEffect*");
      Show(opcode, VstReportCaseText());
      return 0;
    case audioMasterGetNextPlug:
      Show(opcode, "TODO: audioMasterGetNextPlug, output pin in <value> (-1: first to come), returns cEffect*");
      return 0;
    case audioMasterWillReplaceOrAccumulate: return known ? known->ReplaceOrAccumulate : 0;
    case audioMasterGetCurrentProcessLevel: return known ? known->CurrentProcessLevel : 0;
    case audioMasterGetAutomationState: return known ? known->AutomationState : 0;
    case audioMasterSetOutputSampleRate:
      if (host) host->SampleRate = opt;
      return 0;
    case audioMasterGetSpeakerArrangement:
      Show(opcode, "TODO: audioMasterGetSpeakerArrangement, (long)input in <value>, output in <ptr>");
      return 0;
    case audioMasterGetVendorString: CopyText(ptr, host ? host->VendorString : ""); return 0;
    case audioMasterGetProductString: CopyText(ptr, host ? host->ProductString : ""); return 0;
    case audioMasterGetVendorVersion: return host ? host->VendorVersion : 0;
    case audioMasterSetIcon:
      Show(opcode, "TODO: audioMasterSetIcon, void* in <ptr>, format not defined yet, Could be a CBitmap .");
      return 0;
    case audioMasterCanDo: return ptr && TVstHost::HostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetLanguage: return host ? host->Language : 1;
    case audioMasterOpenWindow: return OpenWindow(host, ptr);
    case audioMasterCloseWindow:
      Show(opcode, "TODO: audioMasterCloseWindow, close window, platform specific handle in <ptr>");
      return 0;
    case audioMasterGetDirectory: return host ? reinterpret_cast<intptr_t>(host->PlugInDir.c_str()) : 0;
    case audioMasterOpenFileSelector: return OpenFileSelector(host, ptr);
    case audioMasterCloseFileSelector: return CloseFileSelector(host, ptr);
    case audioMasterEditFile:
      Show(opcode, "TODO: open an editor for audio (defined by XML text in ptr");
      return 0;
    case audioMasterGetChunkFile:
      Show(opcode, "TODO: get the native path of currently loading bank or project");
      return 0;
    default: break;
  }
  Unserved(opcode, index, value, opt);
  return 0;
}

TVstPlugIn::TVstPlugIn(TVstHost* host) : Host(host) {
  if (Host) Host->PlugIns.push_back(this);
}

TVstPlugIn::~TVstPlugIn() {
  UnLoad();
  if (Host) Host->PlugIns.erase(std::remove(Host->PlugIns.begin(), Host->PlugIns.end(), this), Host->PlugIns.end());
}

intptr_t TVstPlugIn::VstDispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (!PVstEffect || !PVstEffect->dispatcher) return 0;
  TPluginFpGuard fp;
  try {
    return PVstEffect->dispatcher(PVstEffect, opcode, index, value, ptr, opt);
  } catch (...) {
    // A plug-in's own exception ends its call, not the program.
    return 0;
  }
}

void TVstPlugIn::Open() {
  if (!PVstEffect) {
    UnLoad();
    struct stat st {};
    if (DLLFileName.empty() || ::stat(DLLFileName.c_str(), &st) != 0)
      throw TVstError("This is not a valid Vst Plugin!");
    FDLLHandle = ::dlopen(DLLFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FDLLHandle) throw TVstError("This is not a valid Vst Plugin!");
    auto entry = reinterpret_cast<TMainProc>(::dlsym(FDLLHandle, "VSTPluginMain"));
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
  if (PVstEffect->magic != kEffectMagic) {
    UnLoad();
    throw TVstError("There is no magic in it... failed!");
  }
  FEditOpen = false;
  NeedIdle.store(false);
  WantMidi.store(false);
  // Each opening message goes to the plug-in once.
  VstDispatch(effOpen);
  ++OpenCount;
  VstDispatch(effCanDo, 0, 0, const_cast<char*>("bypass"));
  VstDispatch(effSetSampleRate, 0, 0, nullptr, Host ? Host->SampleRate : 44100.0f);
  VstDispatch(effSetBlockSize, 0, Host ? Host->BlockSize : 2048);
  VstDispatch(effSetBypass, 0, 0);
  FActive = true;
  Flags = PVstEffect->flags;
  UniqueId = PVstEffect->uniqueID;
  Version = PVstEffect->version;
  InitialDelay = PVstEffect->initialDelay;
  numInputs = PVstEffect->numInputs;
  numOutputs = PVstEffect->numOutputs;
  numPrograms = PVstEffect->numPrograms;
  numParams = PVstEffect->numParams;
  PluginVstVersion = static_cast<int32_t>(VstDispatch(effGetVstVersion));
  PlugCategory = static_cast<int32_t>(VstDispatch(effGetPlugCategory));
  MainsChanged(true);
  ++MainsOnCount;
  if (UniqueId == 0) {
    // A shell names its sub-plug-ins one by one; they are not kept. A shell
    // that never ends its list is not asked forever.
    char name[1024];
    for (int k = 0; k < 4096; ++k) {
      std::memset(name, 0, sizeof name);
      if (VstDispatch(effShellGetNextPlugin, 0, 0, name) == 0) break;
    }
  }
}

void TVstPlugIn::EditGetRect(int& width, int& height) {
  width = height = 0;
  ERect* r = nullptr;
  if (!FActive) return;
  VstDispatch(effEditGetRect, 0, 0, &r);
  if (!r) return;
  width = std::max(0, r->right - r->left);
  height = std::max(0, r->bottom - r->top);
}

bool TVstPlugIn::EditOpen(uintptr_t window) {
  if (!FActive || FEditOpen || !HasEditor()) return false;
  FEditOpen = VstDispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) > 0;
  return FEditOpen;
}

void TVstPlugIn::EditClose() {
  if (FEditOpen) VstDispatch(effEditClose);
  FEditOpen = false;
}

intptr_t TVstPlugIn::EditIdle() { return FEditOpen ? VstDispatch(effEditIdle) : 0; }

void TVstPlugIn::SetEditKnobMode(int32_t mode) {
  if (FActive) VstDispatch(effSetEditKnobMode, 0, mode);
}

intptr_t TVstPlugIn::Idle() { return NeedIdle.load() && FActive ? VstDispatch(effIdle) : 0; }

void TVstPlugIn::Close() {
  // An open editor goes before the instance it draws.
  EditClose();
  if (FActive && PVstEffect) VstDispatch(effClose);
  PVstEffect = nullptr;
  FActive = false;
  NeedIdle.store(false);
}

void TVstPlugIn::UnLoad() {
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
  std::strncpy(buf, name.c_str(), sizeof buf - 1);
  VstDispatch(effSetProgramName, 0, 0, buf);
}

std::string TVstPlugIn::TextQuery(int32_t opcode, int32_t index, bool answerMustBeZero) {
  if (!FActive) return "";
  // A larger buffer than plug-ins are allowed to fill, zeroed, with a NUL kept at its end.
  char buf[1024] = {};
  const intptr_t r = VstDispatch(opcode, index, 0, buf);
  buf[sizeof buf - 1] = 0;
  if (answerMustBeZero ? r != 0 : r == 0) return "";
  return std::string(buf, ::strnlen(buf, 255));
}

std::string TVstPlugIn::GetProgramName() { return TextQuery(effGetProgramName, 0, true); }
std::string TVstPlugIn::GetProgramNameIndexed(int32_t n) {
  if (!FActive) return "";
  char buf[1024] = {};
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
intptr_t TVstPlugIn::CanDo(const std::string& what) {
  if (!FActive) return 0;
  char buf[256] = {};
  std::strncpy(buf, what.c_str(), sizeof buf - 1);
  return VstDispatch(effCanDo, 0, 0, buf);
}
bool TVstPlugIn::GetOutputProperties(int32_t index, VstPinProperties& props) {
  props = VstPinProperties{};
  return FActive && VstDispatch(effGetOutputProperties, index, 0, &props) != 0;
}
void TVstPlugIn::MainsChanged(bool on) { VstDispatch(effMainsChanged, 0, on ? 1 : 0); }
void TVstPlugIn::SetSampleRate(float rate) { VstDispatch(effSetSampleRate, 0, 0, nullptr, rate); }
void TVstPlugIn::SetBlockSize(int32_t n) { VstDispatch(effSetBlockSize, 0, n); }

int32_t TVstPlugIn::GetChunk(void** p, bool isPreset) {
  *p = nullptr;
  const intptr_t n = VstDispatch(effGetChunk, isPreset ? 1 : 0, 0, p);
  return *p && n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

intptr_t TVstPlugIn::SetChunk(const void* data, int32_t size, bool isPreset) {
  return VstDispatch(effSetChunk, isPreset ? 1 : 0, size, const_cast<void*>(data));
}

void TVstPlugIn::BeginLoadProgram(VstPatchChunkInfo* info) {
  if (FActive) VstDispatch(effBeginLoadProgram, 0, 0, info);
}
void TVstPlugIn::BeginLoadBank(VstPatchChunkInfo* info) {
  if (FActive) VstDispatch(effBeginLoadBank, 0, 0, info);
}

void TVstPlugIn::Process(float** inputs, float** outputs, int32_t frames) {
  if (PVstEffect && PVstEffect->process) PVstEffect->process(PVstEffect, inputs, outputs, frames);
}
void TVstPlugIn::processAudio(float** inputs, float** outputs, int32_t frames) {
  if (Flags & effFlagsCanReplacing) ProcessReplacing(inputs, outputs, frames);
  else Process(inputs, outputs, frames);
}
void TVstPlugIn::ProcessReplacing(float** inputs, float** outputs, int32_t frames) {
  if (PVstEffect && PVstEffect->processReplacing) PVstEffect->processReplacing(PVstEffect, inputs, outputs, frames);
}
void TVstPlugIn::SetParameter(int32_t index, float value) {
  if (PVstEffect && PVstEffect->setParameter) PVstEffect->setParameter(PVstEffect, index, value);
}
float TVstPlugIn::GetParameter(int32_t index) {
  return PVstEffect && PVstEffect->getParameter ? PVstEffect->getParameter(PVstEffect, index) : 0.0f;
}
intptr_t TVstPlugIn::ProcessEvents(VstEvents* events) { return VstDispatch(effProcessEvents, 0, 0, events); }

}  // namespace vx
