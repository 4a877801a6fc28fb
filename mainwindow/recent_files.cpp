/*
 * Keeps a short list of song names, newest first, and hands it to the menu as captions and to the
 * settings in reverse order. Changes go through AddToRecentFiles, which calls the menu hook last,
 * when the list is complete.
 */
#include "mainwindow/recent_files.h"

#include <vector>

#include "settings/track_services.h"

namespace vx {

TRecentFiles RecentFiles;
void (*RefreshRecentMenuHook)() = nullptr;

void AddToRecentFiles(const std::string& name) {
  if (name.empty() || IsJukeboxOrBatchBusy()) return;
  TRecentFiles& r = RecentFiles;
  int at = -1;
  for (int i = 0; i < r.Count; ++i)
    if (r.Entries[static_cast<size_t>(i)] == name) at = i;
  // Already on top: the order stays and the menu is not refreshed.
  if (at == 0) return;
  int last;  // the slot that is overwritten while the others move down
  if (at > 0) {
    last = at;
  } else if (r.Count == TRecentFiles::kMax) {
    last = TRecentFiles::kMax - 1;
  } else {
    last = r.Count;
    ++r.Count;
  }
  // Runs downwards so no entry is overwritten before it is copied. Adding C to A, B, C gives last
  // = 2 and C, A, B.
  for (int i = last; i > 0; --i) r.Entries[static_cast<size_t>(i)] = r.Entries[static_cast<size_t>(i - 1)];
  r.Entries[0] = name;
  if (RefreshRecentMenuHook) RefreshRecentMenuHook();
}

std::string RecentMenuCaption(int k) {
  if (k < 1 || k > RecentFiles.Count) return {};
  std::string caption = "&" + std::to_string(k) + ": " + RecentFiles.Entries[static_cast<size_t>(k - 1)];
  // The limit includes the four characters of "&k: ".
  if (caption.size() > 255) caption.resize(255);
  return caption;
}

int RecentFileTotal() { return static_cast<int>(RecentFiles.Count); }

std::vector<std::string> RecentFileNamesOldestFirst() {
  std::vector<std::string> names;
  for (int i = RecentFiles.Count - 1; i >= 0; --i) names.push_back(RecentFiles.Entries[static_cast<size_t>(i)]);
  return names;
}

}  // namespace vx
