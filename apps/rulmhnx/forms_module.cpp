// The converter program's forms as a module rulmhnx opens when it shows
// them (converter/converter_console.h).
#include "converter/ui/converter_program.h"

extern "C" __attribute__((visibility("default"))) int vx_converter_forms_main(int argc, char** argv) {
  return vx::RunConverterProgram(argc, argv);
}
