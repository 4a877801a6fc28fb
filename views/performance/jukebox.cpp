/*
 * Builds a song list from play-list text, turns it into a play order and steps through that order.
 * Positions count from 1 and lead, through RandomOrder when it fits, to an entry of PlayList,
 * which is a copy of SongPaths. For a non-empty text ParsePlayListText adds to SongPaths and
 * empties PlayList, so BuildPlayList has to follow before songs can be stepped to. On an active
 * jukebox DeleteSelected and MoveSelected remember the current and next song by path, change
 * SongPaths and then rebuild the order around those two songs.
 */
#include "views/performance/jukebox.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/message_catalogue.h"
#include "views/performance/folder_listing.h"

namespace vx {

TJukebox Jukebox;

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The pattern with its extension upper-cased, for a match against an upper-cased extension.
bool NameMatches(const std::string& pattern, const std::string& name) {
  // The dot stays with the extension: "a.b.mid" gives "a.b" and ".mid", a name without a dot an
  // empty extension.
  auto split = [](const std::string& s) {
    const size_t dot = s.rfind('.');
    return dot == std::string::npos ? std::pair<std::string, std::string>(s, "")
                                    : std::pair<std::string, std::string>(s.substr(0, dot), s.substr(dot));
  };
  const auto [pb, pe] = split(pattern);
  const auto [nb, ne] = split(name);
  // These two also take names without a dot, which the split comparison below would refuse for
  // "*.*".
  if (pattern == "*.*" || pattern == "*") return true;
  // FNM_PERIOD keeps a wild card from matching a leading dot, so "*.mid" takes "Song.MID" but not
  // ".x.mid"; the base name stays case-sensitive.
  return fnmatch(pb.c_str(), nb.c_str(), FNM_PERIOD) == 0 && fnmatch(Upper(pe).c_str(), Upper(ne).c_str(), 0) == 0;
}

}  // namespace

bool IsJukeboxSongType(const std::string& path) {
  const std::string name = FileNameOfPath(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Upper(name.substr(dot));
  static const char* const kTypes[] = {".SEQ", ".MID", ".KAR", ".KXM", ".KXS", ".KXX",
                                       ".MP3", ".MP4", ".M4A", ".WMA", ".WAV"};
  for (const char* t : kTypes)
    if (ext == t) return true;
  return false;
}

std::vector<int32_t> RandomPlayOrder(int32_t n, std::mt19937& random) {
  std::vector<int32_t> order(static_cast<size_t>(std::max(n, 0)));
  std::vector<bool> taken(static_cast<size_t>(std::max(n, 0)) + 1, false);
  if (n <= 0) return order;
  std::uniform_int_distribution<int32_t> pick(1, n);
  for (int32_t i = 0; i < n; ++i) {
    // With n = 4 and picks 3, 3, 4 the order starts 3, 4, 1: a taken place moves on upward and
    // wraps after n. A free place is left in each round, so the search ends.
    int32_t p = pick(random);
    while (taken[static_cast<size_t>(p)]) p = p == n ? 1 : p + 1;
    order[static_cast<size_t>(i)] = p;
    taken[static_cast<size_t>(p)] = true;
  }
  return order;
}

std::vector<std::string> ExpandPlayListEntry(const std::string& entry, const std::string& folder) {
  std::vector<std::string> out;
  if (entry.empty()) return out;
  namespace fs = std::filesystem;
  fs::path full(entry);
  if (full.is_relative()) full = fs::path(folder) / full;
  const std::string pattern = full.filename().string();
  const fs::path dir = full.parent_path();
  if (pattern.empty()) return out;
  std::error_code ec;
  // Wild cards count in the file name alone; in the folder part they are taken literally.
  const bool wild = pattern.find_first_of("*?[") != std::string::npos;
  if (!wild) {
    if (fs::is_regular_file(full, ec)) out.push_back(full.lexically_normal().string());
    return out;
  }
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (NameMatches(pattern, name)) out.push_back((dir / name).lexically_normal().string());
  }
  // Directory iteration comes in no specified order, so the sort makes the result repeatable.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return SongNameBefore(a, b); });
  return out;
}

