#pragma once
// Choosing plug-ins for the 89 groups: the group names, the slot lists the
// host window and the menus show, loading a plug-in by its list position, and
// the named presets of a plug-in kept in the registry INI. No Qt.
//
// A slot list is "None", the DX effects (the DXi instruments for slot 1 of a
// synth group 67-82), then "< VST > name" for each VST effect ("< VSTi >" for
// instruments), then "Add VST Plugin..."; a position in it is 0 = none,
// 1 .. DX count - 1 a DX entry, DX count + k VST entry k, last = add.
#include <string>
#include <cstdint>
#include <vector>

namespace vx {

class TPlugList;

// The lists the host uses, made (and scanned when needed) on first use.
TPlugList& ThePlugList();
bool PlugListMade();
void FreePlugList();

bool IsSynthGroupNumber(int g);
std::string DefaultGroupName(int g);
// Group names as the window keeps them (plain, without decorations).
std::string GroupName(int g);
void SetGroupName(int g, const std::string& name);
void InitTrackNames(bool alsoInitSynthNames);
// The group list entry: "[MIDI]"/"[Unavailable]" without input, ">> name <<" with plug-ins.
std::string GroupListEntry(int g);
// A synth group's list entry (at most 32 characters) becomes the name of its
// MIDI port 17-32, so port lists show the synth loaded on each port.
void RefreshSynthPortName(int g);

std::vector<std::string> SlotListEntries(bool synthList);
// The slot list a group's slot (1-based) shows.
bool SlotUsesSynthList(int g, int slotOneBased);
// List position of the plug-in in the slot; 0 when none or no longer listed.
int GetPluginComboIndex(int g, int slotOneBased);
// What a list position names: empty URI for "None", the add entry, or out of range.
struct TPluginChoice {
  std::string Uri;  // LV2 URI or VST path
  std::string Name;
  bool IsVst = false;
  bool IsAdd = false;
};
TPluginChoice PluginAtListPosition(int g, int slotOneBased, int pos);
// The entries of a plug-in menu (the Tracks window's instrument menu): synth
// mode lists the DXi entries without "None" and the VSTi entries (tag = list
// position, checked when named like currentPluginName), then the add entry
// (tag 1,000,000 + its position); effect mode lists every DX entry with "None",
// the VST entries (tag 0) and the add entry (tag 999,999). numPlugins counts
// the plug-ins a menu of that kind offers (synths in synth mode).
struct TPluginMenuEntry {
  std::string Caption;
  int Tag = 0;
  bool Checked = false;
};
std::vector<TPluginMenuEntry> PluginMenuEntries(bool synthList, const std::string& currentPluginName, int& numPlugins);

// Loads the plug-in at the list position into the slot; renames a synth group
// after its synth. False when the slot stays empty. `notConnected` gets the
// name of a plug-in that was asked for but could not be had.
bool LoadAPlugin(int g, int slotOneBased, int pos, std::string* notConnected = nullptr);
// A slot that names a plug-in no list holds any more is emptied.
void DropUnlistedPlugins(int g);

// Registry presets of a plug-in (by URI).
std::vector<std::string> RegistryPresetNames(const std::string& uri);
bool SaveRegistryPreset(const std::string& uri, const std::string& name, const std::vector<uint8_t>& data);
bool LoadRegistryPreset(const std::string& uri, const std::string& name, std::vector<uint8_t>& data);
bool DeleteRegistryPreset(const std::string& uri, const std::string& name);

// The slot's plug-in state into / from the registry (false without a plug-in).
bool SaveSlotPreset(int g, int slot, const std::string& name);
bool LoadSlotPreset(int g, int slot, const std::string& name);
bool DeleteSlotPreset(int g, int slot, const std::string& name);
bool ApplySlotBuiltInPreset(int g, int slot, const std::string& presetUri);

}  // namespace vx
