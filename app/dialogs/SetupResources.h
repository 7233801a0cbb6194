// Resource ids of the program's dialogs, pictures and texts; shared by the code and the resource
// script, so it holds nothing but #defines.
#pragma once

// Dialog templates.
#define IDD_SETUP_SPLASH 134
#define IDD_PLUGIN_PROMPT 147
#define IDD_STATUS 171
#define IDD_EULA 175

// Icons, pictures and the built-in agreement.
#define IDI_SETUP 128
#define IDB_STATUS_BANNER 139
#define IDI_PLUGIN_PROMPT 141
#define IDR_EULA_RTF 198
#define RT_IMAGE_NAME "IMAGE"
#define RT_FILES_NAME "FILES"

// Controls of the progress dialog.
#define IDC_STATUS_TITLE 1004
#define IDC_STATUS_BODY 1006
#define IDC_STATUS_DEVICES 1011
#define IDC_STATUS_PROGRESS 1020
#define IDC_INSTALL_CHOICE 1024
#define IDC_REMOVE_CHOICE 1025
#define IDC_STATUS_BANNER 1026
// Controls of the plug-in prompt.
#define IDC_PLUGIN_ICON 1021
#define IDC_PLUGIN_TEXT 1022
// Controls of the agreement dialog.
#define IDC_EULA_TEXT 1028
#define IDC_EULA_ACCEPT 1031
#define IDC_EULA_DECLINE 1032

// Texts of the string tables.
#define IDS_WELCOME_INSTALL 2
#define IDS_INSTALL_COMPLETE 3
#define IDS_WELCOME_UNINSTALL 4
#define IDS_UNINSTALL_COMPLETE 5
#define IDS_INSTALLING 6
#define IDS_INSTALL_WIZARD 7
#define IDS_UNINSTALL_WIZARD 8
#define IDS_CONFIRM_INSTALL 9
#define IDS_CONFIRM_UNINSTALL 10
#define IDS_INSTALL_RESULTS 11
#define IDS_UNINSTALL_RESULTS 12
#define IDS_UNINSTALLING 13
#define IDS_COLUMN_DEVICE 14
#define IDS_COLUMN_TASK 15
#define IDS_OK 16
#define IDS_CANCEL 17
#define IDS_COLUMN_RESULT 18
#define IDS_INITIALIZING 19
#define IDS_NO_DEVICE_FOUND 20
#define IDS_TASK_INSTALL 21
#define IDS_TASK_UPGRADE 22
#define IDS_SUCCESS 23
#define IDS_FAILURE 24
#define IDS_TASK_UNINSTALL 25
// ---- The rights message box ----
#define IDS_ADMIN_RIGHTS_INSTALL 29
#define IDS_ADMIN_RIGHTS_UNINSTALL 30
#define IDS_WARNING 32
// ----
#define IDS_ERROR 31
#define IDS_APP_WELCOME_INSTALL 37
#define IDS_APP_INSTALL_COMPLETE 38
#define IDS_APP_WELCOME_UNINSTALL 39
#define IDS_APP_UNINSTALL_COMPLETE 40
#define IDS_APP_INSTALLING 41
#define IDS_APP_INSTALL_WIZARD 42
#define IDS_APP_UNINSTALL_WIZARD 43
#define IDS_APP_CONFIRM_INSTALL 44
#define IDS_APP_CONFIRM_UNINSTALL 45
#define IDS_URI_NOTICE 46
#define IDS_APP_UNINSTALLING 47
#define IDS_COLUMN_APPLICATION 48
#define IDS_DOTNET_REQUIRED 49
#define IDS_DEVICE_INSTALLED 57
#define IDS_CHOOSE_UPGRADE 58
#define IDS_UPGRADE_DEVICE 59
#define IDS_UNINSTALL_DEVICE 60
#define IDS_REBOOT_TO_CONTINUE 63
#define IDS_REBOOT_REQUIRED 64
#define IDS_REBOOT_LATER 65
#define IDS_REINSTALL_DEVICE 66
#define IDS_CHOOSE_REINSTALL 67

// ---- InstallShield-look pages: the plug-in page, its exit confirmation and the wizard page ----
#define IDD_IS_PLUGIN 189
#define IDD_IS_EXIT_CONFIRM 190
#define IDD_IS_WIZARD 191
#define IDB_IS_BANNER 194
#define IDB_IS_SIDE 195
#define IDB_IS_BACKGROUND 196
#define IDB_IS_SYMBOL 197
#define IDC_IS_HEADING 1039
#define IDC_IS_PLUGIN_TEXT 1040
#define IDC_IS_PICTURE_LEFT 1041
#define IDC_IS_EXIT_YES 1042
#define IDC_IS_EXIT_NO 1043
#define IDC_IS_TEXT1 1045
#define IDC_IS_TEXT3 1046
#define IDC_IS_TEXT5 1047
#define IDC_IS_BUTTON_FIRST 1048
#define IDC_IS_PICTURE_BACK 1049
#define IDC_IS_BUTTON_SECOND 1050
#define IDC_IS_TEXT2 1060
#define IDC_IS_TEXT4 1061
// The plug-in page's banner control and the exit confirmation's pictures share ids with the
// wizard page's controls.
#define IDC_IS_BANNER IDC_IS_PICTURE_LEFT
#define IDC_IS_EXIT_BANNER IDC_IS_PICTURE_BACK
#define IDC_IS_EXIT_SYMBOL IDC_IS_BUTTON_SECOND
