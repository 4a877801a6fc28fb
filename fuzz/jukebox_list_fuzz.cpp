// Arbitrary bytes as a jukebox list (".JUK"): read as the program opens one,
// its play-list text expanded against a folder of a few songs, the play
// order built in list and random order and stepped through.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_files.h"

#include "song/jukebox_list.h"
#include "songfiles/jukebox_file.h"
#include "tests/support/error_box_stub.h"
#include "views/performance/jukebox.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string f = vx_fuzz::FuzzHome() + "songs/";
    std::filesystem::create_directories(f + "more");
    for (const char* s : {"a.mid", "B.SEQ", "c d.kar", "more/e.wav", "more/f.Mp3", "notes.txt"})
      vx_fuzz::WriteFuzzFile(f + s, reinterpret_cast<const uint8_t*>("x"), 1);
    SetErrorBoxHook([](const std::string&, const std::string&) {});
    return f;
  }();
  const std::string path = folder + "list.JUK";
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  JukeboxListText = "*.*";
  LoadJukeboxList(path);
  TJukebox j;
  j.Random = size > 0 && (data[size - 1] & 1);
  j.Rng.seed(size);
  j.ListText = JukeboxListText;
  (void)j.ParsePlayListText(folder);
  j.BuildPlayList();
  for (int step = 0; step < 8; ++step) j.StepPosition(step % 3 - 1);
  j.DeleteAll();
  return 0;
}
