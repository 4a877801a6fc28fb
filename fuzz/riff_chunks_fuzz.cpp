// Arbitrary bytes as a RIFF file: the chunk walk, the write-back of every
// chunk and the frame edits end with a result and keep the file readable.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"

#include "audio/formats/wav_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vx_fuzz::FuzzHome();
  const std::string name = folder + "in.wav";
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  auto d = vx::TWAVdescription::create(name);
  if (!d) return 0;
  vx::TRIFFacid acid;
  d->appendChunk(&acid, 3, true);
  {
    vx::TChunkFile f;
    if (f.Open(name, "r+b")) d->writeAllChunks(&f, true);
  }
  d->getAcidLoopTempo();
  d->wFormatExtensibleIsPCM();
  // Edits only on small audio, so one input stays fast.
  if (d->dataChunk && d->dataChunk->chunkSize < (1 << 16)) {
    d->insertFrames(1, 3);
    d->deleteFrames(0, 2);
    d->convertToMono16Bit(0.5, 0.5);
    d->convertToStereo16Bit(1.0, 1.0);
  }
  return 0;
}
