#pragma once
// The exchange record between the program and the file-dialog helper program
// "vxfiledlg": a fixed-size little-endian block written to a file of fixed
// name in the settings folder. The program fills a request, posts the helper
// a run message; the helper shows its dialog, writes the answer into the same
// record and tells the program's main window (WM_USER+108).
//
// Short strings are a length byte and up to 255 bytes of text (UTF-8 here),
// 256 bytes in all.
#include <array>
#include <cstdint>
#include <string>

#include "platform/messages.h"

namespace vx {

constexpr int32_t kHelperExchangeSize = 33352;
// The two identifiers the helper echoes back.
constexpr uint32_t kHelperExchangeFirstId = 0x56584644;   // "DFXV"
constexpr uint32_t kHelperExchangeSecondId = 0x4B4F5258;  // "XROK"

// The helper program beside vxw, the title its window is published under, and
// the exchange file's name in the settings folder.
constexpr const char* kFileHelperProgram = "vxfiledlg";
constexpr const char* kFileHelperTitle = "VX File Dialog Helper";
constexpr const char* kHelperExchangeFileName = "FILEDLG.XCH";

// Messages: the run message to the helper (wParam below) and the helper's
// answer to the program's main window.
constexpr uint32_t kFileHelperRunMsg = WM_USER + 4;
constexpr uint32_t kFileHelperDoneMsg = WM_USER + 108;
constexpr WPARAM kFileHelperOpen = 0;
constexpr WPARAM kFileHelperSave = 1;
constexpr WPARAM kFileHelperClipboardFormat = 2;
constexpr WPARAM kFileHelperMode3 = 3;

// Offsets of the record's fields.
namespace HelperX {
constexpr size_t FirstId = 0;
constexpr size_t SizeSeen = 4;
constexpr size_t RecordSize = 8;
constexpr size_t MainWindow = 12;
constexpr size_t FileName = 16;        // proposed (in), chosen (out)
constexpr size_t CallerBuffer = 272;   // first byte not 0 on return: a file was chosen
constexpr size_t CurrentFolder = 528;
constexpr size_t DefaultExt = 784;
constexpr size_t Filter = 1044;        // first 255 characters, zero separators as "|"
constexpr size_t Title = 1300;
constexpr size_t CurrentSong = 1556;   // a reference only the program reads
constexpr size_t TextEnterName = 1812;     // message 1935
constexpr size_t TextNotFound = 2068;      // message 1936
constexpr size_t TextFavorites = 2324;     // message 1937
constexpr size_t TextFont = 2580;          // message 1938
constexpr size_t TextSearch = 2836;        // message 1939
constexpr size_t Hello = 3092;
constexpr size_t FilterIndex = 3348;   // 16 bits
constexpr size_t UseHelper = 3350;
constexpr size_t Extensions = 3351;    // twelve 4-byte short strings
constexpr size_t FilterTail = 3399;    // characters 256-405 of the filter, up to 150
constexpr size_t Marker3550 = 3550;
constexpr size_t Marker3551 = 3551;
constexpr size_t SecondId = 33348;
constexpr size_t ExtensionCount = 12;
constexpr size_t FilterTailMax = 150;
}  // namespace HelperX

class THelperExchange {
 public:
  std::array<uint8_t, kHelperExchangeSize> Bytes{};

  uint32_t U32(size_t at) const;
  void SetU32(size_t at, uint32_t v);
  uint16_t U16(size_t at) const;
  void SetU16(size_t at, uint16_t v);
  // A short string of at most maxLen bytes (cut on a character boundary).
  std::string ShortString(size_t at, size_t maxLen = 255) const;
  void SetShortString(size_t at, const std::string& s, size_t maxLen = 255);

  // Extension i (0..11) of the filter entries: up to 3 characters.
  std::string Extension(size_t i) const;
  void SetExtension(size_t i, const std::string& ext);

  // The whole filter: the first 255 characters and characters 256-405,
  // entries separated by "|".
  std::string FilterText() const;
  void SetFilterText(const std::string& filter);

  bool IdentifiersMatch() const;
};

// The program's record (the main window resets it when it is created, and
// every dialog run resets it first).
extern THelperExchange HelperExchange;

// Zeroes the record and sets the two identifiers, the record size, the byte
// at offset 3551 and the main window's handle.
void ResetHelperExchange(THelperExchange& x, HWND mainWindow);
void ResetHelperExchange();
// The record size the last reset stored, for the check of the answer.
int32_t HelperExchangeSizeSet();

// The exchange file: the settings folder's FILEDLG.XCH.
std::string HelperExchangeFile();
// Writes the record; false when the file could not be written whole.
bool WriteHelperExchange(const std::string& path, const THelperExchange& x);
// Reads at most the record's size; false when the file cannot be read. A
// shorter file leaves the rest zero; `got` is the number of bytes read.
bool ReadHelperExchange(const std::string& path, THelperExchange& x, size_t& got);

}  // namespace vx
