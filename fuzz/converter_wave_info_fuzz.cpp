// Feeds arbitrary bytes to the converter's wave parser and runs tools 1 and 2
// on them as a source: nothing may crash, read past the file or loop without end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_files.h"

#include "audio/converter/conversion_engine.h"
#include "audio/converter/converter_support.h"
#include "audio/converter/request_file.h"
#include "platform/media/media_codec_list.h"
#include "platform/paths.h"
#include "tests/support/error_box_stub.h"

namespace {

std::string FuzzFolder() { return vx_fuzz::FuzzHome(); }

}  // namespace

// Built once per process before the first input: the encoder list takes
// seconds under the sanitizers, far past one input's time-out.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzFolder();
  vx::media::ListWaveEncoders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
  const std::string source = FuzzFolder() + "in.wav";
  if (FILE* f = std::fopen(source.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vx::conv::TInfoWaveEvent info;
  vx::conv::ParseThisFileToWaveInfo(source, info, size > 0 ? data[0] : 0);
  info = vx::conv::TInfoWaveEvent{};
  vx::conv::ParseThisFileToWaveInfo(source, info, 0);
  const int rate = info.SamplingRate > 0 && info.SamplingRate < 200000 ? static_cast<int>(info.SamplingRate) : 8000;
  for (int tool = 1; tool <= 2; ++tool) {
    const std::string request = "Tool=" + std::to_string(tool) + "\nInput=1=" + source + "\nOutput=1=" +
                                FuzzFolder() + "out5.wav\nSongSamplingRate=" + std::to_string(rate) +
                                "\nSongBitResolution=" + std::to_string(8 * (1 + tool)) + "\n";
    if (FILE* f = std::fopen((vx::ProgramFolderPath() + "INPUT.TXT").c_str(), "wb")) {
      std::fwrite(request.data(), 1, request.size(), f);
      std::fclose(f);
    }
    vx::conv::NotYetDisplayedErrorStringBox = true;
    if (vx::conv::ReadInputTxtFile()) vx::conv::ExecuteTool();
  }
  return 0;
}
