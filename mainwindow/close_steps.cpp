/*
 * Defines the shared table of closing steps, whose entries start out null, and the closing rules
 * that need no window. The wildcard matcher walks name and pattern with two positions, calling
 * itself where a wildcard leaves a choice. The file eraser tests the bare name of each regular
 * file with it, without entering subfolders.
 */
#include "mainwindow/close_steps.h"

#include <cctype>
#include <filesystem>

#include "core/folders.h"

namespace vx {

TCloseSteps CloseSteps;

TClipboardExit ClipboardExitAction(int32_t eventCount) {
  if (eventCount <= 0) return TClipboardExit::Nothing;
  return eventCount <= kClipboardRenderWithoutAsking ? TClipboardExit::Render : TClipboardExit::Ask;
}

namespace {

bool Match(const std::string& n, size_t i, const std::string& p, size_t j) {
  while (j < p.size()) {
    const char c = p[j];
    if (c == '*') {
      for (size_t k = i; k <= n.size(); ++k)
        if (Match(n, k, p, j + 1)) return true;
      return false;
    }
    if (c == '?') {
      // Before the dot or at the end a '?' may stand for nothing.
      size_t k = j + 1;
      while (k < p.size() && p[k] == '?') ++k;
      const bool mayBeEmpty = k == p.size() || p[k] == '.';
      if (mayBeEmpty && Match(n, i, p, j + 1)) return true;
      if (i >= n.size() || (mayBeEmpty && n[i] == '.')) return false;
      ++i;
      ++j;
      continue;
    }
    if (i >= n.size() || std::toupper(static_cast<unsigned char>(n[i])) != std::toupper(static_cast<unsigned char>(c)))
      return false;
    ++i;
    ++j;
  }
  return i == n.size();
}

}  // namespace

bool MatchesFilePattern(const std::string& name, const std::string& pattern) { return Match(name, 0, pattern, 0); }

int EraseMatchingFiles(const std::string& folder, const std::string& pattern) {
  std::error_code ec;
  int erased = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (!MatchesFilePattern(it->path().filename().string(), pattern)) continue;
    // A file that cannot be removed is left out of the count and the walk goes on.
    std::error_code rm;
    if (std::filesystem::remove(it->path(), rm)) ++erased;
  }
  return erased;
}

std::string DefaultWindowSetupPath() { return SettingsFolder + "DEFAULT.RWS"; }

}  // namespace vx
