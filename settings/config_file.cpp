/*
 * Keeps the program's settings in one fixed-layout binary file and moves them between that image
 * and the running state. Reading checks the magic, takes the tables into ConfigVars, and stages
 * the main options in a copy that replaces MainOptions only after validation. Accepted options are
 * then spread to the metronome records, the song switches, the print margins and the bar number
 * offset. Writing goes the other way: the master levels are gathered from the song switches first,
 * then the image is built and the file replaced.
 */
#include "settings/config_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "core/dialog_globals.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_file_io.h"
#include "core/input_state.h"
#include "core/untyped_file.h"
#include "engine/vxseq32.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "settings/settings_hooks.h"
#include "core/flash_messages.h"
#include "platform/static_init.h"

namespace vx {

// The ninth byte is the string's terminator; only the first eight are written and compared.
const char kConfigMagic[9] = "VXCFG102";

VX_CONSTINIT TConfigFileState ConfigVars;
// These starting values hold until SetConfigDefaults or a successful read takes both margins from
// the main options.
double PrintLeftMargin = 0.25;
double PrintRightMargin = 0.25;

namespace {

constexpr std::array<uint8_t, 18> kDefaultDrumMap = {69, 70, 39, 54, 65, 62, 63, 48, 45,
                                                     41, 49, 51, 56, 37, 46, 42, 38, 36};

// Low byte first: 01 02 00 00 gives 513. The caller checks that off + 4 lies within the image.
uint32_t GetU32(const std::string& b, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[off + i]);
  return v;
}

void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>(v & 0xFF));
    v >>= 8;
  }
}

// The saved metronome copy is used only when it names a port the engine has
// and a note-on click it can send.
bool SavedMetronomeIsValid(const TMainOptionsRec& o) {
  const uint32_t m = MainOpt::SavedMetroRec;
  uint8_t port = o.GetByte(m + 2), status = o.GetByte(m + 3);
  // The low half of the status byte is the channel and may be anything: 0x99 passes, 0x89, a
  // note-off, does not.
  if (port < 1 || port > 32 || (status & 0xF0) != 0x90) return false;
  if (o.GetByte(m + 4) > 127 || o.GetByte(m + 5) > 127 || o.GetByte(m + 6) > 20) return false;
  // Four beat notes and the four velocities behind them, all held to the MIDI data range.
  for (uint32_t i = 0; i < 8; ++i)
    if (o.GetByte(MainOpt::SavedMetroRec2 + i) > 127) return false;
  return true;
}

// Expects options that have passed SavedMetronomeIsValid, as no range is checked here. Each target
// may be absent and is then skipped.
void ApplySavedMetronome(const TMainOptionsRec& o) {
  ConfigVars.CountInBarCount = o.GetByte(MainOpt::SavedCountInBars);
  if (MetroRec) {
    const uint32_t m = MainOpt::SavedMetroRec;
    MetroRec->OnRecord = o.GetBool(m);
    MetroRec->OnPlay = o.GetBool(m + 1);
    MetroRec->Port = o.GetByte(m + 2);
    MetroRec->Status = o.GetByte(m + 3);
    MetroRec->Note = o.GetByte(m + 4);
    MetroRec->Velocity = o.GetByte(m + 5);
    MetroRec->Length = o.GetByte(m + 6);
  }
  if (MetroRec2) {
    const uint32_t m = MainOpt::SavedMetroRec2;
    // The beat arrays are used from 1 while the saved bytes count from 0: for beat 4 the note is
    // at m + 3 and the velocity at m + 7, just before the two flags at m + 8 and m + 9.
    for (int i = 1; i <= 4; ++i) {
      MetroRec2->BeatNote[i] = o.GetByte(m + i - 1);
      MetroRec2->BeatVelocity[i] = o.GetByte(m + 4 + i - 1);
    }
    MetroRec2->RepeatPattern = o.GetBool(m + 8);
    MetroRec2->ThreeBeatPattern = o.GetBool(m + 9);
    for (uint32_t i = 0; i < sizeof MetroRec2->Reserved; ++i) MetroRec2->Reserved[i] = o.GetByte(m + 10 + i);
  }
  if (Song.Switches) {
    Song.Switches->SilentCountIn = o.GetBool(MainOpt::SavedSilentCountIn);
    Song.Switches->MetronomeOffAfterCountIn = o.GetBool(MainOpt::SavedMetronomeOffAfterCountIn);
    Song.Switches->AllowCountIn = o.GetBool(MainOpt::SavedAllowCountIn);
  }
  // Handed over only after every field is filled, so that no half-updated record is passed on.
  if (MetroRec) ::AssignMetroRec(MetroRec);
  if (MetroRec2) ::AssignMetroRec2(MetroRec2);
}

}  // namespace

