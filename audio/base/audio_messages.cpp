/*
 * Looks up message texts by id and hands them to the error-box hook, with an empty caption for
 * plain messages.
 */
#include "audio/base/audio_messages.h"

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"

namespace vx {

void ShowAppMessageId(int id) { ShowAppMessage(PS(id)); }

void ShowAppMessage(const std::string& text) { ShowErrorBox(text, std::string()); }

void ShowAudioErrorBox(const std::string& text) { ShowErrorBox(text, PS(28)); }

}  // namespace vx
