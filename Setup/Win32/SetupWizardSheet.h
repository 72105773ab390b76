// The installer's wizard: a property sheet in wizard mode with the pages
// the script asks for, the button rule after every page change, and the
// cancel question on the copying page and for the close box.
#pragma once

#include "Setup/Win32/SetupWizardPages.h"
#include "Ui/Win32/WizardSheet.h"

class CSetupWizardDlg : public Ui::WizardSheet {
 public:
  explicit CSetupWizardDlg(CSetupObject& setup);
  // Shows the wizard modally; true when it ended with Finish.
  bool RunWizard();

 protected:
  // Sets Back and Next and expands the texts of the sheet and its pages.
  void OnPageChanged() override;
  bool OnCancel() override;
  bool OnSystemClose() override;

 private:
  Ui::WizardPageWindow& PageOf(WizardPage page);

  CSetupObject& _setup;
  CWizardPageAllUsers _welcome;
  CWizardPageInfo _info;
  CWizardPageLicence _licence;
  CWizardPageDir _destination;
  CWizardPageDrX _directX;
  CWizardPageSetup _copying;
};
