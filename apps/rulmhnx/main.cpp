#include "converter/converter_console.h"

// Without a display the request runs without the window system; the forms
// (and Qt's widgets) are loaded only when they can be shown or a tool may
// ask in a dialog.
int main(int argc, char** argv) {
  if (vx::ConverterRunsWithoutDisplay(argc, argv)) {
    const int code = vx::RunConverterWithoutForms();
    if (code != vx::kConverterNeedsForms) return code;
  }
  return vx::RunConverterWithForms(argc, argv);
}
