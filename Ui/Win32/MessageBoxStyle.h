// The system message box's icon style for an icon of Ui::IDialogs.
#pragma once

#include <windows.h>

#include "Ui/Dialogs.h"

namespace Ui {

inline UINT MessageBoxIconStyle(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return MB_ICONINFORMATION;
    case MessageIcon::Warning: return MB_ICONWARNING;
    case MessageIcon::Error: return MB_ICONERROR;
    case MessageIcon::Question: return MB_ICONQUESTION;
    case MessageIcon::None: break;
  }
  return 0;
}

}  // namespace Ui
