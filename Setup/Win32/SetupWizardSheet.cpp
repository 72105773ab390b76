/*
 * Builds the wizard sheet from the pages WizardPages lists for this setup, each mapped to one
 * member page, and shows it modally. After every page change it posts Back and Next from
 * WizardButtonsFor and expands the texts. Cancel asks the copying page's question only on the last
 * page; the close box asks it on every page.
 */
#include "Setup/Win32/SetupWizardSheet.h"

#include "Setup/SetupObject.h"

CSetupWizardDlg::CSetupWizardDlg(CSetupObject& setup)
    : _setup(setup),
      _welcome(setup),
      _info(setup),
      _licence(setup),
      _destination(setup),
      _directX(setup),
      _copying(setup) {}

Ui::WizardPageWindow& CSetupWizardDlg::PageOf(WizardPage page) {
  switch (page) {
    case WizardPage::Welcome: return _welcome;
    case WizardPage::Information: return _info;
    case WizardPage::Licence: return _licence;
    case WizardPage::Destination: return _destination;
    case WizardPage::DirectX: return _directX;
    case WizardPage::Copying: break;
  }
  // Copying, and any value not listed above, maps to the copying page.
  return _copying;
}

bool CSetupWizardDlg::RunWizard() {
  for (WizardPage page : WizardPages(_setup)) AddPage(PageOf(page));
  return DoModal();
}

void CSetupWizardDlg::OnPageChanged() {
  const WizardButtons buttons = WizardButtonsFor(_setup, ActiveIndex(), PageCount());
  PostButtons(buttons.back, buttons.next);
  LocalizeWindowTree(_setup, Window());
}

bool CSetupWizardDlg::OnCancel() {
  // Before the copying page nothing has been installed: cancel at once.
  if (ActiveIndex() != PageCount() - 1) return true;
  return _copying.ConfirmCancel();
}

bool CSetupWizardDlg::OnSystemClose() { return _copying.ConfirmCancel(); }
