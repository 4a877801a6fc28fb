#pragma once
// The state of one converter run and the converter's language settings. The
// host form (ui/rulm_form.h) drives a run: it reads the request when it is
// created, runs the tool once when the event loop is first idle after it has
// painted, and closes itself after that.
#include <array>
#include <cstdint>
#include <string>

namespace vx::conv {

struct TConverterHost {
  // Run flags, all false at start.
  bool RunningProgram = false;             // the host form has painted once
  bool InputTxtReadWasSuccessful = false;  // the request was read
  bool ToolIsExecuting = false;            // the tool run has begun
  bool ToolWasExecuted = false;            // the tool run has ended
  // 0 from CreateInProcessConverter until the host form is destroyed, then 1.
  uint8_t ConverterDone = 0;

  // Language settings of the converter.
  uint8_t XLanguage = 0;  // index into LanguageNames, 0 English
  std::string xfontname{};
  int32_t xfontsize = 0;
  std::array<std::string, 27> LanguageNames{};
};
extern TConverterHost ConvHost;

// Fills LanguageNames: the letters "A".."Z" at 1..26, then the names.
void FillLanguageNames();
// The folder of fontname.ini and Language.Ini: the program's settings folder,
// where its language dialog writes Language.Ini, with a trailing slash.
std::string ConverterConfigPath();
// Reads fontname.ini and Language.Ini from ConfigPath and loads the language
// module "VXW2^<letter>.lng" of the program folder when it exists.
void ReadLanguageIniFile();
// The module letter of a language index.
char LanguageLetter(int index);

// Sets up the folders, language and request of a run (the host form's
// creation): true when the request was read. The converter program reads
// the request before its language settings.
bool PrepareConverterRun(bool requestFirst);

// The web addresses of the conversion error dialog: settings ([Converter] of
// the settings file), empty by default.
std::string EncoderDownloadAddress(bool japanese);
std::string ConverterInfoAddress();

}  // namespace vx::conv
