// Control ids of the samples' settings dialogs, shared by their .rc files
// and their code.
#pragma once

#define IDD_SETTINGS 100
#define IDC_OPACITY 1001
#define IDC_PICTURE 1002
#define IDC_BROWSE 1003
#define IDC_SECONDS 1004
#define IDC_FEED 1005
#define IDC_REFRESH 1006
