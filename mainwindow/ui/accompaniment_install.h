#pragma once
// What the program reaches of the accompaniment program: its song files
// through File > Open, the request cycle's hold on the main window, closing
// while a request waits, and Save As in its song format.
namespace vx {

void InstallAccompaniment();

}  // namespace vx