int32_t TJukebox::EntryAt(int32_t position) const {
  if (position < 1 || position > PlayCount()) return 0;
  // A random order of another length could index past PlayList, so list order is used instead.
  if (Random && static_cast<int32_t>(RandomOrder.size()) == PlayCount()) return RandomOrder[static_cast<size_t>(position - 1)];
  return position;
}

std::string TJukebox::SongAt(int32_t position) const {
  const int32_t e = EntryAt(position);
  return e >= 1 ? PlayList[static_cast<size_t>(e - 1)] : std::string();
}

void TJukebox::AddSong(const std::string& path) {
  // Because the new row becomes the selected one, songs added one after another keep their order.
  const size_t at = Selected < 0 ? SongPaths.size() : std::min(SongPaths.size(), static_cast<size_t>(Selected) + 1);
  SongPaths.insert(SongPaths.begin() + static_cast<std::ptrdiff_t>(at), path);
  Selected = static_cast<int32_t>(at);
}

std::vector<std::string> TJukebox::ParsePlayListText(const std::string& folder) {
  std::vector<std::string> missing;
  ParsedText = ListText;
  if (ListText.empty()) return missing;
  PlayList.clear();
  std::string entry;
  auto expand = [&] {
    // An entry is taken whole (no length limit); surrounding blanks are dropped.
    const size_t a = entry.find_first_not_of(' ');
    const std::string e = a == std::string::npos ? std::string() : entry.substr(a, entry.find_last_not_of(' ') - a + 1);
    entry.clear();
    if (e.empty()) return;
    const std::vector<std::string> files = ExpandPlayListEntry(e, folder);
    if (files.empty()) missing.push_back(e);
    for (const std::string& f : files)
      if (IsJukeboxSongType(f)) AddSong(f);
  };
  for (char c : ListText) {
    if (c == 0 || c == '\r' || c == '\n') continue;
    if (c == ';') expand();
    else entry += c;
  }
  // The last entry needs no closing semicolon.
  expand();
  if (!SongPaths.empty()) Selected = 0;
  return missing;
}

void TJukebox::MakeRandomOrder() { RandomOrder = RandomPlayOrder(PlayCount(), Rng); }

void TJukebox::BuildPlayList() {
  PlayList = SongPaths;
  if (Random) MakeRandomOrder();
  else RandomOrder.clear();
}

int32_t TJukebox::PositionOf(const std::string& path) const {
  int32_t found = -1;
  for (int32_t p = 1; p <= PlayCount(); ++p)
    if (SongAt(p) == path) found = p;
  return found;
}

// Has to run before the list changes, while positions still lead to the old songs; position 0
// counts as the first.
void TJukebox::RememberCurrentAndNextSong() {
  if (PlayCount() == 0) return;
  CurrentSong = SongAt(std::max(Current, 1));
  int32_t n = Next >= 1 ? Next : Current + 1;
  if (n > PlayCount() || n < 1) n = 1;
  NextSong = SongAt(n);
  RememberedNext = n;
}

void TJukebox::RebuildPlayOrder() {
  BuildPlayList();
  if (PlayCount() == 0) {
    Current = 0;
    Next = -1;
    return;
  }
  int32_t current = PositionOf(CurrentSong);
  if (current < 1) {
    current = 1;
    CurrentSong = SongAt(1);
  }
  int32_t next = PositionOf(NextSong);
  // When the next song is gone, the song now at its old position takes its place.
  if (next < 1) next = RememberedNext > PlayCount() || RememberedNext < 1 ? 1 : RememberedNext;
  // With more than one song the next one must differ from the current; with a single song both
  // stay at 1.
  if (next == current) next = next == PlayCount() ? 1 : next + 1;
  NextSong = SongAt(next);
  Current = current;
  Next = next;
  PlayListHasChanged = false;
}

