/*
 * Finds the audio a user can listen to before choosing a drum style. A style entry is turned into
 * a demo name, which is looked for in the demo folder on disk, then on the demo server if allowed,
 * and last replaced by the style's own audio. The result says what to play first and second, and
 * whether a missing connection stood in the way.
 */
#include "editing/drums/styles/drum_demos.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/web_routines.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"

namespace vx {

namespace fs = std::filesystem;
using O = TGeneratorOption;

namespace {

// Trailing slashes go first, so "a/b/" gives "b" and not an empty name.
std::string LastPart(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t at = path.find_last_of('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  // The casts matter: toupper is undefined for negative values, which a plain char can hold for
  // accented letters.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool EndsWithNoCase(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && SameText(s.substr(s.size() - end.size()), end);
}

// The first ".wma" file of the folder (names in order), "" when none.
std::string FirstWmaIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error-code forms end the loop on a missing or unreadable folder instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_directory(kind) && EndsWithNoCase(it->path().filename().string(), ".wma"))
      found.push_back(it->path().string());
  }
  // Directory order is unspecified, so sorting makes the choice repeatable.
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

}  // namespace

// Pads a single digit after the caret to two and drops everything from the first dash:
// "Jazz^5-Brush" becomes "Jazz^05", and "Jazz^16-Brush" becomes "Jazz^16". A name without a caret
// is returned uncut.
std::string DrumDemoName(const std::string& entry) {
  std::string name = LastPart(entry);
  const size_t caret = name.find('^');
  if (caret != std::string::npos) {
    auto digit = [&](size_t i, char lo) { return i < name.size() && name[i] >= lo && name[i] <= '9'; };
    const bool zero = caret + 1 < name.size() && name[caret + 1] == '0';
    const bool twoDigits = digit(caret + 1, '1') && digit(caret + 2, '0');
    if (!zero && !twoDigits) name.insert(caret + 1, "0");
    const size_t dash = name.find('-');
    if (dash != std::string::npos) name.erase(dash);
  }
  return name;
}

// An empty Vivoparts folder setting is filled in from the generator folder and stays set. If its
// Data folder is missing, the one under the generator folder is used.
std::string DrumDemoFolder() {
  if (GenOptText(O::VivopartsFolder).empty() && !GenOptText(O::GeneratorFolder).empty())
    SetGenOptText(O::VivopartsFolder, AddSlash(GenOptText(O::GeneratorFolder)) + "Vivoparts/");
  std::string data = AddSlash(GenOptText(O::VivopartsFolder)) + "Data/";
  if (GenOptText(O::VivopartsFolder).empty() || !IsFolder(data)) data = AddSlash(GenOptText(O::GeneratorFolder)) + "Data/";
  return data + "Vivobeats Demos Audio/";
}

// "Jazz#^05" with "_solo.wma" ends in "Jazzhash%5E05_solo.wma".
std::string DrumDemoAddress(const std::string& base, const std::string& name, const std::string& suffix) {
  std::string n;
  for (char c : name) n += c == '#' ? std::string("hash") : std::string(1, c);
  const size_t caret = n.find('^');
  if (caret != std::string::npos) n.replace(caret, 1, "%5E");
  return base + n + suffix;
}

TDrumDemoChoice FindDrumStyleDemos(const std::string& entry, TDemoWanted wanted, bool useInternet, bool bandFirst) {
  TDrumDemoChoice c;
  c.Name = DrumDemoName(entry);
  const std::string folder = DrumDemoFolder();
  // The internet is asked about once, and only when a demo is missing on disk.
  int online = -1;
  auto internet = [&] {
    if (!useInternet) return false;
    if (online < 0) online = InternetConnected() ? 1 : 0;
    // Set only once the internet has been asked about, so demos found on disk never report being
    // offline.
    c.Offline = online == 0;
    return online == 1 && !DemoServerAddress.empty();
  };
  auto find = [&](const std::string& suffix) {
    const std::string local = folder + c.Name + suffix;
    if (IsFile(local)) return local;
    if (!internet()) return std::string();
    const std::string address = DrumDemoAddress(DemoServerAddress, c.Name, suffix);
    if (UrlStatusOk(address)) return address;
    ShowImportantFlashMessage(10000, address + PS(36380));
    return std::string();
  };
  std::string solo = find("_solo.wma");
  std::string band = find("_band.wma");
  // A single demo serves as both; the duplicate is cleared again further down.
  if (solo.empty()) solo = band;
  if (band.empty()) band = solo;
  if (solo.empty()) {
    // No demo: the style's own audio, from 8 s on.
    const size_t caret = c.Name.find('^');
    // Keeps the caret and drops the digits, so "Jazz^05" looks in the style folder "Jazz^".
    if (caret != std::string::npos) c.Name.erase(caret + 1);
    solo = band = FirstWmaIn(AddSlash(GenOptText(O::DrumsFolder)) + c.Name);
    if (solo.empty()) return c;
    c.OwnAudio = true;
  }
  c.Found = true;
  // An explicit wish for solo or band wins; otherwise bandFirst decides.
  const bool soloFirst = wanted == TDemoWanted::Solo || (wanted != TDemoWanted::Band && !bandFirst);
  c.First = soloFirst ? solo : band;
  c.Second = soloFirst ? band : solo;
  if (SameText(c.First, c.Second)) c.Second.clear();
  if (c.OwnAudio && !soloFirst) c.Note = "(" + PS(6169) + ")";
  return c;
}

std::string DrumDemoNotFoundText(const TDrumDemoChoice& choice) {
  return choice.Offline ? PS(36249) : PS(36250) + choice.Name;
}

}  // namespace vx
