#pragma once
// The choices the accompaniment program answers for its caller: a style, an
// audio drum style, a Vivopart, a soloist, a harmony, a Megalane, a Selfpart
// or a loop. Each mode lists its catalogue and asks a chooser; the modes that
// need no choice answer at once.
//
// Unattended runs: when the exchange folder holds "HNChoice.txt", each
// chooser takes its answer from that file's first line and removes the line:
// an item's name (letter case ignored) or number, or "Cancel". Without the
// file the chooser window of the program answers; without a window, Cancel.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "accompaniment/generator/request.h"

namespace vx::gen {

struct TChoiceItem {
  int Number = 0;        // soloist, harmony or Vivopart number; 0 for named items
  std::string Name;      // what the reply carries (a style's file name, a folder name)
  std::string Title;     // what the list shows
  std::string Memo;      // the longer description
  int Tempo = 0;         // typical tempo, 0 unknown
};

// The chooser window: the title of the chooser and its items; the index
// chosen, or -1 for Cancel.
using TChooserWindow = std::function<int(const std::string& title, const std::vector<TChoiceItem>& items)>;
extern TChooserWindow ChooserWindow;

bool IsPickerMode(const std::string& mode);
// The reply lines (after "Error=0" and the handle) of a picker mode.
std::vector<std::string> RunPickerMode(const TRequest& q, const std::string& exchange, const std::string& hnFolder);

// The catalogues, as the choosers list them.
std::vector<TChoiceItem> StyleCatalogue(const std::string& hnFolder);
std::vector<TChoiceItem> DrumStyleCatalogue(const std::string& drumsFolder);
std::vector<TChoiceItem> SoloistCatalogue(const std::string& hnFolder);
std::vector<TChoiceItem> HarmonyCatalogue(const std::string& hnFolder);
std::vector<TChoiceItem> FolderCatalogue(const std::string& folder);
// The Selfparts: the user's own, and those shipped in the program's folder
// that no Selfpart of the user's bears the name of.
std::vector<TChoiceItem> SelfpartCatalogue(const std::string& hnFolder);
// The folder of a Selfpart as callers name it ("Jazz", "Jazz\Options.txt",
// "Selfparts/Jazz/Options.txt"): the user's own when there, else the shipped
// one; "" for no name or one that leads out of the Selfparts folders.
std::string SelfpartFolderOf(const std::string& hnFolder, const std::string& name);

// The answer of the choice file (the first line, then removed), or of the
// window: the index of the chosen item, -1 for Cancel.
int Choose(const std::string& exchange, const std::string& title, const std::vector<TChoiceItem>& items);

}  // namespace vx::gen
