#include "converter/ui/converter_program.h"

int main(int argc, char** argv) { return vx::RunConverterProgram(argc, argv); }