void SetConfigDefaults() {
  ConfigVars.TrackFieldWidths.fill(0);
  ConfigVars.ConfigSlots18.fill(TConfigSlot{});
  ConfigVars.DefaultDrumMap = kDefaultDrumMap;
  // Has to come before the margins, which are read back from the options it fills.
  SetMainOptionsDefaults(MainOptions);
  PrintLeftMargin = MainOptions.GetReal48(MainOpt::PrintLeftMargin);
  PrintRightMargin = MainOptions.GetReal48(MainOpt::PrintRightMargin);
  ConfigVars.MeasureOffsetCopy = 0;
  ConfigVars.CountInBarCount = 1;
}

std::string GetConfigFileName() { return "VXPA.CFG"; }

// False means the file could not be opened, memory ran out, or the magic or the options were
// refused; the last two also show a message. A read error part way does not by itself make it
// false.
bool ReadConfigFile() {
  EnsureFoldersInitialised();
  std::string image;
  const TFileRead read = ReadFileHead(SettingsFolder + GetConfigFileName(), kConfigFileSize, image);
  if (!read.Opened) return false;
  const int ioError = read.Error != 0 ? IOCodeFromErrno(read.Error, false) : 0;

  // Starts as a copy of the current options, so bytes a short file lacks keep their present values
  // and a refused file leaves MainOptions as it was.
  TMainOptionsRec* work = new (std::nothrow) TMainOptionsRec(MainOptions);
  if (!work) return false;
  std::unique_ptr<TMainOptionsRec> owner(work);

  // The length is tested first, as comparing eight bytes of a shorter image would read past its
  // end.
  if (image.size() < 8 || std::memcmp(image.data(), kConfigMagic, 8) != 0) {
    ShowSettingsMessage(GetConfigFileName() + " " + PS(3393));
    return false;
  }
  // The wait cursor shows while the options are taken; the cursor shown
  // before comes back on every way out.
  struct TWaitCursor {
    uint32_t Before = ChangeCursor(IDC_WAIT);
    ~TWaitCursor() { ChangeCursor(Before); }
  } waitCursor;
  // Parts past the end of a short file keep their current values; only whole
  // values are taken.
  const size_t size = image.size();
  // These tables go straight into ConfigVars, unlike the options below, so a later refusal of the
  // options does not undo them. A single byte left at the end is not taken as half a width.
  for (size_t i = 0; i < ConfigVars.TrackFieldWidths.size(); ++i) {
    size_t off = kConfigTrackWidthsOffset + 2 * i;
    if (off + 2 > size) break;
    ConfigVars.TrackFieldWidths[i] = static_cast<uint16_t>(static_cast<uint8_t>(image[off]) |
                                                (static_cast<uint8_t>(image[off + 1]) << 8));
  }
  for (size_t i = 0; i < ConfigVars.ConfigSlots18.size(); ++i) {
    size_t off = kConfigSlotsOffset + 8 * i;
    if (off + 8 > size) break;
    // The slot fields are signed; the cast brings back negative values that were written as
    // unsigned 32-bit words.
    ConfigVars.ConfigSlots18[i].DmaSize = static_cast<int32_t>(GetU32(image, off));
    ConfigVars.ConfigSlots18[i].DmaOffset = static_cast<int32_t>(GetU32(image, off + 4));
  }
  for (size_t i = 0; i < ConfigVars.DefaultDrumMap.size() && kConfigDrumMapOffset + i < size; ++i)
    ConfigVars.DefaultDrumMap[i] = static_cast<uint8_t>(image[kConfigDrumMapOffset + i]);
  if (size > kConfigDrumMapOffset) {
    for (size_t i = 0; i < kMainOptionsSize && kConfigMainOptionsOffset + i < size; ++i)
      work->Bytes[i] = static_cast<uint8_t>(image[kConfigMainOptionsOffset + i]);
  }

  // Validation sees the merged result, file bytes over current ones, not just what the file held.
  if (!ValidateMainOptions(*work)) {
    ShowSettingsMessage(GetConfigFileName() + " " + PS(3394));
    return false;
  }
  MainOptions = *work;

  if (MainOptions.GetBool(MainOpt::MetronomePermanent)) {
    // A bad metronome copy costs only the metronome settings: the message is shown and the other
    // options stay in force.
    if (SavedMetronomeIsValid(MainOptions))
      ApplySavedMetronome(MainOptions);
    else
      ShowSettingsMessage(GetConfigFileName() + " " + PS(3394));
  }
  // The song switches hold the levels in use, and WriteConfigFile copies them back from there, so
  // both places must list the same three.
  if (Song.Switches) {
    Song.Switches->MasterVolume = MainOptions.GetByte(MainOpt::MasterVolume);
    Song.Switches->MasterChorus = MainOptions.GetByte(MainOpt::MasterChorus);
    Song.Switches->MasterReverb = MainOptions.GetByte(MainOpt::MasterReverb);
  }
  PrintLeftMargin = MainOptions.GetReal48(MainOpt::PrintLeftMargin);
  PrintRightMargin = MainOptions.GetReal48(MainOpt::PrintRightMargin);
  ConfigVars.MeasureOffsetCopy = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  BarNumberOffset = ConfigVars.MeasureOffsetCopy;  // the dialogs show bar numbers with it
  // Reported last, after whatever could be read has been applied; the load still counts as done.
  if (ioError != 0) DosError(ioError);
  return true;
}

