/*
 * Turns the decoder's result codes into the English sentences shown to the user, through one
 * switch without any state.
 */
#include "platform/media/media_errors.h"

namespace vx::media {

std::string MediaErrorText(int32_t code) {
  switch (code) {
    case kMediaCreateFailed: return "Could not create the file decoder object.";
    case kMediaNotRecognized: return "The file decoder does not recognize this file.";
    case kMediaDestLocked: return "The destination file is locked.";
    case kMediaHeaderWrite: return "Could not write to the destination file.";
    case kMediaDataWrite: return "Could not write the destination file audio data.";
    case kMediaDecodeFailed: return "Could not decode the source file audio data.";
    case kMediaFormatTooLarge: return "The file's sample rate or channels are more than a WAV file can hold.";
    // The encoder's codes, -2 to -5, also end up here and give an empty text.
    default: return "";
  }
}

}  // namespace vx::media
