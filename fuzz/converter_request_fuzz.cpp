// Feeds arbitrary text to the converter's request reader, line by line as the
// reader splits INPUT.TXT: no line may crash it or write outside its tables.
#include <cstdint>
#include <string>

#include "audio/converter/request_file.h"
#include "tests/support/error_box_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
  vx::conv::SetInputDataToDefaults();
  vx::conv::ReqFile.CommentIsOpen = false;
  vx::conv::ReqFile.ErrorHasOccuredInfile = false;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int line = 1;
  while (start <= text.size() && !vx::conv::ReqFile.ErrorHasOccuredInfile) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    vx::conv::ParseTheInputTxtString(l, line++);
    start = end + 1;
  }
  return 0;
}
