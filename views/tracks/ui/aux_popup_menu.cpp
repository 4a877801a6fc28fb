/*
 * Offers the eight aux buses for one send of one track. The opener's tag is decoded when the menu
 * is about to show, and the resulting track and send stay in members until a click writes the bus
 * to the mixer table. Init has to run before the first popup, which uses the actions it creates.
 */
#include "views/tracks/ui/aux_popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "song/mixer_table.h"
#include "song/shared_globals.h"

namespace vx {

TAuxPopupMenuFrame::TAuxPopupMenuFrame(QWidget* owner, void (*changed)(int32_t track))
    : QObject(owner), changed_(changed) {
  setObjectName("TAuxPopupMenuFrame");
  AuxPopupMenu = new QMenu(owner);
  AuxPopupMenu->setObjectName("AuxPopupMenu");
  connect(AuxPopupMenu, &QMenu::aboutToShow, this, [this] { AuxPopupMenuPopup(); });
}

void TAuxPopupMenuFrame::Init() {
  for (int b = 1; b <= 8; ++b) {
    QAction* a = AuxPopupMenu->addAction(QString("Aux %1").arg(b));
    a->setObjectName(QString("Aux%1").arg(b) + "1");
    a->setCheckable(true);
    a->setProperty("tag", b);
    AuxItems[static_cast<size_t>(b - 1)] = a;
    connect(a, &QAction::triggered, this, [this, b] { Aux11Click(b); });
  }
}

bool TAuxPopupMenuFrame::AuxBusUsedByOtherSend(int32_t track, int32_t send, int32_t bus) {
  if (track < 1 || track > 48) return false;
  for (int s = 1; s <= 4; ++s)
    if (s != send && Song.MixerTable.AuxSendBus[s - 1][track - 1] == bus) return true;
  return false;
}

void TAuxPopupMenuFrame::AuxPopupMenuPopup() {
  // Tag 100 gives slot 99 / 48 + 1 = 3 and track 99 % 48 + 1 = 4. The clamp turns an unset tag
  // into track 1, send 1.
  const int g = std::clamp(AuxPopupMenu->property("tag").toInt(), 1, 192);
  AuxRoutingSlot = (g - 1) / 48 + 1;
  PopupTrackingNumber = (g - 1) % 48 + 1;
  const int current = Song.MixerTable.AuxSendBus[AuxRoutingSlot - 1][PopupTrackingNumber - 1];
  for (int b = 1; b <= 8; ++b) {
    QAction* a = AuxItems[static_cast<size_t>(b - 1)];
    a->setChecked(current == b);
    // A bus fed by another send of this track is greyed, so two sends cannot be pointed at the
    // same bus here.
    a->setEnabled(!AuxBusUsedByOtherSend(PopupTrackingNumber, AuxRoutingSlot, b));
  }
}

void TAuxPopupMenuFrame::Aux11Click(int bus) {
  Song.MixerTable.AuxSendBus[AuxRoutingSlot - 1][PopupTrackingNumber - 1] = static_cast<uint8_t>(bus);
  Song.SongModified = true;
  if (changed_) changed_(PopupTrackingNumber);
}

}  // namespace vx
