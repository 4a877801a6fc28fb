#pragma once
// Opening a web address in the user's browser (xdg-open). Only http and https
// addresses are handed over, as a single argument with no shell between, so
// an address from a setting or a file cannot run anything else.
#include <string>

namespace vx {

// Starts the browser on the address without waiting: the desktop's opener
// (xdg-open); when it cannot be started or fails, sensible-browser; then
// x-www-browser; each with the address as its one argument. False when the
// address is refused (empty, another scheme, control characters) or no
// thread could be started for the attempts.
bool OpenUrlInBrowser(const std::string& address);

// An address beginning with "www" (any case) and holding no "http://" gets
// "http://" in front; any other is returned unchanged.
std::string CompleteWebAddress(const std::string& address);

// True for the addresses OpenUrlInBrowser hands over.
bool IsBrowsableUrl(const std::string& address);

}  // namespace vx
