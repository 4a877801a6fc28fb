/*
 * Writes and reads the loop data in a WAV file's acid chunk. Writing loads the chunk description,
 * finds or adds the acid chunk, works out the beat count and the change in length, and then passes
 * the description to WriteThroughScrap, which builds the new file and swaps it in. Shortening
 * happens in the description before that step, padding during the copy.
 */
#include "audio/formats/acid_info.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>
#include <algorithm>

#include "audio/formats/wav_description.h"
#include "platform/file_io.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

// Writes the file into a scrap copy beside it with extraBytes of silence
// added at the end of the audio, writes the description's chunks over the
// copy, then puts the copy in the file's place.
int32_t WriteThroughScrap(TWAVdescription& wav, const std::string& fileName, int64_t extraBytes) {
  const std::string scrap = CreateEmptyFileBeside(fileName);
  if (scrap.empty()) return -2;
  std::error_code ec;
  bool ok = true;
  {
    // The inner block ends the lifetime of both file objects before the scrap is committed or
    // removed.
    TChunkFile in, out;
    if (!in.Open(fileName, "rb") || !out.Open(scrap, "w+b")) {
      fs::remove(scrap, ec);
      return -2;
    }
    const int64_t size = in.Size();
    // The audio ends after the 8-byte chunk header and its data: position 36 with 1000 bytes gives
    // 1044. A size that claims more than the file holds is clipped.
    const int64_t dataEnd = std::min<int64_t>(size, int64_t(wav.dataChunk->position) + 8 + wav.dataChunk->chunkSize);
    std::vector<uint8_t> buf(1 << 16);
    auto copy = [&](int64_t from, int64_t count) {
      if (!in.Seek(from)) return false;
      while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count, int64_t(buf.size())));
        if (in.Read(buf.data(), n) != n || !out.Write(buf.data(), n)) return false;
        count -= int64_t(n);
      }
      return true;
    };
    ok = copy(0, dataEnd);
    std::fill(buf.begin(), buf.end(), 0);
    for (int64_t left = extraBytes; ok && left > 0;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, int64_t(buf.size())));
      ok = out.Write(buf.data(), n);
      left -= int64_t(n);
    }
    ok = ok && copy(dataEnd, size - dataEnd);
    if (ok) {
      // The size grows only now because dataEnd needed the old one, and before the chunks are
      // written so that they carry the new one.
      wav.dataChunk->chunkSize += static_cast<int32_t>(extraBytes);
      ok = wav.writeAllChunks(&out, true) >= 1;
    }
  }
  if (ok && !CommitFileReplacing(scrap, fileName)) ok = false;
  if (!ok) {
    fs::remove(scrap, ec);
    // Once both files are open, any failure in a run with padding gives -4, not just one in the
    // padding itself.
    return extraBytes > 0 ? -4 : -2;
  }
  return 0;
}

}  // namespace

// Only the low four flag bits are replaced: 1 for one-shot or 12 for a loop, plus 2 when the root
// note is set, in which case the note is stored 12 higher.
int32_t WriteWavLoopInfo(const std::string& fileName, int32_t& beats, int32_t rootNote, float tempo,
                         uint8_t numerator, uint8_t denominator, bool oneShot, bool rootNoteSet) {
  std::unique_ptr<TWAVdescription> wav = TWAVdescription::create(fileName);
  if (!wav || !wav->audioDefined()) return -1;
  TRIFFacid* acid = wav->acidChunk;
  if (acid && acid->chunkSize != 24) return -3;
  if (!acid) {
    auto fresh = std::make_unique<TRIFFacid>();
    // The raw pointer is taken first, since fresh is empty after the move.
    acid = fresh.get();
    wav->addChunk(std::move(fresh));
    wav->acidChunk = acid;
  }
  int64_t d = 0;
  const int32_t rate = static_cast<int32_t>(*wav->fmt_Chunk->psamplerate());
  // At 120 BPM and 44100 Hz, 4.1 seconds are 8.2 beats. Passing 0 gives 9 beats and 17640 frames
  // of padding; passing -1 gives 8 beats and d = -4410, a cut. The caller gets the count back
  // through beats, and a positive count leaves the length alone.
  if (!oneShot && beats <= 0 && tempo > 0 && rate > 0) {
    const double beatSeconds = 60.0 / tempo;
    const double exact = (static_cast<double>(wav->totalFrames()) / rate) / beatSeconds;
    beats = static_cast<int32_t>(beats < 0 ? std::lround(exact) : std::ceil(exact));
    d = std::llround(rate * (beats * beatSeconds - exact * beatSeconds));
  }
  *acid->pbitmask() = (*acid->pbitmask() & ~0xFu) + (oneShot ? 1u : 12u) + (rootNoteSet ? 2u : 0u);
  *acid->prootNote() = static_cast<uint16_t>(rootNoteSet ? rootNote + 12 : rootNote);
  *acid->pnumBeats() = static_cast<uint32_t>(std::abs(beats));
  *acid->psigNumerator() = numerator;
  *acid->psigDenominator() = denominator;
  *acid->ptempo() = tempo;
  const int64_t blockAlign = *wav->fmt_Chunk->pblockalign();
  if (d < 0) {
    const int64_t cut = std::min<int64_t>(-d, wav->totalFrames());
    wav->dataChunk->chunkSize -= static_cast<int32_t>(cut * blockAlign);
  }
  if (const int32_t r = WriteThroughScrap(*wav, fileName, d > 0 ? d * blockAlign : 0); r != 0) return r;
  return 0;
}

// On failure info is left untouched. The root note comes back as stored, including the 12 added
// for a set note.
bool ReadWavAcidInfo(const std::string& fileName, TAcidInfo& info) {
  std::unique_ptr<TWAVdescription> wav = TWAVdescription::create(fileName);
  if (!wav || !wav->acidChunk || wav->acidChunk->chunkSize != 24) return false;
  TRIFFacid* a = wav->acidChunk;
  info.Flags = *a->pbitmask();
  info.RootNote = *a->prootNote();
  info.Beats = *a->pnumBeats();
  info.Numerator = *a->psigNumerator();
  info.Denominator = *a->psigDenominator();
  info.Tempo = *a->ptempo();
  return true;
}

}  // namespace vx
