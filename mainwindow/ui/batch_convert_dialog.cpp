/*
 * Collects the choices for a batch conversion in a dialog, then loads the listed files one after
 * another and writes each out in the new type. The dialog stores its values in BatchVars and the
 * batch settings, and the run reads them back from there. Each file is loaded as a song and saved
 * from it: .SEQ and .MID directly, audio types through a mixdown. Since the run replaces the
 * loaded song, the command asks about unsaved changes first and reloads the earlier file at the
 * end.
 */
#include "mainwindow/ui/batch_convert_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "audio/formats/mp4_conversion.h"
#include "audio/formats/mp4_routines.h"
#include "audio/formats/ui/wmf_routines.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/progress_forms.h"
#include "core/ui/vx_form.h"
#include "editing/import/batch_convert.h"
#include "mainwindow/load_a_file.h"
#include "platform/file_io.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "platform/paths.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "songfiles/converter_client.h"
#include "songfiles/seq_writer.h"
#include "songfiles/smf_writer.h"
#include "transport/transport.h"

namespace vx {

namespace {

// One row of the type list: the message number of its name and the file extension, empty where the
// row stands for no single one.
struct TTypeEntry {
  int id;
  const char* ext;
};
// A row's position is the number kept in BatchInputType, so the order must not change. Rows 1 to 7
// are also the output types, which makes .WMA output type 4; .DP and .KAR can only be read.
const TTypeEntry kInputTypes[] = {{5467, ""},     {3233, ".SEQ"}, {967, ".MID"}, {986, ".WAV"}, {2575, ".WMA"},
                                  {1676, ".MP3"}, {5354, ".MP4"}, {5355, ".M4A"}, {969, ".DP"}, {1281, ".KAR"}};

QString Text(int id) { return QString::fromStdString(PS(id)); }

QLabel* Label(QWidget* parent, const char* name, int id, int x, int y) {
  auto* l = new QLabel(Text(id), parent);
  l->setObjectName(QString::fromUtf8(name));
  l->setGeometry(x, y, 180, 16);
  return l;
}

// Returns an empty string when the user cancels, which the callers take as "leave the edit as it
// is".
std::string ChooseFolder(QWidget* owner, const std::string& start) {
  QFileDialog d(owner, QString(), QString::fromStdString(start));
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly, true);
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  if (RunModal(&d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().front().toStdString();
}

// Bit rates of the WMA qualities the encoder here takes; the variable-rate
// qualities become fixed rates of about their size.
int32_t WmaBitRate(int32_t quality) {
  // Indexed from quality 9: quality 12 takes kRates[3], 64000. Qualities outside 9 to 17 get
  // 128000.
  static const int32_t kRates[] = {192000, 256000, 320000, 64000, 96000, 128000, 160000, 192000, 256000};
  if (quality >= 9 && quality <= 17) return kRates[quality - 9];
  return 128000;
}

}  // namespace

TBatchConvertDialog::TBatchConvertDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("BatchConvertDialog"));
  setProperty("helpContext", 50016);
  setWindowTitle(Text(5427));
  Label(this, "Label1", 5428, 12, 12)->setToolTip(Text(5433));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(200, 10, 260, 22);
  ComboBox1->setToolTip(Text(5433));
  for (const TTypeEntry& e : kInputTypes)
    ComboBox1->addItem(Text(e.id) + (e.ext[0] ? QStringLiteral(" (%1)").arg(e.ext) : QString()));
  Label(this, "Label2", 5429, 12, 42)->setToolTip(Text(5434));
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->setGeometry(200, 40, 260, 22);
  ComboBox2->setToolTip(Text(5434));
  // Copies rows 1 to 7 of the input list, so output row n is input row n + 1. The sums with 1 in
  // this class rest on that shift.
  for (int i = 1; i <= 7; ++i) ComboBox2->addItem(ComboBox1->itemText(i));
  ComboBox3 = new QComboBox(this);
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  ComboBox3->setGeometry(200, 70, 400, 22);
  ComboBox3->setToolTip(Text(5439));
  // Seventeen qualities, 5440 to 5456; row 0 is quality 1 and row 16 is quality 17, the last one
  // WmaBitRate knows.
  for (int id = 5440; id <= 5456; ++id) ComboBox3->addItem(Text(id));
  Label(this, "Label3", 5430, 12, 102)->setToolTip(Text(5435));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(200, 100, 320, 22);
  Edit1->setToolTip(Text(5435));
  Button1 = new QPushButton(Text(3103), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(526, 99, 75, 24);
  Label(this, "Label4", 5431, 12, 132)->setToolTip(Text(5436));
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(200, 130, 320, 22);
  Edit2->setToolTip(Text(5436));
  Button2 = new QPushButton(Text(3103), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(526, 129, 75, 24);
  Label(this, "Label5", 5432, 12, 162)->setToolTip(Text(5437));
  Edit3 = new QLineEdit(this);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  Edit3->setGeometry(200, 160, 200, 22);
  Edit3->setToolTip(Text(5437));
  Edit3->setMaxLength(60);
  OK = new QPushButton(Text(5438), this);
  OK->setObjectName(QStringLiteral("OK"));
  OK->setGeometry(200, 200, 200, 25);
  OK->setDefault(true);
  Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Cancel->setObjectName(QStringLiteral("Cancel"));
  Cancel->setGeometry(410, 200, 75, 25);
  Help = new QPushButton(QStringLiteral("Help"), this);
  Help->setObjectName(QStringLiteral("Help"));
  Help->setGeometry(495, 200, 75, 25);
  // OK keeps its own caption; Cancel and Help go through the common translation.
  SetTag(Cancel, 2);
  SetTag(Help, 3);
  TranslateOKCancelHelp(this);
  setFixedSize(616, 240);

  const std::string in = BatchInputFolder().empty() ? ProgramFolderPath() : BatchInputFolder();
  const std::string out = BatchOutputFolder().empty() ? ProgramFolderPath() : BatchOutputFolder();
  Edit1->setText(QString::fromStdString(in));
  Edit2->setText(QString::fromStdString(out));
  Edit3->setText(QString::fromStdString(BatchSuffix()));
  // The stored values are set before the signals are connected, so ComboBox2Change does not run
  // here and the quality list's visibility has to be set by hand below.
  ComboBox1->setCurrentIndex(BatchVars.BatchInputType);
  ComboBox2->setCurrentIndex(BatchVars.BatchOutputType - 1);
  ComboBox3->setCurrentIndex(BatchWmaQuality() - 1);
  ComboBox3->setVisible(BatchVars.BatchOutputType == 4);
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // accept and reject both end in done, which is where the close check is made.
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

// Output row 3 is .WMA, the one type that uses the quality list. The new type goes into BatchVars
// at once, without waiting for OK.
void TBatchConvertDialog::ComboBox2Change() {
  BatchVars.BatchOutputType = static_cast<uint8_t>(ComboBox2->currentIndex() + 1);
  ComboBox3->setVisible(ComboBox2->currentIndex() == 3);
}

void TBatchConvertDialog::Button1Click() {
  std::string start = Edit1->text().toStdString();
  // A typed folder that doesn't exist can't be the starting point, so browsing begins in the
  // program folder instead.
  if (!FolderExists(start)) start = ProgramFolderPath();
  const std::string chosen = ChooseFolder(this, start);
  if (!chosen.empty()) Edit1->setText(QString::fromStdString(chosen));
}

void TBatchConvertDialog::Button2Click() {
  std::string start = Edit2->text().toStdString();
  if (!FolderExists(start)) start = ProgramFolderPath();
  const std::string chosen = ChooseFolder(this, start);
  if (!chosen.empty()) Edit2->setText(QString::fromStdString(chosen));
}

bool TBatchConvertDialog::FormCloseQuery(bool withOK) {
  // The folders are checked and stored only with OK. The input folder is stored before the output
  // folder is checked, so it stays stored when the second check fails.
  if (withOK) {
    if (!FolderExists(Edit1->text().toStdString())) {
      ErrorMessageBox(PS(5457));
      Edit1->selectAll();
      Edit1->setFocus();
      return false;
    }
    SetBatchInputFolder(Edit1->text().toStdString());
    if (!FolderExists(Edit2->text().toStdString())) {
      ErrorMessageBox(PS(5458));
      Edit2->selectAll();
      Edit2->setFocus();
      return false;
    }
    SetBatchOutputFolder(Edit2->text().toStdString());
  }
  // Refuses to convert a type into itself: .WAV is input row 3 and output row 2, and 3 == 2 + 1.
  // Input row 0 never matches, as the right side is at least 1 for a chosen output.
  if (ComboBox1->currentIndex() == ComboBox2->currentIndex() + 1) {
    ErrorMessageBox(PS(5459));
    return false;
  }
  // While the quality list is hidden its value was not part of the choice, so the stored quality
  // stays.
  if (ComboBox3->isVisible()) SetBatchWmaQuality(static_cast<uint8_t>(ComboBox3->currentIndex() + 1));
  const std::string suffix = Edit3->text().toStdString();
  // The result is the position of the first forbidden character found, npos when there is none.
  // The suffix becomes part of each output file name.
  if (ForbiddenSuffixCharacter(suffix) != std::string::npos) {
    ErrorMessageBox(PS(5460) + kForbiddenSuffixList);
    Edit3->selectAll();
    Edit3->setFocus();
    return false;
  }
  SetBatchSuffix(suffix);
  BatchVars.BatchInputType = static_cast<uint8_t>(ComboBox1->currentIndex());
  BatchVars.BatchOutputType = static_cast<uint8_t>(ComboBox2->currentIndex() + 1);
  return true;
}

void TBatchConvertDialog::done(int result) {
  // Returning without calling the base class is what keeps the dialog open.
  if (!FormCloseQuery(result == QDialog::Accepted)) return;
  TVXForm::done(result);
}

// Decodes the source block by block and feeds each block to the encoder, so the whole sound is
// never held in memory here. Any failure leaves Dest as it was and removes the temporary file.
bool ConvertWaveToWMA(const std::string& Source, const std::string& Dest, int32_t Quality) {
  media::TMediaDecoder decoder;
  if (decoder.Open(Source) != 0) return false;
  media::TEncodeSettings settings;
  settings.Encoder = "wmav2";
  settings.Container = "asf";
  settings.BitRate = WmaBitRate(Quality);
  // Written into a new file beside the target and put in place (keeping the
  // replaced file's mode) only when whole.
  const std::string temp = CreateEmptyFileBeside(Dest);
  if (temp.empty()) return false;
  media::TMediaEncoder encoder;
  std::error_code ec;
  if (encoder.Open(temp, settings, decoder.Format()) != 0) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::vector<int16_t> block;
  bool ok = true;
  for (;;) {
    const int32_t frames = decoder.Read(block);
    if (frames == 0) break;
    // Zero frames is the normal end; a negative count is a read error and fails the conversion
    // just as a failed write does.
    if (frames < 0 || encoder.Write(block.data(), frames) != 0) {
      ok = false;
      break;
    }
  }
  // Finish stands first so that it runs even after an error; with ok in front, the && would skip
  // it. The encoder must be done with the file before it is moved into place.
  ok = encoder.Finish() == 0 && ok;
  ok = ok && CommitFileReplacing(temp, Dest);
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

bool SaveBatchOutputFile(const std::string& OutNameIn, const std::string& OutExt) {
  // All writing below uses this name, which can differ from the one passed in.
  const std::string OutName = UniqueOutputFileName(OutNameIn);
  if (OutExt == ".SEQ" || OutExt == ".MID") {
    const std::string previous = CurrentSongFile;
    // The output name stands in as the current song file only during the save; the earlier name is
    // put back whatever the result.
    CurrentSongFile = OutName;
    bool ok = true;
    if (OutExt == ".SEQ") ok = SaveSEQFile(OutName, false);
    else WriteMIDIFile(OutName, false, false, false);
    CurrentSongFile = previous;
    return ok;
  }
  // The audio types all need the mixdown hook; until it is filled in they fail here, before any
  // temporary file is made.
  if (!BatchConvertHooks.MixdownSongToAudioFile) return false;
  if (OutExt == ".WAV") return BatchConvertHooks.MixdownSongToAudioFile(OutName);
  // The encoders read a finished WAV, so the mixdown goes to a temporary file first. It exists
  // from this call on, which is why a failed mixdown must remove it too.
  const std::string temp = CreateUniqueTempFile(AudioTempFolderPath(), "batch", ".wav");
  if (temp.empty() || !BatchConvertHooks.MixdownSongToAudioFile(temp)) {
    if (!temp.empty()) std::remove(temp.c_str());
    return false;
  }
  bool ok = false;
  if (OutExt == ".WMA") {
    const int32_t q = BatchWmaQuality();
    // Qualities up to 8 go to EncodeWaveToWMA only for 16-bit songs. A quality of 5 with another
    // sample size goes to ConvertWaveToWMA and so gets 128000.
    ok = q <= 8 && SongFileBits == 16 ? EncodeWaveToWMA(temp, OutName, q, false, "", "", "", "")
                                      : ConvertWaveToWMA(temp, OutName, q);
  } else if (OutExt == ".MP3") {
    ok = CompressWaveToMP3(0, temp, OutName, true);
    // The run sets this to 1 at its start; after the first MP3 the later songs find 0.
    AudioBatchIsFirstSong = 0;
  } else {
    ok = ConvertToMP4WithQuickTime(temp, OutName, true);
  }
  std::remove(temp.c_str());
  return ok;
}

namespace {

// The run over BatchFileList; true when it went to its end.
bool RunBatchConversion() {
  auto progress = std::make_unique<TProgressForm>(nullptr);
  progress->BiggerSize = true;
  progress->HigherLoc = true;
  progress->OpenProgress("");
  const std::string outExt = BatchOutputExtension();
  // These flags are raised before the first load and must be cleared on both ways out of the loop.
  BatchVars.BatchConvertRunning = 1;
  AudioBatchIsHappening = 1;
  AudioBatchIsFirstSong = 1;
  const size_t count = BatchVars.BatchFileList.size();
  bool aborted = false;
  for (size_t i = 0; i < count; ++i) {
    const std::string& file = BatchVars.BatchFileList[i];
    // Only the last extension is dropped: "a.b.mid" gives "a.b".
    const std::string name = std::filesystem::path(file).stem().string();
    // Nothing is put between folder and name, so the folder has to come with its separator at the
    // end.
    const std::string outName = BatchOutputFolder() + name + BatchSuffix() + outExt;
    progress->raise();
    progress->SetCaption(PS(5461) + " " + file + " ---> " + outName);
    // Shows the share including the file about to be converted: with three files 33, 67 and 100.
    progress->ProgressBar1->setValue(static_cast<int>(std::lround(double(i + 1) * 100 / double(count))));
    const int skip = BatchSkipMessage(file, outExt);
    if (skip != 0) {
      ShowFlashMessage(7000, PS(5462) + " " + name + " " + PS(skip));
    } else {
      LoadAFile(file, false, false, false);
      // Saving writes out the loaded song, so after a failed load nothing is saved and the run
      // goes on with the next file.
      if (LastLoadSucceeded) SaveBatchOutputFile(outName, outExt);
    }
    // Lets a click on the progress window's abort button arrive. It is looked at only between
    // files, so a file once begun is finished.
    ProcessAllMessages();
    if (progress->WantToAbort) {
      aborted = true;
      break;
    }
  }
  // The progress window goes first, so that it can't cover the main window raised below.
  progress.reset();
  // The main window comes back to the front once the files are written.
  if (!aborted)
    if (QWidget* main = MainFormWidget()) {
      main->update();
      main->raise();
      main->activateWindow();
    }
  // An aborted run ends the audio batch too: the next conversion is no batch.
  BatchVars.BatchConvertRunning = 0;
  AudioBatchIsHappening = 0;
  AudioBatchIsFirstSong = 0;
  return !aborted;
}

}  // namespace

void RunBatchConvert() {
  // Playback is stopped before the dialog opens, as the run will replace the song being played.
  if (Song.Switches && Song.Switches->ClockRunning) StopPlayback(true);
  TBatchConvertDialog d(QApplication::activeWindow());
  if (RunModal(&d) != QDialog::Accepted) return;
  // Must be read before the run, which loads other files.
  const std::string previous = CurrentSongFile;
  // The file list is built only once the question about unsaved changes is passed; refusing there,
  // or no list, ends the command with nothing converted.
  if (!AskSaveChanges() || !BuildBatchFileList()) return;
  const std::string outExt = BatchOutputExtension();
  if ((outExt == ".MP4" || outExt == ".M4A") && !CheckQuickTimeVersion() &&
      !YesNoMessageBox(PS(5466)))
    return;
  RunBatchConversion();
  BeepTwice();
  // Runs after an aborted batch as well. A song that had no file name can't be reloaded.
  if (!previous.empty()) LoadAFile(previous, false, false, false);
  BatchVars.BatchFileList.clear();
}

}  // namespace vx
