// The scheduled task: queue, installation and removal.
#include "foundation/task/CYORTask.h"

#include "foundation/core/Conversions.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/helpersvc/HelperResourceIds.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/task/TaskInfReader.h"
#include "foundation/task/YORTaskCodes.h"

#include <shlobj.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Queues registry entries under HKLM and sets up a scheduled task whose program applies them.
// PreInstallTask clears old remains, AddHKCURegItems fills the queue file by file, InstallTask
// creates and starts the task, and UninstallTask takes it all away. m_TaskStatus links these
// steps: without the queued bit InstallTask does nothing, and the created bit stops a second
// installation. The queue consists of numbered values, four for each item from 1 up. Counting and
// deleting both stop at the first missing number, so the numbering must have no gaps.
CString ItemName(const char* pszFormat, int n)
{
    char szName[32];
    snprintf(szName, sizeof szName, pszFormat, n);
    return CString(szName);
}

// Counting, writing and deleting the queue all get their key here, so they work in the same
// registry view.
CRegistryKey TaskRegistry() { return CRegistryKey(HKEY_LOCAL_MACHINE, GetProgramOwnView()); }

} // namespace

// The result is empty when the Windows folder cannot be read. Callers must check for that before
// using a path built from it, which would otherwise start at the root of the current drive.
CString GetYORTaskFolder()
{
    char szWindows[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_WINDOWS, NULL, SHGFP_TYPE_CURRENT, szWindows))) {
        return CString();
    }
    return CString(szWindows) + YORTASK_FOLDER;
}

CYORTask::CYORTask() : m_TaskStatus(0), m_cslQueuedINIFiles(10) {}

CYORTask::~CYORTask() {}

void CYORTask::PreInstallTask()
{
    LOG_SCOPE("CYORTask::PreInstallTask");
    // The list has to be cleared together with the registry: a file still listed would be taken as
    // queued although its items are gone.
    m_cslQueuedINIFiles.RemoveAll();
    DeleteTaskRegistry();
}

// Probes the item numbers upwards until one is missing. Items 1, 2 and 3 give 3, an empty queue
// gives 0, and with 1, 2 and 4 the answer would be 2.
int CYORTask::FindLastQueueIndex()
{
    CRegistryKey registry = TaskRegistry();
    int nLast = 0;
    for (int n = 1; n <= YORTASK_MAX_ITEMS; ++n) {
        if (!registry.IsValueNamePresent(YORTASK_QUEUE_KEY, ItemName(YORTASK_ITEM_KEY, n).GetString())) {
            break;
        }
        nLast = n;
    }
    return nLast;
}

