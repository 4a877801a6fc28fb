/*
 * Moves audio regions from one file to another by rewriting each region's file name and offsets.
 * After a save, regions with a nonzero NewOffset are pointed into the song file; before a song
 * file is replaced, regions that read from inside it each get a copied file. Both directions keep
 * the distance from FileOffset to FileDataOffset, which is the length of the region's header.
 */
#include "audiowork/editing/saved_song_binding.h"

#include <sys/stat.h>
#include <unistd.h>

#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/memory.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/wave_event.h"

namespace vx {

namespace {

// The two names reach the same file (or are the same name).
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  // Device and inode are compared so that two spellings of a path, or a link, still match; a file
  // that cannot be examined counts as different.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void RebindAudioEventsToSavedSong(const std::string& songFile) {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (Song.TrackVars->TrackType[s] != 2 && Song.TrackVars->TrackType[s] != 3) continue;
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      TWaveEvent* w = GetWaveEvent(e);
      if (!w || w->NewOffset == 0) continue;
      // Erasing must come before TempFileName is overwritten below, while the region still names
      // its old file.
      if (w->FileOffset == 0 && IsOwnTempFile(w->TempFileName)) {
        EraseRegionFiles(e, e);
      }
      // Adding the same d to both offsets keeps the header length: offsets 0 and 46 with NewOffset
      // 10000 become 10000 and 10046.
      const int32_t d = w->NewOffset - w->FileOffset;
      w->FileOffset += d;
      w->FileDataOffset += d;
      w->NewOffset = 0;
      w->TempFileName = songFile;
    }
  }
}

bool GiveRegionsOwnFiles(EvPntr first, EvPntr last, const std::string& fileName) {
  for (EvPntr e = first; e; e = e == last ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    TWaveEvent* w = GetWaveEvent(e);
    if (!w || w->FileOffset == 0 || !SameFile(w->TempFileName, fileName)) continue;
    const std::string name = NewTempWaveFileName();
    const int64_t h = int64_t(w->FileDataOffset) - w->FileOffset;
    RegionFileVars.CopyCameOutShort = false;
    const bool ok = CopyWaveRangeToNewFile(w->TempFileName, name, h + w->WaveDataSize, 0, h, w->FileOffset);
    // Clearing the global leaves one owner for the block: it is freed below on failure or handed
    // to the region.
    uint8_t* ovu = RegionFileVars.LastOvuBlock;
    RegionFileVars.LastOvuBlock = nullptr;
    if (!ok) {
      if (ovu) GlobalFreeRec(ovu);
      ::unlink(name.c_str());
      ::unlink(OverviewFileName(name).c_str());
      return false;
    }
    FixWaveHeaderSizes(name, w->WaveDataSize);
    if (w->OvuPtr) GlobalFreeRec(w->OvuPtr);
    w->OvuPtr = ovu;
    w->OvuSize = RegionFileVars.LastOvuCount;
    w->FileOffset = 0;
    w->FileDataOffset = int32_t(h);
    w->FileSize = int32_t(h + w->WaveDataSize);
    w->TempFileName = name;
  }
  return true;
}

bool GiveClipboardRegionsOwnFiles(const std::string& fileName) {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s] && !GiveRegionsOwnFiles(SongClipboard.First[s], SongClipboard.Last[s], fileName))
      return false;
  return true;
}

}  // namespace vx
