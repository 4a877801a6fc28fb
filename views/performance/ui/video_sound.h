#pragma once
// The video's own sound: decoded once to a wave file in the temp folder and
// played on output port 1 through the wave-file block cycle, from the
// player's position, while the window plays the file unmuted on its own. The
// song takes the output back whenever it plays (it carries the audio then).
#include <cstdint>
#include <string>

namespace vx {

class TVideoPlayer;

class TVideoSound {
 public:
  ~TVideoSound();
  // Brings the sound in line with the player: heard from its position while
  // it plays unmuted at full speed, silent otherwise. `moved`: the position
  // jumped, so a sound that plays starts again there.
  void Follow(const TVideoPlayer& player, bool moved);
  // Silences the sound; the decoded copy is kept for the next play.
  void Stop();
  // The file is closed: silences it and deletes the decoded copy.
  void Forget();
  // The sound plays on the output now.
  bool Heard() const;
  // Why the file's sound cannot be played (empty: it can, or was not tried).
  const std::string& LastError() const { return error_; }

 private:
  bool Decode(const std::string& file);
  bool StartAt(double seconds);

  std::string source_;  // the file whose sound is decoded
  std::string wav_;
  std::string error_;
  int32_t rate_ = 0;
  int32_t blockAlign_ = 1;
  bool playing_ = false;
  bool ended_ = false;  // played to the end of its track while the pictures go on
};

}  // namespace vx
