// The preparation of Windows for a driver install: the held in-box INF files put back, the package
// folder first among the installation sources, the processes the package's INF files name ended,
// and the update-package log's header and version summary.
#include "install/prepare/CPrepareInstall.h"

#include "device/inf/CInf.h"
#include "foundation/core/KStringList.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/FileList.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogInitParms.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/log/UpdateLogStart.h"
#include "foundation/process/StopByExactName.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/SystemFolders.h"
#include "install/engine/MultiSzValues.h"

#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

#define WINDOWS_SETUP_KEY_PATH "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup"
#define INSTALLATION_SOURCES "Installation Sources"
#define ORIGINAL_PATH_VALUE "OriginalPath"
#define ORIGINAL_CMDLINE_VALUE "OriginalCmdLine"
constexpr DWORD ORIGINAL_VALUE_SIZE = 2600;

// A held file comes back only under a plain INF or precompiled-INF name.
BOOL IsPlainInfName(const CString& csName)
{
    // The name is later appended to the Windows INF folder, so a separator that could lead out of
    // it is refused, as are wildcards and a leading dot.
    if (csName.IsEmpty() || csName.FindOneOf("\\/:*?\"<>|") >= 0 || csName[0] == '.')
        return FALSE;
    // The extension is the last four characters: oem1.inf passes, a.inf.txt does not.
    const CString csExt = csName.Right(4);
    return csExt.CompareNoCase(".INF") == 0 || csExt.CompareNoCase(".PNF") == 0;
}

void WriteUpdateLine(const CString& csLine)
{
    GetUpdateLogger()->Write(csLine.GetString());
}

// The command line without the switches named ("-NAME" or "/NAME", with or without "=value"; a
// quoted value stays with its switch); the other words keep their order, one blank apart.
CString WithoutSwitches(const CString& csCmdLine, std::initializer_list<LPCSTR> switches)
{
    // Works in two steps, first cutting the line into words, then joining those that are not
    // named. For -LOG="a b" -MUP=1 x the words are -LOG="a b", -MUP=1 and x, and with MUP named
    // the result is -LOG="a b" x.
    std::vector<std::string> words;
    const std::string text = csCmdLine.GetString();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        size_t end = i;
        bool bQuoted = false;
        while (end < text.size() && (bQuoted || text[end] != ' ')) {
            // A quote flips the state and stays in the word; while it is open a blank does not end
            // the word. An unclosed quote takes the rest of the line.
            if (text[end] == '"')
                bQuoted = !bQuoted;
            ++end;
        }
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    CString csResult;
    for (const std::string& word : words) {
        bool bCut = false;
        if (word.size() > 1 && (word[0] == '-' || word[0] == '/')) {
            // The name runs from after the lead character to the equals sign: in -MUP=1 that sign
            // is at 4, so 4 - 1 = 3 characters are taken. The whole name is compared, without
            // regard to case, so -MUPLOG=x stays when MUP is named.
            std::string name = word.substr(1, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 1);
            for (LPCSTR pszSwitch : switches)
                bCut = bCut || lstrcmpiA(name.c_str(), pszSwitch) == 0;
        }
        if (bCut)
            continue;
        if (!csResult.IsEmpty())
            csResult += " ";
        csResult += word.c_str();
    }
    return csResult;
}

} // namespace

void CPrepareInstall::GetCopyFileListFromINF(DEVICE_DATA_LIST* pDevices, KCopyFileList* pList)
{
    LOG_SCOPE("CPrepareInstall :: GetCopyFileListFromINF");
    CSetupFilesInfo::GetCopyFileListFromINF(pDevices, pList);
    // The device layer lists the files of drivers already on the system; a device still to be
    // installed contributes its package's INF files and catalogs.
    for (POSITION pos = pDevices->GetHeadPosition(); pos != nullptr;) {
        _DEVICE_DATA& device = pDevices->GetNext(pos);
        if (!IsSetupStatusOnSystem(device.SetupStatus))
            GetMiscCopyFileList(&device, pList);
    }
}

