/*
 * Finds sampler preset files, describes them, and offers them in the shared list chooser.
 * FillInstrumentPresetChooser writes the global ListChoice and ChosenInstrumentPreset reads it
 * back, so the fill has to come first and the chosen index must be set in between. The text files
 * beside a preset and the sampler's preferences all go through ReadLines, and a file that cannot
 * be read leads to a message or an empty result. The sampler's folders all derive from one
 * preferences line, which the install check follows step by step.
 */
#include "accompaniment/instrument_presets.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/list_chooser.h"
#include "core/file_search.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "platform/file_io.h"

namespace vx {

namespace {

// A message that may have no text of its own: empty then, not "1".
std::string TextOrEmpty(int id) {
  const char* t = MsgText(static_cast<uint16_t>(id));
  return t ? std::string(t) : std::string();
}

// Clears lines even when the read fails. Splits at "\n" and drops one "\r" before it, so
// "a\r\nb\n" gives "a" and "b": blank lines inside the text are kept, but a final line break adds
// no empty line.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string data;
  if (!ReadWholeFile(path, data, 1u << 20).Ok()) return false;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return true;
}

}  // namespace

std::string DXSettingsFolder() { return GeneratorFolderPath() + "DX Settings/"; }

bool ListFilesInFolder(std::vector<std::string>& result, const std::string& folder, const std::string& nameFilter,
                       bool recursive, const std::string& mask) {
  result.clear();
  const std::string f = AddSlash(folder);
  if (f.empty() || !FolderExists(f)) {
    ShowFlashMessage(10000, TextOrEmpty(32787) + f);
    return false;
  }
  // The dot goes in before the star, so "tgs" becomes ".tgs" and then "*.tgs"; a mask that already
  // has both passes unchanged.
  std::string m = mask;
  if (m.find('.') == std::string::npos) m = "." + m;
  if (m.find('*') == std::string::npos) m = "*" + m;
  std::vector<std::string> found;
  int32_t count = 0;
  GetListOfFiles(f, m, recursive, true, found, 999999, count);
  const std::string filter = UpperCaseChars(nameFilter);
  for (std::string name : found) {
    if (!filter.empty() && UpperCaseChars(name).find(filter) == std::string::npos) continue;
    // The folder text already went through AddSlash, so a leading slash here would be doubled in
    // the joined path.
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    result.push_back(f + name);
  }
  std::sort(result.begin(), result.end());
  return true;
}

std::string StripExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  // With "a.tgs" the dot is at 1 and 1 + 4 equals the size, so it is cut; "a.html" is longer and
  // comes back whole. ChangeExtension then appends to the full name, giving "a.html.txt".
  if (dot == std::string::npos || dot + 4 < path.size()) return path;
  // A dot in a folder name, as in "v1.2/a", is not an extension.
  if (path.find('/', dot) != std::string::npos) return path;
  return path.substr(0, dot);
}

std::string ChangeExtension(const std::string& path, const std::string& ext) { return StripExtension(path) + ext; }

std::string RelativeToFolder(const std::string& folder, const std::string& path) {
  if (folder.size() < path.size() && UpperCaseChars(path).rfind(UpperCaseChars(folder), 0) == 0) return path.substr(folder.size());
  return path;
}

int OrreryPatchNumber(const std::string& name) {
  // The name's own part: a path's folders do not count.
  const size_t slash = name.rfind('/');
  const std::string u = UpperCaseChars(slash == std::string::npos ? name : name.substr(slash + 1));
  if (u.rfind("ORRERY ", 0) != 0) return 0;
  // 7 is the length of "ORRERY " with its blank. The number runs to the next blank or the end, so
  // "ORRERY 12 Strings.tgs" yields "12", while "ORRERY 12.tgs" yields "12.TGS" and thus 0.
  const size_t from = 7, to = u.find(' ', from);
  const std::string digits = u.substr(from, to == std::string::npos ? std::string::npos : to - from);
  // At most nine digits keeps the value within a 32-bit int for atoi.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return 0;
  return std::atoi(digits.c_str());
}

std::string ReadPresetDescription(const std::string& presetPath) {
  std::vector<std::string> lines;
  if (!ReadLines(ChangeExtension(presetPath, ".txt"), lines)) return TextOrEmpty(33152) + presetPath;
  std::string text;
  for (const std::string& line : lines) {
    // Takes only what still fits: with 250 characters collected, the next line gives at most 5.
    // Lines are joined with nothing between them.
    text += line.substr(0, 255 - std::min<size_t>(255, text.size()));
    if (text.size() >= 255) break;
  }
  if (text.size() == 255) text = text.substr(0, 252) + "...";
  return text;
}

std::vector<std::string> MissingPresetSamples(const std::string& presetPath, const std::string& instrumentFolder) {
  std::vector<std::string> missing, lines;
  if (!ReadLines(StripExtension(presetPath) + " info.txt", lines)) return missing;
  for (std::string line : lines) {
    // Only the "$" and what follows go; blanks before it stay part of the file name.
    const size_t dollar = line.find('$');
    if (dollar != std::string::npos) line.erase(dollar);
    if (line.empty()) continue;
    // Plain joining, so instrumentFolder must bring its own trailing slash.
    if (!FileExistsFF(instrumentFolder + line)) missing.push_back(instrumentFolder + line);
  }
  return missing;
}

