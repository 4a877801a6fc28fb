#pragma once
// The demos of an audio drum style that the style chooser auditions: a
// "solo" demo (the drums alone) and a "band" demo (the drums with a backing
// band), looked for in the demo folder on disk, then on the demo web server
// when the internet may be used, and else the style's own audio.
#include <cstdint>
#include <string>

namespace vx {

// The name the demo files of a style carry: the chooser's entry's last path
// part, with "0" put after the first '^' unless a "0" or a two-digit number
// follows it, cut before the first '-' when it holds a '^'.
std::string DrumDemoName(const std::string& entry);
// The Vivoparts' "Data/" folder (or the generator folder's when that does
// not exist) + "Vivobeats Demos Audio/". An empty Vivoparts folder is first
// set to the generator folder's "Vivoparts/".
std::string DrumDemoFolder();
// The demo's web address: base + name (a '#' written "hash", the first '^'
// as "%5E") + suffix.
std::string DrumDemoAddress(const std::string& base, const std::string& name, const std::string& suffix);

enum class TDemoWanted { Default, Solo, Band };

struct TDrumDemoChoice {
  bool Found = false;
  std::string First, Second;  // Second empty: one file
  bool OwnAudio = false;      // the style's own audio, not a demo: played from 8 s
  bool Offline = false;       // the internet was wanted and the computer is offline
  std::string Name;           // the demo name as last formed
  std::string Note;           // added to the "Auditioning file" text
};

// The files to audition for the chooser's entry. useInternet: the option
// "Use Internet" (the connection is asked here, once); bandFirst: the option
// "Band (on DblClick)". Unreachable web addresses are dropped with an
// important flash message each.
TDrumDemoChoice FindDrumStyleDemos(const std::string& entry, TDemoWanted wanted, bool useInternet, bool bandFirst);
// The flash message of a failed search (offline, or no demo found).
std::string DrumDemoNotFoundText(const TDrumDemoChoice& choice);

}  // namespace vx
