/*
 * Carries window messages between processes over Unix domain sockets that are found through files
 * in a registry folder. Publishing a window creates a socket, a title file and a listener thread;
 * enumerating reads the title files and probes the sockets; sending opens a connection that
 * carries one request and one reply. The published windows of this process sit in g_published,
 * guarded by g_lock, until they are withdrawn, which also ends and joins the thread. A listener
 * may depend on the main thread to run a handler, so the waits for a reply or for a listener's end
 * dispatch messages there.
 */
#include "platform/ipc.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/paths.h"

namespace vx {

namespace {

// PutU32 writes the lowest byte first, so the bytes on the wire read V, X, I, P in that order.
constexpr uint32_t kRequestMagic = 0x50495856;  // "VXIP"
constexpr uint32_t kReplyMagic = 0x52495856;    // "VXIR"
// Magic (4), message (4), wParam (8) and lParam (8), at offsets 0, 4, 8 and 16.
constexpr size_t kRequestSize = 24;
// Magic (4) and the result (8) at offset 4.
constexpr size_t kReplySize = 12;
// A listener serves one connection at a time, so this bounds how long a silent client can keep the
// others waiting.
constexpr int kServerReadTimeoutMs = 2000;

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The steady clock keeps deadlines right when the wall clock is changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool PeerCredentials(int fd, ucred& cred) {
  socklen_t len = sizeof(cred);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred);
}

bool PeerIsSameUser(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return false;
  return cred.uid == getuid();
}

// Waits for the descriptor to become readable (or writable); false on timeout.
bool WaitFd(int fd, short events, int64_t deadline, bool pump) {
  for (;;) {
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    struct pollfd p {fd, events, 0};
    // While pumping, the wait is cut into slices of at most 10 ms: with 250 ms left it polls for
    // 10, dispatches, and polls again. Without slices a posted message would sit until the socket
    // had data.
    int slice = pump ? static_cast<int>(std::min<int64_t>(left, 10)) : static_cast<int>(left);
    int r = poll(&p, 1, slice);
    // This also covers a hang-up or an error on the descriptor; the caller's recv then reports it.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    if (pump) DispatchPostedMessages();
  }
}

// A stream may deliver a message in pieces, so this loops until size bytes are in. The deadline
// covers them all together, and a peer that closes early makes it fail.
bool ReadFull(int fd, uint8_t* buf, size_t size, int64_t deadline, bool pump) {
  size_t got = 0;
  while (got < size) {
    if (!WaitFd(fd, POLLIN, deadline, pump)) return false;
    ssize_t n = recv(fd, buf + got, size - got, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

bool WriteFull(int fd, const uint8_t* buf, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE that would
    // end the process.
    ssize_t n = send(fd, buf + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero, which the memset above has already put
  // there.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Process 4210 and window 7 give "4210-7", the stem of the .sock, .win and .tmp names.
// EnumTopLevelWindows splits it at the first dash.
std::string EntryBase(pid_t pid, HWND wnd) { return std::to_string(pid) + "-" + std::to_string(wnd); }

// The title goes to a .tmp file that is then renamed over the .win file, so a reader sees the old
// title or the new one, never half of one. Enumeration ignores the .tmp name.
bool WriteTitleFile(const std::string& folder, const std::string& base, const std::string& title) {
  std::string tmp = folder + base + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (done < title.size()) {
    ssize_t n = write(fd, title.data() + done, title.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok || rename(tmp.c_str(), (folder + base + ".win").c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadTitleFile(const std::string& path, std::string& title) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  title.clear();
  char buf[256];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    title.append(buf, static_cast<size_t>(n));
    if (title.size() > 4096) break;  // a title is short; never read a huge file whole
  }
  close(fd);
  return true;
}

// One published window: its listening socket and the thread that serves it.
struct TPublished {
  HWND local = NullWindow;
  std::string base;
  std::string socketPath;
  int listenFd = -1;
  // A byte written to the second end wakes the listener, whose poll has no timeout.
  int wakePipe[2] = {-1, -1};
  std::atomic<bool> stop{false};
  // Set as the listener's last act. WithdrawTopLevelWindow watches it because a plain join could
  // not dispatch messages meanwhile.
  std::atomic<bool> finished{false};
  std::thread thread;
};

// Guards the map only. It is released before file work and before waiting for a listener.
std::mutex g_lock;
std::map<HWND, std::shared_ptr<TPublished>> g_published;

// A refused or malformed request gets no reply: the caller closes the connection and the sender's
// ReadFull fails on it.
void ServeConnection(TPublished& pub, int fd) {
  if (!PeerIsSameUser(fd)) return;  // another user's process is refused
  uint8_t req[kRequestSize];
  if (!ReadFull(fd, req, sizeof(req), NowMs() + kServerReadTimeoutMs, false)) return;
  if (GetU32(req) != kRequestMagic) return;
  uint32_t msg = GetU32(req + 4);
  auto w = static_cast<WPARAM>(GetU64(req + 8));
  auto l = static_cast<LPARAM>(GetU64(req + 16));
  ucred cred{};
  if (!PeerCredentials(fd, cred)) return;
  // The handler learns which process sent it (never a pointer of it).
  const TMessageSender sender{static_cast<int32_t>(cred.pid), static_cast<uint32_t>(cred.uid)};
  // The listener waits here for the handler's result, so a window gets its remote messages one
  // after another.
  LRESULT result = SendMessageFrom(sender, pub.local, msg, w, l);
  uint8_t rep[kReplySize];
  PutU32(rep, kReplyMagic);
  PutU64(rep + 4, static_cast<uint64_t>(result));
  WriteFull(fd, rep, sizeof(rep));
}

void Listen(TPublished* pub) {
  while (!pub->stop.load()) {
    struct pollfd fds[2] = {{pub->listenFd, POLLIN, 0}, {pub->wakePipe[0], POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (pub->stop.load() || (fds[1].revents & POLLIN)) break;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(pub->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ServeConnection(*pub, fd);
      close(fd);
    }
  }
  pub->finished.store(true);
}

// The caller owns the returned descriptor; -1 covers a path that is too long as well as a failed
// connection.
int ConnectTo(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string IpcRegistryFolder() {
  std::string folder = TempFolderPath() + "windows";
  EnsureFolder(folder, 0700);
  struct stat st {};
  // The folder must be a real folder of this user that nobody else can enter.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  // Group and other bits are stripped if present: 0755 & 077 is 055, so the mode is set to 0700.
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return {};
  return folder + "/";
}

bool PublishTopLevelWindow(HWND local, const std::string& title) {
  std::string folder = IpcRegistryFolder();
  if (folder.empty() || !IsWindow(local)) return false;
  // Publishing a handle again replaces its earlier entry, whose thread must end before the same
  // socket path is reused.
  WithdrawTopLevelWindow(local);
  auto pub = std::make_shared<TPublished>();
  pub->local = local;
  pub->base = EntryBase(getpid(), local);
  pub->socketPath = folder + pub->base + ".sock";
  sockaddr_un addr;
  if (!FillAddress(pub->socketPath, addr)) return false;
  // A socket file left by an ended process with the same pid would make bind fail.
  unlink(pub->socketPath.c_str());
  pub->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (pub->listenFd < 0) return false;
  // The mode is narrowed between bind and listen, so no connection is accepted under a wider one.
  // The pipe comes last, which leaves only the socket to clean up on failure.
  if (bind(pub->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      chmod(pub->socketPath.c_str(), 0600) != 0 || listen(pub->listenFd, 8) != 0 ||
      pipe2(pub->wakePipe, O_CLOEXEC) != 0) {
    close(pub->listenFd);
    unlink(pub->socketPath.c_str());
    return false;
  }
  // Enumeration starts from .win files, so the title is written once the socket already listens.
  if (!WriteTitleFile(folder, pub->base, title)) {
    close(pub->listenFd);
    close(pub->wakePipe[0]);
    close(pub->wakePipe[1]);
    unlink(pub->socketPath.c_str());
    return false;
  }
  // The thread holds a raw pointer; the shared pointer in g_published, and later the one in
  // WithdrawTopLevelWindow, keeps the object alive until the join.
  pub->thread = std::thread(Listen, pub.get());
  std::lock_guard<std::mutex> g(g_lock);
  g_published[local] = pub;
  return true;
}

void SetTopLevelWindowTitle(HWND local, const std::string& title) {
  std::string base;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_published.find(local);
    if (it == g_published.end()) return;
    base = it->second->base;
  }
  std::string folder = IpcRegistryFolder();
  if (!folder.empty()) WriteTitleFile(folder, base, title);
}

bool IsPublishedTopLevelWindow(HWND local) {
  std::lock_guard<std::mutex> g(g_lock);
  return g_published.count(local) != 0;
}

void WithdrawTopLevelWindow(HWND local) {
  std::shared_ptr<TPublished> pub;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_published.find(local);
    if (it == g_published.end()) return;
    pub = it->second;
    // Taking the entry out under the lock means that of two concurrent calls only one goes on to
    // shut the listener down.
    g_published.erase(it);
  }
  std::string folder = IpcRegistryFolder();
  if (!folder.empty()) unlink((folder + pub->base + ".win").c_str());
  unlink(pub->socketPath.c_str());
  // The flag is set before the wake-up byte, so the listener finds it when poll returns.
  pub->stop.store(true);
  char one = 1;
  (void)!write(pub->wakePipe[1], &one, 1);
  // The listener may be waiting for this thread to run a handler.
  while (!pub->finished.load()) {
    if (OnMessageThread()) DispatchPostedMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pub->thread.join();
  // Closed only after the join, because the listener polls these descriptors until it ends.
  close(pub->listenFd);
  close(pub->wakePipe[0]);
  close(pub->wakePipe[1]);
}

std::vector<TTopLevelWindow> EnumTopLevelWindows() {
  std::vector<TTopLevelWindow> out;
  std::string folder = IpcRegistryFolder();
  if (folder.empty()) return out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  // The names are gathered first, since the loop below may delete files from the folder.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".win") == 0) names.push_back(n.substr(0, n.size() - 4));
  }
  closedir(dir);
  for (const std::string& base : names) {
    size_t dash = base.find('-');
    if (dash == std::string::npos) continue;
    TTopLevelWindow w;
    char* end = nullptr;
    long pid = std::strtol(base.c_str(), &end, 10);
    // The number must end exactly at the dash: "12x-3" stops at the x and is skipped.
    if (end != base.c_str() + dash || pid <= 0) continue;
    unsigned long hwnd = std::strtoul(base.c_str() + dash + 1, &end, 10);
    if (*end != '\0') continue;
    w.Pid = static_cast<pid_t>(pid);
    w.Handle = static_cast<HWND>(hwnd);
    w.SocketPath = folder + base + ".sock";
    if (!ReadTitleFile(folder + base + ".win", w.Title)) continue;
    // This connection is only a probe. The listener at the other end reads end-of-stream instead
    // of a request and drops it.
    int fd = ConnectTo(w.SocketPath);
    if (fd < 0) {
      // The owner has gone without withdrawing: forget the entry.
      if (errno == ECONNREFUSED || errno == ENOENT) {
        unlink((folder + base + ".win").c_str());
        unlink(w.SocketPath.c_str());
      }
      continue;
    }
    bool same = PeerIsSameUser(fd);
    close(fd);
    if (same) out.push_back(std::move(w));
  }
  return out;
}

bool IpcSendMessage(const TTopLevelWindow& window, uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                    int timeoutMs) {
  result = 0;
  int fd = ConnectTo(window.SocketPath);
  if (fd < 0) return false;
  bool ok = PeerIsSameUser(fd);
  if (ok) {
    uint8_t req[kRequestSize];
    PutU32(req, kRequestMagic);
    PutU32(req + 4, msg);
    PutU64(req + 8, static_cast<uint64_t>(wParam));
    PutU64(req + 16, static_cast<uint64_t>(lParam));
    ok = WriteFull(fd, req, sizeof(req));
  }
  uint8_t rep[kReplySize];
  // The timeout starts once the request has been written, and messages are pumped only on the main
  // thread.
  if (ok) ok = ReadFull(fd, rep, sizeof(rep), NowMs() + timeoutMs, OnMessageThread());
  if (ok) ok = GetU32(rep) == kReplyMagic;
  // Set only after a complete reply with the right magic; on every failure the result stays 0.
  if (ok) result = static_cast<LRESULT>(GetU64(rep + 4));
  close(fd);
  return ok;
}

}  // namespace vx
