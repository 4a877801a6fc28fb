// Test devices: capture outputs that record every message with its time, and
// loopback inputs that the program feeds itself.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/devices/midi_driver.h"

namespace vx::midi_detail {

namespace {

// Slots 0..kFileSlot - 1 are the in-process capture outputs; the last one
// belongs to the capture output that also writes a file.
constexpr int kFileSlot = 32;
constexpr int kSlots = kFileSlot + 1;

// Kept apart from the driver object, so the records and the time origin survive closing and
// reopening the device.
struct TCaptureSlot {
  std::mutex Lock;
  std::vector<CapturedMidiRec> Records;
  int64_t FirstOpenUs = -1;  // times count from the first open in the process
  bool FileStarted = false;  // the file is emptied by the first open only
  int Fd = -1;
};

// Never freed, and the index is not checked here: callers must pass 0 to kSlots - 1.
TCaptureSlot& Slot(int i) {
  static auto* slots = new TCaptureSlot[kSlots];
  return slots[i];
}

// Each byte becomes a space and two hex digits, high half first: time 1500 with bytes 0x90 0x3C
// 0x64 gives "1500 90 3C 64" and a newline.
std::string FormatLine(int64_t timeUs, const uint8_t* bytes, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line = std::to_string(timeUs);
  for (size_t i = 0; i < n; ++i) {
    line += ' ';
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 15];
  }
  line += '\n';
  return line;
}

class TCaptureOut : public TMidiOutDriver {
 public:
  TCaptureOut(int slot, std::string file) : SlotIndex(slot), File(std::move(file)) {}

  bool Open(std::string& why) override {
    TCaptureSlot& s = Slot(SlotIndex);
    std::lock_guard<std::mutex> g(s.Lock);
    if (!File.empty()) {
      // FileStarted is set only after a successful open, so a failed first attempt still leaves
      // the emptying to the next one. Later opens append.
      int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (s.FileStarted ? 0 : O_TRUNC);
      s.Fd = ::open(File.c_str(), flags, 0644);
      if (s.Fd < 0) {
        why = "cannot write the capture file " + File + ": " + std::strerror(errno);
        return false;
      }
      s.FileStarted = true;
    }
    // A reopened device goes on counting from its first open, so times do not start over.
    if (s.FirstOpenUs < 0) s.FirstOpenUs = MicroTime();
    return true;
  }

  void Close() override {
    TCaptureSlot& s = Slot(SlotIndex);
    std::lock_guard<std::mutex> g(s.Lock);
    if (s.Fd >= 0) ::close(s.Fd);
    s.Fd = -1;
  }

