#pragma once
// The edit items of an audio edit window that the transport's state governs.
namespace vx {

class TAudioEditWindow;

// Cut, Paste, One-track Paste and Delete (menu items and keys) are usable
// only while the song is stopped: the main window sets them when the
// transport starts and stops. Copy stays usable.
void EnableAudioEditItems(TAudioEditWindow& window, bool enabled);
bool AudioEditItemsEnabled(const TAudioEditWindow& window);

}  // namespace vx
