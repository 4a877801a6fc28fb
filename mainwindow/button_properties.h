#pragma once
// The tool-bar skin: the property file that gives every tool-bar button a
// hiding priority and a row width, and where the tool-bar pictures are found.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mainwindow/toolbar_layout.h"

namespace vx {

struct TButtonPropertyKey {
  TToolGroup Group;
  int Index;  // the element's place in its group
  const char* Key;
};
// Every key of the property file, in the order the reader looks for them.
const std::vector<TButtonPropertyKey>& ButtonPropertyKeys();
// The number of elements of each group.
int ToolGroupSize(TToolGroup g);

struct TButtonProperties {
  std::array<std::vector<int32_t>, kToolGroupCount> Priority;
  std::array<std::vector<int32_t>, kToolGroupCount> Width;
  // Lines whose numbers are not integers; each is skipped and named once.
  std::vector<std::string> SkippedLines;
  TButtonProperties();
};

// The two entries that have values before any file is read: the video and
// big-piano buttons.
void SetButtonPropertyDefaults(TButtonProperties& props);
// Reads the property file's text: lines of "key,priority,width".
void ParseButtonProperties(const std::string& text, TButtonProperties& props);

// The property file: "data/Custom-button-properties2.txt" when it exists,
// else "data/button-properties2.txt", in the program folder first, then in
// the shipped resource folder. Empty when none exists.
std::string ButtonPropertiesPath(const std::string& programFolder, const std::string& resourceFolder);

// A tool-bar picture: the interface language's folder (data/images<letter>/)
// when a language is set and the file is there, else the neutral folder
// (data/images/); the program folder first, then the resource folder. When
// the picture is nowhere, the program folder's neutral path.
std::string ButtonImagePath(const std::string& name, uint8_t languageCode, const std::string& programFolder,
                            const std::string& resourceFolder);
// The same for a control's embedded picture: "embedded/" + its name + ".bmp".
std::string EmbeddedImagePath(const std::string& componentName, uint8_t languageCode,
                              const std::string& programFolder, const std::string& resourceFolder);

}  // namespace vx
