// The chord sheet as a video from the main window: File > "Save Chords
// Window as Video..." opens the dialog; a render draws one picture of the
// sheet per bar, mixes the song down as the sound track, writes the request
// and starts `vidmo`, which reports progress and completion to the receiver
// window published here. The program, not the dialog, holds the render.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "accompaniment/web_routines.h"
#include "audio/base/audio_time.h"
#include "audiowork/mixdown/mixdown.h"
#include "chords/chord_video.h"
#include "chords/ui/chord_video_dialog.h"
#include "chords/ui/chords_view.h"
#include "chords/vidmo/vidmo_run.h"
#include "core/file_paths.h"
#include "core/language_setting.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/open_url.h"
#include "core/pas_tools.h"
#include "core/song_texts.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_chord_video.h"
#include "mainwindow/button_properties.h"
#include "mainwindow/toolbar_options.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

// MakeVideo sets State to 0, VidmoProgress moves it, and VidmoFinished or the Cancel hook puts it
// back to -1. Since the dialog reads all this through hooks, it can be closed and reopened while a
// render runs.
TChordVideoRender ChordVideo;

namespace {

// The check on the id comes before PS, so an id the catalogue does not hold shows the English text
// passed in.
std::string Msg(int id, const std::string& english) { return MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : english; }

// Handles waiting events for up to 20 ms, so the windows repaint between pictures. User input is
// handled too, so other handlers can run in the middle of the picture loop.
void Pump() { QApplication::processEvents(QEventLoop::AllEvents, 20); }

// The error code overload keeps the file system from throwing: a path that cannot be examined
// counts as missing, as does an empty one.
bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

// The images folder lies inside the exchange folder, so creating it creates both. Folders that are
// already there are no error.
void CheckForDirectories() {
  std::error_code ec;
  std::filesystem::create_directories(ChordVideoImagesFolder(), ec);
}

// The stream is a temporary: the file is flushed and closed when the statement ends, before a
// caller goes on to start the video maker. An earlier request is overwritten.
void WriteRequest(const vidmo::TVidmoRequest& q) {
  CheckForDirectories();
  const std::string path = ChordVideoExchangeFolder() + vidmo::kInputFile;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << vidmo::RequestText(q);
}

// The video maker finds the exchange folder itself.
bool StartVidmo() { return ShellRun(ChordVideoProgram()); }

// Bars count from 1. The clamp comes before the cast to 16 bits, where 65536 would otherwise wrap
// to 0.
int32_t BarStartTick(int32_t bar) {
  int32_t tick = 0;
  MBTToTick(tick, static_cast<uint16_t>(std::clamp(bar, 1, 65535)), 1, 0);
  return tick;
}

// The reverse of BarStartTick: the bar holding the tick, with negative ticks read as tick 0.
int32_t BarOf(int32_t tick) {
  uint16_t m = 1;
  uint8_t b = 1;
  int32_t t = 0;
  TickToMBT(std::max(0, tick), m, b, t);
  return m;
}

// Asks the main window for the sheet when there is none yet, then reads Instance again. The result
// can still be null, so callers must test it.
TChordsView* ChordSheet() {
  if (TChordsView::Instance) return TChordsView::Instance;
  if (TMainForm* f = MainForm()) f->StandingWindow(TStandingWindow::Chords);
  return TChordsView::Instance;
}

void ForceDialogOnTop() {
  if (TVidmoDialog* d = TVidmoDialog::Instance) {
    d->raise();
    d->activateWindow();
  }
}

// Runs after a render has ended, whether it worked or not. The cancel file goes before the
// Debug.txt test, so it is removed even when that file makes the pictures, the sound track and the
// reported video stay.
void DeleteFiles() {
  std::error_code ec;
  std::filesystem::remove(ChordVideoExchangeFolder() + vidmo::kCancelFile, ec);
  if (Exists(ProgramFolderPath() + "Debug.txt")) return;
  for (const std::string& name : ListFolderFiles(ChordVideoImagesFolder(), ".wav,.bmp", false, false))
    std::filesystem::remove(ChordVideoImagesFolder() + name, ec);
  // When the user's file and the reported one are the same, no copy was made, and deleting it
  // would delete the finished video itself.
  if (Exists(ChordVideo.ReportedName) && ChordVideo.ReportedName != ChordVideo.OutputName)
    std::filesystem::remove(ChordVideo.ReportedName, ec);
}

// With the dialog open the percentage goes to its bar only; with the dialog closed it goes into
// the main window's title, which VidmoFinished later restores.
void VidmoProgress(int32_t percent) {
  ChordVideo.State = percent;
  if (TVidmoDialog* d = TVidmoDialog::Instance) {
    d->SetPercent(percent);
    return;
  }
  if (TMainForm* f = MainForm())
    f->setWindowTitle(QString::fromStdString(Msg(37542, "Rendering video: ") + std::to_string(percent) + Msg(37543, "% done")));
}

// Both kinds of request end here, and the Function field of the answer tells them apart. Without
// an answer file only the window title is restored.
void VidmoFinished() {
  if (TMainForm* f = MainForm()) f->UpdateTitleAndPunchState();
  const std::string answer = ChordVideoExchangeFolder() + vidmo::kOutputFile;
  if (!Exists(answer)) return;
  std::ifstream in(answer, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code ec;
  // The answer is deleted once read, so a second finished message without a new answer stops at
  // the check above.
  std::filesystem::remove(answer, ec);
  ChordVideo.ReportedName.clear();
  const vidmo::TVidmoResult r = vidmo::ParseResult(text.str());
  bool made = false;
  // The video maker writes its video into the exchange folder: a name
  // elsewhere is never copied from or deleted.
  const bool ownVideo = r.OutputVideoName.empty() || PathIsInsideFolder(r.OutputVideoName, ChordVideoExchangeFolder());
  // DeleteFiles removes the file named here, so a name outside the exchange folder is replaced by
  // an empty one.
  ChordVideo.ReportedName = ownVideo ? r.OutputVideoName : std::string();
  if (r.Function == "MakeVideo") {
    ForceDialogOnTop();
    ChordVideo.State = -1;
    if (r.Success == 1 && !ownVideo) {
      ChordVideo.LastError = r.OutputVideoName + ": not a video in " + ChordVideoExchangeFolder();
      ShowFlashMessage(10000, Msg(37549, "Video rendering video has failed. Error = ") + ChordVideo.LastError);
    } else if (r.Success == 1) {
      bool copied = true;
      // A copy is needed only when the user's name differs from the reported one. With no name
      // chosen, the reported file itself becomes the output.
      if (!ChordVideo.OutputName.empty() && ChordVideo.OutputName != r.OutputVideoName) {
        // A failed copy never leaves half a video in place of the user's file.
        if (!CopyFileTo(r.OutputVideoName, ChordVideo.OutputName, false)) {
          copied = false;
          ShowFlashMessage(10000, Msg(37544, "Error: Could not copy ") + r.OutputVideoName + Msg(37545, " to ") +
                                      ChordVideo.OutputName);
        }
      } else {
        ChordVideo.OutputName = r.OutputVideoName;
      }
      made = copied;
      if (copied) {
        if (TVidmoDialog::Instance) ShowFlashMessage(10000, Msg(37546, "Your video is finished rendering!"));
        else ShowFlashMessageWithSimpleAction(10000, Msg(37547, "Your video is finished rendering!"), 20);
      }
    } else {
      std::string why = r.ErrorString;
      // Known error texts are swapped for their catalogue messages by position: entry 3 becomes
      // message 37743. Entry 0 gets the images folder put in front and entries 1 and 2 the
      // exchange folder, so the message shows a full path. Other texts are shown as they came.
      for (int i = 0; i < vidmo::kErrorCount; ++i)
        if (why == vidmo::kErrorTexts[i]) {
          why = Msg(37740 + i, vidmo::kErrorTexts[i]);
          if (i == 0) why = ChordVideoImagesFolder() + why;
          if (i == 1 || i == 2) why = ChordVideoExchangeFolder() + why;
        }
      ChordVideo.LastError = why;
      ShowFlashMessage(10000, Msg(37549, "Video rendering video has failed. Error = ") + why);
    }
    // Must follow the copy above, because it deletes the reported video the copy is made from.
    DeleteFiles();
    ++ChordVideo.Finished;
  } else if (r.Function == "CodecList") {
    if (r.Success == 1) {
      // The list is replaced only on success, so a failed request leaves the codecs already held,
      // and HaveCodecs, as they were.
      ChordVideo.Codecs.clear();
      for (const vidmo::TVidmoCodec& c : r.Codecs) AddCodecNoDuplicates(ChordVideo.Codecs, c);
      ChordVideo.HaveCodecs = true;
    } else {
      ShowFlashMessage(10000, Msg(37550, "Could not get video codec list. Error = ") + r.ErrorString);
    }
  }
  if (TVidmoDialog* d = TVidmoDialog::Instance) {
    d->UpdateDisplay(nullptr);
    // A finished video leaves the bar full, not back at 0 % as if nothing ran.
    if (made) d->SetPercent(100);
  }
}

// Uses the same request file as a render and does not wait: the list arrives later, when the
// finished message leads VidmoFinished to its CodecList branch.
void RequestCodecList() {
  vidmo::TVidmoRequest q;
  q.Function = "CodecList";
  q.WindowHandle = ChordVideo.Receiver;
  q.ProcessId = getpid();
  q.CodecValidation = 1;
  q.PixelFormat = 24;
  q.FrameWidth = 1920;
  q.FrameHeight = 1200;
  WriteRequest(q);
  StartVidmo();
}

// Opens the sheet if need be, and answers 640 x 360 when there is still none.
void SheetSize(int32_t& w, int32_t& h) {
  TChordsView* v = ChordSheet();
  w = v ? v->width() : 640;
  h = v ? v->height() : 360;
}

// Returns true once the video maker has started, not when the video is done; the outcome reaches
// VidmoFinished. The request is built first because its image list decides how many pictures are
// drawn and under which names.
bool SaveChordSheetAsVideo(int32_t w, int32_t h, int32_t fps, const std::string& title, const std::string& codec) {
  if (!Song.TimeVars) return false;
  CheckForDirectories();
  // Notes and audio can end at different ticks, so both ends go into the last bar, and the later
  // of the two gives the end time.
  const int32_t lastBar = VideoLastBar(BarOf(Song.TimeVars->EndTick), BarOf(Song.TimeVars->AudioEndTick));
  const double songEndMs = TicksToMsFloat(std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick));
  vidmo::TVidmoRequest request =
      VideoRequest(ChordVideo.Receiver, getpid(), w, h, fps, codec, lastBar,
                   [](int32_t bar) { return TicksToMsFloat(BarStartTick(bar)); }, songEndMs);
  // Pictures: one per bar of the request.
  const int32_t kept = Song.TimeVars->CurrentTick.load();
  const int32_t last = static_cast<int32_t>(request.Images.size()) - 1;
  // Picture i shows bar i + 1: three images give bars 1, 2 and 3. Each call moves the song
  // position, which is why it was saved before the loop.
  for (int32_t i = 0; i <= last; ++i) {
    const QImage img = ChordSheetVideoPicture(i + 1, w, h, title);
    const std::string name = ChordVideoImagesFolder() + request.Images[static_cast<size_t>(i)].File;
    std::error_code ec;
    std::filesystem::remove(name, ec);
    if (!vidmo::WriteBmp(name, w, h, img.constBits())) {
      ShowFlashMessage(10000, name + ": cannot be written");
      // This early way out has to restore the song position too, or the song would stay at the bar
      // being drawn.
      Song.TimeVars->CurrentTick = kept;
      return false;
    }
    // Events are handled after the 1st, 9th, 17th picture and so on, which keeps the window alive
    // without slowing each picture.
    if (i % 8 == 0) Pump();
  }
  Song.TimeVars->CurrentTick = kept;
  // The sheet still stands at the last bar drawn, so it is told to follow the restored position.
  if (TChordsView* v = TChordsView::Instance) v->UpdateLocation();
  ForceDialogOnTop();
  // The sound track.
  ShowFlashMessage(10000, Msg(6105, "Rendering Audio..."));
  std::string audio;
  const std::string wav = ChordVideoImagesFolder() + "Audio.WAV";
  // A mixdown that reports success but leaves no file counts as failed as well.
  if (!MixdownSongToAudioFile(false, false, false, audio, false, "~", wav) || !Exists(wav)) {
    ShowFlashMessage(10000, Msg(37549, "Video rendering video has failed. Error = ") + Msg(37743, "Audio file not found"));
    ChordVideo.State = -1;
    return false;
  }
  ShowFlashMessage(10000, Msg(37500, "VIDMO audio rendered..."));
  ForceDialogOnTop();
  // Written only now, when the pictures and the sound track exist, and before the program that
  // reads it is started.
  WriteRequest(request);
  VidmoProgress(0);
  if (!StartVidmo()) {
    if (Exists(ChordVideoProgram()))
      ShowFlashMessage(10000, Msg(37501, "Error: Could not execute ") + ChordVideoProgram() + ".");
    else
      ShowFlashMessage(10000, Msg(37502, "Error: Could not execute ") + ChordVideoProgram() + ": it does not exist.");
    ForceDialogOnTop();
    return false;
  }
  return true;
}

// The checked numbers are written back into the fields, so the dialog shows the values the render
// will use.
void MakeVideo(TVidmoDialog& d) {
  int32_t sw = 0, sh = 0;
  SheetSize(sw, sh);
  const TVideoNumbers n = CheckVideoNumbers(d.editW->text().toStdString(), d.editH->text().toStdString(),
                                            d.editFPS->text().toStdString(), sw, sh);
  for (const std::string& m : n.Messages) OKMessageBox(m.substr(0, 255));
  d.editW->setText(QString::number(n.Width));
  d.editH->setText(QString::number(n.Height));
  d.editFPS->setText(QString::number(n.Fps));
  // Only a size the check reports as typed is remembered in the options; the frame rate is not
  // stored here.
  if (n.SizeAsTyped) {
    MainOptions.SetInt32(VidmoOpt::VideoSizeWidth, n.Width);
    MainOptions.SetInt32(VidmoOpt::VideoSizeHeight, n.Height);
  }
  // Cleared before the file dialog, so after a cancelled choice OutputExists answers false rather
  // than pointing at an earlier video.
  ChordVideo.OutputName.clear();
  std::string chosen;
  SaveFileDialogEx("", "avi", {"avi"}, "AVI file|*.avi", Msg(37536, "Save As Video..."), &d, false, chosen);
  if (chosen.empty()) return;
  ChordVideo.OutputName = VideoOutputName(chosen);
  // The question is asked about the name VideoOutputName returned, since that is the file that
  // will be written.
  if (Exists(ChordVideo.OutputName) &&
      !AskYesNoQuestion(Msg(37537, "The file ") + ChordVideo.OutputName +
                        Msg(37538, " already exists.  Do you want to overwrite the file?")))
    return;
  ChordVideo.State = 0;
  d.UpdateDisplay(nullptr);
  std::string codec;
  const int32_t index = d.ChosenCodec();
  // Index 0 stands for no codec of the list, so entry 1 is Codecs[0]. With three codecs, 1 to 3
  // are accepted; other values leave the handle empty.
  if (index > 0 && index <= static_cast<int32_t>(ChordVideo.Codecs.size()))
    codec = ChordVideo.Codecs[static_cast<size_t>(index - 1)].Handle;
  SaveChordSheetAsVideo(n.Width, n.Height, n.Fps, d.checkTitle->isChecked() ? d.editTitle->text().toStdString() : "",
                        codec);
}

}  // namespace

