#pragma once
// The converter's request and reply files. A client writes its request into
// INPUT.TXT in the converter's program folder (always through
// TConverterRequest), runs the converter and reads OUTPUT.TXT beside it. The
// converter reads the request with ReadInputTxtFile, runs one tool over the
// numbered items and writes the reply with WriteOUTPUTTXTFile.
//
// Files are UTF-8 text, one "key=value" entry a line; they are read with LF
// or CR LF ends and written with CR LF.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::conv {

constexpr int kMaxInputFiles = 10000;
constexpr int kItemTableSize = 10000;  // per-item tables, index 0..9999
constexpr int kNamesPerBlock = 240;
constexpr int kNameBlocks = 50;        // names of items 0..11,999

struct TInputData {
  int32_t Tool = 1;
  int32_t NumberOfInputFiles = 1;
  std::vector<int32_t> AppendMaxMS = std::vector<int32_t>(kItemTableSize);
  bool OutputToSingleWAV = false;
};

using TXInputNames = std::array<std::string, kNamesPerBlock>;

extern std::vector<int32_t> StartFrame, ENdFrame, FileOffset, TrackNumber;

extern std::string CompressionMethodStr;
extern int32_t AudioBatchIsHappening, AudioBatchIsFirstSong;
extern int32_t PitchShiftCents;
extern int32_t TimeStretchQuality;
// The tag texts handed to the WMA writer.
extern std::string TitleMeta, AuthorMeta, DescriptionMeta, CopyrightMeta;

// Parser state.
extern std::array<std::string, 11> Token, SaveToken;

struct TRequestFile {
  // The request, allocated on the first run and reused.
  std::unique_ptr<TInputData> InputData{};
  std::array<std::unique_ptr<TXInputNames>, kNameBlocks> XInputNames{}, XOutPutNames{};

  // Scalar request values.
  int32_t DASamplingRate = 44100, OldDASamplingRate = 44100, DABitResolution = 16, OldDABitResolution = 16;
  double TimeStretchDurationRatio = 1.0;
  bool CommentIsOpen = false;
  bool ErrorHasOccuredInfile = false;

  // Host values: the converter's program folder (trailing '/') and the folder
  // of its settings files (the same folder).
  std::string BootUpPath{}, ConfigPath{};

  // Result of the run and the output format text of the reply.
  bool PlugSuccess = false;
  std::string ConversionFormatString{};
  // Files the item being converted has written so far; the reply deletes them
  // when the run failed.
  std::vector<std::string> ItemOutputsInProgress{};
  // Messages of the run that no one was there to read (the converter program
  // without a display): the reply carries each as a comment line ("; " and the
  // text) before its last line. Empty when the messages were shown.
  std::vector<std::string> ReplyNotes{};
};
extern TRequestFile ReqFile;

bool ReadInputTxtFile();
bool SetInputDataToDefaults();
bool ReadInTxtFile();
void ParseTheInputTxtString(const std::string& line, int lineNumber);
bool ValidInteger(const std::string& text, bool showMessage, int lineNumber, int32_t& value);
bool ValidDouble(const std::string& text, bool showMessage, int lineNumber, double& value);
bool ValidBoolean(const std::string& text, bool showMessage, int lineNumber, bool& value);
bool WriteOUTPUTTXTFile();

std::string GetaInputName(int item);
void SetaInputName(int item, const std::string& name);
std::string GetaOutputName(int item);
void SetaOutputName(int item, const std::string& name);

// The request a client writes. Every value is checked: a CR or LF would end
// the line and add keys of its own, so such a value is refused (Add returns
// false and Write writes nothing).
class TConverterRequest {
 public:
  bool Add(const std::string& key, const std::string& value);
  bool Add(const std::string& key, int64_t value);
  bool AddDouble(const std::string& key, double value);
  // "Key=item=value", as INPUT, OUTPUT and the per-item keys are written.
  bool AddItem(const std::string& key, int item, const std::string& value);
  bool AddItem(const std::string& key, int item, int64_t value);
  // Item 1 as a client converting one whole file asks for it: no offset,
  // start or end frame, ticks or append limit.
  void AddWholeFileItem(const std::string& input, const std::string& output, int32_t track);

  // Deletes OUTPUT.TXT and writes INPUT.TXT in the folder (the converter's
  // program folder when empty). False when a value was refused or the file
  // could not be written.
  bool Write(const std::string& folder = std::string()) const;
  const std::string& Text() const { return text_; }
  bool Refused() const { return refused_; }

 private:
  std::string text_;
  bool refused_ = false;
};

// Reads OUTPUT.TXT of the folder (the program folder when empty): true when
// it exists and one of its lines, trimmed and upper-cased, is "SUCCESS=TRUE".
bool ReadConverterReply(const std::string& folder = std::string());

}  // namespace vx::conv
