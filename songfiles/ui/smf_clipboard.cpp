/*
 * Moves Standard MIDI File bytes between the song code and the desktop clipboard. Copying builds
 * the bytes first and offers them under two types; pasting asks for the same two, our own first.
 * BuildSMFClipboardData and PasteSMFData do the conversion.
 */
#include "songfiles/ui/smf_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "songfiles/midi_clipboard.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

// On Windows, Qt maps a type of this form to the native clipboard format named between the quotes.
QString SMFClipboardMimeType() {
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QString::fromLatin1(kSMFClipboardFormatName));
}

bool CopySMFToClipboard(bool FromScrap, bool ReturnMemory, std::vector<uint8_t>* memory) {
  std::vector<uint8_t> data;
  BuildSMFClipboardData(FromScrap, data);
  if (data.empty()) return false;
  if (ReturnMemory) {
    // With a null memory the call only tells whether there is anything to copy.
    if (memory) *memory = std::move(data);
    return true;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  auto* mime = new QMimeData;
  // This constructor copies the bytes, so the clipboard does not depend on the vector, which ends
  // with the function.
  const QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
  mime->setData(SMFClipboardMimeType(), bytes);
  // The same file under the desktop's MIME type, for other programs to paste.
  mime->setData(kSMFDesktopMimeType, bytes);
  // The clipboard takes ownership of mime, so it is not deleted here.
  clipboard->setMimeData(mime);
  return true;
}

bool PasteSMFFromClipboard(bool IntoScrap) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    if (!SongFileQuiet()) ShowErrorBox(PS(739), PS(28));
    return false;
  }
  const QMimeData* mime = clipboard->mimeData();
  QByteArray bytes = mime ? mime->data(SMFClipboardMimeType()) : QByteArray();
  // Other programs offer MIDI under the desktop's type only.
  if (bytes.isEmpty() && mime) bytes = mime->data(QString::fromLatin1(kSMFDesktopMimeType));
  // Offered as MIDI, yet no bytes could be had from the clipboard.
  if (bytes.isEmpty() && mime &&
      (mime->hasFormat(SMFClipboardMimeType()) || mime->hasFormat(QString::fromLatin1(kSMFDesktopMimeType)))) {
    if (!SongFileQuiet()) ShowErrorBox(PS(741), PS(28));
    return false;
  }
  // A clipboard offering neither type also gets here, with size 0, and PasteSMFData decides the
  // answer.
  return PasteSMFData(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), IntoScrap);
}

}  // namespace vx
