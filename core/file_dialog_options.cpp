/*
 * Keeps the dialogs' remembered values and takes filter texts apart. Each folder or flag getter
 * asks its installed hook first and falls back to the local variable; the folder setters choose
 * the same way, after AsFolder has put the path in its stored form. SplitDialogFilter yields
 * caption and pattern pairs, and FilterExtensions reduces these to one extension per pair.
 */
#include "core/file_dialog_options.h"

#include "core/file_paths.h"

namespace vx {

bool FileHelperAvailable = true;
bool FileHelperUsable = true;
uint8_t UseHelperFileDialog = 0;
bool FileHelperWaiting = false;
int32_t SaveFilterIndex = 0;

namespace {

TFileDialogOptionsHooks g_hooks;
bool g_rememberFolders = true;
std::string g_lastOpenFolder;
std::string g_lastSaveFolder;

std::string AsFolder(const std::string& folder) { return CutUtf8(WithSlash(folder), ShortStringMax); }

}  // namespace

void SetFileDialogOptionsHooks(const TFileDialogOptionsHooks& hooks) { g_hooks = hooks; }

bool RememberFoldersOption() { return g_hooks.RememberFolders ? g_hooks.RememberFolders() : g_rememberFolders; }

void SetRememberFoldersOption(bool on) { g_rememberFolders = on; }

std::string LastOpenFolderOption() { return g_hooks.LastOpenFolder ? g_hooks.LastOpenFolder() : g_lastOpenFolder; }

void SetLastOpenFolderOption(const std::string& folder) {
  if (g_hooks.SetLastOpenFolder)
    g_hooks.SetLastOpenFolder(AsFolder(folder));
  else
    g_lastOpenFolder = AsFolder(folder);
}

std::string LastSaveFolderOption() { return g_hooks.LastSaveFolder ? g_hooks.LastSaveFolder() : g_lastSaveFolder; }

void SetLastSaveFolderOption(const std::string& folder) {
  if (g_hooks.SetLastSaveFolder)
    g_hooks.SetLastSaveFolder(AsFolder(folder));
  else
    g_lastSaveFolder = AsFolder(folder);
}

std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : filter) {
    if (ch == '\0' || ch == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  // Text after the last separator counts even when no separator closes it; an empty rest adds no
  // part.
  if (!cur.empty()) parts.push_back(cur);
  // A double terminator ends the list.
  std::vector<std::pair<std::string, std::string>> out;
  // Stepping by pairs drops a caption left without a pattern: "A|*.a|B" gives one pair.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    out.emplace_back(parts[i], parts[i + 1]);
  }
  return out;
}

std::vector<std::string> FilterExtensions(const std::string& filter) {
  std::vector<std::string> out;
  for (const auto& [caption, pattern] : SplitDialogFilter(filter)) {
    const std::string first = pattern.substr(0, pattern.find(';'));
    const size_t dot = first.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : first.substr(dot + 1);
    // "*.mid;*.kar" gives "mid", while "*.*" leaves "*" and so becomes empty. The empty string is
    // still stored, which keeps position i in step with filter entry i.
    out.push_back(ext.find_first_of("*?") == std::string::npos ? ext : std::string());
  }
  return out;
}

}  // namespace vx
