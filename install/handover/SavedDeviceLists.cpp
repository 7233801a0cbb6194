// Device lists handed from one instance of the program to the one that continues its install:
// one numbered key per device under the saved-info key, read back in order until the first gap.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

#include <vector>

namespace {

// The saved string fields, in the order they are written.
struct SAVED_STRING_FIELD {
    LPCSTR pszName;
    // The pointer to member lets one table drive both directions: SavedStrings reads the field
    // through it and ReadSavedDevice fills the same field from the value of that name.
    CString _DEVICE_DATA::*pField;
};
// A row added here is saved, length-checked and read back without further code, since the loops
// and nPlain take their count from the table.
const SAVED_STRING_FIELD kSavedStrings[] = {
    {"csInstallPath", &_DEVICE_DATA::csInstallPath},
    {"csInstallPathExe", &_DEVICE_DATA::csInstallPathExe},
    {"csClassType", &_DEVICE_DATA::csClassType},
    {"csEnumFileName", &_DEVICE_DATA::csEnumFileName},
    {"csBusTypeAndDeviceID", &_DEVICE_DATA::csBusTypeAndDeviceID},
    {"csBusType", &_DEVICE_DATA::csBusType},
    {"csDeviceID", &_DEVICE_DATA::csDeviceID},
    {"csDeviceDesc", &_DEVICE_DATA::csDeviceDesc},
    {"csWaveFileName", &_DEVICE_DATA::csWaveFileName},
    {"csWaveBusTypeAndDeviceID", &_DEVICE_DATA::csWaveBusTypeAndDeviceID},
    {"csUninstallerFileName", &_DEVICE_DATA::csUninstallerFileName},
};

// Gives one element of an array its own value name, such as "DriverVer" and 2 for "DriverVer2".
CString NumberedName(LPCSTR pszName, int n)
{
    CString csName;
    csName.Format("%s%d", pszName, n);
    return csName;
}

// Every string the record saves: (value name, text), in the order they are written; the child
// slots only when in use.
std::vector<std::pair<CString, CString>> SavedStrings(const _DEVICE_DATA& d)
{
    std::vector<std::pair<CString, CString>> strings;
    for (const SAVED_STRING_FIELD& field : kSavedStrings)
        strings.emplace_back(field.pszName, d.*field.pField);
    // The name carries the slot's own index, so a child in slot 2 is saved as "csChildFileName2"
    // even when slots 0 and 1 are empty, and it returns to the same slot.
    for (int i = 0; i < DEVICE_DATA_CHILD_SLOTS; ++i) {
        if (d.ChildDevice[i].csChildFileName.IsEmpty())
            continue;
        strings.emplace_back(NumberedName("csChildFileName", i), d.ChildDevice[i].csChildFileName);
        strings.emplace_back(NumberedName("csChildBusTypeAndDeviceID", i), d.ChildDevice[i].csChildBusTypeAndDeviceID);
    }
    return strings;
}

// A saved text: REG_SZ of fewer than SAVED_STRING_BUFFER_SIZE bytes. Anything else reads as
// absent (a present one with a log line) and leaves the field as it was.
BOOL ReadSavedString(CLogScope& log, CRegistryKey& registry, LPCSTR pszKey, LPCSTR pszName, CString& csField)
{
    char szBuffer[SAVED_STRING_BUFFER_SIZE] = {};
    DWORD dwType = REG_NONE;
    DWORD dwSize = sizeof szBuffer;
    const DWORD dwRead = registry.ReadValueEx(pszKey, pszName, &dwType, szBuffer, &dwSize);
    if (dwRead == 0) {
        // Zero bytes can mean no value or one too large for the buffer. Asking again without a
        // buffer tells them apart, so that a missing value stays silent.
        DWORD dwNeeded = 0;
        if (registry.ReadValueEx(pszKey, pszName, &dwType, NULL, &dwNeeded) != 0)
            log.Failure("not read, too long: %s\\%s", pszKey, pszName);
        return FALSE;
    }
    if (dwType != REG_SZ || dwRead >= SAVED_STRING_BUFFER_SIZE) {
        log.Failure("not read, no text of fewer than %lu bytes: %s\\%s", SAVED_STRING_BUFFER_SIZE, pszKey, pszName);
        return FALSE;
    }
    // Registry text need not end in a zero, so the search is bounded by the bytes read. The three
    // bytes of "AB" with its zero give a length of 2; the same text stored without the zero has
    // dwRead 2 and gives 2 as well.
    const char* pszEnd = static_cast<const char*>(memchr(szBuffer, '\0', dwRead));
    csField = CString(szBuffer, pszEnd != NULL ? static_cast<int>(pszEnd - szBuffer) : static_cast<int>(dwRead));
    return TRUE;
}

void ReadSavedDword(CLogScope& log, CRegistryKey& registry, LPCSTR pszKey, LPCSTR pszName, DWORD& dwField)
{
    // A missing value passes silently; the second test limits the log line to a value that is
    // there but could not be read as a number.
    if (!registry.ReadDword(pszKey, pszName, dwField) && registry.IsValueNamePresent(pszKey, pszName))
        log.Failure("not read, no REG_DWORD: %s\\%s", pszKey, pszName);
}

// Reads one saved device from its key; FALSE, with nothing else read, when its "csInstallPath"
// is absent or empty.
BOOL ReadSavedDevice(CLogScope& log, CRegistryKey& registry, LPCSTR pszKey, _DEVICE_DATA& d)
{
    // This string decides whether the key holds a device at all, which is what ends the numbered
    // list in ReadDeviceDataListFromRegistry.
    if (!ReadSavedString(log, registry, pszKey, "csInstallPath", d.csInstallPath) || d.csInstallPath.IsEmpty())
        return FALSE;
    for (const SAVED_STRING_FIELD& field : kSavedStrings)
        ReadSavedString(log, registry, pszKey, field.pszName, d.*field.pField);
    for (int i = 0; i < 4; ++i) {
        ReadSavedDword(log, registry, pszKey, NumberedName("DriverVer", i).GetString(), d.DriverVer.dwVersion[i]);
        ReadSavedDword(log, registry, pszKey, NumberedName("CurrentDriverVer", i).GetString(),
                       d.CurrentDriverVer.dwVersion[i]);
    }
    // Unlike the device keys, an unused slot does not end the loop, because the writer skips empty
    // slots and keeps the numbers of the others. The second string is looked up only where the
    // file name was read, as the two are written as a pair.
    for (int i = 0; i < DEVICE_DATA_CHILD_SLOTS; ++i) {
        if (ReadSavedString(log, registry, pszKey, NumberedName("csChildFileName", i).GetString(),
                            d.ChildDevice[i].csChildFileName))
            ReadSavedString(log, registry, pszKey, NumberedName("csChildBusTypeAndDeviceID", i).GetString(),
                            d.ChildDevice[i].csChildBusTypeAndDeviceID);
    }
    ReadSavedDword(log, registry, pszKey, "SetupStatus", d.SetupStatus);
    ReadSavedDword(log, registry, pszKey, "dwDeviceSetupMode", d.dwDeviceSetupMode);
    return TRUE;
}

// The key of the n-th device, counted from 0: the list key followed by "\0", "\1" and so on.
// Writer and reader both build it here, so their numbering agrees.
CString DeviceKey(LPCSTR pszListKey, int n)
{
    CString csKey;
    csKey.Format("%s\\%d", pszListKey, n);
    return csKey;
}

} // namespace

