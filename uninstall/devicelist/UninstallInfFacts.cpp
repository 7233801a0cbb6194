// The per-collection reading of the INFs the finders search.
#include "uninstall/devicelist/UninstallInfFacts.h"

#include "device/inf/CInf.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/FsRedirection.h"
#include "uninstall/devicelist/UninstallCandidates.h"

#include <memory>

namespace {

// Reads an INF's class, model hardware IDs and, on request, uninstall data, and keeps them in a
// map under the upper-cased path, so that spellings differing only in case share one entry. Get
// adds the entry before ReadFacts fills it, so an INF that does not open is remembered too and not
// tried again until Clear. GetWithUninstallData goes through Get first and then adds the data
// once. The key is the path alone, so bNative counts only on the call that first reads it.
std::string KeyOf(const CString& csPath)
{
    CString csKey = csPath;
    csKey.MakeUpper();
    return csKey.GetString();
}

void ReadFacts(const CString& csPath, BOOL bNative, UNINSTALL_INF_FACTS& facts)
{
    LOG_SCOPE("CUninstallInfFacts::ReadFacts : csPath = %s", csPath.GetString());
    // Declared before inf, so it is destroyed after it: redirection stays off until the reader is
    // gone.
    std::unique_ptr<CRedirectionOff> redirectionOff;
    if (bNative)
        redirectionOff.reset(new CRedirectionOff);
    CInf inf;
    facts.bOpened = inf.Initialize(csPath.GetString(), TRUE);
    if (!facts.bOpened) {
        _log.Line("%s gives no uninstall candidates: it does not open", csPath.GetString());
        return;
    }
    char szClass[INF_FIELD_SIZE] = {};
    inf.GetKeyValueEx("Version", "Class", szClass, 1, TRUE);
    facts.csClass = szClass;
    // The reader keeps at most a list's bound of IDs and names the file that has more.
    CStringList cslIDs;
    inf.GetModelHardwareIDList(cslIDs);
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        const CString& csID = cslIDs.GetNext(pos);
        facts.ids.push_back(csID);
        CString csUpper = csID;
        // Filled in step with ids, so the same index names the same model in both vectors.
        facts.upperIds.push_back(csUpper.MakeUpper());
    }
    if (facts.csClass.IsEmpty())
        _log.Line("%s gives no uninstall candidates: it has no class", csPath.GetString());
    else if (facts.ids.empty())
        _log.Line("%s gives no uninstall candidates: it has no models", csPath.GetString());
}

void ReadUninstallData(const CString& csPath, UNINSTALL_INF_FACTS& facts)
{
    // Set before the early returns, so a failed or pointless read is not repeated; uninstallData
    // then stays empty.
    facts.bUninstallDataRead = TRUE;
    if (!facts.IsUsable())
        return;
    CInf inf;
    if (!inf.Initialize(csPath.GetString(), TRUE))
        return;
    KStringList kslData;
    char szData[INF_FIELD_SIZE] = {};
    inf.GetRegValueData(UNINSTALL_ALL, UNINSTALL_ROOT_TEXT_UPPER, UNINSTALL_VALUE_STRING, szData, &kslData, NULL);
    for (KPOSITION pos = kslData.GetHeadPosition(); pos != NULL;) {
        CString csData = kslData.GetNext(pos);
        facts.uninstallData.push_back(csData.MakeUpper());
    }
}

} // namespace

const UNINSTALL_INF_FACTS& CUninstallInfFacts::Get(const CString& csPath, BOOL bNative)
{
    const std::string key = KeyOf(csPath);
    auto it = m_facts.find(key);
    if (it == m_facts.end()) {
        // A std::map does not move its elements on insertion, so references handed out earlier
        // stay valid until Clear.
        it = m_facts.emplace(key, UNINSTALL_INF_FACTS()).first;
        ReadFacts(csPath, bNative, it->second);
    }
    return it->second;
}

const UNINSTALL_INF_FACTS& CUninstallInfFacts::GetWithUninstallData(const CString& csPath)
{
    // Makes sure the entry exists and is filled; otherwise operator[] below would create a blank
    // one.
    Get(csPath);
    UNINSTALL_INF_FACTS& facts = m_facts[KeyOf(csPath)];
    if (!facts.bUninstallDataRead)
        ReadUninstallData(csPath, facts);
    return facts;
}
