/*
 * Reads and writes the jukebox list as a magic, the text and a closing zero byte, and builds
 * filter strings for file dialogs. Loading replaces JukeboxListText after the magic was accepted
 * and the body read without error. Saving cuts the text at the limit that loading applies too. I/O
 * results go into FileIOError, and failures are shown through DosError.
 */
#include "songfiles/jukebox_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error_box_hook.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/untyped_file.h"
#include "settings/settings_hooks.h"
#include "songfiles/safe_file_write.h"
#include "song/jukebox_list.h"

namespace vx {

void LoadJukeboxList(const std::string& FileName) {
  TUntypedFile f;
  AssignFile(f, FileName);
  ResetFileReadOnly(f, 1);
  FileIOError = uint8_t(IOResult());
  if (FileIOError != 0) {
    DosError(FileIOError);
    ChangeCursor(IDC_ARROW);
    return;
  }
  char magic[8] = {};
  uint32_t got = 0;
  BlockRead(f, magic, 8, &got);
  IOResult();
  // The count catches files shorter than the magic. A refusal shows a message but leaves
  // FileIOError at 0.
  if (got < 8 || std::memcmp(magic, kJukeboxMagic, 8) != 0) {
    ShowErrorBox(PS(376), std::string());
    CloseFile(f);
    IOResult();
    return;
  }
  const uint32_t prev = ChangeCursor(IDC_WAIT);
  const int64_t size = FileSizeRecs(f) - 8;
  // A 20-byte file has a body of 20 - 8 = 12 bytes; the limit bounds the memory taken for an
  // oversized file.
  std::vector<char> body(size_t(size > 0 ? std::min<int64_t>(size, kJukeboxListLimit) : 0));
  if (!body.empty()) BlockRead(f, body.data(), uint32_t(body.size()));
  FileIOError = uint8_t(IOResult());
  CloseFile(f);
  IOResult();
  if (FileIOError != 0) {
    DosError(FileIOError);
  } else {
    // Up to the first NUL; a file of the magic alone holds an empty list.
    JukeboxListText.assign(body.begin(), std::find(body.begin(), body.end(), '\0'));
  }
  ChangeCursor(prev == IDC_WAIT ? IDC_ARROW : IDC_ARROW);
}

void SaveJukeboxList(const std::string& FileName) {
  std::string bytes(kJukeboxMagic, 8);
  bytes += JukeboxListText.substr(0, kJukeboxListLimit);
  // A list of three characters makes a file of 8 + 3 + 1 = 12 bytes.
  bytes.push_back('\0');
  FileIOError = uint8_t(WriteWholeFile(FileName, bytes));
  if (FileIOError != 0) DosError(FileIOError);
}

void BuildScrapFileFilter(std::string& Filter) {
  // Labels and patterns alternate, with a bar after each; the first pair uses its pattern as the
  // label.
  Filter = "*.MID;*.SEQ|*.MID;*.SEQ|" + PS(964) + " (.SEQ)|*.SEQ|" + PS(965) + " (.MID)|*.MID|";
}

void BuildSongFileFilter(std::string& Filter) {
  Filter = "*.MID;*.SEQ;*.KAR|*.MID;*.SEQ;*.KAR|" + PS(964) + " (.SEQ)|*.SEQ|" + PS(965) + " (.MID)|*.MID|" +
           PS(1281) + " (.KAR)|*.KAR|" + PS(986) + " (.WAV)|*.WAV|" + PS(2575) + " (.WMA)|*.WMA|" + PS(5354) +
           " (.MP4)|*.MP4|" + PS(5355) + " (.M4A)|*.M4A|" + PS(1676) + " (.MP3)|*.MP3|";
}

}  // namespace vx
