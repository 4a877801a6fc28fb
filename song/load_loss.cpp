#include "song/load_loss.h"

#include <sys/stat.h>

namespace vx {

TLoadLoss SongLoadLoss;

void NoteLoadLoss(const std::string& source, const std::string& what) {
  if (what.empty()) return;
  if (SongLoadLoss.Source != source) SongLoadLoss = TLoadLoss{source, std::string()};
  if (SongLoadLoss.What.find(what) != std::string::npos) return;
  if (!SongLoadLoss.What.empty()) SongLoadLoss.What += "; ";
  SongLoadLoss.What += what;
}

void ClearLoadLoss() { SongLoadLoss = TLoadLoss{}; }

namespace {

// Two names of one file: the same device and inode when both exist (a link,
// "./", another case of the same path), else the same text.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

}  // namespace

bool SaveWouldLoseLoadedData(const std::string& target) {
  if (SongLoadLoss.What.empty() || SongLoadLoss.Source.empty() || target.empty()) return false;
  return SameFile(SongLoadLoss.Source, target);
}

}  // namespace vx
