#pragma once
// The main program's command line: song file name parts and options.
#include <string>
#include <vector>

namespace vx {

struct TCommandLine {
  std::string FileName;  // the joined name parts, expanded to a full path; empty when none
  bool Play = false;     // the option "PLAY"
  bool SuppressTips = false;
  // Parameters beginning with "-" or "/" that are no option of the program
  // and name no file: the musician is told they were not opened.
  std::vector<std::string> UnknownOptions;
};

// Parameters from the first (without the program's own name). Options begin
// with "/" or "-" (a "/" parameter with a second "/" or naming an existing
// file is an absolute file name; a "-" parameter that is no option but names
// an existing file is a file name); every other parameter is part of the file
// name, joined with one blank, and the name is made absolute against
// currentFolder.
TCommandLine ParseCommandLine(const std::vector<std::string>& params, const std::string& currentFolder);

// A file name without extension gets ".SEQ".
std::string WithDefaultSongExtension(const std::string& fileName);

}  // namespace vx
