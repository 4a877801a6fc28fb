#pragma once
// The menu of a track's type icon (TInstImagePopupMenuFrame): the track's
// type, MIDI port, channel, program and banks, its audio port and category,
// the location and click-track commands and the main window's track
// commands. The window that opens it sets the menu's "tag" property to the
// track (1-48); every handler acts on PopupTrackingNumber.
#include <QObject>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace vx {

class TArrangerWindow;

// The click-track edits run the alignment after each edit (not saved).
extern bool AutoRealignToClickTrack;

class TInstImagePopupMenuFrame : public QObject {
  Q_OBJECT
 public:
  explicit TInstImagePopupMenuFrame(TArrangerWindow* owner);
  void Init();
  void ReInitAudioCategoryItems(bool initFactoryItems);
  // Recomputes checks, captions and visibility for the track in the tag.
  void InstImagePopupMenuPopup();
  // Program-only mode: only the program submenu, opened at once.
  void PopupProgramChooser(int32_t track, QPoint global);

  QMenu* InstImagePopupMenu = nullptr;
  int32_t PopupTrackingNumber = 1;
  // The menu opened from a Mixer strip (true) or from the Tracks window:
  // the Tracks window offers only the audio-harmony and Vivolead generation items.
  bool MixerHost = false;

  QMenu* TrackTypeItem = nullptr;
  std::array<QAction*, 3> TrackTypeItems{};
  QMenu* MIDIPortItem = nullptr;
  std::array<QAction*, 32> PortItems{};
  QMenu* LoadNewSynth1 = nullptr;
  QMenu* LoadSynthIntoSpecificSlot1 = nullptr;
  QAction* SetAllMIDIPortsItem = nullptr;
  QMenu* ChooseDxiVSTiSoftSynth1 = nullptr;
  QAction* OpenDXI = nullptr;
  QMenu* MIDIChanItem = nullptr;
  std::array<QAction*, 17> ChannelItems{};
  QAction* PatchSelectDialogItem = nullptr;
  QMenu* MidiPrgItem = nullptr;
  QAction* NoProgramItem = nullptr;
  std::array<QMenu*, 16> ProgramGroups{};
  std::array<QAction*, 128> ProgramItems{};
  // FP1..FP10: favourite programs of the accompaniment tracks 1-7.
  QMenu* FavoritePatchesItem = nullptr;
  std::array<QAction*, 10> FavoritePatchItems{};
  QMenu* MSBItem = nullptr;
  QMenu* LSBItem = nullptr;
  std::array<QAction*, 129> MSBItems{}, LSBItems{};
  QAction* MenuSelectOrreryPatch = nullptr;
  QMenu* AudioPortItem = nullptr;
  std::array<QAction*, 16> AudioPortItems{};
  QAction* SetAllAudioPortsItem = nullptr;
  QAction* OpenDX = nullptr;
  QMenu* AudioCategoryItem = nullptr;
  QAction* GenericAudioItem = nullptr;
  std::array<QMenu*, 8> CategoryGroups{};  // Pick/Pluck .. User
  std::vector<QAction*> CategoryItems;
  QAction* MakeaNewAudioCategoryItem = nullptr;
  QMenu* Generate1 = nullptr;
  QAction* GenerateAudioHarmony = nullptr;
  QAction* AutoConvertMidiTrackToWaveFile = nullptr;
  QAction* AutoConvertMIDITracktoAudioTrack = nullptr;
  QAction* MenuTimeStretch = nullptr;
  QAction* SelectWholeTrack1 = nullptr;
  QAction* KillselectedregionESC1 = nullptr;
  QAction* ChangeCurrentTimeAltLeftMouseClick1 = nullptr;
  QAction* HighlightCurrentAudioEvent1 = nullptr;
  QAction* CopyMoveCurrentEvent = nullptr;
  QAction* MenuTrackColors = nullptr;
  QAction* MenuTrackDefaultColors = nullptr;
  QAction* MenuSaveAudioToWav = nullptr;
  QAction* MenuImportWaveFile = nullptr;
  QAction* MenuCut = nullptr;
  QAction* MenuCopy = nullptr;
  QAction* MenuPaste = nullptr;
  QAction* MenuOneTrackPaste = nullptr;
  QAction* MenuDelete = nullptr;
  QAction* InsertVolumeChange = nullptr;
  QAction* MenuAudioEffects = nullptr;
  QMenu* ClickTrack1 = nullptr;
  QAction* Chooseclicktrack1 = nullptr;
  QAction* Showclicktrackbarandbeatlines1 = nullptr;
  QAction* AutoRealign = nullptr;
  QMenu* TrackMenuItem = nullptr;

  // Handlers (each acts on PopupTrackingNumber).
  void TrackTypeItemsClick(int index);
  void MIDIPortItemsClick(int index);
  // The three soft-synth submenus, refilled at every popup of a MIDI track.
  void FillSynthMenus(const std::string& currentName);
  void SynthSubmenuClick(int32_t tag, bool specificSlot);
  void MIDIChanItemsClick(int index);
  void MIDIPrgItemsClick(int tag);
  void FP1Click(int tag);
  void MSBItemsClick(int index);
  void LSBItemsClick(int index);
  void AudioPortItemsClick(int index);
  void AudioCategoryItemsClick(int tag);
  void PatchSelectDialogItemClick();
  void InsertVolumeChangeClick();

 private:
  TArrangerWindow* owner_;
  bool programOnly_ = false;
  void Notice(int32_t code);
  void BuildClickTrackMenu();
  // The Generate submenu's items of one track (inst_popup_generate.cpp).
  void BuildGenerateMenu();
  void AdjustGenerateMenu(bool shown);
};

}  // namespace vx
