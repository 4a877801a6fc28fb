/*
 * Turns the helper's exchange record into a request, finds the files a dialog lists or accepts,
 * and writes the result back. ReadHelperRequest checks and unpacks the record, with
 * ParseFilterEntries supplying caption and mask pairs. ListFolderEntries and SearchForFile apply
 * masks through NameMatchesMasks, and ResolveChosenFile turns typed text into a path, for opening
 * by way of the same listing if need be. WriteHelperAnswer then puts the outcome into the record.
 * The functions share no state; folders and masks come in as arguments.
 */
#include "core/file_helper/file_helper_request.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>

#include "core/file_paths.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps empty parts, so n separators give n + 1 parts; ParseFilterEntries relies on this to keep
// captions and patterns paired.
std::vector<std::string> SplitOn(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing;
// IsFolder does the same.
bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

std::vector<TFilterEntry> ParseFilterEntries(const std::string& filter) {
  std::vector<TFilterEntry> out;
  const std::vector<std::string> parts = SplitOn(filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    TFilterEntry e;
    e.Caption = parts[i];
    for (const std::string& m : SplitOn(parts[i + 1], ';')) {
      const std::string t = Trim(m);
      // fnmatch takes the dot literally, so "*.*" would miss a name such as README; it becomes
      // "*".
      if (!t.empty()) e.Masks.push_back(t == "*.*" ? "*" : t);
    }
    if (e.Masks.empty()) e.Masks.push_back("*");
    out.push_back(std::move(e));
  }
  return out;
}

bool NameMatchesMasks(const std::string& name, const std::vector<std::string>& masks) {
  if (masks.empty()) return true;
  for (const std::string& m : masks)
    if (fnmatch(m.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

bool ReadHelperRequest(const THelperExchange& x, THelperDialogKind kind, TFileHelperRequest& r) {
  // The check comes before r is reset, so a refused record leaves the caller's request untouched.
  if (!x.IdentifiersMatch() || x.U32(HelperX::RecordSize) != static_cast<uint32_t>(kHelperExchangeSize)) return false;
  r = TFileHelperRequest{};
  r.Kind = kind;
  r.MainWindow = x.U32(HelperX::MainWindow);
  r.ProposedName = x.ShortString(HelperX::FileName);
  r.Folder = x.ShortString(HelperX::CurrentFolder);
  r.DefaultExt = x.ShortString(HelperX::DefaultExt);
  r.Filters = ParseFilterEntries(x.FilterText());
  // Empty slots are kept too, so that Extensions[i] stays beside filter entry i + 1.
  for (size_t i = 0; i < HelperX::ExtensionCount; ++i) r.Extensions.push_back(x.Extension(i));
  r.Title = x.ShortString(HelperX::Title);
  r.EnterNameText = x.ShortString(HelperX::TextEnterName);
  r.NotFoundText = x.ShortString(HelperX::TextNotFound);
  r.FavoritesText = x.ShortString(HelperX::TextFavorites);
  r.FontText = x.ShortString(HelperX::TextFont);
  r.SearchText = x.ShortString(HelperX::TextSearch);
  r.FilterIndex = x.U16(HelperX::FilterIndex);
  return true;
}

std::vector<TFolderEntry> ListFolderEntries(const std::string& folder, const std::vector<std::string>& masks) {
  std::vector<TFolderEntry> folders, files;
  std::error_code ec;
  const fs::path dir(folder);
  // An error ends the loop with what was gathered so far; a folder that cannot be opened gives no
  // entries of its own.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsFolder(it->path()))
      folders.push_back({name, true});
    else if (NameMatchesMasks(name, masks))
      files.push_back({name, false});
  }
  auto byName = [](const TFolderEntry& a, const TFolderEntry& b) { return Lower(a.Name) < Lower(b.Name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  std::vector<TFolderEntry> out;
  // A path like "/music" has a part below the root and gets "..", while "/" has none.
  if (dir.has_relative_path() && dir.relative_path() != fs::path()) out.push_back({"..", true});
  out.insert(out.end(), folders.begin(), folders.end());
  out.insert(out.end(), files.begin(), files.end());
  return out;
}

std::vector<TFolderEntry> EntriesHolding(const std::vector<TFolderEntry>& entries, const std::string& typed) {
  if (typed.empty()) return entries;
  const std::string t = Lower(typed);
  std::vector<TFolderEntry> out;
  for (const TFolderEntry& e : entries)
    if (e.Name != ".." && Lower(e.Name).find(t) != std::string::npos) out.push_back(e);
  return out;
}

std::vector<std::string> SearchForFile(const std::string& folder, const std::string& typed,
                                       const std::vector<std::string>& masks, size_t limit) {
  std::vector<std::string> out;
  if (typed.empty()) return out;
  const std::string t = Lower(typed);
  std::error_code ec;
  // The limit stops the walk before the sort, so the result is the first finds in directory order,
  // sorted afterwards, not the alphabetically first ones.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && out.size() < limit; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file(ec)) continue;
    if (Lower(name).find(t) != std::string::npos && NameMatchesMasks(name, masks)) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string ResolveChosenFile(const TFileHelperRequest& r, const std::string& folder, const std::string& typed,
                              int filterIndex) {
  const std::string text = Trim(typed);
  if (text.empty()) return {};
  fs::path p(text);
  if (p.is_relative()) p = fs::path(folder) / p;
  // Works on the text alone: "../b.mid" in "/a/c/" becomes "/a/b.mid" without a look at the disk.
  p = p.lexically_normal();
  if (r.Kind == THelperDialogKind::Save) {
    // An existing file passes here without a question; a missing parent folder, or a folder of
    // that name, yields nothing.
    if (!IsFolder(p.parent_path()) || IsFolder(p)) return {};
    if (!p.has_extension()) {
      std::string ext;
      // Filter entry 2 reads Extensions[1]: with "KAR" there, "song" becomes "song.KAR". "song.v2"
      // counts as having an extension and stays.
      if (filterIndex >= 1 && static_cast<size_t>(filterIndex) <= r.Extensions.size())
        ext = r.Extensions[static_cast<size_t>(filterIndex) - 1];
      if (ext.empty()) ext = r.DefaultExt;
      if (!ext.empty() && ext.find_first_of("*?") == std::string::npos) p += "." + ext;
    }
    return p.string();
  }
  if (IsFile(p)) return p.string();
  // A partial name held by one file of the list names that file.
  const std::vector<std::string> masks =
      filterIndex >= 1 && static_cast<size_t>(filterIndex) <= r.Filters.size()
          ? r.Filters[static_cast<size_t>(filterIndex) - 1].Masks
          : std::vector<std::string>{};
  std::vector<TFolderEntry> held = EntriesHolding(ListFolderEntries(folder, masks), text);
  // Folders go before the count, so a subfolder that also holds the text does not make the one
  // file ambiguous.
  held.erase(std::remove_if(held.begin(), held.end(), [](const TFolderEntry& e) { return e.IsFolder; }), held.end());
  if (held.size() == 1) return (fs::path(folder) / held.front().Name).string();
  return {};
}

void WriteHelperAnswer(THelperExchange& x, const std::string& chosen, int filterIndex, bool save) {
  x.SetShortString(HelperX::FileName, chosen);
  x.SetShortString(HelperX::CallerBuffer, chosen);
  x.SetU32(HelperX::SizeSeen, static_cast<uint32_t>(kHelperExchangeSize));
  // A cancelled dialog passes 0, which leaves the index already in the record.
  if (save && filterIndex > 0) x.SetU16(HelperX::FilterIndex, static_cast<uint16_t>(filterIndex));
}

}  // namespace vx
