#pragma once
// MainOptions: the program options stored whole in the binary configuration
// file. The record is kept as its exact 18,298-byte image, so every option
// lives at its fixed offset; typed accessors read and write one field
// little-endian at an offset, and MainOpt names the offsets in use.
#include <array>
#include <cstdint>
#include <string>

#include "core/log_font.h"

namespace vx {

constexpr uint32_t kMainOptionsSize = 18298;

constexpr uint32_t kLogFontSize = sizeof(TLogFontRec);

class TMainOptionsRec {
 public:
  TMainOptionsRec() { Bytes.fill(0); }

  uint8_t GetByte(uint32_t off) const;
  int8_t GetShortInt(uint32_t off) const;
  bool GetBool(uint32_t off) const { return GetByte(off) != 0; }
  uint16_t GetWord(uint32_t off) const;
  int16_t GetSmallInt(uint32_t off) const;
  int32_t GetInt32(uint32_t off) const;
  double GetReal48(uint32_t off) const;
  double GetDouble(uint32_t off) const;
  // A length-prefixed string of at most maxLen characters (maxLen + 1 bytes).
  std::string GetShortString(uint32_t off, uint32_t maxLen) const;
  TLogFontRec GetLogFont(uint32_t off) const;

  void SetByte(uint32_t off, uint8_t v);
  void SetShortInt(uint32_t off, int8_t v) { SetByte(off, static_cast<uint8_t>(v)); }
  void SetBool(uint32_t off, bool v) { SetByte(off, v ? 1 : 0); }
  void SetWord(uint32_t off, uint16_t v);
  void SetSmallInt(uint32_t off, int16_t v) { SetWord(off, static_cast<uint16_t>(v)); }
  void SetInt32(uint32_t off, int32_t v);
  void SetReal48(uint32_t off, double v);
  void SetDouble(uint32_t off, double v);
  void SetShortString(uint32_t off, uint32_t maxLen, const std::string& v);
  void SetLogFont(uint32_t off, const TLogFontRec& f);

