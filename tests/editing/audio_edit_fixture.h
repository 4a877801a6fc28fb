#pragma once
// A song with audio for the editing tests: mono 16-bit ramp files placed as
// regions, views of the song's regions and MIDI to compare before and after
// an edit, and a child process with a file-size limit for disk-full runs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "editing/audio_undo_install.h"
#include "platform/paths.h"
#include "song/event_payload.h"
#include "song/song_chords.h"
#include "song/song_clipboard.h"
#include "song/wave_event.h"
#include "songfiles/song_file_names.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/editing/editing_fixture.h"
#include "tests/support/test_home.h"

namespace vx::test {

inline int64_t Huge(const std::string&) { return int64_t(1) << 50; }

// One region as the test sees it: its tick and its audio.
struct TRegionView {
  int32_t Tick;
  std::string Data;
  bool operator==(const TRegionView&) const = default;
};

class TimeEditsTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    ResetAudioModule();
    SetSongAudioFormat(44100, 16);
    InstallAudioUndo();
    SetFreeDiskSpaceSource(&Huge);
    TempWaveCounter = -1;
    ClearSongChordArrays();
    dir_ = MakeTempDir("time");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(AudioTempFolderPath(), ec))
      std::filesystem::remove(e.path(), ec);
  }
  void TearDown() override {
    SetFreeDiskSpaceSource(nullptr);
    Song.SongModified = false;
    EditingTest::TearDown();
    AudioUndoHooks = TAudioUndoHooks{};
  }

  // A mono 16-bit file whose samples count up from start; its path.
  std::string Ramp(const std::string& name, int n, int start) {
    std::string data(size_t(n) * 2, '\0');
    for (int i = 0; i < n; ++i) {
      const int16_t v = int16_t((start + i) % 30000);
      std::memcpy(&data[size_t(i) * 2], &v, 2);
    }
    const std::string path = dir_ + name + ".wav";
    WriteFileBytes(path, MakeWav(1, 44100, 16, data));
    return path;
  }
  static std::string DataOf(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    WaveFileInfoRec info{};
    if (!ReadWaveFileInfo(path, info)) return {};
    return bytes.substr(size_t(info.DataOffset), size_t(info.DataSize));
  }
  void Region(int slot, int32_t tick, const std::string& path) {
    TWaveEvent* w = NewWaveEvent();
    GetWaveFileInfo(path, *w, false);
    w->MS = TickToMsRounded(tick);
    EvPntr e = InsertEvent(slot, kAudioEventType, 0, 0, tick, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
    Song.TrackVars->TrackType[slot] = 2;
  }
  static std::vector<TRegionView> Regions(int slot) {
    std::vector<TRegionView> out;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      const std::string bytes = ReadFileBytes(w->TempFileName);
      out.push_back({e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    }
    return out;
  }
  static std::set<std::string> NumberedTemps() {
    std::set<std::string> out;
    for (const std::string& n : TempNames())
      if (n.size() > 1 && n[0] == '#' && n != "#RECOVER.SEQ") out.insert(n);
    return out;
  }
  static std::set<std::string> TempNames() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(AudioTempFolderPath(), ec))
      out.insert(e.path().filename().string());
    return out;
  }
  // The song as the tests compare it: every slot's MIDI events and regions.
  struct TSongView {
    std::vector<std::vector<Ev>> Midi;
    std::vector<std::vector<TRegionView>> Audio;
    bool operator==(const TSongView&) const = default;
  };
  static TSongView View() {
    TSongView v;
    for (int s = 1; s <= 4; ++s) {
      std::vector<Ev> midi;
      for (const Ev& e : Slot(s))
        if (std::get<1>(e) != kAudioEventType) midi.push_back(e);
      v.Midi.push_back(midi);
      v.Audio.push_back(Regions(s));
    }
    return v;
  }

  std::string dir_;
};

inline int64_t Bytes(int32_t tick) { return FileBytesAtTick(tick); }

// Runs body in a child whose file-size limit is limitBytes (SIGXFSZ ignored,
// so writes past it fail with EFBIG); the child's exit status.
template <typename F>
inline int InChildWithFileLimit(int64_t limitBytes, F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{rlim_t(limitBytes), rlim_t(limitBytes)};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The clipboard's slot holds one region of the whole file (times from 0).
inline void ClipRegion(int slot, const std::string& path) {
  TWaveEvent* w = NewWaveEvent();
  GetWaveFileInfo(path, *w, false);
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  ASSERT_NE(e, nullptr);
  std::memset(static_cast<void*>(e), 0, sizeof(EvRec));
  e->EventType = kAudioEventType;
  ASSERT_TRUE(SetEventPayload(e, w));
  SongClipboard.First[slot] = SongClipboard.Last[slot] = SongClipboard.Cursor[slot] = e;
  UndoVars.UndoLevelTrackKinds[0][slot] = 2;
  ClipboardEventCount = 1;
}

}  // namespace vx::test