  bool Send(const uint8_t* bytes, size_t n, bool runningStatus) override {
    TCaptureSlot& s = Slot(SlotIndex);
    std::lock_guard<std::mutex> g(s.Lock);
    CapturedMidiRec rec;
    // Taken under the lock, so records and file lines are stored in the order their times were
    // read.
    rec.TimeUs = MicroTime() - s.FirstOpenUs;
    rec.Bytes.assign(bytes, bytes + n);
    rec.RunningStatus = runningStatus;
    if (s.Fd >= 0) {
      std::string line = FormatLine(rec.TimeUs, bytes, n);
      // A short write counts as a failure too, and the message is then not added to the records
      // either.
      if (::write(s.Fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    }
    s.Records.push_back(std::move(rec));
    return true;
  }

 private:
  int SlotIndex;
  std::string File;
};

// Feed puts messages in a queue and the object's own thread hands them to the sink, so callbacks
// run on a different thread from the feeder.
class TLoopbackIn : public TMidiInDriver {
 public:
  bool Open(TMidiInSink* sink, std::string& why) override {
    // Must be set before the thread starts, as Run uses it without checking.
    Sink = sink;
    Thread = std::thread([this] { Run(); });
    return true;
  }

  void Close() override {
    {
      std::lock_guard<std::mutex> g(Lock);
      // Changed under the lock so that Run cannot miss it between testing its condition and going
      // to sleep. It is never cleared, so an object serves a single Open.
      Stop = true;
    }
    Wake.notify_all();
    // Releases a feeder still waiting in Feed, which would otherwise sit out its timeout.
    Delivered.notify_all();
    // Waits for a delivery in progress; after this the sink is not called again.
    if (Thread.joinable()) Thread.join();
  }

  bool Feed(const std::vector<uint8_t>& bytes, int64_t timeUs) override {
    {
      std::lock_guard<std::mutex> g(Lock);
      if (Stop) return false;
      Queue.emplace_back(bytes, timeUs);
    }
    Wake.notify_all();
    // The feeder waits until the input thread has handed the message on, so a
    // test sees its effect however loaded the machine is.
    std::unique_lock<std::mutex> g(Lock);
    // Busy is needed because Run empties the queue before it delivers. The wait covers the whole
    // queue, not just this message, and the result is true even if five seconds pass first.
    Delivered.wait_for(g, std::chrono::seconds(5), [&] { return Stop || (Queue.empty() && !Busy); });
    return true;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> g(Lock);
    for (;;) {
      Wake.wait(g, [&] { return Stop || !Queue.empty(); });
      // Tested before the queue, so messages still waiting at close are dropped.
      if (Stop) return;
      auto item = std::move(Queue.front());
      Queue.pop_front();
      Busy = true;
      // Unlocked during delivery, so other threads can queue messages or request a stop while the
      // callback runs.
      g.unlock();
      Sink->Receive(item.first.data(), item.first.size(), item.second);
      g.lock();
      // Cleared under the lock before the notification, so a woken feeder sees the finished state.
      Busy = false;
      Delivered.notify_all();
    }
  }

  TMidiInSink* Sink = nullptr;
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Delivered;
  bool Busy = false;
  std::deque<std::pair<std::vector<uint8_t>, int64_t>> Queue;
  bool Stop = false;
  std::thread Thread;
};

}  // namespace

// Names count from 1 while slots count from 0: "Capture Out 1" uses slot 0 when no file is
// written.
void AddCaptureDevices(TMidiDeviceSet& set, const std::string& fileName, int outCount, int inCount) {
  std::vector<std::string> outs, ins;
  for (int i = 0; i < outCount; ++i) outs.push_back("Capture Out " + std::to_string(i + 1));
  for (int i = 0; i < inCount; ++i) ins.push_back("Loopback In " + std::to_string(i + 1));
  AddNamedCaptureDevices(set, fileName, outs, ins);
}

void AddNamedCaptureDevices(TMidiDeviceSet& set, const std::string& fileName, const std::vector<std::string>& outNames,
                            const std::vector<std::string>& inNames) {
  // Names beyond the first 32 are ignored, as the slot after those is kept for the file output.
  for (size_t i = 0; i < outNames.size() && i < static_cast<size_t>(kFileSlot); ++i) {
    TMidiOutEntry e;
    e.Name = outNames[i];
    // Without a file, two names get slots 0 and 1. With one, only the first name is used, with
    // slot 32 and key "capture:32", and the loop ends.
    int slot = fileName.empty() ? static_cast<int>(i) : kFileSlot;
    e.Key = "capture:" + std::to_string(slot);
    e.CaptureIndex = slot;
    e.Make = [slot, fileName] { return std::make_unique<TCaptureOut>(slot, fileName); };
    set.Outs.push_back(std::move(e));
    if (!fileName.empty()) break;
  }
  for (size_t i = 0; i < inNames.size(); ++i) {
    TMidiInEntry e;
    e.Name = inNames[i];
    e.Key = "loopback:" + std::to_string(i);
    e.Make = [] { return std::make_unique<TLoopbackIn>(); };
    set.Ins.push_back(std::move(e));
  }
}

// Returns a copy made under the lock, so the caller can read it while recording goes on. A slot
// out of range gives an empty list.
std::vector<CapturedMidiRec> CaptureStoreGet(int slot) {
  if (slot < 0 || slot >= kSlots) return {};
  std::lock_guard<std::mutex> g(Slot(slot).Lock);
  return Slot(slot).Records;
}

// Drops the records only: the time origin stays, so later times continue from the first open, and
// a capture file keeps its lines.
void CaptureStoreClear(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> g(Slot(slot).Lock);
  Slot(slot).Records.clear();
}

}  // namespace vx::midi_detail
