/*
 * Turns the text of INPUT.TXT into the converter's settings and writes the outcome back as
 * OUTPUT.TXT; the client's half, which composes a request and reads the reply, is here too.
 * ReadInputTxtFile finds the program folder, restores the defaults and feeds the file line by line
 * to ParseTheInputTxtString, which fills the shared Token and SaveToken arrays for Dispatch to
 * store. A bad value raises ReqFile.ErrorHasOccuredInfile, which ends the reading at that line.
 * WriteOUTPUTTXTFile later reports ReqFile.PlugSuccess. Defaults must be set before a line is
 * parsed, since Dispatch writes through ReqFile.InputData.
 */
#include "audio/converter/request_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <unistd.h>

#include "audio/converter/conversion_engine.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_support.h"
#include "core/file_paths.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/static_init.h"

namespace vx::conv {

VX_CONSTINIT TRequestFile ReqFile;
// Empty until SetInputDataToDefaults sizes them to kItemTableSize; ReadItemValue checks an item
// number against that constant, not against the vector's own size.
std::vector<int32_t> StartFrame, ENdFrame, FileOffset, TrackNumber;

std::string CompressionMethodStr = "PENDING";
int32_t AudioBatchIsHappening = 0, AudioBatchIsFirstSong = 0;
int32_t PitchShiftCents = 0;
int32_t TimeStretchQuality = 0;
std::string TitleMeta, AuthorMeta, DescriptionMeta, CopyrightMeta;

// Parts of the current line, cut at '='. Token is upper-cased for keys and numbers; SaveToken
// keeps the original spelling for names and tag texts.
std::array<std::string, 11> Token, SaveToken;

namespace {

// Changes ASCII letters only, so the bytes of UTF-8 characters pass through unaltered.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The number syntax of the request: an optional sign, digits with an
// optional fraction and an optional exponent. Hexadecimal, "INF" and "NAN"
// are not numbers here.
bool ParseNumber(const std::string& token, double& value) {
  const std::string t = Trim(token);
  if (t.empty()) return false;
  // strtod alone would also take "0x10", "inf" and "nan"; this character test shuts them out
  // first.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // The number must use up the whole text: "1-2" passes the character test, but strtod stops at
  // the second sign. "1E400" overflows and is refused through ERANGE.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Besides showing the line number and the text, this raises the flag that makes ReadInTxtFile give
// up the request.
void NumberFailure(int lineNumber, const std::string& token) {
  PauseMessage(PS(3030) + " " + std::to_string(lineNumber) + PS(4687) + "\"" + token + "\"");
  ReqFile.ErrorHasOccuredInfile = true;
}

// Names live in blocks of kNamesPerBlock that are allocated when a name is first stored: item 500
// is slot 20 of block 2. Null means the item is out of range, or its block does not exist and
// create is false.
TXInputNames* NameBlock(std::array<std::unique_ptr<TXInputNames>, kNameBlocks>& names, int item, bool create) {
  if (item < 0 || item >= kNameBlocks * kNamesPerBlock) return nullptr;
  auto& block = names[static_cast<size_t>(item / kNamesPerBlock)];
  if (!block && create) block = std::make_unique<TXInputNames>();
  return block.get();
}

// For these keys and the tag keys the tail of the line is one text, so a '=' inside a file name or
// a title does not split it.
bool IsNameKey(const std::string& key) { return key == "INPUT" || key == "OUTPUT"; }
bool IsTagKey(const std::string& key) {
  return key == "SONGTITLE" || key == "COPYRIGHT" || key == "COMPOSER" || key == "COMPOSER2" || key == "STYLE" ||
         key == "STYLE2";
}

// The per-item keys: an item number 0..9999 and an integer value.
void ReadItemValue(std::vector<int32_t>& table, int lineNumber) {
  int32_t item = 0, value = 0;
  if (!ValidInteger(Token[1], true, lineNumber, item)) return;
  // Must come before the cast to size_t, where an item of -1 would turn into a huge index.
  if (item < 0 || item >= kItemTableSize) {
    NumberFailure(lineNumber, Token[1]);
    return;
  }
  // An entry without a value, such as "StartFrame=1", leaves Token[2] empty; that is not a number,
  // so the request fails.
  if (!ValidInteger(Token[2], true, lineNumber, value)) return;
  table[static_cast<size_t>(item)] = value;
}

// The name comes from SaveToken because file names are case-sensitive here. An item beyond the
// name blocks is dropped by the setter without a message.
void ReadName(bool input, int lineNumber) {
  int32_t item = 0;
  if (!ValidInteger(Token[1], true, lineNumber, item)) return;
  if (input)
    SetaInputName(item, SaveToken[2]);
  else
    SetaOutputName(item, SaveToken[2]);
}

// The first style replaces the default text and later ones are added behind it, each after a
// blank: "Rock" and then "Slow" give " Rock Slow".
void AppendDescription(const std::string& text) {
  if (DescriptionMeta == PS(4398)) DescriptionMeta.clear();
  DescriptionMeta += " " + text;
}

// Stores one split line by its key. A key without a branch, such as the VXWTicks that
// AddWholeFileItem writes, is skipped without an error. A value that fails its check leaves the
// setting as it was and fails the request.
void Dispatch(int lineNumber) {
  const std::string key = Trim(Token[0]);
  int32_t i = 0;
  double d = 0;
  bool b = false;
  if (key == "TOOL") {
    if (!ValidInteger(Token[1], true, lineNumber, i)) return;
    if (i > 6) {
      PauseMessage(PS(3030) + " " + std::to_string(lineNumber) + " " + PS(3033));
      ReqFile.ErrorHasOccuredInfile = true;
      return;
    }
    ReqFile.InputData->Tool = i;
  } else if (key == "NUMBEROFINPUTFILES") {
    if (!ValidInteger(Token[1], true, lineNumber, i)) return;
    if (i > kMaxInputFiles) {
      PauseMessage(PS(3030) + " " + std::to_string(lineNumber) + PS(3034));
      ReqFile.ErrorHasOccuredInfile = true;
      return;
    }
    ReqFile.InputData->NumberOfInputFiles = i;
  } else if (key == "INPUT" || key == "OUTPUT") {
    ReadName(key == "INPUT", lineNumber);
  } else if (key == "STARTFRAME") {
    ReadItemValue(StartFrame, lineNumber);
  } else if (key == "ENDFRAME") {
    ReadItemValue(ENdFrame, lineNumber);
  } else if (key == "FILEOFFSET") {
    ReadItemValue(FileOffset, lineNumber);
  } else if (key == "TRACKNUMBER") {
    ReadItemValue(TrackNumber, lineNumber);
  } else if (key == "APPENDMAXMS") {
    ReadItemValue(ReqFile.InputData->AppendMaxMS, lineNumber);
  } else if (key == "SONGSAMPLINGRATE") {
    if (ValidInteger(Token[1], true, lineNumber, i)) ReqFile.DASamplingRate = i;
  } else if (key == "OLDSONGSAMPLINGRATE") {
    if (ValidInteger(Token[1], true, lineNumber, i)) ReqFile.OldDASamplingRate = i;
  } else if (key == "SONGBITRESOLUTION") {
    if (ValidInteger(Token[1], true, lineNumber, i)) ReqFile.DABitResolution = i;
  } else if (key == "OLDSONGBITRESOLUTION") {
    if (ValidInteger(Token[1], true, lineNumber, i)) ReqFile.OldDABitResolution = i;
  } else if (key == "COMPRESSIONMETHOD") {
    // Taken from Token, so "mp3" in the request still equals the "MP3" that tools 3 and 6 compare
    // with.
    CompressionMethodStr = Trim(Token[1]);
  } else if (key == "AUDIOBATCHISHAPPENING") {
    if (ValidInteger(Token[1], true, lineNumber, i)) AudioBatchIsHappening = i;
  } else if (key == "AUDIOBATCHISFIRSTSONG") {
    if (ValidInteger(Token[1], true, lineNumber, i)) AudioBatchIsFirstSong = i;
  } else if (key == "OUTPUTTOSINGLEWAV") {
    if (ValidBoolean(Token[1], true, lineNumber, b)) ReqFile.InputData->OutputToSingleWAV = b;
  } else if (key == "SONGTITLE") {
    TitleMeta = SaveToken[1];
  } else if (key == "COPYRIGHT") {
    CopyrightMeta = SaveToken[1];
  } else if (key == "COMPOSER") {
    AuthorMeta = SaveToken[1];
  } else if (key == "COMPOSER2") {
    // Joins a composer already given; while AuthorMeta is empty or still the default text, this
    // name stands alone. COMPOSER has to come first in the file, because its branch overwrites
    // AuthorMeta.
    if (!AuthorMeta.empty() && AuthorMeta != PS(4397))
      AuthorMeta += PS(4688) + SaveToken[1];
    else
      AuthorMeta = SaveToken[1];
  } else if (key == "STYLE" || key == "STYLE2") {
    AppendDescription(SaveToken[1]);
  } else if (key == "PITCH_SHIFT_CENTS") {
    if (!ValidInteger(Token[1], true, lineNumber, i)) return;
    // Beyond 1300 cents either way the shift is moved one octave (1200 cents) back, once: 1400
    // becomes 200 and -1500 becomes -300, while 1300 stays.
    if (i > 1300)
      i -= 1200;
    else if (i < -1300)
      i += 1200;
    PitchShiftCents = i;
  } else if (key == "TIMESTRETCH_DURATION_RATIO") {
    if (!ValidDouble(Token[1], true, lineNumber, d)) return;
    if (d > 4.0) d = 4.0;
    // Together with the line above this keeps the ratio within 0.5 to 4.0; written as a negation,
    // it would turn a NaN into 0.5 as well.
    if (!(d >= 0.5)) d = 0.5;
    ReqFile.TimeStretchDurationRatio = d;
  } else if (key == "TIMESTRETCH_QUALITY") {
    if (ValidInteger(Token[1], true, lineNumber, i)) TimeStretchQuality = i;
  }
}

// Lines of a text file with LF or CR LF ends.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, bool& opened) {
  // Lets the caller tell a file that could not be opened from one that failed while being read;
  // both return false.
  opened = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  opened = true;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Reaching the end of the file sets the eof and fail bits but not bad, so a normal end counts as
  // success.
  return !in.bad();
}

}  // namespace

// Accepts whatever ParseNumber accepts and rounds it, so "1E3" gives 1000 and "2.5" gives 2 under
// the default rounding to even. On failure value is left untouched.
bool ValidInteger(const std::string& text, bool showMessage, int lineNumber, int32_t& value) {
  double v = 0;
  if (ParseNumber(text, v)) {
    const double r = std::nearbyint(v);
    // Tested while still a double, because casting a value outside the int32_t range is undefined.
    if (r >= INT32_MIN && r <= INT32_MAX) {
      value = static_cast<int32_t>(r);
      return true;
    }
  }
  if (showMessage) NumberFailure(lineNumber, text);
  return false;
}

bool ValidDouble(const std::string& text, bool showMessage, int lineNumber, double& value) {
  double v = 0;
  if (ParseNumber(text, v)) {
    value = v;
    return true;
  }
  if (showMessage) NumberFailure(lineNumber, text);
  return false;
}

// Compares with upper-case words only; callers pass Token, which is upper-cased already.
bool ValidBoolean(const std::string& text, bool showMessage, int lineNumber, bool& value) {
  const std::string t = Trim(text);
  if (t == "TRUE" || t == "1") {
    value = true;
    return true;
  }
  if (t == "FALSE" || t == "0") {
    value = false;
    return true;
  }
  if (showMessage) {
    PauseMessage(PS(3030) + " " + std::to_string(lineNumber) + PS(3031) + text + "\"");
    ReqFile.ErrorHasOccuredInfile = true;
  }
  return false;
}

// An item that is out of range or in a block never allocated reads as an empty name, the same as
// one set to nothing.
std::string GetaInputName(int item) {
  const TXInputNames* block = NameBlock(ReqFile.XInputNames, item, false);
  return block ? (*block)[static_cast<size_t>(item % kNamesPerBlock)] : std::string();
}

// An item outside 0..11999 gets no block, and the name is dropped without a message.
void SetaInputName(int item, const std::string& name) {
  if (TXInputNames* block = NameBlock(ReqFile.XInputNames, item, true))
    (*block)[static_cast<size_t>(item % kNamesPerBlock)] = name;
}

std::string GetaOutputName(int item) {
  const TXInputNames* block = NameBlock(ReqFile.XOutPutNames, item, false);
  return block ? (*block)[static_cast<size_t>(item % kNamesPerBlock)] : std::string();
}

void SetaOutputName(int item, const std::string& name) {
  if (TXInputNames* block = NameBlock(ReqFile.XOutPutNames, item, true))
    (*block)[static_cast<size_t>(item % kNamesPerBlock)] = name;
}

// The request storage is allocated once and kept for later runs in the same process, so a setting
// added to the request needs its reset here too; otherwise a run whose file omits the key would
// inherit the last run's value. The tag texts are reset in ReadInTxtFile instead.
bool SetInputDataToDefaults() {
  if (!ReqFile.InputData) {
    ReqFile.InputData = std::make_unique<TInputData>();
    for (auto* t : {&StartFrame, &ENdFrame, &FileOffset, &TrackNumber}) t->assign(kItemTableSize, 0);
  }
  ReqFile.InputData->Tool = 1;
  ReqFile.InputData->NumberOfInputFiles = 1;
  ReqFile.InputData->OutputToSingleWAV = false;
  std::fill(ReqFile.InputData->AppendMaxMS.begin(), ReqFile.InputData->AppendMaxMS.end(), 0);
  for (auto* t : {&StartFrame, &ENdFrame, &FileOffset, &TrackNumber}) std::fill(t->begin(), t->end(), 0);
  ReqFile.DASamplingRate = 44100;
  ReqFile.OldDASamplingRate = 44100;
  ReqFile.DABitResolution = 16;
  ReqFile.OldDABitResolution = 16;
  CompressionMethodStr = "PENDING";
  AudioBatchIsHappening = 0;
  AudioBatchIsFirstSong = 0;
  PitchShiftCents = 0;
  ReqFile.TimeStretchDurationRatio = 1.0;
  TimeStretchQuality = 0;
  ReqFile.PlugSuccess = false;
  ReqFile.ConversionFormatString.clear();
  ReqFile.ItemOutputsInProgress.clear();
  ReqFile.ReplyNotes.clear();
  ForgetToolBuffers();
  return true;
}

// Handles one line: comments are cut away, then the rest is split at '=' and dispatched.
// "Input=1=/a/b=c.wav" gives the key INPUT, the item 1 and, from SaveToken[2], the name
// "/a/b=c.wav". Text in braces may run over several lines, with ReqFile.CommentIsOpen carrying the
// state from call to call.
void ParseTheInputTxtString(const std::string& lineIn, int lineNumber) {
  std::string copy = lineIn;
  std::string line = lineIn;
  if (ReqFile.CommentIsOpen) {
    const size_t close = line.find('}');
    if (close == std::string::npos) return;
    line = line.substr(close + 1);
    copy = copy.substr(close + 1);
    ReqFile.CommentIsOpen = false;
  }
  const size_t open = line.find('{');
  if (open != std::string::npos) {
    line = line.substr(0, open);
    ReqFile.CommentIsOpen = true;
  }
  const size_t semi = line.find(';');
  // Only the upper-cased line is cut here; the copy keeps its ';', so a file name that contains
  // one reaches SaveToken whole.
  if (semi != std::string::npos) line = line.substr(0, semi);
  line = Upper(Trim(line));
  // Blank lines, pure comments and lines without an entry end here, before the tokens of the
  // previous entry are cleared.
  if (line.find('=') == std::string::npos) return;

  for (auto& t : Token) t.clear();
  for (auto& t : SaveToken) t.clear();
  std::string rest = line, restCopy = copy;
  // Eleven parts are the most the arrays hold; in a line with more, the text after the eleventh is
  // dropped.
  for (int i = 0; i <= 10; ++i) {
    const size_t eq = rest.find('=');
    const std::string key = Trim(Token[0]);
    // Token[0] is still empty in the first pass, so the key itself is cut off normally. A tag text
    // starts at part 1, a file name at part 2 behind its item number.
    const bool wholeRest = eq == std::string::npos || (i >= 2 && IsNameKey(key)) || (i >= 1 && IsTagKey(key));
    if (wholeRest) {
      Token[static_cast<size_t>(i)] = rest;
      SaveToken[static_cast<size_t>(i)] = restCopy;
      break;
    }
    Token[static_cast<size_t>(i)] = rest.substr(0, eq);
    rest = rest.substr(eq + 1);
    // The copy is cut at its own '=' signs, since its blanks were not trimmed and positions in the
    // two strings can differ.
    const size_t eqCopy = restCopy.find('=');
    if (eqCopy == std::string::npos) {
      SaveToken[static_cast<size_t>(i)] = restCopy;
      restCopy.clear();
    } else {
      SaveToken[static_cast<size_t>(i)] = restCopy.substr(0, eqCopy);
      restCopy = restCopy.substr(eqCopy + 1);
    }
  }
  Dispatch(lineNumber);
}

// The tag texts start as catalogue defaults that COMPOSER2 and the style keys recognise and
// replace. Reading stops at the first faulty line, and what was stored before it stays stored.
bool ReadInTxtFile() {
  TitleMeta = PS(4395);
  AuthorMeta = PS(4397);
  DescriptionMeta = PS(4398);
  CopyrightMeta = PS(4396);
  ReqFile.CommentIsOpen = false;
  ReqFile.ErrorHasOccuredInfile = false;
  const std::string path = ReqFile.BootUpPath + "INPUT.TXT";
  // A missing file returns without a box of its own; one that exists but cannot be opened is named
  // to the user. ReadInputTxtFile adds its own message in both cases.
  if (::access(path.c_str(), F_OK) != 0) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ShowFirstError(TFirstErrorBox::Error, PS(3035) + " " + path);
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ParseTheInputTxtString(line, ++number);
    if (ReqFile.ErrorHasOccuredInfile) return false;
  }
  return !in.bad();
}

