#pragma once
// The plug-in host: 89 plug-in groups, one per audio stream that can carry
// inserts (1-48 track inserts, 49-50 aux 1-2, 51-66 output inserts 1-16,
// 67-82 soft synths on MIDI ports 17-32, 83-88 aux 3-8, 89 the input
// monitor), the entry points the audio engine calls per block, the soft-synth
// MIDI entry points, and the saved forms (group records, ".tgs" files, the
// default-synth files and the packed state of song chunk 162).
//
// Threads: Transform, TransformSplitStereo and the synth rendering run on the
// audio path and never wait; the MIDI entry points run on the engine, main
// and audio threads; everything else on the main thread. A group is freed
// only after the audio path has left the host (AudioInside), and the audio
// path only tries a group's lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugins/transform_graph.h"

namespace vx {

// The host window as the host sees it: when the host changes a group under
// the window (new formats, a new channel count, a record applied, a reset)
// it closes the shown group's editor first, and afterwards brings the panel,
// the group list and the editor back in step. Set by the window while it
// exists; called on the main thread only.
class TPluginHostView {
 public:
  virtual ~TPluginHostView() = default;
  // The group the window shows (1..89), 0 while the window is hidden.
  virtual int ShownGroup() = 0;
  virtual void CloseEditor() = 0;
  virtual void OpenEditor() = 0;
  // The shown group's slots, bypass boxes and knobs anew.
  virtual void UpdatePanel() = 0;
  // Only the knobs (trim, pan, sends) of the shown group.
  virtual void RefreshKnobs() = 0;
  // Group g's line in the group list, or the whole list.
  virtual void GroupEntryChanged(int g) = 0;
  virtual void GroupListChanged() = 0;
  // Shows group g (a group without input makes the window pick another).
  virtual void SelectGroup(int g) = 0;
  // The program ends: no further idle pass, the window hides.
  virtual void HostClosing() = 0;
};
extern TPluginHostView* PluginHostView;

class TPluginHost {
 public:
  TPluginHost();
  ~TPluginHost();

  // Streaming.
  void StartStreaming(int32_t newStreamingBaseMS, int64_t newSampleFrameLoc, bool clearFIFO);
  void StopStreaming(int32_t clearTheBuffersCount);
  void ClearPluginBuffers(int32_t clearTheBuffersCount);
  bool IsStreaming() const { return CurrentlyStreaming.load(); }

  // Per buffer. capacity is the buffer's size in bytes; a block whose
  // converted form would not fit is left as it is (result false).
  bool Transform(void* theBuf, int32_t& count, int32_t capacity, int group);
  bool ClearTheBuffers_Transform(void* theBuf, int32_t& count, int32_t capacity, int group);
  // A track whose audio arrives as separate left and right blocks (a stereo
  // track's two halves): interleaves them into `out` (count, one side's
  // bytes on entry, doubles) and runs the group there. With no right block
  // the left block is copied to `out`; with no `out` the left block takes the
  // result. capacity is the size in bytes of the block the result goes to.
  bool TransformSplitStereo(const void* left, const void* right, int32_t& count, int32_t capacity, void* out,
                            int group);
  // After each block: the VST plug-ins' transport advances by its frames
  // (65,535 at a time) and takes the playback tempo. Audio path only.
  void UpdateVstTimeInfo(int32_t frames, double tempo);

  // Soft-synth MIDI for port 17..32 (0 = queued, 1 = not queued).
  uint32_t DXiMidiOutShortMsg(int port, int32_t ms, uint32_t dwMsg);
  uint32_t DXiMidiOutShortMsgWithSort(int port, int32_t ms, uint32_t dwMsg);
  uint32_t DXiMidiThruShortMsg(int port, int32_t ms, uint32_t dwMsg);
  bool IsSoftSynthPortLoaded(int port);
  bool AnySoftSynthLoaded();

  // Formats and channel counts.
  void SetInOutFormats(int newTrackInSampleType, int newMasterOutSampleType, int newSampleRate,
                       int newInputMonitorSampleRate);
  void SetTrackInputNumChans(int trackInNumChans, int group);
  int GetTrackInputNumChans(int group) const;
  // The track groups' input sample type (1 16-bit, 2 24-bit, 3 float).
  int TrackInputSampleType() const { return TrackInSampleType.load(); }

  // Levels.
  int GetTrackTrimDB(int track) const;
  void SetTrackTrimDB(int track, int newTrimDB);
  double GetTrackTrimGainMul(int track) const;
  double GetDXiTrimDB(int synth) const;
  void SetDXiTrimDB(int synth, double newTrimDB);
  // A synth group's send gains into aux 1 and 2 (left, right, left, right),
  // by the synth pan law. Audio path: false when the group is missing or
  // being changed, which leaves the block without sends.
  bool SynthAuxSendGains(int group, double gains[4]);

