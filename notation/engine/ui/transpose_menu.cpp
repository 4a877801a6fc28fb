/*
 * Builds the transposition menu and turns a chosen command number into three settings: the visual
 * transposition, the clef split and the capo value. ShowTransposeMenu drives the path: it fills
 * the menu, waits for a choice, hands the number to the handler and then has the guitar window and
 * the song windows refresh. Which item was picked is not recorded, since the check marks are
 * worked out from the current settings when the menu is built. The command numbers and the rows of
 * the instrument table therefore have to stay in step.
 */
#include "notation/engine/ui/transpose_menu.h"

#include <QAction>
#include <QMenu>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/window_handles.h"
#include "editing/refresh_after_edit.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/staff_object.h"
#include "settings/main_options.h"

namespace vx {

TTransposeMenuHooks TransposeMenuHooks;

namespace {

struct TInstrumentRow {
  int8_t Transpose;
  uint8_t ClefSplit;
};
// Rows 1..13 (row n is command 7000 + n, its caption message 13367 + n).
constexpr TInstrumentRow kInstruments[14] = {{0, 0},   {0, 48},  {0, 79},  {0, 60}, {-12, 79}, {2, 48},  {9, 48},
                                             {14, 48}, {21, 48}, {2, 48},  {2, 48}, {0, 108},  {12, 48}, {12, 108}};
// Indexed by note number modulo 12, with C at 0.
const char* const kNoteNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

QString Text(const std::string& s) { return QString::fromStdString(s); }

// A positive value is a capo fret, a negative one the number of semitones a guitar is tuned down,
// and 0 means neither.
void SetCapo(int8_t v) { MainOptions.SetShortInt(MainOpt::GuitarCapoFret, v); }

// The command travels in the action's data, where ShowTransposeMenu reads it back. An item becomes
// checkable only when it is also checked.
QAction* Item(QMenu* menu, const QString& caption, int command, bool checked = false) {
  QAction* a = menu->addAction(caption);
  a->setData(command);
  a->setObjectName(QStringLiteral("Transpose%1").arg(command));
  if (checked) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  return a;
}

}  // namespace

void NotifyTransposeChanged() {
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  if (TransposeMenuHooks.RedrawChordSheet) TransposeMenuHooks.RedrawChordSheet();
}

void BuildTransposeMenu(QMenu* menu) {
  const int8_t capo = GuitarCapo();
  QAction* head = Item(menu, Text(PS(33527)), 6998);
  head->setEnabled(false);
  // Row 0 stands for table entry 1 and command 7001; entry 0 of the table is not shown.
  for (int row = 0; row <= 12; ++row) {
    if (row == 3) Item(menu, Text(PS(33528)), 6999)->setEnabled(false);
    // The match is by value, so rows with the same pair, such as entries 5, 9 and 10 with 2 and
    // 48, are checked together.
    const bool checked =
        NotationSet.NotationTranspose == kInstruments[row + 1].Transpose && ClefSplit == kInstruments[row + 1].ClefSplit;
    Item(menu, Text(row == 0 ? PS(33529) : PS(13368 + row)), 7001 + row, checked);
  }
  menu->addSeparator();
  QMenu* capoMenu = menu->addMenu(Text(capo > 0 ? PS(33532) + std::to_string(capo) + "]" : PS(33533)));
  capoMenu->setObjectName("CapoMenu");
  if (capo > 0) {
    capoMenu->menuAction()->setCheckable(true);
    capoMenu->menuAction()->setChecked(true);
  }
  Item(capoMenu, Text(PS(33530)), 7050);
  capoMenu->addSeparator();
  for (int f = 1; f <= 16; ++f) Item(capoMenu, Text(PS(33531) + std::to_string(f)), 7050 + f, f == capo);
  menu->addSeparator();
  QMenu* down = menu->addMenu(Text(capo < 0 ? PS(33539) + std::to_string(-capo) + PS(33540) : PS(33541)));
  down->setObjectName("TunedDownMenu");
  if (capo < 0) {
    down->menuAction()->setCheckable(true);
    down->menuAction()->setChecked(true);
  }
  Item(down, Text(PS(33534)), 7080);
  down->addSeparator();
  for (int d = 1; d <= 8; ++d) {
    // The checked item has texts of its own (they read the same).
    const bool on = d == -capo;
    // 64 - d names the lowered string: d = 1 gives 63, which is 3 modulo 12 and so Eb; d = 8 gives
    // 56 and so Ab.
    Item(down, Text(PS(on ? 33535 : 33537) + std::to_string(d) + PS(on ? 33536 : 33538) + kNoteNames[(64 - d) % 12]),
         7080 + d, on);
  }
  menu->addSeparator();
  QMenu* any = menu->addMenu(Text(NotationSet.NotationTranspose != 0
                                      ? PS(33548) + std::to_string(NotationSet.NotationTranspose) + PS(33545)
                                      : PS(33547)));
  any->setObjectName("FreeTransposeMenu");
  if (NotationSet.NotationTranspose != 0) {
    any->menuAction()->setCheckable(true);
    any->menuAction()->setChecked(true);
  }
  Item(any, Text(PS(33542)), 7100);
  any->addSeparator();
  for (int s = 1; s <= 12; ++s) Item(any, Text(PS(33543) + std::to_string(s) + PS(33544)), 7100 + s);
  any->addSeparator();
  // The caption shows a negative amount while the command counts upwards, so -3 is command 7123.
  for (int s = 1; s <= 12; ++s) Item(any, Text(PS(33546) + std::to_string(-s) + PS(33544)), 7120 + s);
}

void HandleTransposeMenuCommand(int32_t command) {
  const int32_t b = command - 7000;
  // This return comes before the capo is cleared, so these numbers leave the settings as they are.
  if ((b >= 200 && b <= 204) || (b >= 300 && b <= 320) || b == 430 || (b >= 450 && b <= 465)) return;
  // The other commands start from no capo; the capo and tuned-down branches below store their own
  // value again.
  SetCapo(0);
  if (b == 50 || b == 80 || b == 100) {
    NotationSet.NotationTranspose = 0;
    ClefSplit = 48;
    NotifyTransposeChanged();
    ShowFlashMessage(10000, PS(33516));
  } else if (b >= 101 && b <= 140) {
    // Two runs of numbers share this branch: 7107 gives 107 - 100 = 7, and 7125 gives 120 - 125 =
    // -5.
    NotationSet.NotationTranspose = static_cast<int8_t>(b < 120 ? b - 100 : 120 - b);
    ClefSplit = 48;
    NotifyTransposeChanged();
    ShowFlashMessage(10000, PS(33517) + std::to_string(NotationSet.NotationTranspose) + PS(33518));
  } else if (b >= 81 && b <= 90) {
    const int d = b - 80;
    // An octave plus the lowered semitones: tuned down by 2 gives 14, with -2 stored as the capo
    // value.
    NotationSet.NotationTranspose = static_cast<int8_t>(12 + d);
    ClefSplit = 48;
    NotifyTransposeChanged();
    ShowFlashMessage(10000, PS(33519) + std::to_string(d) + PS(33908) + "\n" + PS(33520));
    SetCapo(static_cast<int8_t>(-d));
  } else if (b >= 51 && b <= 70) {
    const int f = b - 50;
    // The remainder keeps the result between 1 and 12: fret 3 gives 9, fret 12 gives 12 and fret
    // 14 gives 10.
    NotationSet.NotationTranspose = static_cast<int8_t>(12 - (f % 12));
    SetCapo(static_cast<int8_t>(f));
    ClefSplit = 48;
    NotifyTransposeChanged();
    ShowFlashMessage(10000, PS(33521) + std::to_string(f) + "\n" + PS(33522));
  } else if (b >= 1 && b <= 13) {
    NotationSet.NotationTranspose = kInstruments[b].Transpose;
    ClefSplit = kInstruments[b].ClefSplit;
    NotifyTransposeChanged();
    std::string text = PS(NotationSet.NotationTranspose != 0 ? 33523 : 33526) + PS(13367 + b);
    if (NotationSet.NotationTranspose != 0 && b == 12) text += "\n" + PS(33524);
    if (NotationSet.NotationTranspose != 0 && b == 13) text += "\n" + PS(33525);
    ShowFlashMessage(15000, text);
  }
}

void ShowTransposeMenu(const QPoint& at, QWidget* owner) {
  QMenu menu(owner);
  menu.setObjectName("TransposeMenu");
  BuildTransposeMenu(&menu);
  QAction* chosen = menu.exec(at);
  // The result is null when the menu is dismissed. The action belongs to the local menu, so its
  // number has to be read before this function returns.
  if (chosen && chosen->data().isValid()) HandleTransposeMenuCommand(chosen->data().toInt());
  // Once the menu is gone the guitar window re-reads the capo and every
  // song window redraws, whether or not an item was chosen.
  WaitDispatchingMessages(500);
  if (TransposeMenuHooks.ReconfigureGuitar) TransposeMenuHooks.ReconfigureGuitar();
  RefreshAfterEdit();
}

}  // namespace vx