// The folder names end in a slash, as callers append file names directly.
std::string ChordVideoExchangeFolder() { return ProgramFolderPath() + "Data/Vidmo/"; }
std::string ChordVideoImagesFolder() { return ChordVideoExchangeFolder() + vidmo::kImagesFolder; }
std::string ChordVideoProgram() { return ExecutableFolderPath() + "vidmo"; }

// Leaves the song position at the bar, so the caller must save and restore it. Without a sheet or
// a song the picture stays black.
QImage ChordSheetVideoPicture(int32_t bar, int32_t w, int32_t h, const std::string& title) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::black);
  TChordsView* v = ChordSheet();
  if (!v || !Song.TimeVars) return img;
  const int band = title.empty() ? 0 : kVideoTitleBand;
  // The position is set before UpdateLocation, so the sheet has moved to the bar by the time it is
  // painted.
  Song.TimeVars->CurrentTick = BarStartTick(bar);
  v->UpdateLocation();
  QPainter p(&img);
  v->PaintToDC(p, QSize(w, h), band);
  if (band > 0) {
    // Filled after the sheet is painted, so whatever the sheet drew in the band is covered before
    // the title goes on.
    p.fillRect(0, 0, w, band, Qt::black);
    p.setPen(Qt::white);
    const QString text = QString::fromStdString(title);
    const int tw = p.fontMetrics().horizontalAdvance(text);
    // Centres the text: in a picture 640 wide, a title 100 wide starts at 320 - 50 = 270. The y
    // value is the baseline, so adding the ascent leaves 2 pixels above the letters.
    p.drawText(w / 2 - tw / 2, 2 + p.fontMetrics().ascent(), text);
  }
  return img;
}

