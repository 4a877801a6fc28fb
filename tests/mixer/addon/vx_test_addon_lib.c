// A test add-on library: LaunchTheDialog writes the arguments it got, one
// call per line, to the file named by VX_TEST_ADDON_REPORT.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static int calls = 0;

__attribute__((visibility("default"))) void LaunchTheDialog(intptr_t mainWindow, int32_t channel, intptr_t midiOut,
                                                            uint8_t* captureBuffer, int32_t one, int32_t language) {
  const char* path = getenv("VX_TEST_ADDON_REPORT");
  FILE* f = path ? fopen(path, "a") : NULL;
  if (!f) return;
  ++calls;
  fprintf(f, "call %d window %ld channel %d out %ld buffer %d one %d language %d\n", calls, (long)mainWindow,
          channel, (long)midiOut, captureBuffer != NULL, one, language);
  fclose(f);
}
