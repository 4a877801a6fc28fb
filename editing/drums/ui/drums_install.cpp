// Start-up of the audio drums: the generation slot of the Generate command and
// the track menus, the main window's "Select and Generate Vivobeats..." (the
// dialog), and the windows the runs show.
#include <QApplication>
#include <algorithm>
#include <QPointer>
#include <QProgressBar>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "editing/drums/drum_runs.h"
#include "editing/drums/styles/drum_style.h"
#include "editing/drums/styles/style_audio_install.h"
#include "editing/drums/ui/vivobeats_form.h"
#include "accompaniment/generated_audio_hooks.h"
#include "audio/formats/ui/wmf_routines.h"
#include "audio/formats/wmf_codec.h"
#include "core/flash_messages.h"
#include "song/shared_globals.h"
#include "core/ui/code_built_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/progress_forms.h"
#include "core/message_pump.h"

namespace vx {

namespace {

// One pick line of the report ("Bar# 9,relbar=1, MaxBars=8, Chose pat#3,
// line #12\r... WavBar=5, Candidates=4 ,time=...") as a list row: bar,
// relbar, MaxBars, pattern, line, WavBar, candidates; empty for other lines.
QString PickRow(const QString& line) {
  static const QRegularExpression pick(
      "^Bar# (-?\\d+),relbar=(-?\\d+), MaxBars=(-?\\d+), Chose pat#(-?\\d+), line #(-?\\d+)");
  const QRegularExpressionMatch m = pick.match(line);
  if (!m.hasMatch()) return {};
  static const QRegularExpression wav(",WavBar=(-?\\d+)"), cand("Candidates=(-?\\d+)");
  const QRegularExpressionMatch w = wav.match(line), c = cand.match(line);
  return QStringList{m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5),
                     w.hasMatch() ? w.captured(1) : "", c.hasMatch() ? c.captured(1) : ""}
      .join(',');
}

// The developer report in a window of the code-built dialog kit: the text,
// and its picks in a list that sorts by any column.
void ShowDrumReport(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return;
  const QString text = QString::fromUtf8(f.readAll());
  Txplatform w(QApplication::activeWindow(), "DrumAudioResults.TXT", 80, 80, 720, 520);
  auto* memo = new QPlainTextEdit(w.Form);
  memo->setObjectName("DrumReportMemo");
  memo->setReadOnly(true);
  memo->setGeometry(8, 8, 704, 260);
  memo->setPlainText(text);
  TxListView* picks = w.AddListViewNumbers(8, 276, 704, 192, "Bar#,relbar,MaxBars,Pattern,Line,WavBar,Candidates", 98);
  picks->setObjectName("DrumReportPicks");
  for (const QString& line : text.split('\n')) {
    const QString row = PickRow(line);
    if (!row.isEmpty()) picks->AddRow(row.toStdString());
  }
  w.AddButton("OK", 620, 478, 92, 28, kMrOK);
  w.showForm(true);
}

// The "Installing N WAV files..." bar of a style's audio install, with its
// Cancel; owned by the active window, which may go and take it along.
QPointer<TProgressForm>& InstallProgress() {
  static QPointer<TProgressForm> form;
  return form;
}

}  // namespace

void InstallAudioDrums() {
  DrumStyleHooks.Flash = [](int32_t ms, const std::string& text) { ShowFlashMessage(ms, text); };
  DrumStyleHooks.Message = [](const std::string& text) { OKStringMessageBox(text); };
  AudioDrumHooks.ShowDialog = &ShowVivobeatsDialog;
  AudioDrumHooks.SelectDrumsFolder = &SelectDrumsFolder;
  AudioDrumHooks.ShowReport = &ShowDrumReport;
  AudioDrumHooks.WaitCursor = [](bool on) {
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  };
  AudioDrumHooks.InstallStyleAudio = [] { InstallStyleAudio(); };
  StyleAudioInstallHooks.Decode = [](const std::string& source, const std::string& dest, std::string& error,
                                     int32_t& code) {
    const bool ok = DecodeToWave(source, dest);
    code = ok ? 0 : Wmf.WMFLastError;
    if (!ok) error = Wmf.WMFLastErrorText.empty() ? "The decoder could not read or write the audio." : Wmf.WMFLastErrorText;
    return ok;
  };
  StyleAudioInstallHooks.AskYesNo = [](const std::string& caption, const std::string& text) {
    return YesNoMessageBox(caption + "\n\n" + text);
  };
  StyleAudioInstallHooks.Message = [](const std::string& text) { OKStringMessageBox(text); };
  StyleAudioInstallHooks.Flash = [](int32_t ms, const std::string& text) { ShowFlashMessage(ms, text); };
  StyleAudioInstallHooks.OpenProgress = [](const std::string& text, int32_t max) {
    auto& form = InstallProgress();
    if (!form) form = new TProgressForm(QApplication::activeWindow());
    form->WantToAbort = false;
    form->OpenProgress(text);
    form->ProgressBar1->setRange(0, std::max(max, 1));
    form->ProgressBar1->setValue(0);
  };
  StyleAudioInstallHooks.StepProgress = [](int32_t amount) {
    auto& form = InstallProgress();
    if (!form) return false;
    form->ProgressBar1->setValue(amount);
    ProcessAllMessages();
    return form && form->WantToAbort;
  };
  StyleAudioInstallHooks.CloseProgress = [] {
    if (InstallProgress()) InstallProgress()->CloseProgress();
  };
}

}  // namespace vx