BOOL CInstall::SaveDeviceDataListToRegistry(const DEVICE_DATA_LIST& kDeviceDataList, LPCSTR pszListKey)
{
    LOG_SCOPE("CInstall::SaveDeviceDataListToRegistry : %s", pszListKey);
    // A text the continuing instance could not read back would come back empty: refuse the list.
    for (POSITION pos = kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        // The range expression is evaluated once per device, so GetNext moves pos on once however
        // many strings are checked.
        for (const auto& saved : SavedStrings(kDeviceDataList.GetNext(pos))) {
            // The stored size includes the ending zero, and ReadSavedString refuses a size equal
            // to its buffer, so the longest text accepted is SAVED_STRING_BUFFER_SIZE - 2
            // characters. This runs before the old list is deleted, so a refusal leaves the
            // registry untouched.
            if (static_cast<DWORD>(saved.second.GetLength()) + 1 >= SAVED_STRING_BUFFER_SIZE) {
                _log.Failure("not saved, %s is too long to be read back", saved.first.GetString());
                return FALSE;
            }
        }
    }
    // Both readers open the same view; the two sides have to change together or the list is not
    // found.
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    // The old list goes first because the reader continues until a number is missing: after three
    // devices, a new list of one would otherwise be followed by the old keys 1 and 2.
    registry.DeleteKeyTree(pszListKey, TRUE, FALSE, TRUE);
    registry.CreateKey(pszListKey);
    if (!registry.IsKeyPresent(pszListKey)) {
        _log.Failure("FAILED CreateKey: %s", pszListKey);
        return FALSE;
    }
    BOOL bRetVal = TRUE;
    int n = 0;
    for (POSITION pos = kDeviceDataList.GetHeadPosition(); pos != nullptr; ++n) {
        const _DEVICE_DATA& d = kDeviceDataList.GetNext(pos);
        const CString csKey = DeviceKey(pszListKey, n);
        // A failed write is logged and turns the result to FALSE, but the remaining values are
        // still written.
        auto WriteDword = [&](const CString& csName, DWORD dwValue) {
            if (!registry.WriteValue(csKey.GetString(), csName.GetString(), &dwValue, REG_DWORD, sizeof dwValue)) {
                _log.Failure("FAILED WriteValue: %s\\%s", csKey.GetString(), csName.GetString());
                bRetVal = FALSE;
            }
        };
        registry.CreateKey(csKey);
        if (!registry.IsKeyPresent(csKey.GetString())) {
            _log.Failure("FAILED CreateKey: %s", csKey.GetString());
            bRetVal = FALSE;
            // The loop header still raises n, so this number stays a gap at which the reader
            // stops; the FALSE result reports it.
            continue;
        }
        const auto strings = SavedStrings(d);
        // The eleven plain strings, the versions, then the child slots.
        const size_t nPlain = sizeof kSavedStrings / sizeof kSavedStrings[0];
        // Runs one step past the last string so that the versions are written even without
        // children. With 11 strings, step 11 writes the versions and leaves; with one child there
        // are 13, step 11 writes the versions and then the child's name, and step 13 leaves.
        for (size_t i = 0; i <= strings.size(); ++i) {
            if (i == nPlain) {
                for (int v = 0; v < 4; ++v)
                    WriteDword(NumberedName("DriverVer", v), d.DriverVer.dwVersion[v]);
                for (int v = 0; v < 4; ++v)
                    WriteDword(NumberedName("CurrentDriverVer", v), d.CurrentDriverVer.dwVersion[v]);
            }
            if (i == strings.size())
                break;
            const CString& csText = strings[i].second;
            if (!registry.WriteValue(csKey.GetString(), strings[i].first.GetString(), csText.GetString(), REG_SZ,
                                     static_cast<DWORD>(csText.GetLength() + 1))) {
                _log.Failure("FAILED WriteValue: %s\\%s", csKey.GetString(), strings[i].first.GetString());
                bRetVal = FALSE;
            }
        }
        WriteDword("SetupStatus", d.SetupStatus);
        WriteDword("dwDeviceSetupMode", d.dwDeviceSetupMode);
    }
    _log.Exit("CInstall::SaveDeviceDataListToRegistry : bRetVal = %d, count = %d", bRetVal, n);
    return bRetVal;
}

