#pragma once
// The Print Options dialog (TPrintOptions) and its Margins dialog
// (TPRINTMARGINS). Every setting is read back in one pass that stops at the
// first wrong entry; the dialog stays open on it. The three OK buttons choose
// the target: the printer, the print preview, or a PDF (a print queue whose
// name holds "PDF995" when one exists, else a PDF file chosen in a save
// dialog).
#include <functional>
#include <string>
#include <vector>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx {

class TPrintOptions : public TVXForm {
  Q_OBJECT
 public:
  explicit TPrintOptions(QWidget* owner = nullptr);

  QCheckBox* IncludeTrebleClefStat;
  QCheckBox* IncludeBassClefStat;
  QCheckBox* ClefSignStat;
  QCheckBox* KeySignatureStat;
  QCheckBox* BarNumbers;
  QCheckBox* FirstBarIsLeadIn;
  QCheckBox* ChordSymbols;
  QCheckBox* IncludeNotes;
  QLineEdit* PrintFontSizeEdit;
  QLineEdit* NumCopiesEdit;
  QComboBox* BarNumCombo;
  QPushButton* OKPrint;
  QPushButton* OKPrintPreview;
  QPushButton* Button1;  // OK - Print to PDF
  QPushButton* Close;
  QPushButton* Cancel;
  QPushButton* Help;
  QPushButton* SetupPrinter;
  QPushButton* Margins;

  // Reads every field into the settings; false (dialog stays open) on the first wrong one.
  bool ValidateDialog();
  void OKPrintClick();
  void OKPrintPreviewClick();
  void Button1Click();
  void CloseClick();
  void SetupPrinterClick();
  void MarginsClick();

 protected:
  void done(int r) override;

 private:
  bool validated_ = false;
  std::string titleAtOpen_, copyrightAtOpen_;
};

class TPRINTMARGINS : public TVXForm {
  Q_OBJECT
 public:
  explicit TPRINTMARGINS(QWidget* owner = nullptr);
  QLineEdit* EditID101;
  QLineEdit* EditID102;

 protected:
  void done(int r) override;
};

// Shows the Print Options dialog modally; true when closed through one of
// the OK buttons (the target is then in PrintToPreview and PrintToPdfFile).
bool ShowPrintOptions(QWidget* owner);

// The Help button of the printing and lead-sheet dialogs (tag 3, "Help"):
// the dialog keeps its help topic and the button says that no help file is
// installed; without an action it does nothing.
QPushButton* MakeHelpButton(QWidget* owner, int helpContext, bool withAction = true);

// The print queues of the system; tests may replace the lookup.
extern std::function<std::vector<std::string>()> ListPrinterNames;

struct TPrintOptionsDialogVars {
  // The printer that was selected before "OK - Print to PDF" chose a PDF
  // queue (empty when none was switched); the print run selects it again.
  std::string PreviousPrinterName{};
  bool PrinterWasSwitched = false;
};
extern TPrintOptionsDialogVars PrintOptionsDialogVars;



}  // namespace vx
