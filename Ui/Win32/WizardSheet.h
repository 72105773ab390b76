// A wizard of our own over the system's property sheet (PropertySheetW in
// wizard mode, pages from dialog templates of the program's resources).
// Pages get initialization, data exchange, activation and Next hooks; the
// sheet gets its Back, Next, Cancel and close-box commands, so a program
// can set the buttons after each page change and ask before it cancels.
// The window handles are kept as void* so that users of these classes need
// not include the system's headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Ui {

class WizardSheet;

class WizardPageWindow {
 public:
  explicit WizardPageWindow(int dialogId) : _dialogId(dialogId) {}
  virtual ~WizardPageWindow() = default;
  WizardPageWindow(const WizardPageWindow&) = delete;
  WizardPageWindow& operator=(const WizardPageWindow&) = delete;

  void* Window() const { return _window; }
  WizardSheet* Sheet() const { return _sheet; }
  bool Created() const { return _window != nullptr; }

  // Moves the fields into the controls (`save` false) or back; false when a
  // control holds something the field cannot take (the page then stays).
  bool UpdateData(bool save);

  // Texts of controls, in UTF-8.
  std::string ItemText(int id) const;
  void SetItemText(int id, const std::string& text);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  // The window of control `id` as void*.
  void* Item(int id) const;

 protected:
  // Once, when the system creates the page; by default the fields go into
  // the controls.
  virtual void OnInitDialog() { UpdateData(false); }
  // Field <-> control exchange; see UpdateData.
  virtual bool DoDataExchange(bool save) { return true; }
  // Each time the page becomes active; false keeps it from showing. By
  // default the fields go into the controls on every activation but the
  // first (the first one follows the initialization).
  virtual bool OnSetActive();
  // The user pressed Next: false keeps the page. By default the controls
  // are read into the fields.
  virtual bool OnWizardNext() { return UpdateData(true); }
  // Leaving backwards; by default the controls are read into the fields.
  virtual bool OnWizardBack() { return UpdateData(true); }
  // Commands of the page's controls (WM_COMMAND) and its other messages;
  // true when handled.
  virtual bool OnCommand(int id, int code) { return false; }
  virtual void OnTimer(uintptr_t id) {}
  virtual void OnDestroy() {}

 private:
  friend class WizardSheet;
  friend struct WizardAccess;
  int _dialogId;
  void* _window = nullptr;
  WizardSheet* _sheet = nullptr;
  bool _activatedOnce = false;
};

class WizardSheet {
 public:
  WizardSheet() = default;
  virtual ~WizardSheet() = default;
  WizardSheet(const WizardSheet&) = delete;
  WizardSheet& operator=(const WizardSheet&) = delete;

  // Pages in the order shown; each is created when first shown.
  void AddPage(WizardPageWindow& page);
  // Shows the wizard modally with no owner; true when it ended with Finish.
  bool DoModal();

  void* Window() const { return _window; }
  int PageCount() const { return int(_pages.size()); }
  // The index of the active page, from 0; -1 before the sheet exists.
  int ActiveIndex() const;
  int IndexOf(const WizardPageWindow& page) const;
  // Posts which of Back and Next are enabled (Finish stays hidden).
  void PostButtons(bool back, bool next);
  // Ends the wizard with Finish (the modal result answers true).
  void EndWithFinish();

 protected:
  // After the sheet's own initialization and after each Back and Next
  // command, once the page has changed.
  virtual void OnPageChanged() {}
  // The Cancel button or Escape: true lets the wizard cancel.
  virtual bool OnCancel() { return true; }
  // The close box or Alt+F4: true lets the wizard close (cancelled).
  virtual bool OnSystemClose() { return true; }

 private:
  friend struct WizardAccess;
  std::vector<WizardPageWindow*> _pages;
  void* _window = nullptr;
  void* _originalProc = nullptr;
  bool _finished = false;
  bool _closeConfirmed = false;
};

// Expands the text of a window and of all its descendants, in z-order:
// `expand` changes a text in place and answers whether it changed. Edit
// boxes the user can type into keep their text.
void LocalizeWindowTree(void* window, const std::function<bool(std::string&)>& expand);

}  // namespace Ui
