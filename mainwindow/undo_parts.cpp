#include "mainwindow/undo_parts.h"

#include <array>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "chords/chord_undo_copies.h"
#include "song/mixer_table.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/undo_history.h"
#include "song/marker_list.h"

namespace vx {

namespace {

using TTrackNames = std::array<std::string, kTrackSlotCount + 1>;

// One copy of a record per level; a level that holds a copy exchanges it
// with the song's on Undo and Redo.
// Records without per-track entries have nothing to exchange.
template <typename Rec>
void ExchangeRecordTrackSlots(Rec&, int, int) {}
void ExchangeRecordTrackSlots(TMixerTable& table, int a, int b) { ExchangeMixerTrackEntries(table, a, b); }

template <typename Rec, Rec& Song>
struct TLevelCopies {
  static std::array<std::unique_ptr<Rec>, kUndoLevelTableSize>& Levels() {
    static std::array<std::unique_ptr<Rec>, kUndoLevelTableSize> levels;
    return levels;
  }
  static bool Save(uint8_t level, uint8_t) {
    auto& copy = Levels()[level];
    if (!copy) copy.reset(new (std::nothrow) Rec());
    if (!copy) return false;
    *copy = Song;
    return true;
  }
  static void Restore(uint8_t level) {
    if (auto& copy = Levels()[level]) std::swap(*copy, Song);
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
  static bool Save(uint8_t level, uint8_t) {
    auto& copy = Levels()[level];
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

}  // namespace

void InstallSongUndoParts() {
  ClearUndoSongParts();
  RegisterUndoSongPart(TLevelCopies<TMixerTable, MixerTable>::Part());
  RegisterUndoSongPart(TLevelCopies<TMarkerList, MarkerList>::Part());
  // The key signature, which a key change with transposition alters with the notes.
  RegisterUndoSongPart(TLevelCopies<int8_t, SongKeySig>::Part());
  TUndoSongPart names;
  names.Save = &TTrackNameCopies::Save;
  names.Restore = &TTrackNameCopies::Restore;
  names.Free = &TTrackNameCopies::Free;
  names.Move = &TTrackNameCopies::Move;
  names.ExchangeTrackSlots = &TTrackNameCopies::ExchangeTrackSlots;
  RegisterUndoSongPart(names);
  InstallChordUndoPart();
}

}  // namespace vx
