#pragma once
// The accompaniment program's soloist table ("DEFAULT.SOL", 3,000 records of
// 248 bytes) and harmony table ("DEFAULT.HAR", 256 records of 251 bytes),
// read for the names of soloists and harmonies; with a language code other
// than 0 the files carry its letter ("DEFAULTC.SOL" for code 3).
#include <string>

namespace vx {

// The display name of soloist index; the table is read from folder on first
// use or when reload is set (a missing file gives "").
std::string GetSoloistName(const std::string& folder, int index, bool reload);
// As above, but for English the name derived from the description.
std::string GetSoloistNameA(const std::string& folder, int index, bool reload);
// The soloist's folder name with a trailing "/": the description's part
// before "^^" (trailing blanks cut; "%%" joins two name parts with a blank
// when joinParts, else ends the name), else the base name of its file.
std::string SoloistFolderName(int index, bool joinParts);
// The harmony's name (at most 30 characters); record 0 reads "< no harmony >"
// once a table was found.
std::string GetHarmonyName(int index);
// The table files of a language code.
std::string SoloistTableName(int languageCode);
std::string HarmonyTableName(int languageCode);
// Forgets both tables (a new generator folder).
void ResetAccompanimentTables();

}  // namespace vx
