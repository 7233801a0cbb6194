// The record of the OEM INFs that the INF install directive made: which of its values count, and
// their removal once their packages are gone.
#include "uninstall/run/OemInfRecord.h"

#include "foundation/core/KRecords.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/directives/DirectiveCodes.h"

#include <memory>

BOOL IsRecordedOemInfPath(const CString& csPath)
{
    char szWindows[MAX_PATH] = {};
    const UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return FALSE;
    CString csFolder = szWindows;
    csFolder.TrimRight('\\');
    csFolder += "\\INF\\";
    if (csPath.GetLength() <= csFolder.GetLength() || csPath.Left(csFolder.GetLength()).CompareNoCase(csFolder) != 0)
        return FALSE;
    CString csName = csPath.Mid(csFolder.GetLength());
    csName.MakeUpper();
    if (csName.GetLength() < 8 || csName.Left(3) != "OEM" || csName.Right(4) != ".INF")
        return FALSE;
    const CString csNumber = csName.Mid(3, csName.GetLength() - 7);
    for (int i = 0; i < csNumber.GetLength(); ++i) {
        if (csNumber[i] < '0' || csNumber[i] > '9')
            return FALSE;
    }
    return !csNumber.IsEmpty();
}

void ForgetGoneOemInfs()
{
    LOG_SCOPE("ForgetGoneOemInfs");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    // The list is large (its capacity is fixed): it lives on the heap.
    std::unique_ptr<KRegValueList> pValues(new KRegValueList);
    key.EnumValues(INSTALL_INF_OEM_RECORD_KEY, pValues.get());
    int nDeleted = 0;
    for (KPOSITION pos = pValues->GetHeadPosition(); pos != NULL;) {
        const KRegValue& value = *pValues->GetNext(pos);
        const CString csPath = value.ksData.GetText();
        if (!IsRecordedOemInfPath(csPath)) {
            _log.Failure("not an OEM INF of the INF folder, left alone : %s", csPath.GetString());
            continue;
        }
        if (GetFileAttributesA(csPath.GetString()) != INVALID_FILE_ATTRIBUTES)
            continue;
        // The key and its empty parents go with the last value.
        if (key.DeleteValue(INSTALL_INF_OEM_RECORD_KEY, value.ksName.GetText())) {
            _log.Line("the record of a removed package goes : %s", csPath.GetString());
            ++nDeleted;
        } else {
            _log.Failure("FAILED DeleteValue : %s", value.ksName.GetText());
        }
    }
    _log.Exit("ForgetGoneOemInfs : %d values deleted", nDeleted);
}
