#pragma once
// One request of the calling program, start to end: reads "HNInput.Txt" from
// the exchange folder, generates what its mode asks, writes the track files
// (and, in mode "MakeKXMSongFile", the song file) and then the reply
// "HNOutput.txt": "Error=0" and "HNHandle=" followed by the lines of the
// results, or a failure status ("Error=-5": the style is missing) with lines
// that say why. The reply is written last, in one piece.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::gen {

struct TRunOutcome {
  bool Ok = false;
  uint32_t ReplyWindow = 0;  // "WindowHandleForMessages=" of the request
  std::vector<std::string> Reply;
};

// hnFolder holds the styles (its "STYLES/" folder) and the tables.
TRunOutcome RunRequest(const std::string& exchangeFolder, const std::string& hnFolder, uint32_t ownHandle);
// The style file a request names: its full path when that exists, else the
// name in hnFolder or its "STYLES/" folder (letter case of the name ignored);
// empty when none exists.
std::string FindGeneratorStyle(const std::string& hnFolder, const std::string& name, const std::string& fullPath);

}  // namespace vx::gen