bool ReadInputTxtFile() {
  // Must be first: the paths of INPUT.TXT, OUTPUT.TXT and the batch settings are all built from
  // BootUpPath.
  ProgramBootUpPath(ReqFile.BootUpPath);
  std::string dir = ReqFile.BootUpPath;
  PossiblyRemoveSlash(dir);
  // The names of the request are resolved against the program folder
  // explicitly, so a folder that cannot be entered changes nothing else.
  SetCurrentFolder(dir);
  if (!SetInputDataToDefaults()) return false;
  if (!ReadInTxtFile()) {
    PauseMessage(PS(3036) + " " + ReqFile.BootUpPath + "INPUT.TXT");
    return false;
  }
  return true;
}

namespace {

// The reply replaces OUTPUT.TXT whole (a new file renamed over it), so the
// waiting program never reads part of one. It is not flushed to the disk:
// it is read at once, and the outputs it reports are not flushed either.
bool WriteReplyFile(const std::string& path, const std::string& text) {
  std::string temp;
  // The new file lies beside the target so that the rename stays within one file system, where it
  // replaces the old name in one step.
  int fd = CreateFileBeside(path, temp);
  if (fd < 0) return false;
  bool ok = TakeModeOfReplaced(fd, path);
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // write may take only part of the text, so the loop goes on from done; a result of 0 counts as
    // failure and cannot loop for ever.
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close stands before ok in the test so that the descriptor is released after a failed write
  // too, and a failure of close itself counts.
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

// Call it once PlugSuccess is final: on a failed run it deletes the files listed in
// ItemOutputsInProgress before the reply appears, so a client that sees the reply finds no
// half-made output.
bool WriteOUTPUTTXTFile() {
  const std::string path = ReqFile.BootUpPath + "OUTPUT.TXT";
  ClearFileAttributes(path);
  if (!ReqFile.PlugSuccess) {
    for (const std::string& name : ReqFile.ItemOutputsInProgress) std::remove(name.c_str());
  }
  ReqFile.ItemOutputsInProgress.clear();
  std::string text;
  text += ReqFile.PlugSuccess ? "Success=TRUE\r\n" : "Success=FALSE\r\n";
  text += "CompressionCODEC=" + ReqFile.ConversionFormatString + "\r\n";
  text += "\r\n";
  for (std::string note : ReqFile.ReplyNotes) {
    // One comment line each: a line break in a file name must not start a key of its own.
    for (char& c : note)
      if (c == '\r' || c == '\n') c = ' ';
    text += "; " + note + "\r\n";
  }
  text += "; the end!\r\n";
  if (!WriteReplyFile(path, text)) {
    ShowFirstError(TFirstErrorBox::Error, PS(3035) + " " + path);
    return false;
  }
  return true;
}

// A refusal is remembered in refused_ for the life of the object, so callers may ignore single
// results and rely on Write. A '=' is refused in the key only; AddItem needs it in the value,
// between item number and text.
bool TConverterRequest::Add(const std::string& key, const std::string& value) {
  if (key.find_first_of("\r\n=") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
    refused_ = true;
    return false;
  }
  text_ += key + "=" + value + "\r\n";
  return true;
}

bool TConverterRequest::Add(const std::string& key, int64_t value) { return Add(key, std::to_string(value)); }

bool TConverterRequest::AddDouble(const std::string& key, double value) {
  // 17 significant digits are enough to read back exactly the same double: 0.1 is written as
  // 0.10000000000000001.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return Add(key, std::string(buf));
}

bool TConverterRequest::AddItem(const std::string& key, int item, const std::string& value) {
  return Add(key, std::to_string(item) + "=" + value);
}

bool TConverterRequest::AddItem(const std::string& key, int item, int64_t value) {
  return AddItem(key, item, std::to_string(value));
}

// Item 1, because the tools count items from 1. The results of the single calls are not looked at;
// a name with a line break shows up as a refusal in Write.
void TConverterRequest::AddWholeFileItem(const std::string& input, const std::string& output, int32_t track) {
  AddItem("Input", 1, input);
  AddItem("Output", 1, output);
  for (const char* key : {"FileOffset", "StartFrame", "EndFrame"}) AddItem(key, 1, 0);
  AddItem("TrackNumber", 1, track);
  AddItem("VXWTicks", 1, 0);
  AddItem("AppendMaxMS", 1, 0);
}

bool TConverterRequest::Write(const std::string& folder) const {
  // Checked before the folder is touched, so a refused request leaves both files as they were.
  if (refused_) return false;
  std::string dir = folder;
  if (dir.empty()) ProgramBootUpPath(dir);
  if (dir.back() != '/') dir += '/';
  // The old reply goes before the new request is written; if the converter then never runs, the
  // client cannot take an earlier success for this one.
  std::remove((dir + "OUTPUT.TXT").c_str());
  return WriteFileReplacing(dir + "INPUT.TXT", text_);
}

// A missing or unreadable reply gives the same false as a failed conversion. Lines starting with
// ';' never match, whatever the note in them says.
bool ReadConverterReply(const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) ProgramBootUpPath(dir);
  if (dir.back() != '/') dir += '/';
  std::vector<std::string> lines;
  bool opened = false;
  if (!ReadLines(dir + "OUTPUT.TXT", lines, opened)) return false;
  for (const std::string& l : lines)
    if (Upper(Trim(l)) == "SUCCESS=TRUE") return true;
  return false;
}

}  // namespace vx::conv
