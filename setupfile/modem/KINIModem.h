// KINIModem: the modem steps of a setup INI file's install: the COM port woken before the
// driver's settings are applied, and after the install the modem renamed everywhere the system
// shows its name, or its wave device removed, when the driver changed them. One of the engine
// object's bases. Its source file never logs.
#pragma once

#include "device/devnode/CDevNode.h"

#include <windows.h>

// The text of a value that could not be read.
#define MODEM_UNKNOWN_TEXT "TLVR_UNKNOWN"
// Buffers of the modem's names and IDs, and of the keys its steps enumerate.
constexpr DWORD MODEM_TEXT_SIZE = 260;
// How often the port is opened before the wake gives up, and the waits of the wake.
constexpr int MODEM_PORT_OPEN_TRIES = 11;
constexpr DWORD MODEM_PORT_WAIT_MS = 1000;
// The port's settings: the flag bits of the DCB that the wake clears, then sets.
constexpr DWORD MODEM_DCB_FLAGS_CLEARED = 0x136A;
constexpr DWORD MODEM_DCB_FLAGS_SET = 0x6095;
constexpr DWORD MODEM_PORT_BAUD = 115200;
constexpr WORD MODEM_PORT_XON_LIMIT = 80;
constexpr WORD MODEM_PORT_XOFF_LIMIT = 200;
constexpr char MODEM_PORT_SPECIAL_CHAR = static_cast<char>(0xCC);
constexpr DWORD MODEM_PORT_IN_QUEUE = 2048;
constexpr DWORD MODEM_PORT_OUT_QUEUE = 1024;

class KINIModem {
public:
    KINIModem();
    KINIModem(const KINIModem&) = delete;
    KINIModem& operator=(const KINIModem&) = delete;

    // Finds the modem among the present devices (bus filter on) for the steps of a later install;
    // a device not found leaves the node empty.
    void Initialize(LPCSTR pszDeviceID);
    // With the COM-port bit in the flag word: wakes the port.
    void CheckComPort(DWORD dwFlags);
    // Opens and configures the port named by "AttachedTo" once per object; TRUE once it opened.
    BOOL WakeComPort();
    // With the driver-description bit: remembers "DriverDesc" (or MODEM_UNKNOWN_TEXT).
    void SaveDriverDesc(DWORD dwFlags);
    // With the wave bit: remembers "MODEMWAVE\" and the wave hardware ID (or MODEM_UNKNOWN_TEXT).
    void SaveWaveHardwareID(DWORD dwFlags);
    // With the driver-description bit: a changed description renames the modem and asks for a
    // restart (*pbReboot TRUE).
    void CheckDriverDesc(DWORD dwFlags, BOOL* pbReboot);
    // With the wave bit: a wave hardware ID that went with the install removes the wave device.
    void CheckWaveDriver(DWORD dwFlags);
    // Writes the new name into the modem's log path, response key, TAPI, Add/Remove, services and
    // PCI device entries that carry the old one.
    void RenameModem(LPCSTR pszNewName);
    // Deletes the MODEMWAVE instance of the remembered wave hardware ID and its class key.
    void RemoveModemWave();

    // The port settings of the wake, applied to the settings the port had.
    static void BuildPortSettings(DCB* pDcb);
    // A port name that may be opened: letters and digits only ("COM3").
    static BOOL IsPlainPortName(LPCSTR pszPort);
    // The name as it may enter a file name: separators, colons and ".." steps removed.
    static void MakeFileNamePart(LPCSTR pszName, LPSTR pszPart, DWORD dwSize);
    // A class key reference "{GUID}\nnnn" that may be deleted below the Class tree.
    static BOOL IsClassDriverReference(LPCSTR pszDriver);

    CDevNode m_ModemDevNode;
    BOOL m_bComPortWoken;
    char m_szDriverDesc[MODEM_TEXT_SIZE];
    char m_szWaveHardwareID[MODEM_TEXT_SIZE];

private:
    // A text value of the modem's driver key (MODEM_TEXT_SIZE bytes, terminated); FALSE when unread.
    BOOL ReadDriverText(LPCSTR pszName, LPSTR pszText);
    BOOL ReadWaveHardwareID(LPSTR pszText);
    // Opens the port and applies the settings; TRUE once the port opened.
    BOOL OpenAndConfigurePort(LPCSTR pszPort);
};
