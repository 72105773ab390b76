// Ids of the patch program's dialogs and their controls, shared by the
// resource script and the front end.
#pragma once

#define IDD_PATCH_PROGRESS 123
#define IDR_PATCH_ANIMATION 125
#define IDD_SELECT_DISTRIBUTION 126

#define IDC_PATCH_ANIMATION 1002
#define IDC_PATCH_LOG 1003
#define IDC_PATCH_STATUS 1005
#define IDC_DISTRIBUTION_LIST 1007
#define IDC_PATCH_PROGRESS 1008
#define IDC_PATCH_PERCENT 1009
