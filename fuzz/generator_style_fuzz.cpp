// Arbitrary bytes as a style of the accompaniment program, both as a packed
// ".STY" file and as style text; a style that reads generates a few bars of
// every part over a fixed request.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"

#include "accompaniment/generator/music.h"
#include "accompaniment/generator/request.h"
#include "accompaniment/generator/style.h"

using namespace vx::gen;

namespace {

void Generate(const TStyle& style) {
  static const TRequest request = [] {
    TRequest q;
    std::string error;
    ParseRequest("Mode=Song\r\nChorusBegin=1\r\nChorusEnd=4\r\nchord=1,1,C\r\nchord=2,3,Am7\r\nchord=3,1,G7\r\n"
                 "TimeSig=3,3\r\nMIDISoloistNumber=1\r\n",
                 q, error);
    return q;
  }();
  const TSongPlan plan = MakePlan(request, style);
  TGenerated out;
  GenerateAccompaniment(request, style, plan, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vx_fuzz::FuzzHome() + "FUZZ.STY";
  std::string error;
  TStyle style;
  if (vx_fuzz::WriteFuzzFile(path, data, size) && ReadStyleFile(path, style, error)) Generate(style);
  style = TStyle{};
  if (ParseStyleText(std::string(reinterpret_cast<const char*>(data), size), style, error)) Generate(style);
  return 0;
}