// The order of the parts is the file format: magic, widths, slots, drum map, options. It must
// agree with the offsets ReadConfigFile uses, so a part added or resized here moves all that
// follow it.
std::string BuildConfigImage() {
  std::string out;
  out.reserve(kConfigFileSize);
  out.append(kConfigMagic, 8);
  for (uint16_t w : ConfigVars.TrackFieldWidths) PutLE(out, w, 2);
  for (const TConfigSlot& s : ConfigVars.ConfigSlots18) {
    PutLE(out, static_cast<uint32_t>(s.DmaSize), 4);
    PutLE(out, static_cast<uint32_t>(s.DmaOffset), 4);
  }
  for (uint8_t b : ConfigVars.DefaultDrumMap) out.push_back(static_cast<char>(b));
  out.append(reinterpret_cast<const char*>(MainOptions.Bytes.data()), kMainOptionsSize);
  return out;
}

void WriteConfigFile() {
  // Stands before the switch test, so the message log is saved even when saving of settings is
  // turned off.
  SaveFlashMessageLog();
  if (!ConfigVars.SettingsSaveEnabled) return;
  EnsureFoldersInitialised();
  // Must run before the image is built, or the file would get the levels MainOptions held earlier.
  if (Song.Switches) {
    MainOptions.SetByte(MainOpt::MasterVolume, Song.Switches->MasterVolume);
    MainOptions.SetByte(MainOpt::MasterChorus, Song.Switches->MasterChorus);
    MainOptions.SetByte(MainOpt::MasterReverb, Song.Switches->MasterReverb);
  }
  EnsureFolder(SettingsFolder);
  // errno is taken straight after the failed write, before another call can change it.
  if (!WriteFileReplacing(SettingsFolder + GetConfigFileName(), BuildConfigImage()))
    DosError(IOCodeFromErrno(errno, true));
}

}  // namespace vx