void CYORTask::AddHKCURegItems(LPCSTR pszINIFilePath, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CYORTask::AddHKCURegItems : pszINIFilePath = %s, pszInstallSection = %s",
              pszINIFilePath != NULL ? pszINIFilePath : "", pszInstallSection != NULL ? pszInstallSection : "");
    if (pszINIFilePath == NULL || pszInstallSection == NULL) {
        return;
    }
    CString csPath(pszINIFilePath);
    csPath.MakeUpper();
    // The upper-cased path alone is the key, so a second call for the same file stops here even
    // with another section.
    if (m_cslQueuedINIFiles.Find(csPath) != NULL) {
        _log.Exit("CYORTask::AddHKCURegItems : already queued");
        return;
    }
    // The file is noted before it is read, so one without matching lines is not read again either.
    m_cslQueuedINIFiles.AddTail(csPath);

    KRegEntryList entries;
    if (GetTaskInfReader().pfnReadHKCULines(pszINIFilePath, pszInstallSection, &entries) == 0) {
        return;
    }
    // Numbering goes on after the items already in the registry, so the lines of several files
    // form one queue.
    int nIndex = FindLastQueueIndex();
    m_TaskStatus |= YORTASK_STATUS_QUEUED;
    CRegistryKey registry = TaskRegistry();
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = entries.GetNext(pos);
        // With 97 items queued and four new lines, two become items 98 and 99 and two are logged.
        // The loop goes on when the queue is full so that each entry left out is logged.
        if (nIndex >= YORTASK_MAX_ITEMS) {
            // The task program reads items 1 to 99: a further item would never be applied.
            _log.Failure("queue full (%d items): not queued: HKCU\\%s : %s", YORTASK_MAX_ITEMS,
                         pEntry->ksSubKey.GetText(), pEntry->ksValueName.GetText());
            continue;
        }
        ++nIndex;
        // The outer key is created before the queue key, with a pause after each. Whether it
        // worked is judged by looking for the key again, not by the results of CreateKey.
        if (!registry.IsKeyPresent(YORTASK_QUEUE_KEY)) {
            registry.CreateKey(YORTASK_KEY);
            ClockSleep(YORTASK_CREATE_PAUSE_MS);
            registry.CreateKey(YORTASK_QUEUE_KEY);
            ClockSleep(YORTASK_CREATE_PAUSE_MS);
            if (!registry.IsKeyPresent(YORTASK_QUEUE_KEY)) {
                _log.Failure("cannot create HKLM\\%s, error = %lu", YORTASK_QUEUE_KEY,
                             static_cast<unsigned long>(GetLastError()));
                continue;
            }
        }
        BOOL bDword = lstrcmpiA(pEntry->ksFlags, YORTASK_DWORD_FLAG) == 0;
        CString csData = pEntry->ksData.GetText();
        // Numbers are stored as unsigned decimal text, at most ten digits for 4294967295, while
        // the mark for an empty field goes through unconverted.
        if (bDword && lstrcmpiA(pEntry->ksData, YORTASK_EMPTY_FIELD) != 0) {
            char szNumber[16];
            snprintf(szNumber, sizeof szNumber, "%lu", static_cast<unsigned long>(ConvertStrToNum(pEntry->ksData)));
            csData = szNumber;
        }
        CString csQueue(YORTASK_QUEUE_KEY);
        // This value is the one FindLastQueueIndex and DeleteTaskRegistry look for, so it decides
        // whether the item exists for them.
        registry.WriteString(csQueue, ItemName(YORTASK_ITEM_KEY, nIndex), CString(pEntry->ksSubKey.GetText()));
        registry.WriteString(csQueue, ItemName(YORTASK_ITEM_NAME, nIndex), CString(pEntry->ksValueName.GetText()));
        registry.WriteString(csQueue, ItemName(YORTASK_ITEM_TYPE, nIndex),
                             CString(bDword ? YORTASK_TYPE_DWORD : YORTASK_TYPE_SZ));
        registry.WriteString(csQueue, ItemName(YORTASK_ITEM_DATA, nIndex), csData);
        _log.Detail("item %d : %s : %s", nIndex, pEntry->ksSubKey.GetText(), pEntry->ksValueName.GetText());
    }
}

// TRUE means only that schtasks.exe was started. A caller that needs to know whether the command
// succeeded must pass pdwExitCode, which stays unchanged when the start fails.
BOOL CYORTask::RunSchTasks(LPCSTR pszArguments, DWORD* pdwExitCode)
{
    char szSystem[MAX_PATH] = "";
    UINT uLength = GetSystemDirectoryA(szSystem, MAX_PATH);
    if (uLength == 0 || uLength >= MAX_PATH) {
        return FALSE;
    }
    CString csProgram = CString(szSystem) + "\\" + YORTASK_SCHTASKS;
    CFileUtils fileUtils;
    DWORD dwResult = fileUtils.SpawnApp(csProgram.GetString(), pszArguments, TRUE, FALSE,
                                        YORTASK_SCHTASKS_TIMEOUT_MS, SPAWNAPP_SHOW_HIDDEN, 0);
    if (!(dwResult & SPAWNAPP_STARTED)) {
        return FALSE;
    }
    // The started flag and the exit code share one value, so the flag is masked out.
    if (pdwExitCode != NULL) {
        *pdwExitCode = dwResult & ~SPAWNAPP_STARTED;
    }
    return TRUE;
}

