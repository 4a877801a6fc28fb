#include "mainwindow/toolbar_options.h"

namespace vx {

TToolBarOptionsRec ToolBarOptions;

}  // namespace vx
