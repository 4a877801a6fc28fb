#include "mainwindow/undo_parts.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "chords/chord_undo_copies.h"
#include "song/mixer_table.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/undo_history.h"
#include "song/marker_edit.h"
#include "song/track_settings.h"

namespace vx {

namespace {

using TTrackNames = std::array<std::string, kTrackSlotCount + 1>;

// One copy of a record per level; a level that holds a copy exchanges it
// with the song's on Undo and Redo.
// Records without per-track entries have nothing to exchange.
template <typename Rec>
void ExchangeRecordTrackSlots(Rec&, int, int) {}
void ExchangeRecordTrackSlots(TMixerTable& table, int a, int b) { ExchangeMixerTrackEntries(table, a, b); }

// Get reaches the song's record (a member of the song object cannot be a
// template argument itself); Takes says whether a command changes it (the
// level of any other command holds no copy, so its Undo leaves the record as
// it is now).
template <typename Rec, Rec& (*Get)(), bool (*Takes)(uint8_t)>
struct TLevelCopies {
  static std::array<std::unique_ptr<Rec>, kUndoLevelTableSize>& Levels() {
    static std::array<std::unique_ptr<Rec>, kUndoLevelTableSize> levels;
    return levels;
  }
  static bool Save(uint8_t level, uint8_t command) {
    auto& copy = Levels()[level];
    if (!Takes(command)) {
      copy.reset();
      return true;
    }
    if (!copy) copy.reset(new (std::nothrow) Rec());
    if (!copy) return false;
    *copy = Get();
    return true;
  }
  static void Restore(uint8_t level) {
    if (auto& copy = Levels()[level]) std::swap(*copy, Get());
  }
  static void Free(uint8_t level) { Levels()[level].reset(); }
  static void Move(uint8_t from, uint8_t to) { Levels()[to] = std::move(Levels()[from]); }
  static void ExchangeTrackSlots(uint8_t level, int a, int b) {
    if (auto& copy = Levels()[level]) ExchangeRecordTrackSlots(*copy, a, b);
  }
  static TUndoSongPart Part() {
    TUndoSongPart p;
    p.ExchangeTrackSlots = &ExchangeTrackSlots;
    p.Save = &Save;
    p.Restore = &Restore;
    p.Free = &Free;
    p.Move = &Move;
    return p;
  }
};

struct TTrackNameCopies {
  static std::array<std::unique_ptr<TTrackNames>, kUndoLevelTableSize>& Levels() {
    static std::array<std::unique_ptr<TTrackNames>, kUndoLevelTableSize> levels;
    return levels;
  }
  static bool Save(uint8_t level, uint8_t command) {
    auto& copy = Levels()[level];
    if (!UndoCommandTakesTrackNames(command)) {
      copy.reset();
      return true;
    }
    if (!copy) copy.reset(new (std::nothrow) TTrackNames());
    if (!copy) return false;
    std::copy(std::begin(TrackNames), std::end(TrackNames), copy->begin());
    return true;
  }
  static void Restore(uint8_t level) {
    if (auto& copy = Levels()[level])
      for (size_t i = 0; i < copy->size(); ++i) std::swap((*copy)[i], TrackNames[i]);
  }
  static void Free(uint8_t level) { Levels()[level].reset(); }
  static void Move(uint8_t from, uint8_t to) { Levels()[to] = std::move(Levels()[from]); }
  static void ExchangeTrackSlots(uint8_t level, int a, int b) {
    if (auto& copy = Levels()[level]) std::swap((*copy)[static_cast<size_t>(a)], (*copy)[static_cast<size_t>(b)]);
  }
};

// The audio categories of tracks 1..48 (audio harmony and the other imports
// set them on the tracks they fill).
struct TTrackCategoryCopies {
  using TCategories = std::array<TTrackSettings, 49>;
  static std::array<std::unique_ptr<TCategories>, kUndoLevelTableSize>& Levels() {
    static std::array<std::unique_ptr<TCategories>, kUndoLevelTableSize> levels;
    return levels;
  }
  // Kept with the track names: the commands that name the tracks they fill
  // set their categories.
  static bool Save(uint8_t level, uint8_t command) {
    auto& copy = Levels()[level];
    if (!UndoCommandTakesTrackNames(command)) {
      copy.reset();
      return true;
    }
    if (!copy) copy.reset(new (std::nothrow) TCategories());
    if (!copy) return false;
    std::copy(std::begin(TrackSettings), std::end(TrackSettings), copy->begin());
    return true;
  }
  static void Restore(uint8_t level) {
    if (auto& copy = Levels()[level])
      for (size_t i = 0; i < copy->size(); ++i) std::swap((*copy)[i], TrackSettings[i]);
  }
  static void Free(uint8_t level) { Levels()[level].reset(); }
  static void Move(uint8_t from, uint8_t to) { Levels()[to] = std::move(Levels()[from]); }
  static void ExchangeTrackSlots(uint8_t level, int a, int b) {
    auto& copy = Levels()[level];
    if (copy && a >= 1 && b >= 1 && a <= kSongTrackCount && b <= kSongTrackCount)
      std::swap((*copy)[static_cast<size_t>(a)], (*copy)[static_cast<size_t>(b)]);
  }
};

// The markers of each level live in MarkerCopies, whose level 0 is the
// marker clipboard; Undo and Redo exchange a level's block with the song's.
struct TMarkerCopyPart {
  static bool Save(uint8_t level, uint8_t command) {
    if (level < 1 || level >= kMarkerCopyLevels) return false;
    if (!UndoCommandTakesMarkers(command)) {
      FreeMarkerCopy(level);
      return true;
    }
    if (!MarkerCopies[level]) {
      MarkerCopies[level] = new (std::nothrow) TMarkerRec[kMaxMarkers]();
      if (!MarkerCopies[level]) return false;
      MarkerCopyOwned[level] = true;
    }
    MarkerCopyCounts[level] = 0;
    int32_t index = 1;
    CopyMarkerRange(2, 0, INT32_MAX, MarkerList.Count, index, MarkerCopies[level], MarkerList.Markers, level);
    return true;
  }
  static void Restore(uint8_t level) {
    if (level < 1 || level >= kMarkerCopyLevels || !MarkerCopies[level]) return;
    TMarkerRec* copy = MarkerCopies[level];
    for (int i = 0; i < kMaxMarkers; ++i) std::swap(copy[i], MarkerList.Markers[i]);
    std::swap(MarkerCopyCounts[level], MarkerList.Count);
  }
  static void Free(uint8_t level) { FreeMarkerCopy(level); }
  static void Move(uint8_t from, uint8_t to) {
    if (from < 1 || to < 1 || from >= kMarkerCopyLevels || to >= kMarkerCopyLevels || from == to) return;
    FreeMarkerCopy(to);
    MarkerCopies[to] = MarkerCopies[from];
    MarkerCopyCounts[to] = MarkerCopyCounts[from];
    MarkerCopyOwned[to] = MarkerCopyOwned[from];
    MarkerCopies[from] = nullptr;
    MarkerCopyCounts[from] = 0;
    MarkerCopyOwned[from] = false;
  }
};

// The plug-in host's packed state, kept by the levels of the commands that
// change it (the track generators); Undo and Redo put the level's state back
// and keep the current one in its place.
struct TPluginStateCopies {
  struct TFree {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using TBlock = std::unique_ptr<uint8_t, TFree>;
  static std::array<TBlock, kUndoLevelTableSize>& Levels() {
    static std::array<TBlock, kUndoLevelTableSize> levels;
    return levels;
  }
  static uint32_t SizeOf(const uint8_t* block) {
    uint32_t size = 0;
    std::memcpy(&size, block, 4);
    return size;
  }
  static bool Save(uint8_t level, uint8_t command) {
    Levels()[level].reset();
    if (!UndoCommandTakesPluginState(command) || !PluginHostHooks.GetAllTGGSettings) return true;
    Levels()[level].reset(PluginHostHooks.GetAllTGGSettings());
    return true;
  }
  static void Restore(uint8_t level) {
    TBlock& kept = Levels()[level];
    if (!kept || !PluginHostHooks.GetAllTGGSettings || !PluginHostHooks.SetAllTGGSettings) return;
    TBlock current(PluginHostHooks.GetAllTGGSettings());
    PluginHostHooks.SetAllTGGSettings(kept.get(), SizeOf(kept.get()));
    kept = std::move(current);
  }
  static void Free(uint8_t level) { Levels()[level].reset(); }
  static void Move(uint8_t from, uint8_t to) { Levels()[to] = std::move(Levels()[from]); }
  // Only tracks 1..48 have groups; their partner slots have none.
  static void ExchangeTrackSlots(uint8_t level, int a, int b) {
    TBlock& kept = Levels()[level];
    if (kept && a <= kSongTrackCount && b <= kSongTrackCount && PluginHostHooks.ExchangeTrackGroupsInBlock)
      PluginHostHooks.ExchangeTrackGroupsInBlock(kept.get(), a, b);
  }
};

TMixerTable& SongMixerTable() { return Song.MixerTable; }
int8_t& SongKeySignature() { return SongKeySig; }
// Every level keeps the mixer table.
bool EveryCommand(uint8_t) { return true; }
// The key signature changes with a generic command only (the key change
// that transposes the music); one changed without transposing has no level
// of its own and stays when an earlier edit is undone.
bool KeyChangeCommand(uint8_t command) { return command == kUndoGeneric; }

// The part whose level copies a class keeps in its Save, Restore, Free and Move.
template <typename T>
TUndoSongPart PartOf() {
  TUndoSongPart p;
  p.Save = &T::Save;
  p.Restore = &T::Restore;
  p.Free = &T::Free;
  p.Move = &T::Move;
  return p;
}

}  // namespace

void InstallSongUndoParts() {
  ClearUndoSongParts();
  RegisterUndoSongPart(TLevelCopies<TMixerTable, &SongMixerTable, &EveryCommand>::Part());
  InitMarkerCopies();
  RegisterUndoSongPart(PartOf<TMarkerCopyPart>());
  // The key signature, which a key change with transposition alters with the notes.
  RegisterUndoSongPart(TLevelCopies<int8_t, &SongKeySignature, &KeyChangeCommand>::Part());
  TUndoSongPart names = PartOf<TTrackNameCopies>();
  names.ExchangeTrackSlots = &TTrackNameCopies::ExchangeTrackSlots;
  RegisterUndoSongPart(names);
  TUndoSongPart categories = PartOf<TTrackCategoryCopies>();
  categories.ExchangeTrackSlots = &TTrackCategoryCopies::ExchangeTrackSlots;
  RegisterUndoSongPart(categories);
  TUndoSongPart plugins = PartOf<TPluginStateCopies>();
  plugins.ExchangeTrackSlots = &TPluginStateCopies::ExchangeTrackSlots;
  RegisterUndoSongPart(plugins);
  InstallChordUndoPart();
}

}  // namespace vx
