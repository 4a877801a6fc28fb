#pragma once
// File > Save as Selfpart: the current audio track (or its highlighted
// stretch) becomes a take of a user-made accompaniment part in a folder of
// the Selfparts folder, with the accompaniment program's song file for it
// and its settings files.

class QWidget;

namespace vx {

void SaveTrackAsSelfpart(QWidget* parent);

}  // namespace vx
