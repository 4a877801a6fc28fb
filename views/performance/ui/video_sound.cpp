/*
 * Plays a video's sound through the shared wave-file output in step with a TVideoPlayer. Follow()
 * compares the player's state with what is playing, then stops the sound, leaves it alone, or
 * decodes the file and starts it at the player's position. WaveDev is shared with other playback,
 * so the output counts as this object's only while WaveFileToPlay equals wav_, and Stop() leaves
 * another owner's playback running.
 */
#include "views/performance/ui/video_sound.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/base/wave_file.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_errors.h"
#include "platform/paths.h"
#include "views/performance/ui/video_player.h"

namespace vx {

TVideoSound::~TVideoSound() { Forget(); }

bool TVideoSound::Heard() const {
  return playing_ && WaveDev.WaveFilePlayMode.load() && WaveDev.WaveFileToPlay == wav_ && WaveDev.AudioOutputActive.load();
}

bool TVideoSound::Decode(const std::string& file) {
  // source_ is set before decoding, so a file that failed is remembered too: asked again, it finds
  // wav_ empty and returns false at once.
  if (file == source_) return !wav_.empty();
  Forget();
  source_ = file;
  error_.clear();
  const std::string folder = TempFolderPath();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string wav = folder + "VideoSound.wav";
  const int32_t r = media::DecodeFileToWav(file, wav);
  WaveFileInfoRec info{};
  if (r != media::kMediaOk || !ReadWaveFileInfo(wav, info) || info.SampleRate <= 0 || info.Channels == 0) {
    // A video without a sound track plays silent; the file is not tried again.
    error_ = r != media::kMediaOk ? media::MediaErrorText(r) : "the decoded sound cannot be read";
    std::filesystem::remove(wav, ec);
    return false;
  }
  wav_ = wav;
  rate_ = info.SampleRate;
  // Bits are rounded up to whole bytes: 16-bit stereo gives 2 * 2 = 4. StartAt multiplies whole
  // frames by this, so 1.5 s at 44100 Hz starts at byte 264600.
  blockAlign_ = std::max(1, info.Channels * ((info.Bits + 7) / 8));
  return true;
}

bool TVideoSound::StartAt(double seconds) {
  const int64_t frame = static_cast<int64_t>(std::floor(std::max(0.0, seconds) * rate_));
  playing_ = StartWaveFilePlayback(wav_, frame * blockAlign_);
  return playing_;
}

void TVideoSound::Follow(const TVideoPlayer& player, bool moved) {
  const bool wanted = player.Loaded() && player.Info().HasAudio && player.Playing() && !player.Mute() && std::fabs(player.Rate() - 1.0) < 1e-6 &&
                      (player.Duration() <= 0 || player.Position() < player.Duration());
  // The song (or another player) took the output: the sound is no longer ours.
  if (playing_ && !(WaveDev.WaveFilePlayMode.load() && WaveDev.WaveFileToPlay == wav_)) playing_ = false;
  if (!wanted) {
    Stop();
    return;
  }
  if (moved) ended_ = false;
  if (playing_ && !moved) {
    if (WaveDev.AudioOutputActive.load()) return;
    // The sound track ended before the pictures: silent until moved.
    Stop();
    // Set after Stop(), which clears the flag; the other way round the sound would start again at
    // the next Follow().
    ended_ = true;
    return;
  }
  if (ended_) return;
  if (!Decode(player.FileName())) return;
  StartAt(player.Position());
}

void TVideoSound::Stop() {
  if (playing_ && WaveDev.WaveFilePlayMode.load() && WaveDev.WaveFileToPlay == wav_) StopWaveFilePlayback();
  playing_ = false;
  ended_ = false;
}

void TVideoSound::Forget() {
  // Must come before wav_ is cleared, since Stop() recognises its own playback by that name.
  Stop();
  std::error_code ec;
  if (!wav_.empty()) std::filesystem::remove(wav_, ec);
  wav_.clear();
  source_.clear();
  error_.clear();
}

}  // namespace vx
