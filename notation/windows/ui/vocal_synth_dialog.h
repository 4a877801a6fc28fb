#pragma once
// Synthetic vocals through the vocal-synthesis program "vocalsynth" (beside
// the program): the "Generate Synthetic Vocal" dialog, the request and score
// in its folder, starting it, the modeless waiting window while it sings, and
// its reply.
#include <QDialog>
#include <cstdint>
#include <string>
#include <sys/types.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vx {

void SetVocalSynthDefaults();

// The program's folder ("VocalSynth/" in the data folder) and its files.
std::string VocalSynthHelperFolder();
std::string VocalSynthHelperProgram();  // beside the running program
std::string VocalSynthRequestFile();
std::string VocalSynthReplyFile();
std::string VocalSynthResultFile();

class TVocalSynthDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TVocalSynthDialog(QWidget* owner = nullptr);
  QLabel* L = nullptr;
  QComboBox* ComboBox1 = nullptr;  // language
  QLabel* Label1 = nullptr;
  QComboBox* ComboBox2 = nullptr;  // vocalist
  QLabel* Label2 = nullptr;
  QLineEdit* Edit1 = nullptr;  // GenderParam
  QLabel* Label3 = nullptr;
  QLineEdit* Edit2 = nullptr;  // VibratoIntensity
  QLabel* Label4 = nullptr;
  QLineEdit* Edit3 = nullptr;  // PitchShift
  QCheckBox* CheckBox1 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QPushButton* Button1 = nullptr;  // Defaults
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

  void done(int r) override;
  void DisplaySettings();

 private:
  void LanguageChanged(int index);
  void VocalistChanged(int index);
};

// Shows the dialog for the track: OK writes the request, the score and starts
// the program; Cancel only writes the score. `exportScore` writes the track's
// melody with lyrics to the path.
void RunVocalSynthDialog(int32_t track, bool (*exportScore)(int32_t track, const std::string& path));
bool WriteVocalSynthRequest();
// Erases an old result, starts the program in its folder and shows the
// waiting window; alerts and false when it cannot.
bool LaunchVocalSynthHelper();

class TWaitForServerDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TWaitForServerDlg(QWidget* owner = nullptr);
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* CancelButton = nullptr;
};
void ShowWaitForServerDialog();
void CloseWaitForServerDialog();
bool WaitForServerDialogShown();

struct TVocalSynthVars {
  // The dialog's settings, kept while the program runs.
  uint8_t VocalSynthLanguage = 1;  // 1 English, 2 Japanese
  uint8_t VocalSynthVocalist = 1;  // 1..5
  float VocalSynthGenderParam = 0.55f;
  float VocalSynthVibratoIntensity = 1.0f;
  int16_t VocalSynthPitchShift = 0;
  // The syllable sung for melody notes without lyrics is kept in MainOptions
  // (MainOpt::VocalNoLyricsUseSyllable, MainOpt::VocalNoLyricsSyllable).
  // The track the last request sang (names the imported track).
  int32_t VocalSynthSourceTrack = 0;
  // The process id of the running vocal-synthesis program (0 when none).
  pid_t VocalSynthHelperPid = 0;
};
extern TVocalSynthVars VocalSynthVars;

// The result file the reply names, or "" when there is no reply or it reports
// an error (flashed).
std::string ReadVocalSynthResult();

}  // namespace vx
