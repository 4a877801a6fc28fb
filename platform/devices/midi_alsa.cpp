// MIDI devices on the ALSA sequencer: every port of another client that takes
// subscriptions is a device. Opening one makes a port of our own client and
// connects it; one reader thread delivers what all our input ports receive.
#include <memory>
#include <mutex>

#include "platform/device_log.h"
#include "platform/devices/midi_driver.h"

#ifdef VX_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <map>
#include <thread>
#endif

namespace vx::midi_detail {

#ifdef VX_HAVE_ALSA

namespace {

// Replaces the ALSA library's own handler, which prints to stderr; failures still reach the code
// as return values, and EnsureSeq turns them into text.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// One sequencer client shared by the whole process: each open device is a port of it, and one
// reader thread serves the inputs.
struct TAlsaSeq {
  std::mutex Lock;  // guards the handle for output and port changes, and Sinks
  snd_seq_t* Seq = nullptr;
  int Client = -1;
  // Counts inputs and outputs together; ReleaseAlsa leaves the client alone while this is above
  // zero.
  int OpenPorts = 0;
  std::map<int, TMidiInSink*> Sinks;  // our port -> open input
  std::thread Reader;
  std::atomic<bool> StopReader{false};
};

// Allocated once and never deleted, so the mutex and the thread object are not destroyed at exit
// while the reader may still run.
TAlsaSeq& Alsa() {
  static auto* a = new TAlsaSeq;
  return *a;
}

// Caller holds the lock.
bool EnsureSeq(TAlsaSeq& a, std::string& why) {
  if (a.Seq) return true;
  snd_lib_error_set_handler(SilentAlsaError);
  // Non-blocking mode makes snd_seq_event_input fail when nothing is waiting, which is how
  // ReaderLoop gets back to poll and its stop flag.
  int err = snd_seq_open(&a.Seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
  if (err < 0) {
    // A null handle makes the next call try to open again.
    a.Seq = nullptr;
    why = snd_strerror(err);
    return false;
  }
  snd_seq_set_client_name(a.Seq, "vxw");
  a.Client = snd_seq_client_id(a.Seq);
  return true;
}

void ReaderLoop() {
  TAlsaSeq& a = Alsa();
  snd_midi_event_t* dec = nullptr;
  snd_midi_event_new(256, &dec);
  // Otherwise the decoder may drop a repeated status byte: 90 3C 64 followed by 90 40 64 would
  // come out second as just 40 64.
  snd_midi_event_no_status(dec, 1);  // every message complete
  int nfds = snd_seq_poll_descriptors_count(a.Seq, POLLIN);
  std::vector<pollfd> fds(static_cast<size_t>(nfds));
  snd_seq_poll_descriptors(a.Seq, fds.data(), nfds, POLLIN);
  uint8_t buf[256];
  while (!a.StopReader.load()) {
    // The 100 ms timeout bounds how long a stop request goes unnoticed while no events arrive, and
    // so how long ReleaseAlsa waits in join.
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    snd_seq_event_t* ev = nullptr;
    while (snd_seq_event_input(a.Seq, &ev) >= 0 && ev) {
      const int64_t now = MicroTime();
      // Held through Receive, so once Close has erased a sink no delivery to it is running or can
      // begin. The mutex is not recursive: Receive must not open, close or send on an ALSA port
      // from this thread.
      std::lock_guard<std::mutex> g(a.Lock);
      auto it = a.Sinks.find(ev->dest.port);
      // An event still queued for a port that has since closed is dropped.
      if (it == a.Sinks.end()) continue;
      // System exclusive data is passed on straight from the event, so the size of buf does not
      // limit it. A long dump may come as several events, each handed on as its own piece.
      if (ev->type == SND_SEQ_EVENT_SYSEX) {
        it->second->Receive(static_cast<const uint8_t*>(ev->data.ext.ptr), ev->data.ext.len, now);
      } else {
        snd_midi_event_reset_decode(dec);
        long n = snd_midi_event_decode(dec, buf, sizeof buf, ev);
        // Events with no MIDI form, such as subscription notices, decode to no bytes and are
        // skipped.
        if (n > 0) it->second->Receive(buf, static_cast<size_t>(n), now);
      }
    }
  }
  snd_midi_event_free(dec);
}

class TAlsaOut : public TMidiOutDriver {
 public:
  TAlsaOut(int client, int port) : DestClient(client), DestPort(port) {}

  bool Open(std::string& why) override {
    TAlsaSeq& a = Alsa();
    std::lock_guard<std::mutex> g(a.Lock);
    if (!EnsureSeq(a, why)) return false;
    // Capabilities are seen from the other client: it reads from the port that we send out of.
    Port = snd_seq_create_simple_port(a.Seq, "vxw out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (Port < 0) {
      why = snd_strerror(Port);
      return false;
    }
    int err = snd_seq_connect_to(a.Seq, Port, DestClient, DestPort);
    if (err < 0) {
      // Removes the new port again, so a failed open leaves nothing behind and OpenPorts stays
      // unchanged.
      snd_seq_delete_simple_port(a.Seq, Port);
      why = snd_strerror(err);
      return false;
    }
    // Sixteen bytes are enough because Send passes only short messages through the encoder; system
    // exclusive goes around it.
    snd_midi_event_new(16, &Enc);
    ++a.OpenPorts;
    return true;
  }

  void Close() override {
    TAlsaSeq& a = Alsa();
    std::lock_guard<std::mutex> g(a.Lock);
    snd_seq_drain_output(a.Seq);
    snd_seq_delete_simple_port(a.Seq, Port);
    if (Enc) snd_midi_event_free(Enc);
    Enc = nullptr;
    --a.OpenPorts;
  }

  // Needs at least one byte, with the status present. Only the output call takes the lock, as the
  // event is local and the encoder belongs to this port.
  bool Send(const uint8_t* bytes, size_t n, bool) override {
    TAlsaSeq& a = Alsa();
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    if (bytes[0] == 0xF0) {
      // The event only points at the caller's bytes, which must stay valid until the direct output
      // below returns.
      snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(n), const_cast<uint8_t*>(bytes));
    } else {
      // Clears what an incomplete earlier message may have left in the encoder.
      snd_midi_event_reset_encode(Enc);
      if (snd_midi_event_encode(Enc, bytes, static_cast<long>(n), &ev) <= 0 || ev.type == SND_SEQ_EVENT_NONE)
        return true;  // nothing the sequencer can carry
    }
    snd_seq_ev_set_source(&ev, Port);
    // Addressed to the port's subscribers, which include the destination that Open connected.
    snd_seq_ev_set_subs(&ev);
    // Bypasses the sequencer's queues, so the event is delivered at once rather than at a
    // scheduled time.
    snd_seq_ev_set_direct(&ev);
    std::lock_guard<std::mutex> g(a.Lock);
    return snd_seq_event_output_direct(a.Seq, &ev) >= 0;
  }

 private:
  int DestClient, DestPort;
  int Port = -1;
  snd_midi_event_t* Enc = nullptr;
};

class TAlsaIn : public TMidiInDriver {
 public:
  TAlsaIn(int client, int port) : SrcClient(client), SrcPort(port) {}

