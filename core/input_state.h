#pragma once
// The mouse cursor and key states, for logic code as well as windows. They
// reach the toolkit through the UI services (core/ui_services.h); without
// them the cursor is only remembered and no key reads as down.
#include <cstdint>

namespace vx {

// Standard cursor ids.
constexpr uint32_t IDC_ARROW = 32512;
constexpr uint32_t IDC_IBEAM = 32513;
constexpr uint32_t IDC_WAIT = 32514;
constexpr uint32_t IDC_CROSS = 32515;
constexpr uint32_t IDC_UPARROW = 32516;
constexpr uint32_t IDC_SIZENWSE = 32642;
constexpr uint32_t IDC_SIZENESW = 32643;
constexpr uint32_t IDC_SIZEWE = 32644;
constexpr uint32_t IDC_SIZENS = 32645;
constexpr uint32_t IDC_SIZEALL = 32646;
constexpr uint32_t IDC_NO = 32648;
constexpr uint32_t IDC_HAND = 32649;
constexpr uint32_t IDC_APPSTARTING = 32650;
constexpr uint32_t IDC_HELP = 32651;

// Virtual key codes that KeyIsDown knows besides letters ('A'-'Z') and digits ('0'-'9').
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;


// Shows the standard cursor and returns the one shown before. While
// CursorBusy answers true (a song generation runs) every cursor asked for
// is the hourglass.
uint32_t ChangeCursor(uint32_t cursorId);
extern bool (*CursorBusy)();
bool ShiftIsDown();
bool CtrlIsDown();
bool KeyIsDown(int virtualKey);
// Ctrl as the main thread saw it at its last NoteModifierKeys
// (the main window's 10 ms timer), for threads that may not ask the toolkit,
// such as the audio mix.
void NoteModifierKeys();
bool CtrlWasDown();

}  // namespace vx
