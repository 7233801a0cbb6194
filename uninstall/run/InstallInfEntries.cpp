// Reading and ordering the InstallInf record's entries.
#include "uninstall/run/InstallInfEntries.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/directives/DirectiveCodes.h"

#include <cctype>
#include <cstring>
#include <memory>

long InstallInfEntryNumber(LPCSTR pszData)
{
    if (pszData == NULL)
        return 0;
    // Only digits: atol would turn "12abc" into 12 and "abc" into 0, which a pass then mistook.
    const size_t cch = std::strlen(pszData);
    if (cch == 0 || cch > 4)
        return 0;
    long lNumber = 0;
    for (size_t i = 0; i < cch; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(pszData[i])))
            return 0;
        lNumber = lNumber * 10 + (pszData[i] - '0');
    }
    return (lNumber >= INSTALL_INF_NUMBER_MIN && lNumber <= INSTALL_INF_NUMBER_MAX) ? lNumber : 0;
}

long InstallInfEntryNumber(const KRegValue& entry)
{
    if (entry.dwType != REG_SZ)
        return 0;
    return InstallInfEntryNumber(entry.ksData.GetText());
}

BOOL InstallInfEntryInfName(LPCSTR pszValueName, CString& csInfName)
{
    csInfName.Empty();
    if (pszValueName == NULL)
        return FALSE;
    const char* pszName = std::strrchr(pszValueName, ',');
    pszName = pszName != NULL ? pszName + 1 : pszValueName;
    CString csName(pszName);
    csName.Trim();
    // The name is joined into paths inside every store folder: one plain file name only.
    if (csName.GetLength() <= 4 || csName.Right(4).CompareNoCase(".INF") != 0 || csName.Find("..") >= 0)
        return FALSE;
    for (int i = 0; i < csName.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(csName[i]);
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.')
            return FALSE;
    }
    csInfName = csName;
    return TRUE;
}

void SortInstallInfEntries(KRegValueList* pList)
{
    LOG_SCOPE("SortInstallInfEntries");
    if (pList == NULL)
        return;
    // An exchange sort over the positions: a later entry with a larger number is swapped in, and
    // the same position is examined again from the next entry on.
    for (KPOSITION pos = pList->GetHeadPosition(); pos != NULL;) {
        KRegValue* pHere = pList->GetNext(pos);
        for (KPOSITION later = pos; later != NULL;) {
            KRegValue* pLater = pList->GetNext(later);
            if (InstallInfEntryNumber(*pLater) > InstallInfEntryNumber(*pHere)) {
                KRegValue swap;
                swap.CopyFrom(*pHere);
                pHere->CopyFrom(*pLater);
                pLater->CopyFrom(swap);
            }
        }
    }
}

void ListInstallInfRecordInfNames(CStringList& cslInfNames)
{
    LOG_SCOPE("ListInstallInfRecordInfNames");
    CRegistryKey record(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    // The list is large (its capacity is fixed): it lives on the heap.
    std::unique_ptr<KRegValueList> pEntries(new KRegValueList);
    record.EnumValues(INSTALL_INF_RECORD_KEY, pEntries.get());
    for (KPOSITION pos = pEntries->GetHeadPosition(); pos != NULL;) {
        const KRegValue& entry = *pEntries->GetNext(pos);
        CString csInfName;
        if (InstallInfEntryNumber(entry) != 0 && InstallInfEntryInfName(entry.ksName.GetText(), csInfName))
            cslInfNames.AddTail(csInfName);
    }
    _log.Exit("ListInstallInfRecordInfNames : %d names", static_cast<int>(cslInfNames.GetCount()));
}
