#pragma once
// Demo audio and other files on a web server: whether the computer is
// connected, whether an address answers, and a download into memory with
// fixed time-outs. Writing a download goes through a temporary file that is
// renamed over the target only when complete.
#include <string>

namespace vx {

// The base address of the demo web server (a folder of demo files, ending in
// '/'); empty: no server. Kept in the settings file's web addresses.
extern std::string DemoServerAddress;

// A network interface other than loopback is up and holds the default route.
bool InternetConnected();
// The server answers the address with HTTP status 200 or 401.
bool UrlStatusOk(const std::string& url);
// The bytes at the address ("" on failure). Not connected: asks first. A
// server error page (bytes 20-24 read "Error") is discarded, and reported
// when reportFailure is set; Escape stops the transfer.
std::string DownloadUrl(const std::string& url, bool reportFailure);
// The download written to target through a temporary file beside it; false
// (target untouched) when nothing was downloaded or it cannot be written.
bool DownloadToFile(const std::string& url, const std::string& target, bool reportFailure);

// Shows the file selected in the desktop's file manager: asks the session
// bus's org.freedesktop.FileManager1 to show the item and, when no file
// manager answers, opens the file's folder with xdg-open. False when neither
// could be reached.
bool ShowFileInExplorer(const std::string& path);
// The file's absolute "file://" address with every byte outside the
// unreserved set and "/" percent-encoded.
std::string FileUri(const std::string& path);

}  // namespace vx
