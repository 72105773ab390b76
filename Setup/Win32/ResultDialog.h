// The result dialog after a successful installation: a box for each
// finishing action the script offers; OK stores which are ticked.
#pragma once

class CSetupObject;

class CResultOK {
 public:
  explicit CResultOK(CSetupObject& setup) : _setup(setup) {}
  // Modal, without owner window; closing it other than by OK ticks nothing.
  void DoModal();

  // The dialog procedure's calls.
  void OnInitDialog(void* window);
  void OnOk(void* window);

 private:
  // The OK button below the last action's box, the dialog as high as that.
  void Layout(void* window);

  CSetupObject& _setup;
};