// Works file by file: one that is refused or cannot be copied stays where it is and the rest go
// on. The caller gets no result; these failures only go to the log.
void CPrepareInstall::CopyInBuildInfBackToLocation()
{
    LOG_SCOPE("CPrepareInstall :: CopyInBuildInfBackToLocation");
    char szTemp[MAX_PATH] = {};
    char szWindows[MAX_PATH] = {};
    // GetWindowsDirectoryA returns 0 on failure and the size it needs when the buffer is too
    // small, so a length of MAX_PATH or more means szWindows cannot be used.
    const UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, FALSE) || cch == 0 || cch >= MAX_PATH)
        return;
    const CString csHolding = CString(szTemp) + INBUILD_INF_HOLDING_FOLDER;
    const DWORD dwAttributes = GetFileAttributesA(csHolding.GetString());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return;
    // Anyone may create the folder: only a real folder of the administrators' is trusted.
    if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY) || (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !IsOwnedByTrustedOwner(csHolding.GetString())) {
        _log.Failure("the holding folder %s is not the administrators' own: nothing put back", csHolding.GetString());
        return;
    }
    CStringList files;
    GetFileList(files, csHolding + "\\*.*", FALSE, TRUE, TRUE);
    for (POSITION pos = files.GetHeadPosition(); pos != nullptr;) {
        const CString csSource = files.GetNext(pos);
        const CString csName = csSource.Mid(csSource.ReverseFind('\\') + 1);
        // Read for the file itself, since a folder or a link can also carry a name ending in .INF.
        const DWORD dwFile = GetFileAttributesA(csSource.GetString());
        if (!IsPlainInfName(csName) || dwFile == INVALID_FILE_ATTRIBUTES ||
            (dwFile & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            _log.Failure("not an INF file, left in place: %s", csSource.GetString());
            continue;
        }
        // The folder being the administrators' says nothing of a file someone else put there.
        if (!IsOwnedByTrustedOwner(csSource.GetString())) {
            _log.Failure("not the administrators' own file, left in place: %s", csSource.GetString());
            continue;
        }
        const CString csDest = CString(szWindows) + "\\INF\\" + csName;
        // Both ends through the held walk: the holding folder's name lies directly in the shared
        // temporary folder.
        if (!HeldCopyFile(csSource.GetString(), csDest.GetString(), FALSE)) {
            _log.Failure("CPrepareInstall :: CopyInBuildInfBackToLocation - FAILED CopyAFile : Source = %s, Destination = %s",
                         csSource.GetString(), csDest.GetString());
            continue;
        }
        // The held file goes only after its copy succeeded, so a failed copy does not lose it. A
        // failed delete is logged, and the loop goes on.
        if (!HeldDeleteFile(csSource.GetString()))
            _log.Failure("CPrepareInstall :: CopyInBuildInfBackToLocation - FAILED DeleteAFile : Source = %s",
                         csSource.GetString());
    }
    HeldRemoveFolder(csHolding.GetString());
}

