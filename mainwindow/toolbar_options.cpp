/*
 * Ties the web addresses to the settings file. A table pairs each key with a getter that returns
 * the address and a reader that trims and stores it, both working straight on the globals.
 * RegisterWebAddressSettings hands over that table with the routine that empties the addresses.
 */
#include "mainwindow/toolbar_options.h"

#include <vector>

#include "accompaniment/web_routines.h"
#include "settings/ini_keys.h"

namespace vx {

TToolBarOptionsRec ToolBarOptions;

namespace {

// A text key of one address; blanks around the value are dropped.
#define VX_ADDRESS_KEY(key, field)                                                        \
  {.Key = key, .GetText = []() -> std::string { return ToolBarOptions.field; },          \
   .ReadText = [](const std::string& rest) {                                              \
     const size_t first = rest.find_first_not_of(" \t");                                  \
     const size_t last = rest.find_last_not_of(" \t");                                    \
     ToolBarOptions.field = first == std::string::npos ? std::string() : rest.substr(first, last - first + 1); \
   }}

const std::vector<TIniKey> kWebAddressKeys = {
    VX_ADDRESS_KEY("WebSite=", WebSiteAddress),
    VX_ADDRESS_KEY("Forum=", ForumAddress),
    VX_ADDRESS_KEY("Support=", SupportAddress),
    VX_ADDRESS_KEY("VideoTutorial=", VideoTutorialAddress),
    VX_ADDRESS_KEY("Contact=", ContactAddress),
    VX_ADDRESS_KEY("PatchUpdates=", PatchUpdatesAddress),
    // The demo web server of the audio drum style chooser (a folder address).
    {.Key = "VivobeatsDemos=", .GetText = []() -> std::string { return DemoServerAddress; },
     .ReadText = [](const std::string& rest) {
       // For "  demo/ " first is 2 and last is 6, so five characters stay. A value of blanks alone
       // gives npos and is stored as empty, since substr from npos would throw.
       const size_t first = rest.find_first_not_of(" \t");
       const size_t last = rest.find_last_not_of(" \t");
       DemoServerAddress = first == std::string::npos ? std::string() : rest.substr(first, last - first + 1);
     }},
};

#undef VX_ADDRESS_KEY

// Covers each key of the table; a key added there needs its line here, or a reset leaves its old
// address standing.
void SetWebAddressDefaults() {
  ToolBarOptions.WebSiteAddress.clear();
  ToolBarOptions.ForumAddress.clear();
  ToolBarOptions.SupportAddress.clear();
  ToolBarOptions.PatchUpdatesAddress.clear();
  ToolBarOptions.VideoTutorialAddress.clear();
  ToolBarOptions.ContactAddress.clear();
  DemoServerAddress.clear();
}

}  // namespace

void RegisterWebAddressSettings() {
  RegisterIniKeys(TIniOwnedSection::WebAddresses, &kWebAddressKeys, SetWebAddressDefaults);
}

}  // namespace vx
