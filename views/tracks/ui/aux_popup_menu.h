#pragma once
// The aux-send menu (TAuxPopupMenuFrame): which of the aux buses 1-8 one of
// a track's four sends feeds. The opener sets the menu's "tag" property to
// track + 48 x (send - 1).
#include <QObject>
#include <array>
#include <cstdint>

class QAction;
class QMenu;

namespace vx {

class TAuxPopupMenuFrame : public QObject {
  Q_OBJECT
 public:
  // The notice and strip refresh go to the owner after a change.
  explicit TAuxPopupMenuFrame(QWidget* owner, void (*changed)(int32_t track));
  void Init();
  void AuxPopupMenuPopup();
  void Aux11Click(int bus);
  // Send s of track t uses bus b already (another send than s).
  static bool AuxBusUsedByOtherSend(int32_t track, int32_t send, int32_t bus);

  QMenu* AuxPopupMenu = nullptr;
  std::array<QAction*, 8> AuxItems{};
  int32_t PopupTrackingNumber = 1;
  int32_t AuxRoutingSlot = 1;

 private:
  void (*changed_)(int32_t track);
};

}  // namespace vx
