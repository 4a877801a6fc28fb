/*
 * Downloads web addresses with libcurl and shows local files in the desktop's file manager.
 * DownloadToFile gets its bytes from DownloadUrl, which gathers the whole answer in memory and
 * returns an empty string for every kind of failure. The libcurl functions are looked up by name
 * once, in Curl, and UrlStatusOk and DownloadUrl both call through that table. ShowFileInExplorer
 * first sends the FileUri form of the path over D-Bus and falls back to opening the folder. These
 * calls block their caller until they finish or time out.
 */
#include "accompaniment/web_routines.h"

#include <curl/curl.h>
#include <dbus/dbus.h>
#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "platform/process.h"

namespace vx {

std::string DemoServerAddress;

namespace {

constexpr long kTimeoutMs = 5000;
constexpr int kEscape = 27;

// KeyIsDown may be unset; then no key counts as pressed and a transfer cannot be stopped from the
// keyboard.
bool EscapeDown() { return UiServices.KeyIsDown && UiServices.KeyIsDown(kEscape); }

struct TTransfer {
  std::string Bytes;
  bool Escaped = false;
};

// Taking fewer bytes than offered makes libcurl end the transfer with an error; Escaped tells
// DownloadUrl that it was the user. The key is looked at only when data arrives.
size_t Collect(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  if (EscapeDown()) {
    t->Escaped = true;
    return 0;  // ends the transfer
  }
  t->Bytes.append(data, size * n);
  return size * n;
}

// Needed because libcurl writes the body to standard output when no callback is set.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// The transfer library with its many dependencies is read at the first
// transfer, not with the program: start-up does not wait for it.
struct TCurl {
  void* Lib = nullptr;
  CURLcode (*GlobalInit)(long) = nullptr;
  void (*GlobalCleanup)() = nullptr;
  CURL* (*EasyInit)() = nullptr;
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*EasyPerform)(CURL*) = nullptr;
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*EasyCleanup)(CURL*) = nullptr;

  // A missing library or function leaves its pointer null, which Ready reports; nothing is thrown.
  TCurl() {
    Lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!Lib) return;
    const auto find = [this](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(Lib, name)); };
    find(GlobalInit, "curl_global_init");
    find(GlobalCleanup, "curl_global_cleanup");
    find(EasyInit, "curl_easy_init");
    find(EasySetopt, "curl_easy_setopt");
    find(EasyPerform, "curl_easy_perform");
    find(EasyGetinfo, "curl_easy_getinfo");
    find(EasyCleanup, "curl_easy_cleanup");
    // GlobalInit runs only when every function was found. The destructor uses the same test, so
    // the cleanup is paired with it.
    if (!Ready()) return;
    GlobalInit(CURL_GLOBAL_DEFAULT);
  }
  ~TCurl() {
    if (Ready()) GlobalCleanup();
  }
  bool Ready() const {
    return GlobalInit && GlobalCleanup && EasyInit && EasySetopt && EasyPerform && EasyGetinfo && EasyCleanup;
  }
};

// The library, read and set up once; null when it cannot be read.
const TCurl* Curl() {
  // Constructed on the first call only, so a load that failed is not tried again while the program
  // runs.
  static TCurl curl;
  return curl.Ready() ? &curl : nullptr;
}

// Connecting may take 5000 ms. After that, a transfer slower than 1 byte per second for 5000 /
// 1000 = 5 seconds is ended, so a long but steady download has no total limit.
bool SetTimeouts(const TCurl& k, CURL* c) {
  return k.EasySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs) == CURLE_OK &&
         k.EasySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
         k.EasySetopt(c, CURLOPT_LOW_SPEED_TIME, kTimeoutMs / 1000) == CURLE_OK &&
         k.EasySetopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutMs / 1000) == CURLE_OK;
}

}  // namespace

bool InternetConnected() {
  // /proc/net/route: the default route's destination is 00000000.
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the header
  while (std::getline(routes, line)) {
    std::istringstream in(line);
    std::string iface, destination;
    // A line starting "wlan0 00000000" passes and leads to /sys/class/net/wlan0/operstate; other
    // destinations, short lines and the loopback are skipped.
    if (!(in >> iface >> destination) || destination != "00000000" || iface == "lo") continue;
    std::ifstream state("/sys/class/net/" + iface + "/operstate");
    std::string s;
    state >> s;
    // Some drivers do not track the link and report "unknown", so that counts as connected too.
    if (s == "up" || s == "unknown") return true;
  }
  return false;
}

bool UrlStatusOk(const std::string& url) {
  const TCurl* k = Curl();
  if (!k) return false;
  CURL* c = k->EasyInit();
  if (!c) return false;
  k->EasySetopt(c, CURLOPT_URL, url.c_str());
  k->EasySetopt(c, CURLOPT_USERAGENT, "Tarnwell");
  k->EasySetopt(c, CURLOPT_WRITEFUNCTION, &Discard);
  k->EasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  k->EasySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  SetTimeouts(*k, c);
  // Stays 0 when the transfer fails, which gives false below. A 401 counts as good: the server
  // answered and wants a login.
  long status = 0;
  if (k->EasyPerform(c) == CURLE_OK) k->EasyGetinfo(c, CURLINFO_RESPONSE_CODE, &status);
  k->EasyCleanup(c);
  return status == 200 || status == 401;
}

