#pragma once
// The vocal-synthesis program: reads a request naming a MusicXML melody with
// lyrics, sings each note's syllable with espeak-ng, brings it to the note's
// pitch (the pitch detector measures what espeak sang, Rubber Band shifts it)
// and to the note's length, adds vibrato and a formant shift, places it at the
// note's time and writes a 44,100 Hz 16-bit mono WAV file and a reply.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::vocal {

constexpr int kSampleRate = 44100;

// The request file, "key=value" lines.
struct TVocalRequest {
  std::string XMLName;
  std::string DesiredOutputName;
  int Language = 1;  // 1 English, 2 Japanese
  int Vocalist = 1;  // 1..5
  double GenderParam = 0.55;
  double VibratoIntensity = 1.0;
  int PitchShift = 0;
  uint64_t ParentWindow = 0;
};

// Reads the request; false with the reason in `error` when the file cannot be
// read or a value is missing or out of range.
bool ReadVocalRequest(const std::string& file, TVocalRequest& request, std::string& error);

// The reply the calling program reads.
struct TVocalReply {
  int Error = 0;  // 0 success
  std::string ErrorString = "Success";
  std::string OutputName;
};
std::string FormatVocalReply(const TVocalReply& reply);
// Writes the reply beside itself first and renames it into place.
bool WriteVocalReply(const std::string& file, const TVocalReply& reply);

// Error numbers of the reply.
enum : int {
  kErrRequest = 1,  // the request cannot be read
  kErrScore = 2,    // the score cannot be read or holds no note
  kErrVoice = 3,    // the speech library or the voice is missing
  kErrOutput = 4,   // the result cannot be written
  kErrCancelled = 5,
};

// One sung note of the melody.
struct TSungNote {
  double Start = 0.0;   // seconds from the score's start
  double Length = 0.0;  // seconds
  int Pitch = 60;       // MIDI note number
  std::string Syllable;
};

// The first part's notes with their lyrics: chord members after the first
// are left out, tied notes joined, <backup>/<forward> followed, the tempo
// taken from <sound tempo> (120 until one is given). False with the reason
// when the file is no MusicXML score.
bool ReadSungMelody(const std::string& file, std::vector<TSungNote>& notes, std::string& error);

// The espeak-ng voice name for the request's language and vocalist.
std::string VoiceNameFor(int language, int vocalist);
// The syllable sung for a note without a lyric.
std::string DefaultSyllable(int language);

// Sings the notes into a mono signal at 44,100 Hz. False with the reason when
// the speech library or the voice is missing, or `cancel` was set.
bool SingMelody(const std::vector<TSungNote>& notes, const TVocalRequest& request, std::vector<float>& out,
                std::string& error, const std::atomic<bool>* cancel = nullptr);

// Writes a 44,100 Hz 16-bit mono WAV file (through a temporary file renamed
// into place, so a failure never leaves half a file under the name).
bool WriteMonoWave(const std::string& file, const std::vector<float>& samples);

// The whole request: reads it and the score, sings, writes the result and
// returns the reply (also written to replyFile when that is not empty).
TVocalReply RunVocalRequest(const std::string& requestFile, const std::string& replyFile,
                            const std::atomic<bool>* cancel = nullptr, TVocalRequest* requestOut = nullptr);

}  // namespace vx::vocal
