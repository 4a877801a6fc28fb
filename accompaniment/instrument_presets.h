#pragma once
// Instrument presets: plug-in group files (".tgs") in the presets folder that
// load a sampler instrument into a soft-synth port. A preset of the sampler's
// instrument line holds "ORRERY" in its path; "ORRERY <patch> <name>.tgs"
// also names the patch it selects. Beside a preset: its description (same
// name, ".txt") and its sample list (name without extension + " info.txt",
// one sample per line relative to the sampler's instrument folder; "$" ends a
// line's file name).
//
// This is the file and text side; loading into the plug-in host and the
// sampler's install checks sit with the mixer.
#include <string>
#include <vector>

namespace vx {

// The presets folder: the generator folder + "DX Settings/".
std::string DXSettingsFolder();

// Adds folder + name for every file below folder (recursive when asked)
// whose name matches mask ("tgs", ".tgs" and "*.tgs" alike) and whose
// upper-cased name holds the upper-cased name filter (all when empty).
// False, with message 32787 and the folder for 10 s, when the folder does not
// exist.
bool ListFilesInFolder(std::vector<std::string>& result, const std::string& folder, const std::string& nameFilter,
                       bool recursive, const std::string& mask);

// Path helpers. StripExtension removes a dot and what follows when the dot
// is among the last four characters; RelativeToFolder removes a leading
// folder (letter case ignored) when the folder is shorter than the path.
// (FolderOfPath is core's.)
std::string StripExtension(const std::string& path);
std::string ChangeExtension(const std::string& path, const std::string& ext);
std::string RelativeToFolder(const std::string& folder, const std::string& path);

// The patch a preset name selects: "ORRERY 12 Strings.tgs" gives 12; 0 when
// the name does not begin with "ORRERY" and a blank or no number follows.
int OrreryPatchNumber(const std::string& name);
// The companion ".txt" lines joined, kept within 255 characters (a result of
// 255 ends in "..." after 252); without the file, message 33152 + the path.
std::string ReadPresetDescription(const std::string& presetPath);
// The sample files a preset's sample list names that are not in the
// instrument folder; empty without a sample list.
std::vector<std::string> MissingPresetSamples(const std::string& presetPath, const std::string& instrumentFolder);

// Fills the list chooser with the sampler's presets for a track: item 0 is
// "no preset" (message 5693, or 32774 + the folder when there are no preset
// files), then the relative path of every ".tgs" below the presets folder
// whose relative path holds "ORRERY", with its description as the memo.
// ChooserFiles holds the files found; the filter is cleared, item 0 is
// preselected, "Show Folder..." is shown and the caption names the track.
void FillInstrumentPresetChooser(const std::string& trackName);
// The preset of the chosen item: its text cut before a "*" after the first
// character; empty for item 0.
std::string ChosenInstrumentPreset();

// The sampler's own folders (its preferences and instruments), given the
// sampler's folder with a trailing '/' (empty when it is not installed).
std::string OrreryPrefsFile(const std::string& synthFolder);
// The value after "=" of the last "INSTRUMENTPATH=" line of the preferences.
std::string OrreryInstrumentPath(const std::string& synthFolder);
std::string OrreryInstrumentFolder(const std::string& synthFolder);
// The older layouts below the maker's folder in the instrument path; empty
// when the path does not hold the maker's folder name.
std::string OrreryOldFolder(const std::string& synthFolder);
std::string OrreryOldFolder25(const std::string& synthFolder);
// What is wrong with the sampler's installation, empty when nothing is.
std::string OrreryInstallProblems(const std::string& synthFolder);

}  // namespace vx
