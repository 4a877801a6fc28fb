#pragma once
// What the file-dialog helper reads from the exchange record and writes back:
// the request of one dialog run, the folder listing with the filter's masks,
// the search for a full or partial file name, and the answer.
#include <cstdint>
#include <string>
#include <vector>

#include "core/file_helper_exchange.h"

namespace vx {

enum class THelperDialogKind { Open, Save, Mode3 };

struct TFilterEntry {
  std::string Caption;
  std::vector<std::string> Masks;  // "*.MID", "*" for every file
};

struct TFileHelperRequest {
  THelperDialogKind Kind = THelperDialogKind::Open;
  uint32_t MainWindow = 0;
  std::string ProposedName;
  std::string Folder;
  std::string DefaultExt;
  std::vector<TFilterEntry> Filters;
  std::vector<std::string> Extensions;  // of the filter entries, from entry 1
  std::string Title;
  std::string EnterNameText, NotFoundText, FavoritesText, FontText, SearchText;
  int FilterIndex = 0;  // from 1; 0 none
};

// The request of the record; false when its identifiers or size are not the
// program's (the record is then not answered).
bool ReadHelperRequest(const THelperExchange& x, THelperDialogKind kind, TFileHelperRequest& out);

// Entries of a filter text ("Caption|*.A;*.B|Caption|*.C").
std::vector<TFilterEntry> ParseFilterEntries(const std::string& filter);
// Whether the file name matches one of the masks (letter case ignored).
bool NameMatchesMasks(const std::string& name, const std::vector<std::string>& masks);

struct TFolderEntry {
  std::string Name;
  bool IsFolder = false;
};
// The folder's subfolders (with ".." first unless at the root) and its
// files that match the masks, each group sorted by name.
std::vector<TFolderEntry> ListFolderEntries(const std::string& folder, const std::vector<std::string>& masks);
// The entries whose name holds the typed text (letter case ignored); all of
// them for an empty text.
std::vector<TFolderEntry> EntriesHolding(const std::vector<TFolderEntry>& entries, const std::string& typed);
// Files below the folder (its subfolders too, up to `limit` finds) whose
// name holds the typed text and matches the masks: full paths.
std::vector<std::string> SearchForFile(const std::string& folder, const std::string& typed,
                                       const std::vector<std::string>& masks, size_t limit = 200);

// The file the typed text names in the folder: a full path as typed, else
// the folder's file; for saving a name without an extension takes the chosen
// filter entry's extension (else the default one). For opening, a name that
// names no file but is held by exactly one listed file names that file.
// Empty when nothing fits (an open dialog's file must exist).
std::string ResolveChosenFile(const TFileHelperRequest& r, const std::string& folder, const std::string& typed,
                              int filterIndex);

// Writes the answer into the record: the chosen file (empty: none), the
// size seen and, for saving, the filter index.
void WriteHelperAnswer(THelperExchange& x, const std::string& chosen, int filterIndex, bool save);

}  // namespace vx
