#pragma once
// The jukebox's state and logic without windows: the play-list text and its
// wild cards, the list of songs, the play order (in list order or a random
// permutation), the current and next song kept across list edits, and the
// step to the next or previous position. The state lives for the whole run.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vx {

// .SEQ, .MID, .KAR, .KXM, .KXS, .KXX, .MP3, .MP4, .M4A, .WMA, .WAV, by extension in any case.
bool IsJukeboxSongType(const std::string& path);
// A permutation of 1..n (uniform start, taken places skipped upward with wrap).
std::vector<int32_t> RandomPlayOrder(int32_t n, std::mt19937& random);
// The files one entry of the play-list text names: a path (relative ones
// from folder) whose file name may hold wild cards, matched in its folder;
// the extension is compared without regard to case. Sorted by name.
std::vector<std::string> ExpandPlayListEntry(const std::string& entry, const std::string& folder);

struct TJukebox {
  // The list box: full paths in list order, and the selected row (-1 none).
  std::vector<std::string> SongPaths;
  int32_t Selected = -1;
  std::string ListText = "*.*";
  std::string ParsedText;  // the text the list was last read from
  // The play array (position p is PlayList[p - 1], or through RandomOrder).
  std::vector<std::string> PlayList;
  std::vector<int32_t> RandomOrder;
  int32_t Current = 0;   // position of the current song (0 before the first)
  int32_t Next = -1;     // chosen next position; -1 the one after the current
  int32_t RememberedNext = 0;
  int32_t RestartPos = -1;
  std::string CurrentSong, NextSong, RestartSong;
  bool Random = false;
  bool StopBetweenSongs = false;
  bool Active = false;
  bool Started = false;
  bool StateReady = false;
  bool WindowOpen = false;
  bool PlayListHasChanged = true;
  // The main window's advance: a song is loading, and how many songs in a
  // row could not be played (a whole pass of them stops the jukebox).
  bool Advancing = false;
  int32_t Unplayable = 0;
  std::mt19937 Rng{std::random_device{}()};

  int32_t PlayCount() const { return static_cast<int32_t>(PlayList.size()); }
  // The entry (1-based) of a position, and its song; empty out of range.
  int32_t EntryAt(int32_t position) const;
  std::string SongAt(int32_t position) const;

  // Adds a song after the selected row and selects it.
  void AddSong(const std::string& path);
  // Expands every entry of ListText ("; " separated; CR and LF ignored) after
  // the selected row; the entries that matched nothing are returned.
  std::vector<std::string> ParsePlayListText(const std::string& folder);
  // The play array from the list (and a new random order when Random).
  void BuildPlayList();
  void MakeRandomOrder();
  // The last position whose song is path, -1 when none.
  int32_t PositionOf(const std::string& path) const;

  void RememberCurrentAndNextSong();
  void RebuildPlayOrder();
  void FindNextSongPosition() { Next = PositionOf(NextSong); }
  void FindRestartPosition();

  // List editing (the current and next song kept when running).
  void DeleteSelected();
  void MoveSelected(int32_t by);
  void DeleteAll();

  // The row texts of the list box: file names, with the current and the next
  // song marked while the jukebox runs.
  std::vector<std::string> RowTexts() const;

  // The position to play for a request: 1 keep, -1 previous, 0 next (a
  // chosen next song wins); wraps at both ends. 0 when the list is empty.
  int32_t StepPosition(int32_t request);

  // The play-list text of the list (paths joined by ";").
  std::string ListAsText() const;
  void Reset();
};

extern TJukebox Jukebox;

}  // namespace vx
