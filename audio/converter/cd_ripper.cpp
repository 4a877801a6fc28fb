// CD tracks ripped through libcdio-paranoia. A track is named
// "<drive>/TrackNN.cda": the drive is a CD device such as /dev/sr0 or a
// ".cue" image, and the digits of the file name give the track number.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/base/riff_file.h"
#include "audio/converter/codec_calls.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/converter_support.h"

extern "C" {
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
}

namespace vx::conv {

namespace {

// Describes 44,100 Hz 16-bit stereo, the audio CD format: 4 bytes per frame, 176,400 bytes per
// second. It seeks to the start first, so the same call writes the placeholder and later the final
// sizes; the position is then byte 44, where the samples begin.
bool WriteCdWavHeader(std::FILE* f, uint32_t dataBytes) {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                   0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  PutLE32(h + 4, dataBytes + 36);
  PutLE32(h + 40, dataBytes);
  return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, f) == 44;
}

// All decimal digits of the name without its extension, as one number; -1
// when there are none.
int TrackNumberOf(const std::string& input) {
  std::string stem = std::filesystem::path(input).stem().string(), digits;
  for (char c : stem)
    if (c >= '0' && c <= '9') digits += c;
  // "CD2 Track05" gives 205, not 5, since the digits are joined. More than four digits also return
  // -1, which keeps std::stoi from overflowing.
  if (digits.empty() || digits.size() > 4) return -1;
  return std::stoi(digits);
}

// Owns the three library handles, so an early return in RipCDTrack frees what was opened so far.
// They are released in reverse order of opening; the drive is closed by the call that leaves the
// CdIo_t alone, because cdio_destroy frees that one.
struct TDrive {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* drive = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  ~TDrive() {
    if (paranoia) cdio_paranoia_free(paranoia);
    if (drive) cdio_cddap_close_no_free_cdio(drive);
    if (cdio) cdio_destroy(cdio);
  }
};

}  // namespace

int32_t RipCDTrack(const std::string& input, const std::string& output) {
  const int track = TrackNumberOf(input);
  const std::string driveName = std::filesystem::path(input).parent_path().string();
  if (track < 1 || driveName.empty()) return -1;
  // The library's own handler ends the process on an error: keep it quiet.
  cdio_log_set_handler([](cdio_log_level_t, const char*) {});
  std::error_code ec;
  const auto kind = std::filesystem::status(driveName, ec).type();
  if (kind != std::filesystem::file_type::block && kind != std::filesystem::file_type::regular) return -1;
  TDrive d;
  d.cdio = cdio_open(driveName.c_str(), DRIVER_UNKNOWN);
  if (!d.cdio) return -1;
  d.drive = cdio_cddap_identify_cdio(d.cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  if (!d.drive || cdio_cddap_open(d.drive) != 0) return -1;
  // The count is compared before the cast: track_t is 8 bits wide, so 260 would otherwise turn
  // into track 4. Data tracks are refused too.
  if (track > cdio_cddap_tracks(d.drive) || !cdio_cddap_track_audiop(d.drive, static_cast<track_t>(track))) return -1;
  const lsn_t first = cdio_cddap_track_firstsector(d.drive, static_cast<track_t>(track));
  const lsn_t last = cdio_cddap_track_lastsector(d.drive, static_cast<track_t>(track));
  if (first < 0 || last < first) return -1;
  d.paranoia = cdio_paranoia_init(d.drive);
  if (!d.paranoia) return -1;
  // The XOR clears the never-skip bit from the full mode, so a damaged sector is given up after
  // the 20 retries asked for below instead of holding up the rip.
  cdio_paranoia_modeset(d.paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  cdio_paranoia_seek(d.paranoia, first, SEEK_SET);

  ClearFileAttributes(output);
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) return -1;
  bool ok = WriteCdWavHeader(f, 0);
  const int32_t length = last - first + 1;
  // One progress step per hundredth: 15,000 sectors give a step every 150. Under 100 sectors the
  // threshold is never reached, so there is no step and no abort check.
  const int32_t thresh = length / 100 >= 1 ? length / 100 : length + 1;
  int32_t progress = 0;
  bool cancelled = false;
  OpenConverterProgress(PS(15267));
  for (int32_t i = 0; ok && i < length; ++i) {
    int16_t* sector = cdio_paranoia_read_limited(d.paranoia, nullptr, 20);
    if (!sector) {
      ok = false;
      break;
    }
    ok = std::fwrite(sector, 1, CDIO_CD_FRAMESIZE_RAW, f) == CDIO_CD_FRAMESIZE_RAW;
    if (++progress >= thresh) {
      progress = 0;
      StepConverterProgress();
      if (ConverterProgressWantsAbort()) cancelled = true;
    }
    if (cancelled) break;
  }
  CloseConverterProgress();
  if (ok && !cancelled) ok = WriteCdWavHeader(f, static_cast<uint32_t>(length) * CDIO_CD_FRAMESIZE_RAW);
  // Buffered data may fail to reach the disk only here, so a failed close also discards the rip.
  if (std::fclose(f) != 0) ok = false;
  if (!ok || cancelled) {
    std::remove(output.c_str());
    return -1;
  }
  return 0;
}

}  // namespace vx::conv