  // The record's bytes as the file holds them.
  std::array<uint8_t, kMainOptionsSize> Bytes;
};

// Offsets of the named options.
namespace MainOpt {
constexpr uint32_t ToolsWindowSwitch = 1;
constexpr uint32_t LeadSheetStavesPerPage = 4;
constexpr uint32_t PrintLayout1 = 5;
constexpr uint32_t PrintLayout2 = 11;
constexpr uint32_t PrintLayout3 = 17;
constexpr uint32_t PrintLayout4 = 23;
constexpr uint32_t Value29 = 29;
constexpr uint32_t NeverAskAgain1 = 33;
constexpr uint32_t FillBlankTrackNames = 34;
constexpr uint32_t OpenLyricsWindow = 59;
constexpr uint32_t NotationFontSizePercent = 69;  // int16
constexpr uint32_t ChordFontPercent = 427;
constexpr uint32_t LyricFontPercent = 435;
constexpr uint32_t LoopType = 62;
// The audio edit window's last zoom (-14..32) and height (-4..6) levels
// (shortints); every new audio edit window starts with them.
constexpr uint32_t AudioEditZoomLevel = 61;
constexpr uint32_t AudioEditHeightLevel = 71;
constexpr uint32_t AudioInputBufferSeconds = 72;
constexpr uint32_t MasterVolume = 73;
constexpr uint32_t MasterChorus = 74;
constexpr uint32_t MasterReverb = 75;
constexpr uint32_t PrintLeftMargin = 77;
constexpr uint32_t PrintRightMargin = 83;
constexpr uint32_t NeverAskAgain2 = 90;
constexpr uint32_t TrackSwitches1 = 91;   // 48 bytes, tracks 1-48
constexpr uint32_t TrackSwitches2 = 139;  // 48 bytes, tracks 1-48
constexpr uint32_t AudioThread = 443;
constexpr uint32_t Force16BitAudio = 444;
constexpr uint32_t UndoLevels = 471;
constexpr uint32_t AudioOutputBufferMs = 472;
constexpr uint32_t RealTimeEffects = 474;
constexpr uint32_t GMLyricFormat = 504;
constexpr uint32_t UndoWarningMB = 566;
// Chord symbols above every track of a multi-track lead sheet (else the first only).
constexpr uint32_t ChordsAboveEachTrack = 572;
constexpr uint32_t StartInLastSongFolder = 575;
constexpr uint32_t RestartMidiInputAfterSetup = 835;
constexpr uint32_t PunchFromFromThru = 838;
constexpr uint32_t AudioDriver = 839;
constexpr uint32_t GuitarTuningType = 837;   // tablature type of the notation (0..18)
constexpr uint32_t AskKeepPunchIn = 858;
constexpr uint32_t TrackTabType = 862;       // + track 1..48: tablature type for multi-track printing
constexpr uint32_t AlwaysRecordAudio = 860;
constexpr uint32_t BackupPreviousTake = 861;
// The ASIO pair switches: input pair j (1..16) at AsioInputPairs + j (911..926),
// output pair j at AsioOutputPairs + j (927..942).
constexpr uint32_t AsioInputPairs = 910;
constexpr uint32_t AsioOutputPairs = 926;
constexpr uint32_t AsioOption944 = 944;
// The open and save dialogs each start in their own last folder.
constexpr uint32_t SeparateDialogFolders = 1457;
constexpr uint32_t MasterTuneTestPatch = 1458;
constexpr uint32_t MasterTuning = 1459;
// The last folders of the open and save dialogs and the folder of the last
// song opened, kept between runs in an otherwise unused stretch.
constexpr uint32_t LastOpenFolder = 1620;  // string[255]
// What a stop returns to while auto-rewind is on: 1 after recording, 2 after
// playback, 3 both.
constexpr uint32_t AutoRewindMode = 1618;
constexpr uint32_t LastSaveFolder = 1876;  // string[255]
constexpr uint32_t LastSongFolder = 2132;  // string[255], ends at 2387
constexpr uint32_t MetronomePermanent = 1487;
constexpr uint32_t SavedMetroRec = 1488;  // 7 bytes
constexpr uint32_t FlyByHints = 1495;
constexpr uint32_t SavedSilentCountIn = 1496;
constexpr uint32_t SavedAllowCountIn = 1497;
constexpr uint32_t SavedMetronomeOffAfterCountIn = 1498;
constexpr uint32_t TimeStretchQuality = 1501;
// Line thickness percents of the staff drawing (1..300).
constexpr uint32_t BarLinePercent = 1502;
constexpr uint32_t StaveLinePercent = 1506;
constexpr uint32_t TiePercent = 1510;
constexpr uint32_t SlurPercent = 1514;
constexpr uint32_t MonoEffectsInStereo = 1520;
constexpr uint32_t GuitarOpenStrings = 1521;  // 6 bytes
constexpr uint32_t GuitarStringCount = 1527;  // strings of the user-defined tuning (the custom fretboard's)
constexpr uint32_t OutputPortsAsSubgroups = 1546;
constexpr uint32_t InputMonitoring = 1547;
constexpr uint32_t RecordMonitorEffects = 1548;
constexpr uint32_t EditBufferBytes = 1549;
constexpr uint32_t MakeBackups = 2390;
constexpr uint32_t BackupsPerSong = 2391;
constexpr uint32_t BackupsPerDrive = 2395;
constexpr uint32_t BackupsToRecycleBin = 2399;
constexpr uint32_t BarNumFontPercent = 2461;
constexpr uint32_t WarnUntestedAsioFormats = 2723;
constexpr uint32_t AudioRecordOffsetMs = 2725;
constexpr uint32_t SavedCountInBars = 2729;
constexpr uint32_t TrackIconClickOpensMenu = 2730;
constexpr uint32_t BarNumberOffset = 3517;
// The Markers window was open (it opens again at the next start); kept in
// an otherwise unused stretch of the image.
constexpr uint32_t MarkerWindowOpen = 3650;
// The plug-in host window was shown at program end (it shows again at the
// next start); kept beside it.
constexpr uint32_t PluginHostVisible = 3651;
// The Marker Options: marker names in the bars window and the time rulers
// (on unless cleared), and bar numbers in the bars window (shown unless set).
constexpr uint32_t ShowMarkerNames = 48;
constexpr uint32_t HideMeasureNumbersInBars = 3652;
// Start-up has once offered the ASIO-style driver (a JACK server answered
// while the wave devices were chosen); it is not offered again.
constexpr uint32_t AsioDriverOffered = 3653;
// The piano roll's snap (0..18) and insert-duration (1..18) indexes into its
// duration menu; every new piano roll starts with them.
constexpr uint32_t PianoRollSnapIndex = 3660;
constexpr uint32_t PianoRollInsertDurIndex = 3664;
constexpr uint32_t ShowChordsInLyricsWindow = 3680;  // the lyrics window shows chord symbols
constexpr uint32_t LyricsScrollByPage = 3681;        // the lyrics window turns pages, not lines
constexpr uint32_t ReloadLastSong = 5615;
// The trim of soft synth 16 kept at program end (double); -9999 (the "not
// set" marker, its default) when none was kept yet.
constexpr uint32_t SoftSynth16TrimDB = 5616;
// The track merge's effect switches ("Allow Insert + Aux F/X", "Allow
// Master/FX"), stored by its dialog and read by the mix while it bounces.
constexpr uint32_t MergeAllowInsertAuxFX = 5627;
constexpr uint32_t MergeAllowMasterFX = 5628;
constexpr uint32_t LoopsOnSeparateTracks = 5629;
// The big clock window is open; the stop then updates it.
constexpr uint32_t BigClockOpen = 5888;
constexpr uint32_t DragMidiTracksAsFiles = 5894;
constexpr uint32_t DisplayFont = 5896;  // LOGFONT, 60 bytes
// Dragging tracks out as files (the drag and drop settings dialog).
// After a Delete in the Tracks window the main window takes the keys.
constexpr uint32_t TracksDeleteRaisesMain = 5956;
constexpr uint32_t AllowDragDrop = 5958;
constexpr uint32_t DragAudioAs = 5959;  // 0 WAV, 1 WMA, 2 MP4, 3 M4A, 4 MP3
constexpr uint32_t RecycleDragDropFolderAtStart = 5960;
constexpr uint32_t DragDropFolder = 5961;  // string[255]
constexpr uint32_t ResizeCascadesChildren = 6218;
constexpr uint32_t AdvanceAfterFileDrop = 6220;
constexpr uint32_t FirstColourSet = 6828;  // six pairs (0, colour)
// The audio settings' merge-to-mono switch: the mixdown renders one channel.
constexpr uint32_t MergeToMono = 6877;
constexpr uint32_t InitialTrackType = 6878;
constexpr uint32_t OpenCommentsWindow = 7140;
// The extension the last track export used (string[10], ".WAV" at first).
constexpr uint32_t RenderExtension = 7141;
constexpr uint32_t BeepAfterRender = 7152;
constexpr uint32_t SavedMetroRec2 = 7153;  // 35 bytes
// The batch converter's output-name suffix (string[60], "_Render" at first)
// and the WMA format of every WMA the program writes (1..17, the entry of the
// quality list).
constexpr uint32_t RenderSuffix = 7228;
constexpr uint32_t WmaFormat = 7289;
constexpr uint32_t PreRollBars = 7290;           // 0..10
constexpr uint32_t PreRollBeats = 7291;          // 0..4
constexpr uint32_t NoCountInWithPreRoll = 7292;
constexpr uint32_t VocalNoLyricsUseSyllable = 18128;  // melody notes without lyrics sing the syllable below
constexpr uint32_t VocalNoLyricsSyllable = 18129;     // short string, up to kVocalSyllableChars
constexpr uint32_t kVocalSyllableChars = 8;
constexpr uint32_t PianoGeometry1 = 18142;
constexpr uint32_t PianoGeometry2 = 18147;
constexpr uint32_t ColourPresetSet = 18165;  // eleven pairs (0, colour)
// The chord sheet video's size (int32 each; 1280 x 720 at first).
constexpr uint32_t VideoSizeHeight = 18267;
constexpr uint32_t VideoSizeWidth = 18271;
constexpr uint32_t GuitarCapoFret = 18281;  // shortint: capo fret > 0, tuned down < 0
constexpr uint32_t ShowClickTrackLines = 18282;  // the click track's bar and beat lines are drawn
constexpr uint32_t NodeAdjustByPercent = 18140;
constexpr uint32_t GainNodeOption = 18285;  // GainNodesDisabled
constexpr uint32_t NodeDisplayType = 18286;  // 0 volume nodes, 1 gain nodes
constexpr uint32_t GainNodeRangeMinDB = 18287;  // shortint
constexpr uint32_t GainNodeRangeMaxDB = 18288;  // shortint
constexpr uint32_t SmallerBuffersWithGainNodes = 18291;
// The interface language the options were last saved under (byte): the
// stored track-sheet widths and window setup fit Japanese (10) or the others.
constexpr uint32_t LanguageOfOptions = 18289;
// Audio harmonies: stereo output (byte), the output type (byte: 0 single mono,
// 1 single stereo, 2 one mono track per voice), the auto-octave voice (int16).
constexpr uint32_t HarmonyStereoOutput = 840;
constexpr uint32_t HarmonyOutputType = 854;
constexpr uint32_t HarmonyAutoOctaveVoice = 855;
// The chord sheet: bars per row (1..8), visible rows (2..30), the default
// font's scale in percent (int32 each, defaults 4, 12, 100), the scroll-ahead
// page hint, and the chord interpreter run on a song loaded without chords
// (0 never, 1 ask first, 2 always).
constexpr uint32_t ChordsFontScale = 491;
constexpr uint32_t ChordsBarsPerLine = 495;
constexpr uint32_t ChordsLinesPerScreen = 499;
constexpr uint32_t ChordsScrollAhead = 503;
constexpr uint32_t AutoInterpretChords = 570;
// The chord font (LOGFONT, 60 bytes; height and width 0 until the sheet first
// fills it), the font choice (0..3), a new row per section and the extra space
// between sections (int16, 0..100 pixels); kept in an otherwise unused stretch.
constexpr uint32_t ChordsLogFont = 4600;
constexpr uint32_t ChordsFontChoice = 4660;
constexpr uint32_t ChordsNewLinePerSection = 4661;
constexpr uint32_t ChordsSectionSpace = 4662;
// What chord detection does with a first bar much shorter or longer than the
// second (0 meter change, 1 insert or trim, 2 delete it, 3 combine with bar 2,
// 4 tempo change), and whether it asks each time; kept in an otherwise unused
// stretch.
constexpr uint32_t TinyBarChoice = 3668;
constexpr uint32_t TinyBarAlwaysShow = 3669;
// The accompaniment program's folders and the choices its pickers send and
// take back, in an otherwise unused stretch (texts are short strings).
constexpr uint32_t VBPickerFilter = 7813;       // string[80]
constexpr uint32_t VPPickerFilter = 7894;       // string[80]
constexpr uint32_t Modechooser2Filter = 7976;   // string[255]
constexpr uint32_t ModechooserFilter = 8232;    // string[255]
constexpr uint32_t VivobeatsStyle = 8488;       // string[255]
constexpr uint32_t OwnProgramFolder = 8744;     // string[255]
constexpr uint32_t MidiLongStyleName = 9256;    // string[255]
constexpr uint32_t VivopartsFolder = 9512;      // string[255]
constexpr uint32_t DrumsFolder = 9768;          // string[255]
constexpr uint32_t GeneratorFolder = 10024;     // string[255]
constexpr uint32_t StraightFeel = 10280;
constexpr uint32_t VPPickerShowNA = 10281;
constexpr uint32_t VPPickerColumn = 10282;
constexpr uint32_t VPPickerAscending = 10283;
constexpr uint32_t VBPickerColumn = 10284;
constexpr uint32_t VBPickerAscending = 10285;
constexpr uint32_t VBPickerShowNonFavs = 10286;
constexpr uint32_t VBPickerShowNA = 10287;
constexpr uint32_t VBPickerShowBadTempo = 10288;
constexpr uint32_t VBPickerShowBadFeel = 10289;
constexpr uint32_t NoFoldersDialog = 10290;
constexpr uint32_t NoFolderReviewQuestion = 10291;
constexpr uint32_t SimpleDrumsAllSongs = 10292;
constexpr uint32_t AutoVivopartTempo = 10293;
constexpr uint32_t AllowVivobeats = 10294;  // 1 audio drums, 0 MIDI drums
constexpr uint32_t SimpleArrangementAllSongs = 10295;
constexpr uint32_t LastVivobeatsStyleName = 17310;  // string[255]
// The seven generation favourites lists, 20 entries each, most recent first
// (0 or an empty text is a free entry), in an otherwise unused stretch:
// Vivoparts, MIDI soloists, MIDI harmonies and Megalanes as int16, Vivobeats
// styles as string[80], Selfparts and loops as string[127] (their names are
// a folder and a file name, well inside that width).
constexpr uint32_t FavouriteVivoparts = 10400;      // 20 x int16
constexpr uint32_t FavouriteVivobeats = 10440;      // 20 x string[80]
constexpr uint32_t FavouriteMidiSoloists = 12060;   // 20 x int16
constexpr uint32_t FavouriteMidiHarmonies = 12100;  // 20 x int16
constexpr uint32_t FavouriteMegalanes = 12140;      // 20 x int16
constexpr uint32_t FavouriteSelfparts = 12180;      // 20 x string[127]
constexpr uint32_t FavouriteLoops = 14740;          // 20 x string[127], ends at 17299
// "Also Generate Vivosheet" and the most recent Motivset Vivopart (int32).
constexpr uint32_t AlsoGenerateVivosheet = 17300;
constexpr uint32_t RecentMotivsetVivopart = 17301;
// The conductor window: shown, the two default timing modes (0..5), control by
// QWERTY keys and by MIDI notes, the A/Bb/B toggle notes, the control notes'
// octave shift (shortint -4..5) and the toggle notes' octave (1..11).
constexpr uint32_t ConductorShown = 6224;
constexpr uint32_t SectionChangeMode = 6225;
constexpr uint32_t BackAheadMode = 6226;
constexpr uint32_t QwertyControl = 6227;
constexpr uint32_t MidiControl = 6228;
constexpr uint32_t MidiToggleNotes = 6229;
constexpr uint32_t MidiOctaveShift = 6230;
constexpr uint32_t MidiToggleOctave = 6231;
// The karaoke window's left, top, width and height (int32 each).
constexpr uint32_t KarFormLeft = 3501;
constexpr uint32_t KarFormTop = 3505;
constexpr uint32_t KarFormWidth = 3509;
constexpr uint32_t KarFormHeight = 3513;
// The video window's sync: interval (s), method and drift tolerance (ms).
constexpr uint32_t VideoSyncIntervalSec = 18154;
constexpr uint32_t VideoSyncMethod = 18158;
constexpr uint32_t VideoDriftToleranceMs = 18159;
// The chord sheet video: the codec combo's index (int32), custom size and
// title switches (bytes); its size is kept at VideoSizeWidth/VideoSizeHeight.
constexpr uint32_t VideoCodecChoice = 9192;
constexpr uint32_t VideoCustomSize = 9196;
constexpr uint32_t VideoIncludeTitle = 9197;
// Audio drums: the dialog's switches (bytes, 0 or 1), the chooser's demo
// choices and the seed of the planner's random choices (int32; a fixed seed
// makes every run repeatable).
constexpr uint32_t DrumLeadInBars = 9000;
constexpr uint32_t DrumEnding = 9001;
constexpr uint32_t DrumDeveloperMode = 9002;
constexpr uint32_t UseInternetForDemos = 9003;
constexpr uint32_t BandDemoFirst = 9004;
constexpr uint32_t DrumRandomSeed = 9008;
// The patch chooser's "Show Numbers" (on at first); "Crossfade when pasting
// audio" (cut and copy keep source pieces, the paste crossfades its edges);
// "Always pop up this dialog after saving to a .WAV file" of the Acidize
// dialog. Kept in an otherwise unused stretch.
constexpr uint32_t ShowPatchNumbers = 4800;
constexpr uint32_t CrossfadeWhenPasting = 4801;
constexpr uint32_t AcidizePopUpAfterWavSave = 4802;
// The Paste dialog's "Advance the Now pointer after the paste".
constexpr uint32_t PasteAdvanceNow = 4803;
// The MIDI guitar cleanup: least velocity (byte), least duration in ms
// (int32), each string's channel (6 bytes, strings 1..6), each string's
// latency in ms (6 words) and the removal of open-string notes (byte).
constexpr uint32_t GuitarMinVelocity = 4804;
constexpr uint32_t GuitarMinDurationMs = 4805;
constexpr uint32_t GuitarStringChannels = 4809;
constexpr uint32_t GuitarStringLatencyMs = 4815;
constexpr uint32_t GuitarRemoveOpenStrings = 4827;
// Printing: the font size in percent (int16, 25..400, 100 at first), the
// number of copies (int16, 1..1000, 1 at first) and where bar numbers go
// (byte: 0 every bar, 1 every line, 2 every part marker).
constexpr uint32_t PrintFontPercent = 4830;
constexpr uint32_t PrintCopies = 4832;
constexpr uint32_t BarNumberMode = 4834;
// The print preview's saved pages: picture type (0 BMP, 1 mono BMP, 2 JPEG,
// 3 GIF, 4 PCX, 5-6 PNG, 7-10 TIF), colour resolution (0..5), JPEG quality
// and smoothing (0..100); 0, 5, 90 and 0 at first.
constexpr uint32_t PreviewSaveFileType = 4835;
constexpr uint32_t PreviewSaveResolution = 4836;
constexpr uint32_t PreviewJpegQuality = 4837;
constexpr uint32_t PreviewJpegSmoothing = 4838;
// "Stereo Panning for generated HN tracks (when generating whole song)" (on
// at first): a whole-song generation spreads the parts' pans.
constexpr uint32_t StereoPanGeneratedTracks = 4828;
// Generation: recorded Vivoparts may stand in for a style's MIDI parts.
constexpr uint32_t AllowVivoparts = 7309;
}  // namespace MainOpt

// A Windows colour value: red in the lowest byte, then green, then blue.
constexpr int32_t RGBColour(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

// The Japanese user-interface face used when the system named none.
extern std::string JapaneseUIFontFace;

extern TMainOptionsRec MainOptions;

// Zeroes the record and gives every option its default; the display font
// follows the language chosen at start-up.
void SetMainOptionsDefaults(TMainOptionsRec& options);

bool InRangeInt64(int64_t max, int64_t min, int64_t value);
bool InRangeReal(double max, double min, double value);
// The range checks of the options checked on loading, in offset order; false
// at the first field out of range.
bool ValidateMainOptions(const TMainOptionsRec& options);

}  // namespace vx
