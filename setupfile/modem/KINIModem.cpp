// The modem steps around a setup INI file's install: the COM port's wake, the description and
// wave ID saved before and checked after, the rename and the wave removal. This file never logs.
#include "setupfile/modem/KINIModem.h"

#include "foundation/core/KStringList.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/engine/GuidText.h"
#include "setupfile/engine/INIFileCodes.h"

#include <cctype>
#include <cstring>

namespace {

#define MODEM_ATTACHED_TO "AttachedTo"
#define MODEM_DRIVER_DESC "DriverDesc"
#define MODEM_WAVE_DRIVER_KEY "WaveDriver"
#define MODEM_WAVE_HARDWARE_ID "WaveHardwareID"
#define MODEM_WAVE_PREFIX "MODEMWAVE\\"
#define MODEM_LOGGING_PATH "LoggingPath"
#define MODEM_LOG_PREFIX "\\ModemLog_"
#define MODEM_LOG_SUFFIX ".txt"
#define MODEM_MANUFACTURER "Manufacturer"
#define MODEM_PROVIDER_NAME "ProviderName"
#define MODEM_RESPONSES_KEY_NAME "ResponsesKeyName"
#define MODEM_NAME_SEPARATOR "::"
// Ends in a backslash because RenameModem appends the response key's name directly; the same holds
// for MODEM_CLASS_KEY and the driver reference.
#define MODEM_DEVICE_SPECIFIC_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Unimodem\\DeviceSpecific\\"
#define MODEM_TAPI_KEY "SOFTWARE\\Microsoft\\Ras\\Tapi Devices\\Unimodem"
#define MODEM_TAPI_FRIENDLY_NAME "Friendly Name"
#define MODEM_UNINSTALL_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define MODEM_DISPLAY_NAME "DisplayName"
#define MODEM_SERVICES_KEY "SYSTEM\\CurrentControlSet\\Services"
#define MODEM_FRIENDLY_NAME "FriendlyName"
#define MODEM_MODEL "Model"
#define MODEM_ENUM_PCI_KEY "System\\CurrentControlSet\\Enum\\PCI"
#define MODEM_DEVICE_DESC "DeviceDesc"
#define MODEM_ENUM_MODEMWAVE_KEY "System\\CurrentControlSet\\Enum\\MODEMWAVE"
#define MODEM_HARDWARE_ID "HardwareID"
#define MODEM_DRIVER "Driver"
#define MODEM_CLASS_KEY "System\\CurrentControlSet\\Control\\Class\\"
#define MODEM_PORT_PREFIX "\\\\.\\"

// Copies at most MODEM_TEXT_SIZE - 1 bytes, always terminated.
void CopyModemText(LPSTR pszTarget, LPCSTR pszSource)
{
    lstrcpynA(pszTarget, pszSource, MODEM_TEXT_SIZE);
}

// The text of a value read into a buffer of MODEM_TEXT_SIZE bytes; FALSE when unreadable.
BOOL ReadRegText(CRegistryKey& key, LPCSTR pszSubKey, LPCSTR pszName, LPSTR pszText)
{
    // Registry text may be stored without its terminating zero. The buffer is zeroed and one byte
    // longer than the size offered to the read, so the text ends even when the value fills the
    // whole size.
    char szBuffer[MODEM_TEXT_SIZE + 1] = {};
    DWORD dwSize = MODEM_TEXT_SIZE;
    if (key.ReadValue(pszSubKey, pszName, szBuffer, &dwSize) == 0) {
        return FALSE;
    }
    CopyModemText(pszText, szBuffer);
    return TRUE;
}

// Each instance key "<key>\<device>\<instance>" in turn until pfnVisit answers TRUE; TRUE then.
template <typename Visit>
BOOL ForEachInstanceKey(CRegistryKey& key, LPCSTR pszKey, Visit pfnVisit)
{
    // The names are gathered into lists before the visits, and the walk goes exactly two levels
    // down. The visitor gets the full path below the root of the key object, ready for further
    // reads and writes.
    KStringList devices;
    key.EnumSubKeys(pszKey, &devices);
    for (KPOSITION pos = devices.GetHeadPosition(); pos != NULL;) {
        const CString csDevice = CString(pszKey) + "\\" + devices.GetNext(pos);
        KStringList instances;
        key.EnumSubKeys(csDevice, &instances);
        for (KPOSITION posInstance = instances.GetHeadPosition(); posInstance != NULL;) {
            if (pfnVisit(CString(csDevice + "\\" + instances.GetNext(posInstance)))) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

// The first direct sub-key whose text value equals the name (without regard to case) into
// csFound; FALSE when none.
BOOL FindSubKeyWithValue(CRegistryKey& key, LPCSTR pszKey, LPCSTR pszValueName, LPCSTR pszWanted, CString& csFound)
{
    // On a match csFound receives the full path, not just the sub-key's name; without one it keeps
    // its former content, so callers must test the result before using it.
    KStringList names;
    key.EnumSubKeys(pszKey, &names);
    for (KPOSITION pos = names.GetHeadPosition(); pos != NULL;) {
        const CString csSubKey = CString(pszKey) + "\\" + names.GetNext(pos);
        char szValue[MODEM_TEXT_SIZE] = {};
        if (ReadRegText(key, csSubKey, pszValueName, szValue) && lstrcmpiA(szValue, pszWanted) == 0) {
            csFound = csSubKey;
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

// Both saved texts start as the unknown text, which CheckWaveDriver takes as "no wave ID was
// saved" and then removes nothing.
KINIModem::KINIModem() : m_bComPortWoken(FALSE)
{
    CopyModemText(m_szDriverDesc, MODEM_UNKNOWN_TEXT);
    CopyModemText(m_szWaveHardwareID, MODEM_UNKNOWN_TEXT);
}

// Must come before the other steps: the driver values they read and write go through the device
// node looked up here.
void KINIModem::Initialize(LPCSTR pszDeviceID)
{
    m_ModemDevNode.FindDevice(pszDeviceID, TRUE, TRUE, NULL);
}

// The result of the wake is not passed on, so the caller does not learn whether the port could be
// opened.
void KINIModem::CheckComPort(DWORD dwFlags)
{
    if ((dwFlags & INI_FLAG_CTY_PARMS) != 0) {
        WakeComPort();
    }
}

// Reads a value of the modem's driver key. pszText must hold MODEM_TEXT_SIZE bytes and is left
// untouched on failure, which is why callers clear it first or reset it afterwards.
BOOL KINIModem::ReadDriverText(LPCSTR pszName, LPSTR pszText)
{
    char szBuffer[MODEM_TEXT_SIZE + 1] = {};
    DWORD dwSize = MODEM_TEXT_SIZE;
    if (m_ModemDevNode.GetDevRegValue(pszName, reinterpret_cast<BYTE*>(szBuffer), &dwSize) == 0) {
        return FALSE;
    }
    CopyModemText(pszText, szBuffer);
    return TRUE;
}

// Follows the same contract as ReadDriverText, but reads from the "WaveDriver" sub-key. After the
// install, a failure here is what CheckWaveDriver takes as the sign that the wave device is gone.
BOOL KINIModem::ReadWaveHardwareID(LPSTR pszText)
{
    char szBuffer[MODEM_TEXT_SIZE + 1] = {};
    DWORD dwSize = MODEM_TEXT_SIZE;
    if (m_ModemDevNode.GetDevRegSubKeyValue(MODEM_WAVE_DRIVER_KEY, MODEM_WAVE_HARDWARE_ID,
                                            reinterpret_cast<BYTE*>(szBuffer), &dwSize) == 0) {
        return FALSE;
    }
    CopyModemText(pszText, szBuffer);
    return TRUE;
}

// Letters and digits only: "COM3" passes, while an empty text, "COM3\x" or "..\pipe" is refused.
// The cast matters because isalnum is undefined for negative char values.
BOOL KINIModem::IsPlainPortName(LPCSTR pszPort)
{
    if (pszPort[0] == '\0') {
        return FALSE;
    }
    for (const char* p = pszPort; *p != '\0'; ++p) {
        if (!isalnum(static_cast<unsigned char>(*p))) {
            return FALSE;
        }
    }
    return TRUE;
}

// Expects a DCB already filled by GetCommState; fields not assigned here keep the port's current
// settings.
void KINIModem::BuildPortSettings(DCB* pDcb)
{
    pDcb->BaudRate = MODEM_PORT_BAUD;
    pDcb->ByteSize = 8;
    pDcb->Parity = NOPARITY;
    pDcb->StopBits = ONESTOPBIT;
    pDcb->XonLim = MODEM_PORT_XON_LIMIT;
    pDcb->XoffLim = MODEM_PORT_XOFF_LIMIT;
    pDcb->XonChar = 0x11;
    pDcb->XoffChar = 0x13;
    pDcb->ErrorChar = MODEM_PORT_SPECIAL_CHAR;
    pDcb->EofChar = MODEM_PORT_SPECIAL_CHAR;
    pDcb->EvtChar = MODEM_PORT_SPECIAL_CHAR;
    // The flag bits follow the DCB's length and baud rate as one 32-bit word.
    DWORD dwFlags = 0;
    // Bit-fields have no address, so the word is reached by offset: 4 bytes of DCBlength plus 4 of
    // BaudRate put it at byte 8. Clearing comes before setting, so a bit present in both masks
    // ends up set.
    BYTE* pFlags = reinterpret_cast<BYTE*>(pDcb) + offsetof(DCB, BaudRate) + sizeof(pDcb->BaudRate);
    memcpy(&dwFlags, pFlags, sizeof dwFlags);
    dwFlags = (dwFlags & ~MODEM_DCB_FLAGS_CLEARED) | MODEM_DCB_FLAGS_SET;
    memcpy(pFlags, &dwFlags, sizeof dwFlags);
}

// TRUE means that the port was opened, not that it took the settings: a refused setting skips the
// remaining ones but does not change the result. Each failed open is followed by a wait, the last
// one included.
BOOL KINIModem::OpenAndConfigurePort(LPCSTR pszPort)
{
    char szDevice[MODEM_TEXT_SIZE + sizeof(MODEM_PORT_PREFIX)];
    lstrcpyA(szDevice, MODEM_PORT_PREFIX);
    lstrcatA(szDevice, pszPort);
    CKernelHandle hPort;
    for (int nTry = 1; nTry <= MODEM_PORT_OPEN_TRIES; ++nTry) {
        hPort.Reset(CreateFileA(szDevice, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL));
        if (hPort.IsValid()) {
            break;
        }
        ClockSleep(MODEM_PORT_WAIT_MS);
    }
    if (!hPort.IsValid()) {
        return FALSE;
    }
    DCB dcb = {};
    // GetCommState requires the structure's length to be filled in beforehand.
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(hPort.Get(), &dcb)) {
        BuildPortSettings(&dcb);
        if (SetCommState(hPort.Get(), &dcb)) {
            COMMTIMEOUTS timeouts = {};
            timeouts.ReadIntervalTimeout = 1;
            if (SetCommTimeouts(hPort.Get(), &timeouts) &&
                SetupComm(hPort.Get(), MODEM_PORT_IN_QUEUE, MODEM_PORT_OUT_QUEUE)) {
                // DTR is raised only after the state, the time-outs and the queues have been
                // accepted.
                EscapeCommFunction(hPort.Get(), SETDTR);
            }
        }
    }
    // The handle is still open during this wait, so the modem has time to react before the method
    // lets go of the port.
    ClockSleep(MODEM_PORT_WAIT_MS);
    return TRUE;
}

BOOL KINIModem::WakeComPort()
{
    // One successful wake per object is enough. A failed one leaves the flag FALSE, so a later
    // call tries again.
    if (m_bComPortWoken) {
        return TRUE;
    }
    char szPort[MODEM_TEXT_SIZE] = {};
    // Only a plain port name is opened: the value must not reach another device path.
    if (!ReadDriverText(MODEM_ATTACHED_TO, szPort) || !IsPlainPortName(szPort)) {
        return FALSE;
    }
    const BOOL bOpened = OpenAndConfigurePort(szPort);
    m_bComPortWoken = bOpened;
    ClockSleep(MODEM_PORT_WAIT_MS);
    return bOpened;
}

// Runs before the install; CheckDriverDesc compares against this text afterwards and answers to
// the same flag. An unreadable description resets the text, so that one from an earlier save
// cannot linger.
void KINIModem::SaveDriverDesc(DWORD dwFlags)
{
    if ((dwFlags & INI_FLAG_MODEM_STEP_B) == 0) {
        return;
    }
    if (!ReadDriverText(MODEM_DRIVER_DESC, m_szDriverDesc)) {
        CopyModemText(m_szDriverDesc, MODEM_UNKNOWN_TEXT);
    }
}

void KINIModem::SaveWaveHardwareID(DWORD dwFlags)
{
    if ((dwFlags & INI_FLAG_MODEM_STEP_A) == 0) {
        return;
    }
    CopyModemText(m_szWaveHardwareID, MODEM_UNKNOWN_TEXT);
    char szWaveID[MODEM_TEXT_SIZE] = {};
    if (ReadWaveHardwareID(szWaveID)) {
        // The prefix gives the ID the form that RemoveModemWave compares with "HardwareID": a
        // value "ABC" is kept as "MODEMWAVE\ABC". The buffer has room for both parts, and only the
        // final copy may shorten the text.
        char szFull[MODEM_TEXT_SIZE + sizeof(MODEM_WAVE_PREFIX)];
        lstrcpyA(szFull, MODEM_WAVE_PREFIX);
        lstrcatA(szFull, szWaveID);
        CopyModemText(m_szWaveHardwareID, szFull);
    }
}

void KINIModem::CheckDriverDesc(DWORD dwFlags, BOOL* pbReboot)
{
    if ((dwFlags & INI_FLAG_MODEM_STEP_B) == 0) {
        return;
    }
    char szDesc[MODEM_TEXT_SIZE] = {};
    // A change of letter case alone is no rename. The reboot flag is only ever raised here, so a
    // request from an earlier step survives.
    if (ReadDriverText(MODEM_DRIVER_DESC, szDesc) && lstrcmpiA(szDesc, m_szDriverDesc) != 0) {
        RenameModem(szDesc);
        *pbReboot = TRUE;
    }
}

// The separators go first, because removing them can bring two dots together: ".\.Fax:1" becomes
// "..Fax1" and then "Fax1". The result is cut to dwSize - 1 characters.
void KINIModem::MakeFileNamePart(LPCSTR pszName, LPSTR pszPart, DWORD dwSize)
{
    CString csPart(pszName);
    csPart.Remove('\\');
    csPart.Remove('/');
    csPart.Remove(':');
    while (csPart.Replace("..", "") > 0) {
    }
    lstrcpynA(pszPart, csPart, static_cast<int>(dwSize));
}

// Carries the new description to the places that hold the old one. The steps do not depend on each
// other's success: a place that is not found or not writable does not stop the rest.
void KINIModem::RenameModem(LPCSTR pszNewName)
{
    const CString csOldName(m_szDriverDesc);

    // The modem's log file, in the Windows folder whatever the name holds.
    char szWindows[MAX_PATH] = {};
    char szPart[MODEM_TEXT_SIZE] = {};
    MakeFileNamePart(pszNewName, szPart, sizeof szPart);
    UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    // GetWindowsDirectoryA returns 0 on failure and the needed size when the buffer is too small,
    // so both cases leave the log path unchanged.
    if (cch != 0 && cch < MAX_PATH) {
        CString csLogPath = CString(szWindows) + MODEM_LOG_PREFIX + szPart + MODEM_LOG_SUFFIX;
        m_ModemDevNode.SetDevRegValue(MODEM_LOGGING_PATH, REG_SZ, reinterpret_cast<const BYTE*>(csLogPath.GetString()),
                                      static_cast<DWORD>(csLogPath.GetLength() + 1));
    }

    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    // The response key follows the name only when maker and provider are both known.
    char szManufacturer[MODEM_TEXT_SIZE] = {};
    char szProvider[MODEM_TEXT_SIZE] = {};
    if (ReadDriverText(MODEM_MANUFACTURER, szManufacturer) && ReadDriverText(MODEM_PROVIDER_NAME, szProvider)) {
        // With maker "M" and provider "P" the tail is "::M::P", so "Old::M::P" becomes
        // "New::M::P". The value and the key it names must change together, or the modem would
        // point to a response key that does not exist.
        const CString csTail = CString(MODEM_NAME_SEPARATOR) + szManufacturer + MODEM_NAME_SEPARATOR + szProvider;
        const CString csNewKey = CString(pszNewName) + csTail;
        const CString csOldKey = csOldName + csTail;
        m_ModemDevNode.SetDevRegValue(MODEM_RESPONSES_KEY_NAME, REG_SZ,
                                      reinterpret_cast<const BYTE*>(csNewKey.GetString()),
                                      static_cast<DWORD>(csNewKey.GetLength() + 1));
        key.MoveKey(CString(MODEM_DEVICE_SPECIFIC_KEY) + csOldKey, CString(MODEM_DEVICE_SPECIFIC_KEY) + csNewKey);
    }

    key.WriteString(MODEM_TAPI_KEY, MODEM_TAPI_FRIENDLY_NAME, pszNewName, MODEM_TEXT_SIZE);

    CString csFound;
    if (FindSubKeyWithValue(key, MODEM_UNINSTALL_KEY, MODEM_DISPLAY_NAME, csOldName, csFound)) {
        key.WriteString(csFound, MODEM_DISPLAY_NAME, pszNewName, MODEM_TEXT_SIZE);
    }
    if (FindSubKeyWithValue(key, MODEM_SERVICES_KEY, MODEM_DRIVER_DESC, csOldName, csFound)) {
        key.WriteString(csFound, MODEM_DRIVER_DESC, pszNewName, MODEM_TEXT_SIZE);
        key.WriteString(csFound, MODEM_FRIENDLY_NAME, pszNewName, MODEM_TEXT_SIZE);
        key.WriteString(csFound, MODEM_MODEL, pszNewName, MODEM_TEXT_SIZE);
    }
    // PCI entries lie one level deeper than the keys searched above, hence the walk over
    // instances; it stops at the first one whose description is the old name.
    const BOOL bPciFound = ForEachInstanceKey(key, MODEM_ENUM_PCI_KEY, [&](const CString& csInstance) {
        char szDesc[MODEM_TEXT_SIZE] = {};
        if (ReadRegText(key, csInstance, MODEM_DEVICE_DESC, szDesc) && lstrcmpiA(szDesc, csOldName) == 0) {
            csFound = csInstance;
            return TRUE;
        }
        return FALSE;
    });
    if (bPciFound) {
        // Keys under Enum are normally not writable for administrators, so access is set before
        // the two writes.
        key.SetAdminAccessOnKey(csFound);
        key.WriteString(csFound, MODEM_DEVICE_DESC, pszNewName, MODEM_TEXT_SIZE);
        key.WriteString(csFound, MODEM_FRIENDLY_NAME, pszNewName, MODEM_TEXT_SIZE);
    }
}

// Acts only when a wave ID was saved before the install and can no longer be read after it; an ID
// that is still readable, even a different one, leaves the wave device alone.
void KINIModem::CheckWaveDriver(DWORD dwFlags)
{
    if ((dwFlags & INI_FLAG_MODEM_STEP_A) == 0 || lstrcmpA(m_szWaveHardwareID, MODEM_UNKNOWN_TEXT) == 0) {
        return;
    }
    char szWaveID[MODEM_TEXT_SIZE] = {};
    if (!ReadWaveHardwareID(szWaveID)) {
        RemoveModemWave();
    }
}

BOOL KINIModem::IsClassDriverReference(LPCSTR pszDriver)
{
    // "{8-4-4-4-12}\nnnn": a class GUID and an instance number.
    if (strlen(pszDriver) <= GUID_BRACED_LENGTH + 1 || pszDriver[GUID_BRACED_LENGTH] != '\\') {
        return FALSE;
    }
    char szGuid[GUID_BRACED_LENGTH + 1] = {};
    memcpy(szGuid, pszDriver, GUID_BRACED_LENGTH);
    if (!IsGuidText(szGuid, TRUE)) {
        return FALSE;
    }
    for (const char* p = pszDriver + GUID_BRACED_LENGTH + 1; *p != '\0'; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            return FALSE;
        }
    }
    return TRUE;
}

void KINIModem::RemoveModemWave()
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    CString csInstance;
    char szDriver[MODEM_TEXT_SIZE] = {};
    const BOOL bFound = ForEachInstanceKey(key, MODEM_ENUM_MODEMWAVE_KEY, [&](const CString& csKey) {
        // "HardwareID" is a list of strings, each ending in a zero, so the comparison sees only
        // the first. The driver reference is read last, so on success szDriver belongs to the
        // matching instance; a match without one is passed over.
        char szIds[MODEM_TEXT_SIZE + 2] = {};
        DWORD dwSize = MODEM_TEXT_SIZE;
        if (key.ReadValue(csKey, MODEM_HARDWARE_ID, szIds, &dwSize) == 0 || lstrcmpiA(szIds, m_szWaveHardwareID) != 0 ||
            !ReadRegText(key, csKey, MODEM_DRIVER, szDriver)) {
            return FALSE;
        }
        csInstance = csKey;
        return TRUE;
    });
    if (!bFound) {
        return;
    }
    // The instance goes after the walk has ended. Its driver reference was already copied to
    // szDriver, so the class key can still be found once the instance is deleted.
    key.DeleteKeyTree(csInstance, FALSE, TRUE, TRUE);
    // An empty or odd reference must never take the whole Class tree, or another branch of it.
    if (IsClassDriverReference(szDriver)) {
        key.DeleteKeyTree(CString(MODEM_CLASS_KEY) + szDriver, FALSE, TRUE, TRUE);
    }
}
