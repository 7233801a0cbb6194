// The record of the OEM INFs that the INF install directive made: which of its values count, whose
// OEM INF is still ours, and their removal once their packages are gone.
#include "uninstall/run/OemInfRecord.h"

#include "device/difx/DriverStoreSearch.h"
#include "foundation/core/KRecords.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/FsRedirection.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "uninstall/removal/MakerPackage.h"
#include "uninstall/run/PnPUtilRemoval.h"

#include "framework/CStringList.h"

#include <memory>

BOOL IsRecordedOemInfPath(const CString& csPath)
{
    CString csFolder;
    if (!GetWindowsFolderText(csFolder))
        return FALSE;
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

OEM_INF_VERDICT JudgeRecordedOemInf(const OEM_INF_IDENTITY& recorded, CString& csWhy)
{
    LOG_SCOPE("JudgeRecordedOemInf : %s", recorded.csPath.GetString());
    csWhy.Empty();
    if (GetFileAttributesA(recorded.csPath.GetString()) == INVALID_FILE_ATTRIBUTES) {
        csWhy = "its OEM INF is gone";
        return OEM_INF_GONE;
    }
    if (!recorded.HasIdentity()) {
        csWhy = "its record (an earlier install's) holds no identity of its package";
        return OEM_INF_NO_IDENTITY;
    }
    OEM_INF_IDENTITY now;
    ReadOemInfIdentityNow(recorded.csPath, now);
    // A record taken where the driver database had no entry for the name (before an in-place
    // upgrade of Windows, say) names no package: its digest alone decides.
    if (!recorded.csPackage.IsEmpty() && now.csPackage.CompareNoCase(recorded.csPackage) != 0) {
        csWhy.Format("the driver database names the package \"%s\" for it, not the recorded \"%s\"",
                     now.csPackage.GetString(), recorded.csPackage.GetString());
        return OEM_INF_OTHER_PACKAGE;
    }
    if (now.csDigest.IsEmpty() || now.csDigest.CompareNoCase(recorded.csDigest) != 0) {
        csWhy = "its text is not the one recorded at install (another digest)";
        return OEM_INF_OTHER_TEXT;
    }
    _log.Exit("JudgeRecordedOemInf : the recorded package");
    return OEM_INF_OURS;
}

BOOL FindOemInfRecord(const CString& csOemInf, OEM_INF_IDENTITY& recorded)
{
    LOG_SCOPE("FindOemInfRecord : %s", csOemInf.GetString());
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    CStringList cslNames;
    key.GetValueNameList(INSTALL_INF_OEM_RECORD_KEY, cslNames);
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        const CString& csName = cslNames.GetNext(pos);
        OEM_INF_IDENTITY identity;
        if (!ReadOemInfRecordValue(key, INSTALL_INF_OEM_RECORD_KEY, csName.GetString(), identity))
            continue;
        if (csName.CompareNoCase(csOemInf) == 0 || identity.csPath.CompareNoCase(csOemInf) == 0) {
            recorded = identity;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL IsSoleCopyOfMakerPackage(const CString& csOemInf, const CStringList& cslOurInfNames, CString& csWhy)
{
    LOG_SCOPE("IsSoleCopyOfMakerPackage : %s", csOemInf.GetString());
    csWhy.Empty();
    CStringList cslStoreCopies;
    FindStoreCopiesOfOemInf(csOemInf, cslStoreCopies);
    if (cslStoreCopies.GetCount() != 1) {
        csWhy.Format("%d store packages hold its text", static_cast<int>(cslStoreCopies.GetCount()));
        return FALSE;
    }
    // Windows gives a freed published name to any package, the maker's others too: the path ties
    // the value to a package only when that package's INF is one this product installs.
    const CString& csStoreCopy = cslStoreCopies.GetHead();
    const CString csStoreInfName = csStoreCopy.Mid(csStoreCopy.ReverseFind('\\') + 1);
    BOOL bOurName = FALSE;
    for (POSITION pos = cslOurInfNames.GetHeadPosition(); pos != NULL && !bOurName;)
        bOurName = cslOurInfNames.GetNext(pos).CompareNoCase(csStoreInfName) == 0;
    if (!bOurName) {
        csWhy.Format("its package's INF \"%s\" is none this product installs", csStoreInfName.GetString());
        return FALSE;
    }
    CString csCopy;
    BOOL bSole = FALSE;
    {
        // The store copy is read where the store is, the native system folder.
        CRedirectionOff redirectionOff;
        bSole = FindOemCopyOfPackageInf(csStoreCopy.GetString(), csCopy) &&
                csCopy.CompareNoCase(csOemInf) == 0;
    }
    if (!bSole) {
        csWhy = "its package's text is published under another name too";
        return FALSE;
    }
    if (!IsMakerPackageInf(csOemInf.GetString())) {
        csWhy = "its package is not the maker's";
        return FALSE;
    }
    _log.Exit("IsSoleCopyOfMakerPackage : the one published copy of the maker's package");
    return TRUE;
}
