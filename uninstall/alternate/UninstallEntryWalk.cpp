// The Add/Remove entries as the alternate and other uninstallers read them.
#include "uninstall/alternate/UninstallEntryWalk.h"

#include "foundation/core/KStringList.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupParms.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/versions/CopySignature.h"

namespace {

// The switches of the arguments, a quoted part kept in its switch.
std::vector<CString> SplitSwitches(const CString& csArgs)
{
    // Blanks part the switches only outside quotes, and the quotes stay in the text: -U -I"A, B"
    // -G gives -U, -I"A, B" and -G.
    std::vector<CString> switches;
    CString csToken;
    BOOL bQuoted = FALSE;
    // Runs one step past the end, where a made-up blank closes the last switch.
    for (int i = 0; i <= csArgs.GetLength(); ++i) {
        const char c = i < csArgs.GetLength() ? csArgs[i] : ' ';
        if (c == '"')
            bQuoted = !bQuoted;
        if ((c == ' ' || c == '\t') && !bQuoted) {
            if (!csToken.IsEmpty())
                switches.push_back(csToken);
            csToken.Empty();
        } else {
            csToken += c;
        }
    }
    return switches;
}

CString WithoutQuotes(CString csText)
{
    csText.Remove('"');
    return csText;
}

} // namespace

std::vector<UNINSTALL_ENTRY_REF> ListUninstallEntries()
{
    std::vector<UNINSTALL_ENTRY_REF> entries;
    // The second view is added only when it differs from the first; otherwise each entry would be
    // listed, and acted on, twice.
    std::vector<REGSAM> views{GetSystemKeyView()};
    if (GetAddRemoveEntriesView() != GetSystemKeyView())
        views.push_back(GetAddRemoveEntriesView());
    for (REGSAM samView : views) {
        CRegistryKey key(HKEY_LOCAL_MACHINE, samView);
        KStringList kslNames;
        key.EnumSubKeys(UNINSTALL_ENTRIES_ROOT, &kslNames);
        // The view is stored with the key because the same key path can exist in both views;
        // ReadEntryValue must open the one the entry was found in.
        for (KPOSITION pos = kslNames.GetHeadPosition(); pos != NULL;)
            entries.push_back({samView, CString(UNINSTALL_ENTRIES_ROOT "\\") + kslNames.GetNext(pos)});
    }
    return entries;
}

CString ReadEntryValue(const UNINSTALL_ENTRY_REF& entry, LPCSTR pszValue)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, entry.samView);
    CString csText;
    if (key.ReadBoundedString(entry.csKey.GetString(), pszValue, UNINSTALL_ENTRY_VALUE_SIZE, csText))
        return csText;
    // Drops whatever the failed read may have left, so that the caller sees an empty text.
    csText.Empty();
    // Most entries lack most values; only one that is there and cannot be read is worth a line.
    if (key.IsValueNamePresent(entry.csKey.GetString(), pszValue)) {
        LOG_SCOPE("ReadEntryValue : %s, %s", entry.csKey.GetString(), pszValue);
        DWORD dwType = REG_NONE;
        DWORD dwSize = 0;
        // No buffer is passed: only the type and size are wanted, for the log line.
        key.ReadValueEx(entry.csKey.GetString(), pszValue, &dwType, NULL, &dwSize);
        _log.Failure("%s is of type %lu, %lu bytes: no text of at most %lu bytes, read as absent", pszValue,
                     static_cast<unsigned long>(dwType), static_cast<unsigned long>(dwSize),
                     static_cast<unsigned long>(UNINSTALL_ENTRY_VALUE_SIZE));
    }
    return csText;
}

