// The scheduled task's names, registry record, status bits and limits, named once for CYORTask,
// the task program that applies the queue and their tests.
#pragma once

#include <windows.h>

// The queue and the task's values live in HKLM as the 32-bit program sees it, and the task
// program's status in HKCU beside them: the program's own view (GetProgramOwnView,
// foundation/registry/RegistryViews.h) in either build and in the task program.

#define YORTASK_KEY "SOFTWARE\\YORTask"
#define YORTASK_QUEUE_KEY "SOFTWARE\\YORTask\\HKCU"
#define YORTASK_STATUS_VALUE "Status"
#define YORTASK_UNINSTALL_VALUE "Uninstall"
// Item n of the queue: "%d_Key", "%d_Name", "%d_Type", "%d_Data".
#define YORTASK_ITEM_KEY "%d_Key"
#define YORTASK_ITEM_NAME "%d_Name"
#define YORTASK_ITEM_TYPE "%d_Type"
#define YORTASK_ITEM_DATA "%d_Data"
#define YORTASK_TYPE_DWORD "REG_DWORD"
#define YORTASK_TYPE_SZ "REG_SZ"
// The AddReg flag text that queues an item as REG_DWORD.
#define YORTASK_DWORD_FLAG "0x10001"
// The field text of a missing field.
#define YORTASK_EMPTY_FIELD "EMPTY"
// Items are numbered from 1 up to this.
constexpr int YORTASK_MAX_ITEMS = 99;

// Files: the folder in the Windows folder, the program and the definition.
#define YORTASK_FOLDER "\\YORTask"
#define YORTASK_PROGRAM_FILE "YORTask.exe"
#define YORTASK_DEFINITION_FILE "YORTask.xml"
// The program path the carried definition names; replaced by the real one when it differs.
#define YORTASK_DEFINITION_PROGRAM L"C:\\Windows\\YORTask\\YORTask.exe"

// The task and its folder in the task scheduler.
#define YORTASK_TASK_NAME "\\Microsoft\\Windows\\YOR\\YORTask"
#define YORTASK_TASK_FOLDER "\\Microsoft\\Windows\\YOR"
#define YORTASK_SCHTASKS "schtasks.exe"
constexpr DWORD YORTASK_SCHTASKS_TIMEOUT_MS = 120000;

// m_TaskStatus bits.
constexpr DWORD YORTASK_STATUS_CREATED = 0x1;
constexpr DWORD YORTASK_STATUS_QUEUED = 0x2;

// Pauses: between creating the queue's keys, and after the task's last run.
constexpr DWORD YORTASK_CREATE_PAUSE_MS = 100;
constexpr DWORD YORTASK_LAST_RUN_PAUSE_MS = 500;