  bool Open(TMidiInSink* sink, std::string& why) override {
    TAlsaSeq& a = Alsa();
    std::lock_guard<std::mutex> g(a.Lock);
    if (!EnsureSeq(a, why)) return false;
    Port = snd_seq_create_simple_port(a.Seq, "vxw in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (Port < 0) {
      why = snd_strerror(Port);
      return false;
    }
    int err = snd_seq_connect_from(a.Seq, Port, SrcClient, SrcPort);
    if (err < 0) {
      snd_seq_delete_simple_port(a.Seq, Port);
      why = snd_strerror(err);
      return false;
    }
    // An event that arrives right after the connection waits in ReaderLoop for the lock, so it
    // finds this entry already in place.
    a.Sinks[Port] = sink;
    ++a.OpenPorts;
    // The first input starts the reader and later ones share it. It keeps running after the last
    // input closes, until ReleaseAlsa stops it.
    if (!a.Reader.joinable()) {
      a.StopReader = false;
      a.Reader = std::thread(ReaderLoop);
    }
    return true;
  }

  void Close() override {
    TAlsaSeq& a = Alsa();
    std::lock_guard<std::mutex> g(a.Lock);  // the reader delivers under this lock
    a.Sinks.erase(Port);
    snd_seq_delete_simple_port(a.Seq, Port);
    --a.OpenPorts;
  }