void TJukebox::FindRestartPosition() {
  const int32_t n = PlayCount();
  RestartPos = -1;
  if (n > 0) {
    int32_t start = Selected >= 0 ? PositionOf(SongPaths[static_cast<size_t>(Selected)]) : 1;
    if (start < 1) start = 1;
    for (int32_t i = 0; i < n; ++i) {
      // With n = 5 and start = 4 the positions are tried as 4, 5, 1, 2, 3.
      const int32_t p = (start - 1 + i) % n + 1;
      if (SongAt(p) == RestartSong) {
        RestartPos = p;
        break;
      }
    }
  }
  RestartSong.clear();
}

void TJukebox::DeleteSelected() {
  if (Selected < 0 || Selected >= static_cast<int32_t>(SongPaths.size())) return;
  if (Active) RememberCurrentAndNextSong();
  SongPaths.erase(SongPaths.begin() + Selected);
  // The row above is selected; deleting row 0 keeps 0 while songs remain.
  Selected = SongPaths.empty() ? -1 : std::max(0, std::min(static_cast<int32_t>(SongPaths.size()) - 1, Selected - 1));
  PlayListHasChanged = true;
  if (Active) RebuildPlayOrder();
}

void TJukebox::MoveSelected(int32_t by) {
  const int32_t to = Selected + by;
  if (Selected < 0 || to < 0 || to >= static_cast<int32_t>(SongPaths.size())) return;
  if (Active) RememberCurrentAndNextSong();
  std::swap(SongPaths[static_cast<size_t>(Selected)], SongPaths[static_cast<size_t>(to)]);
  Selected = to;
  PlayListHasChanged = true;
  if (Active) RebuildPlayOrder();
}

// PlayList is left alone, so positions keep working until the next BuildPlayList.
void TJukebox::DeleteAll() {
  SongPaths.clear();
  Selected = -1;
  PlayListHasChanged = true;
}

std::vector<std::string> TJukebox::RowTexts() const {
  std::vector<std::string> rows;
  const int32_t n = PlayCount();
  const int32_t c = EntryAt(Current);
  const int32_t nextPos = Current >= n ? 1 : Current + 1;
  const int32_t nx = EntryAt(Next >= 1 ? Next : nextPos);
  for (size_t i = 0; i < SongPaths.size(); ++i) {
    std::string text = FileNameOfPath(SongPaths[i]);
    if (Active && n > 0) {
      const int32_t entry = static_cast<int32_t>(i) + 1;
      // Entry and path must both agree, so a row that no longer matches the play array gets no
      // mark.
      if (entry == c && SongPaths[i] == CurrentSong) text += " " + PS(5304);
      if (entry == nx && SongPaths[i] == NextSong) text += " " + PS(5305);
    }
    rows.push_back(text);
  }
  return rows;
}

int32_t TJukebox::StepPosition(int32_t request) {
  const int32_t n = PlayCount();
  if (n == 0) return 0;
  int32_t p = Current;
  if (request == 1) {
    p = std::clamp(p, 1, n);
  } else if (request == -1) {
    p = p <= 1 ? n : p - 1;
  } else if (Next >= 1 && Next <= n) {
    p = Next;
  } else {
    p = p >= n ? 1 : p + 1;
  }
  // A chosen next song holds for one step, whatever the request was.
  Next = -1;
  Current = p;
  return p;
}

std::string TJukebox::ListAsText() const {
  std::string text;
  for (size_t i = 0; i < SongPaths.size(); ++i) {
    if (i) text += ';';
    text += SongPaths[i];
  }
  return text;
}

void TJukebox::Reset() {
  // The generator is carried over, so a reset continues its random sequence.
  std::mt19937 rng = Rng;
  *this = TJukebox{};
  Rng = rng;
}

}  // namespace vx