// Extracts the definition, reads it back and rewrites it only if the program path in it differs.
// The target folder must already exist; InstallTask checks that first.
BOOL CYORTask::WriteDefinition(const CString& csPath, const CString& csProgramPath)
{
    CFileUtils fileUtils;
    if (!fileUtils.ExtractFromRCFile(YORTASK_DEFINITION_RESOURCE_ID, csPath.GetString(), TRUE)) {
        return FALSE;
    }
    // The carried definition names the program in C:\Windows; another Windows folder gets its
    // own path written in.
    HANDLE hFile = CreateFileA(csPath.GetString(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    DWORD dwSize = GetFileSize(hFile, NULL);
    // An unreadable size gives an empty buffer, which the length check below turns into a failure.
    std::vector<char> bytes(dwSize != INVALID_FILE_SIZE ? dwSize : 0);
    DWORD dwRead = 0;
    BOOL bRead = bytes.empty() || ReadFile(hFile, bytes.data(), dwSize, &dwRead, NULL);
    CloseHandle(hFile);
    if (!bRead || dwRead != bytes.size() || bytes.size() < 2) {
        return FALSE;
    }
    // The bytes are taken as UTF-16 text. A byte order mark, if there is one, stays as the first
    // character and is written back with the rest.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    int nWide = MultiByteToWideChar(CP_ACP, 0, csProgramPath.GetString(), -1, NULL, 0);
    // The count includes the terminator: "C:\WINNT" gives nWide 9 and a string of 8 characters.
    std::wstring program(nWide > 0 ? nWide - 1 : 0, L'\0');
    MultiByteToWideChar(CP_ACP, 0, csProgramPath.GetString(), -1, &program[0], nWide);
    std::wstring carried(YORTASK_DEFINITION_PROGRAM);
    size_t at = text.find(carried);
    // Without the expected path there is nothing to adapt, and the definition is refused.
    if (at == std::wstring::npos) {
        return FALSE;
    }
    // The paths differ at most in case, so the extracted file can stay as it is.
    if (_wcsicmp(program.c_str(), carried.c_str()) == 0) {
        return TRUE;
    }
    text.replace(at, carried.size(), program);
    // CREATE_ALWAYS empties the file first, so a shorter text leaves no old bytes behind its end.
    hFile = HeldCreateFile(csPath.GetString(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (hFile == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    DWORD dwBytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, text.data(), dwBytes, &dwWritten, NULL) && dwWritten == dwBytes;
    CloseHandle(hFile);
    return bWritten;
}

void CYORTask::InstallTask()
{
    LOG_SCOPE("CYORTask::InstallTask");
    // Work is done only when something was queued and the task has not been created yet.
    if (!(m_TaskStatus & YORTASK_STATUS_QUEUED) || (m_TaskStatus & YORTASK_STATUS_CREATED)) {
        _log.Exit("CYORTask::InstallTask : m_TaskStatus = %lX", static_cast<unsigned long>(m_TaskStatus));
        return;
    }
    CString csFolder = GetYORTaskFolder();
    CFileUtils fileUtils;
    CString csProgram = csFolder + "\\" + YORTASK_PROGRAM_FILE;
    CString csDefinition = csFolder + "\\" + YORTASK_DEFINITION_FILE;
    if (!csFolder.IsEmpty()) {
        // The trailing backslash makes the task folder itself the parent part of the path. Success
        // is judged by the folder check below.
        fileUtils.CreateParentFolder((csFolder + "\\").GetString());
    }
    if (csFolder.IsEmpty()) {
        _log.Failure("the Windows folder cannot be read");
    } else if (!fileUtils.IsFolderExist(csFolder)) {
        _log.Failure("cannot create %s", csFolder.GetString());
    } else if (!fileUtils.ExtractFromRCFile(YORTASK_PROGRAM_RESOURCE_ID, csProgram.GetString(), TRUE) ||
               !WriteDefinition(csDefinition, csProgram)) {
        _log.Failure("cannot write the task files to %s", csFolder.GetString());
    } else {
        DWORD dwExitCode = 0;
        // The definition path is quoted because the Windows folder's path may contain spaces.
        CString csCreate = CString("/Create /XML \"") + csDefinition + "\" /TN " + YORTASK_TASK_NAME;
        if (!RunSchTasks(csCreate.GetString(), &dwExitCode)) {
            _log.Failure("schtasks.exe %s : not started", csCreate.GetString());
        } else if (dwExitCode != 0) {
            _log.Failure("schtasks.exe %s : exit code %lu", csCreate.GetString(), static_cast<unsigned long>(dwExitCode));
        } else if (!RunSchTasks("/Run /TN " YORTASK_TASK_NAME, NULL)) {
            _log.Failure("schtasks.exe /Run : not started");
        } else {
            // Reached only when every step of the chain above went through; after a failure the
            // bit stays clear and a later call tries again. For the run, only the start of
            // schtasks.exe is checked, not its exit code.
            m_TaskStatus |= YORTASK_STATUS_CREATED;
            CRegistryKey registry = TaskRegistry();
            // The status is written only beside an existing record, so none is created just for
            // it.
            if (registry.IsKeyPresent(YORTASK_KEY)) {
                registry.WriteString(CString(YORTASK_KEY), CString(YORTASK_STATUS_VALUE), CString("1"));
            }
        }
    }
    _log.Exit("CYORTask::InstallTask : m_TaskStatus = %lX", static_cast<unsigned long>(m_TaskStatus));
}

// Lets the task run once more with the uninstall value set, then removes the task, its files and
// finally the registry record. The order matters because the last run needs all three.
void CYORTask::UninstallTask()
{
    LOG_SCOPE("CYORTask::UninstallTask");
    // The answer is not used; removal goes on whether or not the task is found.
    RunSchTasks("/query /hresult /tn " YORTASK_TASK_NAME, NULL);
    CRegistryKey registry = TaskRegistry();
    if (registry.IsKeyPresent(YORTASK_KEY)) {
        // The value must be in place before the run is requested, or the task program could start
        // without seeing it.
        registry.WriteString(CString(YORTASK_KEY), CString(YORTASK_UNINSTALL_VALUE), CString("1"));
        if (RunSchTasks("/Run /TN " YORTASK_TASK_NAME, NULL)) {
            // schtasks /Run returns without waiting for the task, so the pause gives the program
            // time to work before its files are deleted.
            ClockSleep(YORTASK_LAST_RUN_PAUSE_MS);
        }
    }
    // Only a failure to start schtasks.exe stops the removal; an exit code, such as for a task
    // that does not exist, is not looked at. Returning here keeps the files and the record for
    // another attempt.
    if (!RunSchTasks("/delete /tn " YORTASK_TASK_NAME " /f", NULL) ||
        !RunSchTasks("/delete /tn " YORTASK_TASK_FOLDER " /f", NULL)) {
        _log.Failure("schtasks.exe /delete : not started; task files and record stay");
        return;
    }
    // Clearing the created bit lets entries queued later be installed again.
    m_TaskStatus = 0;
    CString csFolder = GetYORTaskFolder();
    if (!csFolder.IsEmpty()) {
        CFileUtils fileUtils;
        fileUtils.DeleteAFile(csFolder + "\\" + YORTASK_PROGRAM_FILE, 0);
        fileUtils.DeleteAFile(csFolder + "\\" + YORTASK_DEFINITION_FILE, 0);
        fileUtils.DeleteFolder(csFolder, 1);
    }
    DeleteTaskRegistry();
}

void CYORTask::DeleteTaskRegistry()
{
    LOG_SCOPE("CYORTask::DeleteTaskRegistry");
    CRegistryKey registry = TaskRegistry();
    if (registry.IsKeyPresent(YORTASK_QUEUE_KEY)) {
        for (int n = 1; n <= YORTASK_MAX_ITEMS; ++n) {
            // The first number that cannot be deleted ends the loop, which relies on the numbering
            // having no gaps.
            if (!registry.DeleteValue(YORTASK_QUEUE_KEY, ItemName(YORTASK_ITEM_KEY, n).GetString())) {
                break;
            }
            registry.DeleteValue(YORTASK_QUEUE_KEY, ItemName(YORTASK_ITEM_NAME, n).GetString());
            registry.DeleteValue(YORTASK_QUEUE_KEY, ItemName(YORTASK_ITEM_TYPE, n).GetString());
            registry.DeleteValue(YORTASK_QUEUE_KEY, ItemName(YORTASK_ITEM_DATA, n).GetString());
        }
        registry.DeleteKeyTree(YORTASK_QUEUE_KEY, FALSE, FALSE, TRUE);
    }
    if (registry.IsKeyPresent(YORTASK_KEY)) {
        registry.DeleteValue(YORTASK_KEY, YORTASK_STATUS_VALUE);
        registry.DeleteValue(YORTASK_KEY, YORTASK_UNINSTALL_VALUE);
        registry.DeleteKeyTree(YORTASK_KEY, FALSE, FALSE, TRUE);
    }
    // This reaches only the hive of the account the process runs under; other users' keys are not
    // touched.
    CRegistryKey user(HKEY_CURRENT_USER, GetProgramOwnView());
    if (user.IsKeyPresent(YORTASK_KEY)) {
        user.DeleteValue(YORTASK_KEY, YORTASK_STATUS_VALUE);
        user.DeleteKeyTree(YORTASK_KEY, FALSE, FALSE, TRUE);
    }
}
