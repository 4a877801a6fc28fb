#include "song/song_notice.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vx {

namespace {

struct TListenerEntry {
  int32_t Token;
  // Shared so that a listener running while the list changes stays alive.
  std::shared_ptr<const TSongListener> Listener;
};

std::vector<TListenerEntry> Listeners;
int32_t LastToken = 0;
// Nesting of NotifySong: entries are only erased when no delivery runs.
int32_t DeliveryDepth = 0;

void EraseUnsubscribed() {
  Listeners.erase(std::remove_if(Listeners.begin(), Listeners.end(), [](const TListenerEntry& e) { return !e.Listener; }),
                  Listeners.end());
}

}  // namespace

int32_t SubscribeSongNotice(TSongListener listener) {
  if (!listener) return 0;
  const int32_t token = ++LastToken;
  Listeners.push_back({token, std::make_shared<const TSongListener>(std::move(listener))});
  return token;
}

void UnsubscribeSongNotice(int32_t token) {
  if (token <= 0) return;
  for (TListenerEntry& e : Listeners)
    if (e.Token == token) e.Listener.reset();
  if (DeliveryDepth == 0) EraseUnsubscribed();
}

void NotifySong(const TSongNotice& notice) {
  ++DeliveryDepth;
  // Listeners subscribed during this delivery are past the end and hear the next one.
  const size_t count = Listeners.size();
  for (size_t i = 0; i < count && i < Listeners.size(); ++i) {
    std::shared_ptr<const TSongListener> listener = Listeners[i].Listener;
    if (listener) (*listener)(notice);
  }
  if (--DeliveryDepth == 0) EraseUnsubscribed();
}

void NotifySong(TSongChange what, int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d) {
  TSongNotice n;
  n.What = what;
  n.Kind = kind;
  n.A = a;
  n.B = b;
  n.C = c;
  n.D = d;
  NotifySong(n);
}

int32_t SongListenerCount() {
  return static_cast<int32_t>(
      std::count_if(Listeners.begin(), Listeners.end(), [](const TListenerEntry& e) { return e.Listener != nullptr; }));
}

}  // namespace vx
