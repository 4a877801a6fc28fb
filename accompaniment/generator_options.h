#pragma once
// The options the pickers and the folder routines send to the accompaniment
// program and take back. They live in the program's options record, which
// sits above this folder: the main window installs the accessors at start-up.
// Without them the values are kept here in memory (a run without options).
#include <cstdint>
#include <string>

namespace vx {

enum class TGeneratorOption : int {
  // Texts.
  VivopartsFolder,
  DrumsFolder,
  GeneratorFolder,
  OwnProgramFolder,
  SongStyleFile,
  MidiLongStyleName,
  VivobeatsStyle,
  ModechooserFilter,
  Modechooser2Filter,
  VPPickerFilter,
  VBPickerFilter,
  LastVivobeatsStyleName,
  SpecificVivobeatsStyle,  // the song's own audio drum style (saved with the song)
  // Numbers.
  StraightFeel,
  VPPickerShowNA,
  VPPickerColumn,
  VPPickerAscending,
  VBPickerColumn,
  VBPickerAscending,
  VBPickerShowNonFavs,
  VBPickerShowNA,
  VBPickerShowBadTempo,
  VBPickerShowBadFeel,
  NoFoldersDialog,
  NoFolderReviewQuestion,
  SimpleDrumsAllSongs,
  AutoVivopartTempo,
  AllowVivobeats,  // the drums type: 1 audio drums, 0 MIDI drums
  SimpleArrangementAllSongs,
  Count
};

struct TGeneratorOptionHooks {
  std::string (*GetText)(TGeneratorOption option) = nullptr;
  void (*SetText)(TGeneratorOption option, const std::string& value) = nullptr;
  int32_t (*GetNumber)(TGeneratorOption option) = nullptr;
  void (*SetNumber)(TGeneratorOption option, int32_t value) = nullptr;
};
extern TGeneratorOptionHooks GeneratorOptionHooks;

std::string GenOptText(TGeneratorOption option);
void SetGenOptText(TGeneratorOption option, const std::string& value);
int32_t GenOptNumber(TGeneratorOption option);
void SetGenOptNumber(TGeneratorOption option, int32_t value);

}  // namespace vx