// Puts csFolder at the head of Windows' installation sources and then records it under
// szParmsRegKey. The record is made only after the first write succeeded, so a folder that was not
// put in is not recorded.
void CPrepareInstall::SetupRegInstallSource(CString csFolder)
{
    LOG_SCOPE("CPrepareInstall :: SetupRegInstallSource : %s", csFolder.GetString());
    if (csFolder.IsEmpty())
        return;
    CRegistryKey setup(HKEY_LOCAL_MACHINE, GetSystemSettingsView());
    if (!setup.IsKeyPresent(WINDOWS_SETUP_KEY_PATH)) {
        _log.Failure("FAILED to open %s", WINDOWS_SETUP_KEY_PATH);
        return;
    }
    std::vector<std::string> sources;
    // The result is not tested: without an earlier value the list starts empty and csFolder
    // becomes its single entry.
    ReadMultiSzValue(setup, WINDOWS_SETUP_KEY_PATH, INSTALLATION_SOURCES, sources);
    sources.insert(sources.begin(), csFolder.GetString());
    if (!WriteMultiSzValue(setup, WINDOWS_SETUP_KEY_PATH, INSTALLATION_SOURCES, sources)) {
        _log.Failure("FAILED to write %s", INSTALLATION_SOURCES);
        return;
    }
    _log.Detail("Install Source path set to %s", csFolder.GetString());
    // Recorded, so that the next set-up takes out what this program put in.
    if (m_pSetupParms == nullptr)
        return;
    CRegistryKey parms(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    std::vector<std::string> recorded;
    ReadMultiSzValue(parms, m_pSetupParms->szParmsRegKey, REG_INSTALL_SOURCES_VALUE, recorded);
    // Compared without regard to case, as Windows paths are, so D:\Pkg and d:\pkg are recorded
    // once.
    for (const std::string& item : recorded)
        if (lstrcmpiA(item.c_str(), csFolder.GetString()) == 0)
            return;
    recorded.push_back(csFolder.GetString());
    parms.CreateKey(m_pSetupParms->szParmsRegKey);
    if (!WriteMultiSzValue(parms, m_pSetupParms->szParmsRegKey, REG_INSTALL_SOURCES_VALUE, recorded))
        _log.Failure("FAILED to record %s", REG_INSTALL_SOURCES_VALUE);
}

// Collects the names from the INF files of the listed folders before it stops a process. An INF
// file that cannot be opened is skipped, and the names from the others still count.
void CPrepareInstall::KillAnyProcessDefinedInINF(INSTALL_PATH_LIST* pInstallPaths)
{
    LOG_SCOPE("CPrepareInstall :: KillAnyProcessDefinedInINF");
    CStringList cslNames;
    for (POSITION pos = pInstallPaths->GetHeadPosition(); pos != nullptr;) {
        const CString csPath = pInstallPaths->GetNext(pos).csPath;
        CStringList infs;
        // Joined without a separator, so csPath must end in a backslash for the pattern to search
        // inside the folder.
        GetFileList(infs, csPath + "*.INF", FALSE, TRUE, TRUE);
        for (POSITION inf = infs.GetHeadPosition(); inf != nullptr;) {
            const CString csINF = infs.GetNext(inf);
            CInf reader;
            if (!reader.Initialize(csINF.GetString(), TRUE)) {
                _log.Failure("FAILED to open %s", csINF.GetString());
                continue;
            }
            KStringList names;
            reader.GetKillAppsList(&names);
            for (KPOSITION kpos = names.GetHeadPosition(); kpos != NULL;) {
                const char* pszName = names.GetNext(kpos);
                if (pszName != NULL)
                    cslNames.AddTail(pszName);
            }
        }
    }
    for (POSITION pos = cslNames.GetHeadPosition(); pos != nullptr;) {
        CString csName = cslNames.GetNext(pos);
        // Trimmed before the checks, so an entry of blanks counts as empty and is refused, and
        // blanks around a name do not spoil the exact match.
        csName.Trim();
        // A name is an executable's base name: anything with a path part is refused.
        if (csName.IsEmpty() || csName.FindOneOf("\\/:") >= 0) {
            _log.Failure("kill-list entry refused: %s", csName.GetString());
            continue;
        }
        _log.Detail("KillThisGuy : %s", csName.GetString());
        StopProcessesByExactName(csName.GetString());
    }
}

// Writes nothing unless the run is an update package, is not in the self-extract mode, has
// ENGINE_FLAG_43 clear and names a log file. CollectInstallDeviceInfo calls it last, since the
// version summary needs the final device list.
void CPrepareInstall::StartUpdatePackageLog(DEVICE_DATA_LIST* pDevices, SETUP_PARMS* sp)
{
    LOG_SCOPE("CPrepareInstall :: StartUpdatePackageLog");
    if (!(sp->dwMode & MUP_MODE) || (sp->dwMode & INSTALL_SELF_EXTRACT_MODE) || (sp->dwSetupConfig & ENGINE_FLAG_43) ||
        sp->csMUPLogFile.IsEmpty())
        return;
    StartUpdateLog(sp->csMUPLogFile.GetString(), GetLogInitParms(*sp));
    WriteUpdateLine("===============> Update Package application started <===============");

    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsLauncherView());
    CString csOriginalPath;
    CString csOriginalCmdLine;
    registry.ReadBoundedString(sp->szParmsRegKey, ORIGINAL_PATH_VALUE, ORIGINAL_VALUE_SIZE, csOriginalPath);
    registry.ReadBoundedString(sp->szParmsRegKey, ORIGINAL_CMDLINE_VALUE, ORIGINAL_VALUE_SIZE, csOriginalCmdLine);
    // Cut before the line is written, so these three switches and their values do not appear in
    // the log.
    csOriginalCmdLine = WithoutSwitches(csOriginalCmdLine, {"PRODCODE", "CBIS", "MUP"});
    CString csLine;
    // The program name is what follows the last backslash: D:\Pkg\setup.exe gives setup.exe.
    // Without a backslash ReverseFind gives -1, and Mid(0) keeps the whole text.
    csLine.Format("Command: %s %s", csOriginalPath.Mid(csOriginalPath.ReverseFind('\\') + 1).GetString(),
                  csOriginalCmdLine.GetString());
    WriteUpdateLine(csLine);
    ClockSleep(100);
    const time_t now = time(nullptr);
    // ctime ends its text with a line break and can return a null pointer on failure; the fallback
    // is a bare line break, so the line has the same ending either way.
    const char* pszNow = ctime(&now);
    csLine.Format("Date: %s", pszNow != nullptr ? pszNow : "\n");
    WriteUpdateLine(csLine);
    WriteUpdateLine("====================================================================");
    char szUser[257] = {};
    DWORD cchUser = sizeof szUser;
    GetUserNameA(szUser, &cchUser);
    csLine.Format("User: %s", szUser);
    WriteUpdateLine(csLine);
    WriteUpdateLine("Collecting inventory...");
    WriteUpdateLine("Running validation...");
    // The summary speaks of one installed version, so it is written for exactly one device. The
    // test also keeps GetHead from an empty list, as after a refused version.
    if (pDevices->GetCount() != 1)
        return;
    const _DEVICE_DATA& d = pDevices->GetHead();
    // Part by part, as Windows orders driver versions.
    const int nOrder = CompareDriverVersions(d.DriverVer.dwVersion, d.CurrentDriverVer.dwVersion);
    if (nOrder > 0)
        WriteUpdateLine("The version of this Update Package is newer than the currently installed version.");
    else if (nOrder < 0)
        WriteUpdateLine("The version of this Update Package is older than the currently installed version.");
    else
        WriteUpdateLine("The version of this Update Package is the same as the currently installed version.");
    csLine.Format("Software application name: Windows driver for %s", d.csDeviceDesc.GetString());
    WriteUpdateLine(csLine);
    const DWORD* c = d.CurrentDriverVer.dwVersion;
    const DWORD* p = d.DriverVer.dwVersion;
    csLine.Format("Installed version: %lu.%lu.%lu.%lu", c[0], c[1], c[2], c[3]);
    WriteUpdateLine(csLine);
    csLine.Format("Package version: %lu.%lu.%lu.%lu", p[0], p[1], p[2], p[3]);
    WriteUpdateLine(csLine);
}
