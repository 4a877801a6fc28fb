#pragma once
// The codec dialogs of the converter: the format chooser ("Select a format",
// or the chooser titled 3109 in the converter program) and the two WMA
// dialogs. InstallCodecDialogs hands them to the codec routines.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace vx::conv {

class TACMFormatDialog : public QDialog {
  Q_OBJECT
 public:
  TACMFormatDialog(const std::string& title, bool mp3Only, QWidget* owner = nullptr);
  QLabel* Label1;
  QLabel* Label2;
  QComboBox* ComboBox1;  // codec (format tag) names
  QComboBox* ComboBox2;  // formats of the chosen codec
  QPushButton* OKButton;
  QPushButton* CancelButton;
  void ComboBox1Change();
  void ComboBox2Change();

 private:
  bool mp3Only_;
};
// The remembered choice of the chooser (per list setting, for the process).
extern int ChosenCodecIndex, ChosenFormatIndex;

class TWMAForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWMAForm(QWidget* owner = nullptr);
  QLineEdit* InputFileEdit;
  QLineEdit* OutputFileEdit;
  QLineEdit* TrackTitleEdit;
  QLineEdit* AuthorEdit;
  QLineEdit* CopyrightEdit;
  QLineEdit* DescriptionEdit;
  QComboBox* QualityCombobox;
  QPushButton* EncodeButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  QPushButton* CloseButton;
  QPushButton* PlayFileButton;
  QLabel* NowLaunchingLabel;
  void EncodeButtonClick();
  void CancelButtonClick();
  void PlayFileButtonClick();
};

class TWMABatchForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWMABatchForm(QWidget* owner = nullptr);
  QComboBox* QualityCombobox;
  QPushButton* EncodeButton;
  QLabel* Label6;
  void EncodeButtonClick();
};

void InstallCodecDialogs(bool standalone);

// Under the converter's Japanese language the window takes the Japanese UI
// face (or the one the font settings name), plain, at size 9 (or the set size).
void ApplyConverterLanguageFont(QWidget* w);

}  // namespace vx::conv