 private:
  int SrcClient, SrcPort;
  int Port = -1;
};

}  // namespace

// A port usable in both directions gives two entries, one in each list, with the same key.
void AddAlsaDevices(TMidiDeviceSet& set) {
  TAlsaSeq& a = Alsa();
  std::lock_guard<std::mutex> g(a.Lock);
  std::string why;
  if (!EnsureSeq(a, why)) {
    DeviceLogOnce("alsa-seq", "ALSA sequencer: not available (" + why + "); no ALSA MIDI ports");
    return;
  }
  snd_seq_client_info_t* ci;
  snd_seq_port_info_t* pi;
  snd_seq_client_info_alloca(&ci);
  snd_seq_port_info_alloca(&pi);
  // Minus one starts the search before the first client; the port search below does the same.
  snd_seq_client_info_set_client(ci, -1);
  while (snd_seq_query_next_client(a.Seq, ci) >= 0) {
    int client = snd_seq_client_info_get_client(ci);
    if (client == SND_SEQ_CLIENT_SYSTEM || client == a.Client) continue;
    snd_seq_port_info_set_client(pi, client);
    snd_seq_port_info_set_port(pi, -1);
    while (snd_seq_query_next_port(a.Seq, pi) >= 0) {
      unsigned caps = snd_seq_port_info_get_capability(pi);
      // The port's owner has asked for it not to be offered to other programs.
      if (caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
      int port = snd_seq_port_info_get_port(pi);
      std::string name = snd_seq_port_info_get_name(pi);
      // Client 20, port 0 becomes "alsa:20:0", which keeps ports of equal name apart.
      std::string key = "alsa:" + std::to_string(client) + ":" + std::to_string(port);
      // Both bits are needed, since Open reaches the port through a subscription.
      if ((caps & SND_SEQ_PORT_CAP_WRITE) && (caps & SND_SEQ_PORT_CAP_SUBS_WRITE)) {
        TMidiOutEntry e;
        e.Key = key;
        e.Name = name;
        // Captures the plain numbers, because the info structures live on this function's stack.
        e.Make = [client, port] { return std::make_unique<TAlsaOut>(client, port); };
        set.Outs.push_back(std::move(e));
      }
      if ((caps & SND_SEQ_PORT_CAP_READ) && (caps & SND_SEQ_PORT_CAP_SUBS_READ)) {
        TMidiInEntry e;
        e.Key = key;
        e.Name = name;
        e.Make = [client, port] { return std::make_unique<TAlsaIn>(client, port); };
        set.Ins.push_back(std::move(e));
      }
    }
  }
}

void ReleaseAlsa() {
  TAlsaSeq& a = Alsa();
  std::thread reader;
  {
    std::lock_guard<std::mutex> g(a.Lock);
    if (!a.Seq || a.OpenPorts > 0) return;
    a.StopReader = true;
    reader = std::move(a.Reader);
  }
  // Joined without the lock, because the reader may need it to finish a delivery; the handle is
  // closed only after the reader has stopped using it.
  if (reader.joinable()) reader.join();
  std::lock_guard<std::mutex> g(a.Lock);
  snd_seq_close(a.Seq);
  a.Seq = nullptr;
  a.Client = -1;
}

#else  // no ALSA in this build

void AddAlsaDevices(TMidiDeviceSet&) { DeviceLogOnce("alsa-build", "ALSA sequencer: this build has no ALSA"); }
void ReleaseAlsa() {}

#endif

}  // namespace vx::midi_detail