void CInstall::ReadDeviceDataListFromRegistry(DEVICE_DATA_LIST& kDeviceDataList, LPCSTR pszListKey)
{
    LOG_SCOPE("CInstall::ReadDeviceDataListFromRegistry : %s", pszListKey);
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    for (int n = 0;; ++n) {
        // A fresh record for each key, so a value missing from one device is not filled with that
        // of the device before.
        _DEVICE_DATA d;
        if (!ReadSavedDevice(_log, registry, DeviceKey(pszListKey, n).GetString(), d))
            break;
        kDeviceDataList.AddTail(d);
    }
}

// Reads one device stored directly in the given key, without a number below it. m_pSetupParms must
// be set before the call.
BOOL CInstall::ReadDeviceDataFromRegistry(_DEVICE_DATA& DeviceData, LPCSTR pszSavedYORInfoRegPath)
{
    LOG_SCOPE("CInstall::ReadDeviceDataFromRegistry : %s", pszSavedYORInfoRegPath);
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    const BOOL bRetVal = ReadSavedDevice(_log, registry, pszSavedYORInfoRegPath, DeviceData);
    const DWORD ePreInstallMode = m_pSetupParms->ePreInstallMode;
    // Outside the forced pre-install modes the saved key is used once and deleted, even when the
    // read failed. The forced modes keep it, so a later run can read it again.
    if (ePreInstallMode != PREINSTALL_FORCED && ePreInstallMode != PREINSTALL_FORCED_CONTINUED &&
        ePreInstallMode != PREINSTALL_FORCED_POST_REGRUN)
        registry.DeleteKeyTree(pszSavedYORInfoRegPath, TRUE, FALSE, TRUE);
    _log.Exit("CInstall::ReadDeviceDataFromRegistry : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInstall::SetupInstallContinued(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CInstall::SetupInstallContinued");
    // Set before any reading, because ReadDeviceDataFromRegistry takes the pre-install mode from
    // it.
    m_pSetupParms = pSetupParms;
    const CString csDevices = CString(pSetupParms->szParmsRegKey) + "\\" SAVED_DEVICE_DATA_KEY;
    const CString csAllDevices = CString(pSetupParms->szParmsRegKey) + "\\" SAVED_ALL_POS_DEVICE_DATA_KEY;
    const DWORD ePreInstallMode = pSetupParms->ePreInstallMode;
    if (ePreInstallMode == PREINSTALL_NORMAL_CONTINUED || ePreInstallMode == PREINSTALL_FORCED_CONTINUED ||
        ePreInstallMode == PREINSTALL_FORCED_POST_REGRUN) {
        // These modes expect numbered lists under both keys. Devices are appended, so entries
        // already in the member lists stay.
        ReadDeviceDataListFromRegistry(m_kDeviceDataList, csDevices.GetString());
        ReadDeviceDataListFromRegistry(m_kAllPosDeviceDataList, csAllDevices.GetString());
    } else {
        ReadDeviceDataListFromRegistry(m_kAllPosDeviceDataList, csAllDevices.GetString());
        _DEVICE_DATA DeviceData;
        // In the remaining modes the first key holds a single device. If none can be read there,
        // the device list is filled from the second key's list instead.
        if (ReadDeviceDataFromRegistry(DeviceData, csDevices.GetString()))
            m_kDeviceDataList.AddTail(DeviceData);
        else
            ReadDeviceDataListFromRegistry(m_kDeviceDataList, csAllDevices.GetString());
    }
    _log.Detail("CInstall::SetupInstallContinued : m_kDeviceDataList.GetCount() = %d", m_kDeviceDataList.GetCount());
    // Only the device list counts: entries in m_kAllPosDeviceDataList alone still give FALSE.
    return m_kDeviceDataList.GetCount() >= 1 ? TRUE : FALSE;
}
