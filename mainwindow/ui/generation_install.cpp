#include "mainwindow/ui/generation_install.h"

#include "accompaniment/generator_bridge.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "songfiles/accomp_tables.h"

namespace vx {

void InstallGeneration() {
  GenerationChoosers.SoloistName = [](int number) { return GetSoloistNameA(GeneratorFolderPath(), number, false); };
}

}  // namespace vx
