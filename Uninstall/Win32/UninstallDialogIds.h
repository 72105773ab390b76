// Resource ids of the uninstaller's windows (UninstallDialogs.rc).
#pragma once

#define IDD_UNINSTALL_PROGRESS 100
#define IDC_UNINSTALL_STATUS 1001
#define IDC_UNINSTALL_BAR 1002
