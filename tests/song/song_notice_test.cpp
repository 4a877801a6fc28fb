/*
 * Exercises the list of song listeners: subscribing returns a token, NotifySong calls the
 * listeners one after another before it returns, and the token ends the subscription. The order of
 * calls is checked through the shared Heard list, which the recording listeners fill. The harder
 * cases change the list or send another notice while one is being delivered. The fixture clears
 * Heard before a test and fails a test that leaves a subscription behind.
 */
#include "song/song_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

std::vector<std::string> Heard;

// The name is copied into the listener, so it stays valid after the caller's string is gone. An
// entry is the name, a colon and the number of the kind.
TSongListener Recorder(const std::string& name) {
  return [name](const TSongNotice& n) { Heard.push_back(name + ":" + std::to_string(n.Kind)); };
}

class SongNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    Heard.clear();
    // Counted rather than taken as zero, so that listeners subscribed before the test do not
    // disturb the check in TearDown.
    base = SongListenerCount();
  }
  void TearDown() override { EXPECT_EQ(SongListenerCount(), base) << "a test left a listener behind"; }
  int32_t base = 0;
};

TEST_F(SongNotice, ListenersHearNoticesInTheOrderTheySubscribed) {
  const int32_t a = SubscribeSongNotice(Recorder("a"));
  const int32_t b = SubscribeSongNotice(Recorder("b"));
  ASSERT_GT(a, 0);
  ASSERT_NE(a, b);
  NotifySong(TSongChange::TransportState, kNoticeMenuEnable, 1);
  UnsubscribeSongNotice(a);
  NotifySong(TSongChange::Position, kNoticePositionTick);
  UnsubscribeSongNotice(b);
  UnsubscribeSongNotice(b);  // spent tokens and unknown ones are ignored
  UnsubscribeSongNotice(0);
  UnsubscribeSongNotice(987654);
  NotifySong(TSongChange::Position, kNoticePositionTick);
  const std::vector<std::string> expected = {"a:" + std::to_string(kNoticeMenuEnable),
                                             "b:" + std::to_string(kNoticeMenuEnable),
                                             "b:" + std::to_string(kNoticePositionTick)};
  EXPECT_EQ(Heard, expected);
  EXPECT_EQ(SubscribeSongNotice(nullptr), 0) << "an empty listener is not subscribed";
}

TEST_F(SongNotice, NoticeCarriesItsValues) {
  TSongNotice heard;
  const int32_t t = SubscribeSongNotice([&heard](const TSongNotice& n) { heard = n; });
  NotifySong(TSongChange::Notes, kNoticeKeyboardNote, 3, 0x92, 60, 100);
  // The listener writes to a local variable by reference and must be gone before that variable is.
  UnsubscribeSongNotice(t);
  EXPECT_EQ(heard.What, TSongChange::Notes);
  EXPECT_EQ(heard.Kind, kNoticeKeyboardNote);
  EXPECT_EQ(heard.A, 3);
  EXPECT_EQ(heard.B, 0x92);
  EXPECT_EQ(heard.C, 60);
  EXPECT_EQ(heard.D, 100);
  EXPECT_EQ(heard.Event, nullptr);
}

// A window that closes while a notice is delivered: it unsubscribes itself,
// or a listener before it closes another one; neither may be called again,
// and the listener object that is running stays alive until it returns.
TEST_F(SongNotice, ListenersMayUnsubscribeAndSubscribeDuringANotice) {
  // Static, because the listeners capture no tokens and read them when called; victim gets its
  // value after closer has been subscribed.
  static int32_t self = 0, victim = 0, added = 0;
  static std::string captured;
  captured = "still here";
  // The text is read after the listener has unsubscribed itself, so destroying the lambda at that
  // moment would leave a dead string.
  self = SubscribeSongNotice([text = captured](const TSongNotice&) {
    UnsubscribeSongNotice(self);  // the window closes itself
    Heard.push_back("self saw " + text);
  });
  const int32_t closer = SubscribeSongNotice([](const TSongNotice& n) {
    Heard.push_back("closer");
    if (n.Kind == kNoticeVideoStopped) {
      UnsubscribeSongNotice(victim);
      if (added == 0) added = SubscribeSongNotice(Recorder("added"));
    }
  });
  victim = SubscribeSongNotice(Recorder("victim"));
  NotifySong(TSongChange::TransportState, kNoticeVideoStopped);
  EXPECT_EQ(Heard, (std::vector<std::string>{"self saw still here", "closer"}))
      << "the closed listener is skipped; the new one waits for the next notice";
  Heard.clear();
  NotifySong(TSongChange::TransportState, kNoticeBigClock);
  EXPECT_EQ(Heard, (std::vector<std::string>{"closer", "added:" + std::to_string(kNoticeBigClock)}));
  // Self and victim have already been unsubscribed during the first notice, so two tokens remain
  // to be released.
  UnsubscribeSongNotice(closer);
  UnsubscribeSongNotice(added);
  added = 0;
}

// A listener that sends a notice of its own: the inner notice reaches every
// listener before the outer one goes on.
TEST_F(SongNotice, NestedNoticesAreDeliveredInFull) {
  const int32_t outer = SubscribeSongNotice([](const TSongNotice& n) {
    Heard.push_back("first:" + std::to_string(n.Kind));
    // The inner notice has another kind, which keeps this listener from calling itself without
    // end.
    if (n.Kind == kNoticeTempoShown) NotifySong(TSongChange::Position, kNoticeDisplaysChanged, 16);
  });
  const int32_t second = SubscribeSongNotice(Recorder("second"));
  NotifySong(TSongChange::TempoMeter, kNoticeTempoShown);
  const std::vector<std::string> expected = {
      "first:" + std::to_string(kNoticeTempoShown), "first:" + std::to_string(kNoticeDisplaysChanged),
      "second:" + std::to_string(kNoticeDisplaysChanged), "second:" + std::to_string(kNoticeTempoShown)};
  EXPECT_EQ(Heard, expected);
  UnsubscribeSongNotice(outer);
  UnsubscribeSongNotice(second);
}

TEST_F(SongNotice, SubscriptionEndsWithItsOwner) {
  {
    TSongNoticeSubscription window(Recorder("window"));
    EXPECT_TRUE(window.Active());
    EXPECT_EQ(SongListenerCount(), base + 1);
    // Moving hands the subscription over without adding a second listener, and the end of the
    // block then releases it once, through moved.
    TSongNoticeSubscription moved = std::move(window);
    EXPECT_FALSE(window.Active());
    NotifySong(TSongChange::Mixer, kNoticeLevelMetersReset);
  }
  NotifySong(TSongChange::Mixer, kNoticeLevelMetersReset);
  EXPECT_EQ(Heard, std::vector<std::string>{"window:" + std::to_string(kNoticeLevelMetersReset)});
}

}  // namespace
}  // namespace vx
