#pragma once
// Choices of the tool bars: the save button's last answer (session only; its
// never-ask flag lives in MainOptions) and the maker's web addresses, kept in
// the "[Web Addresses]" section of the settings file (empty: the command says
// none is set).
#include <cstdint>
#include <string>

namespace vx {

struct TToolBarOptionsRec {
  uint8_t SaveAnswer = 0;     // the last answer: 1 Yes, 0 No
  std::string WebSiteAddress;
  std::string ForumAddress;
  std::string SupportAddress;
  std::string PatchUpdatesAddress;  // the support page for patch updates
  std::string VideoTutorialAddress;
  std::string ContactAddress;
};
extern TToolBarOptionsRec ToolBarOptions;

// Registers the web addresses' section with the settings file (start-up).
void RegisterWebAddressSettings();

}  // namespace vx