void FillInstrumentPresetChooser(const std::string& trackName) {
  ListChoice.ChooserFilter.clear();
  ListChoice.ChooserIndex = 0;
  ListChoice.ChooserItems.clear();
  ListChoice.ChooserMemos.clear();
  const std::string folder = DXSettingsFolder();
  ListFilesInFolder(ListChoice.ChooserFiles, folder, "", true, "*.tgs");
  ListChoice.ChooserShowFolder = 1;
  ListChoice.ChooserCaption = PS(32773) + trackName;
  ListChoice.ChooserItems.push_back(ListChoice.ChooserFiles.empty() ? PS(32774) + folder : PS(5693));
  // Items and memos are pushed in pairs and must stay the same length. ChooserFiles is not
  // parallel to them: it has no "no preset" entry and keeps files the loop skips.
  ListChoice.ChooserMemos.push_back(PS(32776));
  for (const std::string& file : ListChoice.ChooserFiles) {
    if (UpperCaseChars(file.size() >= 4 ? file.substr(file.size() - 4) : file) != ".TGS") continue;
    const std::string relative = RelativeToFolder(folder, file);
    if (UpperCaseChars(relative).find("ORRERY") == std::string::npos) continue;
    ListChoice.ChooserItems.push_back(relative);
    ListChoice.ChooserMemos.push_back(ReadPresetDescription(file));
  }
}

std::string ChosenInstrumentPreset() {
  // Index 0 is the "no preset" entry, and an index past the list counts as no choice too.
  if (ListChoice.ChooserIndex <= 0 || static_cast<size_t>(ListChoice.ChooserIndex) >= ListChoice.ChooserItems.size()) return {};
  std::string preset = ListChoice.ChooserItems[static_cast<size_t>(ListChoice.ChooserIndex)];
  // The search starts at 1, so a star in first place is kept.
  const size_t star = preset.find('*', 1);
  if (star != std::string::npos) preset.erase(star);
  return preset;
}

std::string OrreryPrefsFile(const std::string& synthFolder) {
  return synthFolder.empty() ? std::string() : synthFolder + "Preferences/VU2Pref.txt";
}

std::string OrreryInstrumentPath(const std::string& synthFolder) {
  std::vector<std::string> lines;
  std::string path;
  if (synthFolder.empty() || !ReadLines(OrreryPrefsFile(synthFolder), lines)) return path;
  // Later matches overwrite earlier ones, so the last line wins; 15 is the length of
  // "INSTRUMENTPATH=". The value keeps its own letter case.
  for (const std::string& line : lines)
    if (UpperCaseChars(line).rfind("INSTRUMENTPATH=", 0) == 0) path = line.substr(15);
  return path;
}

std::string OrreryInstrumentFolder(const std::string& synthFolder) {
  const std::string path = OrreryInstrumentPath(synthFolder);
  return path.empty() ? std::string() : AddSlash(path) + "Harmonova/";
}

namespace {

// Cuts the instrument path where the maker's folder name begins, in any letter case, and puts the
// fixed spelling in its place; the rest of the path is dropped.
std::string MakerFolder(const std::string& synthFolder) {
  const std::string path = OrreryInstrumentPath(synthFolder);
  const size_t at = UpperCaseChars(path).find("IK MULTIMEDIA");
  return at == std::string::npos ? std::string() : path.substr(0, at) + "IK MULTIMEDIA/";
}

}  // namespace

std::string OrreryOldFolder(const std::string& synthFolder) {
  const std::string maker = MakerFolder(synthFolder);
  return maker.empty() ? maker : maker + "Instruments/Harmonova/";
}

std::string OrreryOldFolder25(const std::string& synthFolder) {
  const std::string maker = MakerFolder(synthFolder);
  return maker.empty() ? maker : maker + "SampleTank 2.5/Instruments/Harmonova/";
}

// Collects every problem instead of stopping at the first, joining the messages without a
// separator.
std::string OrreryInstallProblems(const std::string& synthFolder) {
  std::string problems;
  if (synthFolder.empty()) problems += TextOrEmpty(33557);
  if (!FileExistsFF(OrreryPrefsFile(synthFolder))) problems += TextOrEmpty(33558);
  const std::string path = OrreryInstrumentPath(synthFolder);
  if (path.empty())
    problems += TextOrEmpty(33559);
  else if (!FolderExists(AddSlash(path)))
    problems += TextOrEmpty(33560) + path;
  const std::string folder = OrreryInstrumentFolder(synthFolder);
  // The folder is empty when the preferences give no path, so that case reports 33559 without
  // 33561 as well.
  if (!folder.empty() && !FolderExists(folder)) problems += TextOrEmpty(33561) + folder;
  return problems;
}

}  // namespace vx
