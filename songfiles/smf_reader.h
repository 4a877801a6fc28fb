#pragma once
// Reading Standard MIDI Files (formats 0 and 1) into the song, into the open
// song (import, file drops) or into the song clipboard, with the karaoke
// lyric conventions of ".KAR" files and the program's own sequencer-specific
// records. The clipboard's "Standard MIDI File" data is read by the same code.
//
// The whole file is parsed into a staged image first; the song (or the
// clipboard) changes only when the parse ends. A file that cannot be opened,
// is no MIDI file, or whose damage scan is stopped
// with Escape leaves the song exactly as it was. A damaged chunk is reported
// (naming the file); what it held up to the damage stays and reading goes on
// at the next "MTrk" tag. A file cut short keeps what was read before its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TSmfReaderVars {
  // Left by the last read for the file loader: the file's format, and whether
  // the last chunk read used more than one channel or none.
  uint8_t MIDIFileFormat = 1;
  bool MIDIFileMultiChannel = false;
};
extern TSmfReaderVars SmfReaderVars;

// The whole file into data; false (with the message, FileName emptied)
// when it cannot be read or is too big.
bool ReadMIDIFileBytes(std::string& FileName, std::vector<uint8_t>& data);
// True when the data hold a MIDI file header this reader takes; otherwise
// its message is shown and FileName emptied. Nothing else changes.
bool MIDIDataReadable(const uint8_t* data, size_t size, std::string& FileName);
// FileName is emptied when the file cannot be opened or is rejected.
void ReadMIDIFile(std::string& FileName, bool IntoScrap, bool Karaoke, bool Import, bool DragDrop);

// The same over a file's bytes already in memory (FileName names the file).
void ReadMIDIData(const uint8_t* data, size_t size, std::string& FileName, bool IntoScrap, bool Karaoke, bool Import,
                  bool DragDrop);

// The clipboard variant over the data of a "Standard MIDI File" block: into
// the song clipboard, or into the (new, empty) song. True when the data was
// read without error; the messages of the clipboard paste explain a failure.
bool ReadSMFFromMemory(const uint8_t* data, size_t size, bool IntoScrap);

// Largest file the reader takes (bigger ones are reported as too big).
constexpr int64_t kMaxMidiFileBytes = 512ll << 20;

}  // namespace vx
