#pragma once
// The native song file: an 18-byte magic, a 6-byte header, then chunks of
// delta-timed events (Standard MIDI File track grammar, notes stored once with
// their duration) whose meta items carry the song and track state.
#include <cstdint>

#include "core/song_limits.h"

namespace vx {

constexpr char kSeqMagic[18] = {'T', 'e', 's', 's', 'a', 'r', 'e', 'l', 'i',
                                'u', 'm', ' ', 'F', 'i', 'l', 'e', ' ', 0x1A};
constexpr uint16_t kSeqFormat = 2;
constexpr uint32_t kSeqHeaderLength = 6;
constexpr char kSongChunkTag[5] = "TtTt";
constexpr char kPartnerChunkTag[5] = "TtRc";

// Meta items.
enum : uint8_t {
  kItemCopyright = 2,
  kItemTrackName = 3,
  kItemText = 5,
  kItemMarker = 6,
  kItemLegacy84 = 84,  // an item of older files: read by nobody, kept out of appends
  kItemEndOfChunk = 47,
  kItemTempo = 81,
  kItemPreciseTempo = 82,
  kItemMeter = 88,
  kItemKeySig = 89,
  kItemSlot = 128,
  kItemChannel = 129,
  kItemTranspose = 130,
  kItemVelocity = 131,
  kItemBankName = 132,
  kItemBankData = 133,
  kItemPort = 134,
  kItemPlayState = 135,
  kItemMetronome = 136,
  kItemThru = 137,
  kItemSMPTE = 138,
  kItemSyncOut = 139,
  kItemLoop = 140,
  kItemPunch = 141,
  kItemComments = 142,
  kItemPatch = 143,
  kItemBankMSB = 144,
  kItemChords = 145,
  kItemVolume = 146,
  kItemPan = 147,
  kItemChorus = 148,
  kItemReverb = 149,
  kItemTitle = 150,
  kItemLeadSheet = 151,
  kItemComposer = 152,
  kItemStyle = 153,
  kItemWaveBank = 154,
  kItemPatchList = 155,
  kItemRegionInSong = 156,
  kItemTrackType = 157,
  kItemAudioFormat = 158,
  kItemRegionInFile = 159,
  kItemBankLSB = 160,
  kItemSampleRate = 161,
  kItemPluginState = 162,
  kItemPartMarkers = 163,
  kItemPayload = 164,
  kItemCategoryOld = 165,
  kItemCategory = 166,
  kItemMoreMixer = 167,
  kItemMixOptions = 168,
  kItemChordMarks = 169,
  kItemSubItems = 170,
};

// Items a song clipboard (scrap) file is read for; every other item of it is
// skipped.
constexpr bool SeqItemReadIntoScrap(uint8_t item) {
  switch (item) {
    case kItemText: case kItemEndOfChunk: case kItemSlot: case kItemChords: case kItemRegionInSong:
    case kItemTrackType: case kItemAudioFormat: case kItemSampleRate: case kItemPayload:
      return true;
    default:
      return false;
  }
}

// Items an appended file does not bring into the open song: its copyright,
// markers, conductor, bank names, setup, mixer values, titles and lead-sheet
// options, plug-in state and the chunk-level extras.
constexpr bool SeqItemSkippedOnAppend(uint8_t item) {
  switch (item) {
    case kItemCopyright: case kItemMarker: case kItemTempo: case kItemPreciseTempo: case kItemLegacy84:
    case kItemMeter: case kItemKeySig: case kItemBankName: case kItemMetronome: case kItemThru: case kItemSMPTE:
    case kItemSyncOut: case kItemPunch: case kItemPluginState:
      return true;
    default:
      return (item >= kItemVolume && item <= kItemPatchList) || (item >= kItemPayload && item <= kItemSubItems);
  }
}

// The reader's handler groups.
enum class TSeqItemGroup : uint8_t { SongText, Timing, TrackSetting, Setup, Mixer, Chord, Audio, Event, Other };

constexpr TSeqItemGroup SeqItemGroupOf(uint8_t item) {
  switch (item) {
    case kItemCopyright: case kItemComposer: case kItemStyle: case kItemTitle: case kItemComments:
    case kItemLeadSheet:
      return TSeqItemGroup::SongText;
    case kItemMarker: case kItemTempo: case kItemPreciseTempo: case kItemMeter: case kItemKeySig: case kItemSMPTE:
    case kItemPunch:
      return TSeqItemGroup::Timing;
    case kItemTrackName: case kItemSlot: case kItemChannel: case kItemTranspose: case kItemVelocity: case kItemPort:
    case kItemPlayState: case kItemLoop: case kItemPatch: case kItemBankMSB: case kItemBankLSB: case kItemPatchList:
      return TSeqItemGroup::TrackSetting;
    case kItemBankName: case kItemBankData: case kItemMetronome: case kItemThru: case kItemSyncOut:
      return TSeqItemGroup::Setup;
    case kItemVolume: case kItemPan: case kItemChorus: case kItemReverb: case kItemMoreMixer: case kItemMixOptions:
      return TSeqItemGroup::Mixer;
    case kItemChords: case kItemPartMarkers: case kItemChordMarks: case kItemSubItems:
      return TSeqItemGroup::Chord;
    case kItemTrackType: case kItemAudioFormat: case kItemSampleRate: case kItemWaveBank: case kItemPluginState:
    case kItemCategoryOld: case kItemCategory:
      return TSeqItemGroup::Audio;
    case kItemText: case kItemPayload:
      return TSeqItemGroup::Event;
    default:
      return TSeqItemGroup::Other;
  }
}

// Sub-items of items 169 and 170.
enum : uint8_t {
  kSubChordMarks = 0,
  kSubBarChange = 1,
  kSubStyleFile = 2,
  kSubBarOffset = 3,
  kSubLegacyMixerRow = 4,
  kSubDrumStyle = 5,
  kSubGeneration = 6,
  kSubLegacy7 = 7,
  kSubChordExceptions = 8,
  kSubPortPatchLists = 9,
  kSubMixerRow = 10,
  kSubLiveSections = 11,
  kSubOldTrackHeights = 12,
  kSubLegacy13 = 13,
  kSubLegacy14 = 14,
  kSubLegacy15 = 15,
  kSubLegacy16 = 16,
  kSubLegacy17 = 17,
  kSubMetroPattern = 18,
  kSubTrackHeights = 19,
  kSubSourceTexts = 20,
  kSubSongValues = 21,
  kSubClickTrack = 22,
  kSubTrackPresets = 23,  // the tracks' instrument preset names, 48 x 256 bytes
};

// Kept lengths of the stored texts.
constexpr int kMarkerTextKeep = 31;
constexpr int kEventTextKeep = 128;
constexpr int kBankNameKeep = 25;
constexpr int kWaveBankNameKeep = 12;
constexpr int kPatchListNameKeep = 32;
constexpr int kRegionPathKeep = 80;
constexpr int kCommentsLimit = 32000;
constexpr int kLeadSheetFixedBytes = 21;
constexpr int kMixOptionBytes = 40;
constexpr int kPluginStateMinSize = 608;  // written only when larger than 607 bytes

// The 40 option bytes of item 168, by their position in the options record.
constexpr uint16_t kMixOptionOffsets[kMixOptionBytes] = {
    475, 476, 477, 478, 479, 480, 481, 482, 483, 484, 485, 486, 487, 488,
    489, 490, 439, 440, 445, 441, 442, 446, 1528, 1534, 1540, 1529, 1535, 1541,
    1530, 1536, 1542, 1531, 1537, 1543, 1532, 1538, 1544, 1533, 1539, 1545};

// Option record positions the song files touch.
constexpr uint32_t kOptRealTimeEffects = 474;
constexpr uint32_t kOptAudioDriver = 839;
constexpr uint32_t kOptStyleFileName = 2731;  // short string
constexpr uint32_t kOptStyleFileNameLength = 12;
constexpr uint32_t kOptBarNumberOffset = 3517;  // 16-bit
constexpr uint32_t kOptLeadSheetValue = 5889;   // 32-bit

// Resolutions a song keeps as they are.
constexpr int32_t kKeptResolutions[] = {384, 480, 768, 960, 1920, 3840, 48, 64, 96, 120, 144, 168, 192, 216, 240};

}  // namespace vx

namespace vx {
// Event types that are not channel messages.
constexpr uint8_t kPayloadEvent = 125;
constexpr uint8_t kAudioEvent = 126;
constexpr uint8_t kTextEvent = 127;
}  // namespace vx
