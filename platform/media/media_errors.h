#pragma once
// Result codes of the decoding and encoding layer. The decoder's codes are the
// ones the program reports to the user (with their texts below); the encoder's
// name the step at which an encoder could not be set up.
#include <cstdint>
#include <string>

namespace vx::media {

constexpr int32_t kMediaOk = 0;
constexpr int32_t kMediaCreateFailed = -1000;   // no decoder object
constexpr int32_t kMediaNotRecognized = -1001;  // missing file, unknown format, no audio stream
constexpr int32_t kMediaDestLocked = -1002;     // destination cannot be created
constexpr int32_t kMediaHeaderWrite = -1003;    // destination header cannot be written
constexpr int32_t kMediaDataWrite = -1004;      // destination audio cannot be written
constexpr int32_t kMediaDecodeFailed = -1005;   // source audio cannot be decoded
// The stream's rate or channels are more than a WAV file's header can hold
// (decoded to 16 bits); Format() still tells them.
constexpr int32_t kMediaFormatTooLarge = -1006;

constexpr int32_t kEncoderMissing = -2;        // no such encoder or output container here
constexpr int32_t kEncoderRefused = -3;        // the encoder refused rate, channels or bit rate
constexpr int32_t kEncoderOutputRefused = -4;  // the output file cannot be created
constexpr int32_t kEncoderWriteFailed = -5;    // encoding or writing failed midway

// English text of a decoder code ("" for 0 and unknown codes).
std::string MediaErrorText(int32_t code);

}  // namespace vx::media