// Gives the dialog its hooks, through which it starts, cancels and watches a render without
// holding any of its state.
void InstallChordVideo() {
  CheckForDirectories();
  TChordVideoDialogHooks& h = ChordVideoDialogHooks;
  h.MakeVideo = MakeVideo;
  // Leaves a cancel file in the exchange folder and shows the render as idle at once, without
  // waiting for the video maker. DeleteFiles removes the file when the MakeVideo answer arrives.
  h.Cancel = [] {
    std::ofstream(ChordVideoExchangeFolder() + vidmo::kCancelFile, std::ios::binary) << "cancel\r\n";
    ChordVideo.State = -1;
  };
  auto showFile = [] {
    if (!Exists(ChordVideo.OutputName)) {
      ShowFlashMessage(10000, ChordVideo.OutputName + Msg(37551, " does not exist."));
      return false;
    }
    ShowFileInExplorer(ChordVideo.OutputName);
    return true;
  };
  h.ShowVideoFile = [showFile] { showFile(); };
  // The upload page opens even when there is no video; showFile then reports the missing file.
  h.UploadToYoutube = [showFile] {
    ShellOpenHidden("https://www.youtube.com/upload");
    showFile();
  };
  h.RequestCodecList = RequestCodecList;
  h.RenderState = [] { return ChordVideo.State; };
  h.OutputExists = [] { return Exists(ChordVideo.OutputName); };
  h.HaveCodecList = [] { return ChordVideo.HaveCodecs; };
  h.CodecItems = [] {
    std::vector<std::string> items;
    for (const vidmo::TVidmoCodec& c : ChordVideo.Codecs) items.push_back(c.Handle + ": " + c.Name);
    return items;
  };
  // Here the index counts codecs from 0, unlike the dialog's choice in MakeVideo, where 0 means
  // none. An index out of range gives an empty hint.
  h.CodecHint = [](int i) -> std::string {
    if (i < 0 || i >= static_cast<int>(ChordVideo.Codecs.size())) return {};
    const vidmo::TVidmoCodec& c = ChordVideo.Codecs[static_cast<size_t>(i)];
    return c.Name + " (" + c.Handle + ")\n" + c.Description + "\n" + Msg(37530, "Driver:  ") + c.Driver;
  };
  h.DefaultCodec = [] { return DefaultVideoCodec(ChordVideo.Codecs); };
  h.SheetSize = SheetSize;
  // In developer mode the screen and main window sizes beside the largest
  // video size, for checking what the sheet can be drawn at.
  h.ReportMaxSize = [] {
    if (!Exists(ProgramFolderPath() + "Debug.txt")) return;
    const QScreen* scr = QGuiApplication::primaryScreen();
    const QRect full = scr ? scr->geometry() : QRect();
    const QRect work = scr ? scr->availableGeometry() : QRect();
    const TMainForm* f = MainForm();
    // The outer size includes the window frame and the inner one does not.
    const QSize outer = f ? f->frameGeometry().size() : QSize();
    const QSize inner = f ? f->size() : QSize();
    auto n = [](int v) { return std::to_string(v); };
    ShowFlashMessage(100000, "(Debug.txt present)  Scr.Width = " + n(full.width()) + "  Scr.Height = " +
                                 n(full.height()) + "  scr.WorkAreaWidth = " + n(work.width()) +
                                 "  scr.WorkAreaHeight = " + n(work.height()) + "  Main.Width = " + n(outer.width()) +
                                 "  Main.Height = " + n(outer.height()) + "  Main.ClientWidth = " + n(inner.width()) +
                                 "  Main.ClientHeight = " + n(inner.height()) + "  ssMaxWidth = " +
                                 n(kMaxVideoWidth) + "  ssMaxHeight = " + n(kMaxVideoHeight));
  };
  h.Title = [] { return SongTitle.substr(0, 62); };
  // The help video plays from the video tutorial address of the toolbar's
  // help-video button.
  h.HelpVideo = [] {
    const std::string address = ToolBarOptions.VideoTutorialAddress;
    if (address.empty()) ShowFlashMessage(7000, QObject::tr("No web address is set for this page.").toStdString());
    else OpenUrlInBrowser(address);
  };
  // Its picture: the small one beside the program when it is there, else the
  // tool bar's help-video picture.
  h.HelpVideoGlyph = [] {
    const std::string small = ProgramFolderPath() + "Data/Images/help_video_15.bmp";
    if (Exists(small)) return small;
    return ButtonImagePath("help_video.bmp", LanguageCode, ProgramFolderPath(), ResourceFolderPath());
  };
}

