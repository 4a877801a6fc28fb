#pragma once
// The folder that receives the files of tracks dragged out of the program.
#include <string>

namespace vx {

// The folder of the drag and drop options when it exists, else the program
// folder's "DragDrop" (stored back into the options); made when missing;
// ends in a slash.
std::string GetDragDropFolder();

}  // namespace vx
