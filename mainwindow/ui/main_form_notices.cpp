/*
 * Ties a song notice subscription to the life of its window, and passes each main window notice
 * through the parts in a fixed order, after any window refresh.
 */
#include "mainwindow/ui/main_form_notices.h"

#include <QObject>

#include "mainwindow/song_refresh.h"

namespace vx {

void FollowSongNotices(QObject* window, TSongListener listener) {
  const int32_t token = SubscribeSongNotice(std::move(listener));
  // The connection holds its own copy of the token, which ends the subscription.
  QObject::connect(window, &QObject::destroyed, [token] { UnsubscribeSongNotice(token); });
}

void MainFormNoticed(const TSongNotice& n) {
  if (n.What == TSongChange::Tracks && n.Kind == kNoticeSongViewsChanged) RefreshWindowsAfterEdit();
  TransportNoticed(n);
  MenuCommandsNoticed(n);
  CountInBoxNoticed(n);
  ChorusBarsNoticed(n);
  LevelMetersNoticed(n);
  TrackMetersNoticed(n);
  KeyboardNoticed(n);
  JukeboxNoticed(n);
  EditWindowsNoticed(n);
  PluginWindowsNoticed(n);
  TranzportNoticed(n);
}

}  // namespace vx