void BuildChordVideoMenu(TMainForm& form) {
  if (!form.FileMenu || !form.MenuSaveAs) return;
  const QList<QAction*> items = form.FileMenu->actions();
  const qsizetype i = items.indexOf(form.MenuSaveAs);
  // The new item goes right after Save As. When Save As is last or not in the list, the null
  // action makes insertAction append it.
  QAction* before = i >= 0 && i + 1 < items.size() ? items[i + 1] : nullptr;
  auto* a = new QAction(QString::fromStdString(Msg(6120, "Save Chords Window as Video... (upload to YouTube, etc.)")), &form);
  a->setObjectName("SaveChordsWindowasVideouploadtoYouTubeetc1");
  form.FileMenu->insertAction(before, a);
  // The receiver `vidmo` reports to lives as long as the main window.
  ChordVideo.Receiver = RegisterMessageTarget([](uint32_t msg, WPARAM wParam, LPARAM) -> LRESULT {
    // Capped at 100 before the cast, so 250 shows as 100. The receiver answers 1 to the two
    // messages it knows and 0 to others.
    if (msg == vidmo::kMsgProgress) VidmoProgress(static_cast<int32_t>(std::min<WPARAM>(wParam, 100)));
    else if (msg == vidmo::kMsgFinished) VidmoFinished();
    else return 0;
    return 1;
  });
  PublishTopLevelWindow(ChordVideo.Receiver, "VIDMO Message Receiver");
  // The lambda uses only the global, because the form is already being destroyed. The receiver is
  // withdrawn before it is unregistered, and the null handle marks it as gone.
  QObject::connect(&form, &QObject::destroyed, [] {
    if (ChordVideo.Receiver == NullWindow) return;
    WithdrawTopLevelWindow(ChordVideo.Receiver);
    UnregisterMessageTarget(ChordVideo.Receiver);
    ChordVideo.Receiver = NullWindow;
  });
  QObject::connect(a, &QAction::triggered, &form, [&form] {
    // Playback is stopped first, since a render moves the song position for its pictures.
    if (Song.Switches && Song.Switches->ClockRunning.load()) form.StopButtonClick();
    RunVidmoDialog(&form);
  });
}

}  // namespace vx
