#pragma once
// How the audio engine's logic shows its messages: plain boxes and error
// boxes (caption "Error") through the window layer's error-box hook.
#include <string>

namespace vx {

// A plain message box with the text of a message id.
void ShowAppMessageId(int id);
void ShowAppMessage(const std::string& text);
// An error box captioned with message 28.
void ShowAudioErrorBox(const std::string& text);

}  // namespace vx
