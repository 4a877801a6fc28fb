#pragma once
// The start-up picture: shown before the main window is made, with the
// program's version on a strip below it, and kept up for at least 1.5 s
// without holding the start-up back.
#include <cstdint>

class QPixmap;
class QWidget;

namespace vx {

// Centres the picture on the screen (a mouse pointer over it moves to its
// bottom-right corner) and shows it.
void ShowSplashScreen();
// now: at once; else once 1,500 ms have passed since it was shown (a timer
// hides it; the caller goes on). Nothing happens when it is not shown.
void HideSplashScreen(bool now);
// The picture while it is up (nil otherwise), and the clock times of its
// showing and hiding (timeGetTime; 0 before).
QWidget* SplashScreen();
uint32_t SplashShownAt();
uint32_t SplashHiddenAt();
// The picture alone (without the version strip), as the About box shows it.
QPixmap StartupPicture();

}  // namespace vx