std::string DownloadUrl(const std::string& url, bool reportFailure) {
  // The check only leads to a question: the user may go on without a default route, and a No ends
  // here with an empty result.
  if (!InternetConnected() &&
      !AskYesNoQuestion("Your computer doesn't appear to be connected to the internet.\r\rif the program tries to "
                        "download data it may lock up.  Try to download Data?"))
    return {};
  const TCurl* k = Curl();
  CURL* c = k ? k->EasyInit() : nullptr;
  if (!c) {
    // No transfer library on this machine: the download fails as one that could not connect.
    ShowFlashMessage(10000, PS(36890));
    return {};
  }
  TTransfer t;
  k->EasySetopt(c, CURLOPT_URL, url.c_str());
  k->EasySetopt(c, CURLOPT_USERAGENT, "Tarnwell");
  k->EasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  k->EasySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // An answer other than the file (404, 500 ...) is no download.
  k->EasySetopt(c, CURLOPT_FAILONERROR, 1L);
  k->EasySetopt(c, CURLOPT_WRITEFUNCTION, &Collect);
  // The callback writes into this local, so it has to live until EasyPerform returns.
  k->EasySetopt(c, CURLOPT_WRITEDATA, &t);
  if (!SetTimeouts(*k, c)) {
    ShowErrorBox("set option failed", "");
    k->EasyCleanup(c);
    return {};
  }
  ShowFlashMessage(10000, "Downloading the file...");
  const CURLcode rc = k->EasyPerform(c);
  k->EasyCleanup(c);
  // Clears the progress message before the results are judged; later it would wipe out the failure
  // messages.
  ShowFlashMessage(0, "");
  // Tested before rc, because a transfer stopped by Escape also comes back with an error code.
  if (t.Escaped) {
    ShowFlashMessage(10000, PS(36891));
    return {};
  }
  if (rc != CURLE_OK) {
    ShowFlashMessage(10000, PS(36890));
    return {};
  }
  // A server's error page instead of the file.
  if (t.Bytes.size() >= 24 && t.Bytes.compare(19, 5, "Error") == 0) {
    if (reportFailure) ShowErrorBox(url + ":\n\r" + PS(36891), "");
    return {};
  }
  return t.Bytes;
}

bool DownloadToFile(const std::string& url, const std::string& target, bool reportFailure) {
  const std::string bytes = DownloadUrl(url, reportFailure);
  // Empty means failure in DownloadUrl, so a file of zero length is not saved either.
  if (bytes.empty()) return false;
  // Lies beside the target, as in "song.mp3.part", so the rename stays within one folder and
  // replaces the old file in a single step.
  const std::string temp = target + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in this state, so one test covers both opening and
    // writing.
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) std::remove(temp.c_str());
  return !ec;
}

std::string FileUri(const std::string& path) {
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) abs = path;
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : abs) {
    // Without the cast a byte above 127 could be negative and index outside hex. A space, 0x20,
    // becomes "%20", and a UTF-8 letter gives one escape per byte.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += ch;
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

namespace {

// org.freedesktop.FileManager1.ShowItems on the session bus; true when a
// file manager answered without an error. The call waits at most 5 s.
bool ShowItemsOverDBus(const std::string& uri) {
  DBusError err;
  dbus_error_init(&err);
  // A private connection is used because a shared one may not be closed by its user, as is done
  // below.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  if (!bus) {
    dbus_error_free(&err);
    return false;
  }
  // For a bus connection libdbus would otherwise end the whole process when the connection is
  // lost.
  dbus_connection_set_exit_on_disconnect(bus, false);
  bool shown = false;
  // The bus starts an activatable file manager itself; with none the call
  // fails at once (ServiceUnknown).
  {
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
    if (call) {
      // For strings libdbus wants the address of a char pointer, hence the two variables.
      const char* item = uri.c_str();
      const char* startup = "";
      DBusMessageIter args, array;
      dbus_message_iter_init_append(call, &args);
      // Builds an array of strings with one address, then a plain string. The chain stops at the
      // first step that fails, and the message is then not sent.
      const bool built = dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array) &&
                         dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &item) &&
                         dbus_message_iter_close_container(&args, &array) &&
                         dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &startup);
      if (built) {
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 5000, &err);
        if (reply) {
          shown = true;
          dbus_message_unref(reply);
        }
      }
      dbus_message_unref(call);
    }
  }
  dbus_error_free(&err);
  // A private connection must be closed before its last reference is given up.
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return shown;
}

}  // namespace

bool ShowFileInExplorer(const std::string& path) {
  if (path.empty()) return false;
  if (ShowItemsOverDBus(FileUri(path))) return true;
  // The fallback opens the folder without marking the file. A bare name such as "a.wav" has no
  // parent, so the current folder is used.
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  return OpenDocument(folder);
}

}  // namespace vx