  // Queries.
  int GetTrackNumPlugins(int group);
  void GetTrackPluginNames(std::string names[4], int group);

  // Groups and their plug-ins (the host window's and the tests' way in).
  TTransGraphGroup* Group(int group);
  bool PossiblyCreateTGG(int group);
  // Puts a plug-in into a slot 0..3 of the group, creating the group; false
  // when the group cannot exist or the plug-in could not be had.
  bool ChangePlugIn(int group, int slot, const std::string& uri, const std::string& name);
  void FreeGroup(int group);
  // The track operations: tracks a and b (1..48) exchange their groups with
  // the groups' channel counts and trims; dest's group becomes a copy of
  // source's with chans input channels; a cleared track has no group, chans
  // input channels and trim 0.
  void ExchangeTrackGroups(int a, int b);
  void CopyTrackGroup(int source, int dest, int chans);
  void ClearTrackGroup(int track, int chans);

  // Saved forms.
  std::vector<uint8_t> GetTransGraphGroupSettings(int group);
  void SetTransGraphGroupSettings(const uint8_t* record, size_t size, bool useTrackNameAndNumber, int group);
  bool GetTGSFromFile(const std::string& path, std::vector<uint8_t>& record);
  bool LoadAGroup(const std::string& path, int group);
  bool SaveAGroup(const std::string& path, int group);
  // mode 0: no synth groups; 1: those without a default-synth file; else all.
  std::vector<uint8_t> GetAllTGGSettings(int getSynthSettingsMode);
  void SetAllTGGSettings(const uint8_t* block, size_t numBytes);
  void ResetTGGAryToDefault();
  void FreeAndNilTGGAry(bool alsoFreeSynths);
  void SavePluginDefaults(bool onlySaveSlot16Default);
  void LoadPluginDefaults();
  int LoadedSynthIsSameAsDefault(int synthZeroBased);
  // Puts the named default synth into group 82 when it is installed (true
  // when it did).
  bool PossiblyLoadKestrel();
  static std::string DefaultSynthFile(int n);  // n = 1..16
  static std::string GroupFilesFolder();

  std::atomic<bool> InProcessOfDestroying{false};
  std::thread::id MainThreadId() const { return MainThread; }

 private:
  struct TAudioScope;
  bool TransformGroup(void* buf, int32_t& count, int32_t capacity, int group, bool testHostFlag);
  void ConvertOnly(void* buf, int32_t& count, int group);
  void SetGroupFormats(TTransGraphGroup& g, int group);
  TTransGraphGroup* SynthGroupForPort(int port);
  void PublishGroup(int group, std::unique_ptr<TTransGraphGroup> g);
  std::unique_ptr<TTransGraphGroup> UnpublishGroup(int group);
  // The window, when it exists and this is the main thread.
  TPluginHostView* View() const;
  bool Shown(int group) const;
  void RenameGroup(int group);

  std::atomic<TTransGraphGroup*> TGGAry[kGroupCount]{};
  std::atomic<int> TrackInputNumChansAry[kGroupCount]{};  // read by the audio path
  int TrackTrimDBAry[48]{};
  double TrackTrimGainAry[48]{};
  // Written on the main thread, read by the audio path.
  std::atomic<int> TrackInSampleType{1}, MasterOutSampleType{1}, InOutSampleRate{44100}, InputMonitorSampleRate{44100};
  std::atomic<bool> CurrentlyStreaming{false};
  std::atomic<int> AudioInside{0};
  std::vector<float> FlushBuf;
  std::thread::id MainThread;
};

// The program's one host (nil until created).
extern TPluginHost* DXPluginHostForm;
extern int PlugEnumMode;
void CreatePluginHost(int plugEnumMode);
void DestroyPluginHost();
int TrackPluginCount(int group);
void GetTrackPluginNames(std::string names[4], int group);
// A soft-synth port 17..32 whose group holds no plug-in at all (false
// without a host).
bool IsSoftSynthPortFree(int port);
// The first such port 17..31 (a port an instrument can be loaded into), 0
// when none is free.
int FirstFreeSoftSynthPort();
// The named default synth (a COM class) is never installed here.
constexpr const char* kKestrelClsid = "{96813C9E-EA9D-4953-B47D-74C38227D10C}";
bool IsKestrelInstalled();
// The sampler of the instrument presets (samplv1): true, with its library
// file, when the host can load it.
constexpr const char* kOrrerySamplerUri = "http://samplv1.sourceforge.net/lv2";
bool FindOrrerySynthDll(std::string& path);

}  // namespace vx
