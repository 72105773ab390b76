// The pages of the installer's wizard: each shows what the wizard model
// (Setup/SetupWizard.h) decides, in its dialog of the program's resources.
#pragma once

#include <string>
#include <vector>

#include "Setup/SetupWizard.h"
#include "Ui/Win32/WizardSheet.h"

class CSetupObject;

// Expands the "$" references and "%0" of a window's text and of all its
// descendants, edit controls included.
void LocalizeWindowTree(const CSetupObject& setup, void* window);

// A page that works on the installation.
class CSetupWizardPage : public Ui::WizardPageWindow {
 public:
  CSetupWizardPage(int dialogId, CSetupObject& setup) : WizardPageWindow(dialogId), _setup(setup) {}

 protected:
  // Loads the first of the files that loads as a bitmap, scaled to the
  // rectangle of control `area`, into bitmap static `picture`, moved onto
  // that rectangle. Without one the page shows no picture.
  void ShowPictureFile(const std::string& name, int area, int picture);
  void OnDestroy() override;

  CSetupObject& _setup;

 private:
  std::vector<void*> _bitmaps;  // shown by this page; freed with it
};

// Welcome, with the all-users box.
class CWizardPageAllUsers : public CSetupWizardPage {
 public:
  explicit CWizardPageAllUsers(CSetupObject& setup);

 protected:
  void OnInitDialog() override;
  bool DoDataExchange(bool save) override;
};

// The product's information text.
class CWizardPageInfo : public CSetupWizardPage {
 public:
  explicit CWizardPageInfo(CSetupObject& setup);

 protected:
  void OnInitDialog() override;
  bool DoDataExchange(bool save) override;

 private:
  std::string _text;
};

// The licence, left forward only after "agree".
class CWizardPageLicence : public CSetupWizardPage {
 public:
  explicit CWizardPageLicence(CSetupObject& setup);

 protected:
  void OnInitDialog() override;
  bool DoDataExchange(bool save) override;
  bool OnCommand(int id, int code) override;

 private:
  WizardLicence _licence;
};

// The destination folder with its space line and the folder browser.
class CWizardPageDir : public CSetupWizardPage {
 public:
  explicit CWizardPageDir(CSetupObject& setup);

 protected:
  void OnInitDialog() override;
  bool DoDataExchange(bool save) override;
  bool OnSetActive() override;
  bool OnWizardNext() override;
  bool OnCommand(int id, int code) override;

 private:
  void Browse();

  WizardDestination _destination;
};

// Whether DirectX is installed, with the version found.
class CWizardPageDrX : public CSetupWizardPage {
 public:
  explicit CWizardPageDrX(CSetupObject& setup);

 protected:
  void OnInitDialog() override;
  bool DoDataExchange(bool save) override;
};

// The last page: runs the installation from its timer, with progress,
// the file in progress, a slide show and a sound.
class CWizardPageSetup : public CSetupWizardPage {
 public:
  explicit CWizardPageSetup(CSetupObject& setup);
  // The cancel question, with the installation held while it is open.
  bool ConfirmCancel() { return _copying.ConfirmCancelHeld(); }

 protected:
  void OnInitDialog() override;
  void OnTimer(uintptr_t id) override;
  void OnDestroy() override;

 private:
  void PlaySetupSound();
  void Show(const CopyingTick& tick);

  WizardCopying _copying;
};
