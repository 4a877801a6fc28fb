/*
 * Stores a 32-bit handle in an event's data bytes and duration, and manages the wave records and
 * temporary files reached through it. An audio event leads from its packed handle to a TWaveEvent,
 * which names the wave file. The names of files the program created are kept in a set in resolved
 * form. Erasing checks that set, the folder and the file type, so a file has to be noted before it
 * can be erased and may be forgotten only afterwards.
 */
#include "song/event_payload.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/paths.h"
#include "song/event_list.h"
#include "song/wave_event.h"

namespace vx {

TWaveEvent* CurrentWaveEvent = nullptr;

namespace {

// The set is built on first use, so it does not depend on the order in which globals are
// initialised.
std::set<std::string>& OwnTempFiles() {
  static std::set<std::string> files;
  return files;
}

// The path with its folder resolved (symbolic links and "..") and its own
// name kept; empty when the folder does not exist.
std::string ResolvedPath(const std::string& path) {
  // Only the folder is resolved. Resolving the whole path would follow a link in the last position
  // and name its target instead.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  char buf[PATH_MAX];
  if (!realpath(folder.c_str(), buf)) return {};
  std::string r = buf;
  if (r.empty() || r.back() != '/') r += '/';
  return r + name;
}

std::string ResolvedFolder(const std::string& t) {
  char buf[PATH_MAX];
  if (!realpath(t.c_str(), buf)) return {};
  std::string r = buf;
  // The closing slash matters for the prefix test in DirectlyInside: without it "/tmp/ab/x" would
  // seem to lie in "/tmp/a".
  if (r.back() != '/') r += '/';
  return r;
}

// With folder "/tmp/a/", "/tmp/a/x.wav" passes and "/tmp/a/b/x.wav" does not, because another
// slash follows the prefix.
bool DirectlyInside(const std::string& resolved, const std::string& folder) {
  return !folder.empty() && resolved.compare(0, folder.size(), folder) == 0 &&
         resolved.find('/', folder.size()) == std::string::npos;
}

// Erases a regular file (never what a symbolic link points to) of our own
// temp folder that the program created.
void EraseOwnTempFile(const std::string& path) {
  const std::string resolved = ResolvedPath(path);
  if (resolved.empty() || !IsOwnTempFile(resolved)) return;
  if (!DirectlyInside(resolved, ResolvedFolder(TempFolderPath())) &&
      !DirectlyInside(resolved, ResolvedFolder(AudioTempFolderPath())))
    return;
  struct stat st;
  // lstat describes a link itself rather than its target, so links fail the regular-file test, as
  // folders do.
  if (lstat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::remove(resolved.c_str());
}

}  // namespace

uint32_t GetEventPayload(const EvRec* e) {
  // ByteB holds the top 8 bits, ByteC the next 8 and Dur the low 16: 0x00012345 is stored as 0x00,
  // 0x01 and 0x2345.
  return (static_cast<uint32_t>(e->ByteB) << 24) | (static_cast<uint32_t>(e->ByteC) << 16) | e->Dur;
}

void* GetEventPayloadBlock(const EvRec* e) { return HandleTarget(GetEventPayload(e)); }

// Overwrites ByteB, ByteC and Dur. The result is false only when a non-null block got no handle;
// the event then holds 0.
bool SetEventPayload(EvPntr e, void* block) {
  const THandle h = RegisterHandle(block);
  const bool ok = h != 0 || block == nullptr;
  e->ByteB = static_cast<uint8_t>(h >> 24);
  e->ByteC = static_cast<uint8_t>(h >> 16);
  e->Dur = static_cast<uint16_t>(h);
  return ok;
}

// Each lookup also replaces CurrentWaveEvent, with null if the handle leads nowhere.
TWaveEvent* GetWaveEvent(const EvRec* e) {
  CurrentWaveEvent = static_cast<TWaveEvent*>(GetEventPayloadBlock(e));
  return CurrentWaveEvent;
}

void FreeWaveEvent(TWaveEvent* wave) {
  if (!wave) return;
  // The shared pointer and the handle go first, so neither can lead to the record once it is
  // disposed of.
  if (CurrentWaveEvent == wave) CurrentWaveEvent = nullptr;
  ReleasePointerHandle(wave);
  DisposeWaveEvent(wave);
}

std::string OverviewFileName(const std::string& waveFileName) {
  const size_t slash = waveFileName.find_last_of("/\\");
  // A dot counts as an extension only after the last slash: "take.wav" gives "take.OVU", while
  // "a.b/take" gives "a.b/take.OVU".
  const size_t dot = waveFileName.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? waveFileName.substr(0, dot) : waveFileName) + ".OVU";
}

uint32_t ReleaseEventPayload(const EvRec* e) { return GetEventPayload(e); }

// Storing the resolved path lets different spellings of one file match. A path whose folder does
// not exist is ignored.
void NoteOwnTempFile(const std::string& path) {
  const std::string r = ResolvedPath(path);
  if (!r.empty()) OwnTempFiles().insert(r);
}

bool IsOwnTempFile(const std::string& path) {
  const std::string r = ResolvedPath(path);
  return !r.empty() && OwnTempFiles().count(r) != 0;
}

void ForgetOwnTempFile(const std::string& path) {
  const std::string r = ResolvedPath(path);
  if (!r.empty()) OwnTempFiles().erase(r);
}

void EraseRegionFiles(EvPntr first, EvPntr last) {
  if (!first) return;
  for (EvPntr e = first;; e = e->next) {
    if (e->EventType == kAudioEventType) {
      // Reads the block directly instead of through GetWaveEvent, so CurrentWaveEvent keeps its
      // value.
      const TWaveEvent* w = static_cast<const TWaveEvent*>(GetEventPayloadBlock(e));
      if (w && w->FileOffset == 0) {
        const std::string& name = w->TempFileName;
        if (!name.empty()) {
          const bool own = IsOwnTempFile(name);
          EraseOwnTempFile(name);
          // The overview file belongs to the wave file: it goes with it.
          if (own) {
            const std::string ovu = OverviewFileName(name);
            // The overview file is noted just for this moment, because EraseOwnTempFile refuses
            // names that are not in the set.
            NoteOwnTempFile(ovu);
            EraseOwnTempFile(ovu);
            ForgetOwnTempFile(ovu);
            ForgetOwnTempFile(name);
          }
        }
      }
    }
    if (e == last || !e->next) break;
  }
}

}  // namespace vx