// The record is reset first, so one variable can serve for many entries. csPlain and csSquashed
// are filled even when the result is FALSE; csProgram and csArgs count only on TRUE.
BOOL SplitUninstallCommand(const CString& csCommand, UNINSTALL_COMMAND& command)
{
    command = UNINSTALL_COMMAND();
    CString csText = csCommand;
    csText.Trim();
    command.csPlain = WithoutQuotes(csText);
    command.csSquashed = command.csPlain;
    command.csSquashed.Remove(' ');
    command.csSquashed.Remove('\t');
    command.csSquashed.MakeUpper();
    if (csText.Left(1) == "\"") {
        // No closing quote gives -1 and an empty pair of quotes gives 1; neither names a program.
        const int iEnd = csText.Find('"', 1);
        if (iEnd <= 1)
            return FALSE;
        command.csProgram = csText.Mid(1, iEnd - 1);
        command.csArgs = csText.Mid(iEnd + 1);
    } else {
        CString csUpper = csText;
        csUpper.MakeUpper();
        int iExe = csUpper.Find(".EXE");
        // Passes over an ".EXE" inside a longer word. In C:\A.EXEC\B.EXE -U the one at 4 is
        // followed by "C", so the search goes on to the one at 11, and the program is the first 15
        // characters.
        while (iExe >= 0 && iExe + 4 < csUpper.GetLength() && csUpper[iExe + 4] != ' ' && csUpper[iExe + 4] != '\t')
            iExe = csUpper.Find(".EXE", iExe + 4);
        if (iExe <= 0)
            return FALSE;
        command.csProgram = csText.Left(iExe + 4);
        command.csArgs = csText.Mid(iExe + 4);
    }
    command.csProgram.Trim();
    command.csProgram.MakeUpper();
    command.csArgs.Trim();
    // Still FALSE for a quoted program of nothing but blanks, which the trimming has emptied.
    return !command.csProgram.IsEmpty();
}

// Quotes are taken out before the split, so a quoted switch is recognised like a bare one. "-U"
// must be the whole switch, while "-I" needs a value directly attached: a lone "-I" does not
// count.
BOOL IsUninstallByIDCommand(const UNINSTALL_COMMAND& command)
{
    BOOL bU = FALSE;
    BOOL bI = FALSE;
    for (const CString& csSwitch : SplitSwitches(WithoutQuotes(command.csArgs))) {
        CString csUpper = csSwitch;
        csUpper.MakeUpper();
        bU = bU || csUpper == "-U" || csUpper == "/U";
        bI = bI || ((csUpper.Left(2) == "-I" || csUpper.Left(2) == "/I") && csUpper.GetLength() > 2);
    }
    return bU && bI;
}

// Here the split comes first and the quotes go afterwards, so a quoted list with blanks stays
// whole: -I"a, b" returns "A, B". The first "-I" decides, even when its value is empty.
CString GetCommandIDList(const CString& csArgs)
{
    for (const CString& csSwitch : SplitSwitches(csArgs)) {
        CString csUpper = WithoutQuotes(csSwitch);
        csUpper.MakeUpper();
        if (csUpper.Left(2) == "-I" || csUpper.Left(2) == "/I") {
            CString csList = csUpper.Mid(2);
            csList.Trim();
            return csList;
        }
    }
    return CString();
}

// The ID is looked for anywhere in the upper-case list, so pszPreInstallID must be upper case to
// be found. The command is logged as stored, quotes and letter case included, so that it can be
// run as it stands.
int LogPreInstallEntryCommands(CLogScope& log, LPCSTR pszPreInstallID)
{
    int nFound = 0;
    for (const UNINSTALL_ENTRY_REF& entry : ListUninstallEntries()) {
        const CString csCommand = ReadEntryValue(entry, ENTRY_UNINSTALL_STRING);
        UNINSTALL_COMMAND command;
        if (!SplitUninstallCommand(csCommand, command) || !IsUninstallByIDCommand(command) ||
            GetCommandIDList(command.csArgs).Find(pszPreInstallID) < 0)
            continue;
        log.Line("to take the pre-install back, run the command of its Add/Remove entry %s: %s",
                 entry.csKey.GetString(), csCommand.GetString());
        ++nFound;
    }
    return nFound;
}

std::vector<CString> SplitDeviceList(const CString& csList)
{
    std::vector<CString> elements;
    int iStart = 0;
    // The text after the last comma is handled like any other element, its end standing in for the
    // comma. " A,,B " gives "A" and "B"; an empty list gives nothing.
    while (iStart <= csList.GetLength()) {
        int iComma = csList.Find(DEVICE_LIST_SEPARATOR, iStart);
        if (iComma < 0)
            iComma = csList.GetLength();
        CString csElement = csList.Mid(iStart, iComma - iStart);
        csElement.Trim();
        iStart = iComma + 1;
        if (!csElement.IsEmpty())
            elements.push_back(csElement);
    }
    return elements;
}

