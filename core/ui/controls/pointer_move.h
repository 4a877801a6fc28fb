#pragma once
// Moves the mouse pointer for controls that keep it in place while dragging
// (text sliders, row drags). Where the platform cannot move it (offscreen,
// Wayland) nothing happens; tests install a recording stand-in.
#include <QPoint>
#include <functional>

namespace vx {

// Moves the pointer to a global position where the platform allows it;
// false when it stays where it is.
bool MovePointerTo(QPoint global);
// A stand-in that receives the moves instead (nil: the real pointer).
void SetPointerMover(std::function<void(QPoint)> mover);

}  // namespace vx
