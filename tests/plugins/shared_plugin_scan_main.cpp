// vx_test_plugin_scan: makes the shared plug-in scan (shared_plugin_scan.h):
// the program's first full scan, into the program folder under VXW_HOME. A
// program of its own, started from test cases whose windows, audio and timer
// threads run: a forked copy of such a process may wait for ever on a lock
// one of them held.
#include "plugins/plugin_list.h"

int main() {
  vx::TPlugList list(2);
  return 0;
}