// The bus part is dropped from the list's element only, never from csID: "VEN_1" is held by
// "PCI\VEN_1", but "PCI\VEN_1" is not held by a bare "VEN_1".
BOOL DeviceListHoldsID(const CString& csList, const CString& csID, BOOL bLongerForms)
{
    CString csWanted = csID;
    csWanted.Trim();
    if (csWanted.IsEmpty())
        return FALSE;
    for (const CString& csElement : SplitDeviceList(csList)) {
        const int iSlash = csElement.Find('\\');
        for (const CString& csForm : {csElement, iSlash >= 0 ? csElement.Mid(iSlash + 1) : CString()}) {
            // An element without a backslash has no second form.
            if (csForm.IsEmpty())
                continue;
            // The length test comes first so that the character after the ID exists when it is
            // read. With bLongerForms, "VEN_1&DEV_2" is held by "VEN_1&DEV_2&REV_3" but not by
            // "VEN_1&DEV_23", where "3" follows instead of "&".
            if (csForm.CompareNoCase(csWanted) == 0 ||
                (bLongerForms && csForm.GetLength() > csWanted.GetLength() &&
                 csForm.Left(csWanted.GetLength()).CompareNoCase(csWanted) == 0 && csForm[csWanted.GetLength()] == '&'))
                return TRUE;
        }
    }
    return FALSE;
}

// Splitting and joining again is what makes the blanks single, while quoted parts keep theirs: "-U
// -G   -IX" becomes "-S -U -IX". Only a switch that is exactly "-G", in either case, is left out.
CString MakeAltUninstallerCmdLine(const CString& csArgs)
{
    CString csCmdLine = UNINSTALL_SILENT_PREFIX;
    BOOL bFirst = TRUE;
    for (const CString& csSwitch : SplitSwitches(csArgs)) {
        if (csSwitch.CompareNoCase("-G") == 0)
            continue;
        // The prefix already ends with a blank, so the first switch needs none.
        if (!bFirst)
            csCmdLine += " ";
        csCmdLine += csSwitch;
        bFirst = FALSE;
    }
    csCmdLine.TrimRight();
    return csCmdLine;
}

BOOL IsOwnProgramPath(const CString& csPath)
{
    return !csPath.IsEmpty() && csPath.CompareNoCase(GetModulePath()) == 0;
}

// The steps run from cheap to costly, and the first that fails ends the test with its own failure
// line. The signature check comes last and its answer is the result.
BOOL IsStartableProgramCopy(CLogScope& log, const CString& csPath)
{
    CFileUtils fileUtils;
    if (!fileUtils.IsFileExist(csPath)) {
        log.Failure("the uninstaller does not exist, passed over : %s", csPath.GetString());
        return FALSE;
    }
    // Its version text alone proves nothing: anyone can give a program of theirs this program's
    // description. Only a copy that no one but administrators could have put there is started.
    if (!IsInsideAdminOnlyTree(csPath.GetString())) {
        log.Failure("the uninstaller lies outside an administrators-only folder, passed over : %s", csPath.GetString());
        return FALSE;
    }
    if (!fileUtils.DuZORFile(csPath.GetString())) {
        log.Failure("the uninstaller is no copy of this program, passed over : %s", csPath.GetString());
        return FALSE;
    }
    return IsCopySignatureSoundWhereSigned(csPath.GetString());
}

// The command must have been split with success beforehand. The path is stored in upper case, as
// SplitUninstallCommand leaves it, and the friendly name is empty when the entry has no readable
// one.
void FillAltUninstaller(CLogScope& log, const UNINSTALL_ENTRY_REF& entry, const UNINSTALL_COMMAND& command,
                        ALT_UNINSTALLER_FILE_PARMS* pParms)
{
    pParms->csAltUninstallerFilePath = command.csProgram;
    pParms->csAltUninstallerCmdLine = MakeAltUninstallerCmdLine(command.csArgs);
    pParms->csAltUninstallerFriendlyName = ReadEntryValue(entry, ENTRY_DISPLAY_NAME);
    log.Line("csAltUninstallerFilePath = %s", pParms->csAltUninstallerFilePath.GetString());
    log.Line("csAltUninstallerCmdLine = %s", pParms->csAltUninstallerCmdLine.GetString());
    log.Line("csAltUninstallerFriendlyName = %s", pParms->csAltUninstallerFriendlyName.GetString());
}

// The own path is tested first, so that meeting the running program gives a plain log line and not
// a failure.
BOOL IsAcceptableAltUninstaller(CLogScope& log, const CString& csPath)
{
    if (IsOwnProgramPath(csPath)) {
        log.Line("the running program itself, passed over : %s", csPath.GetString());
        return FALSE;
    }
    return IsStartableProgramCopy(log, csPath);
}
