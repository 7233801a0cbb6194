// The in-memory side of the progress record that the instances of one setup share under HKLM.
// Its members with their construction values; the operations come with the progress record.
#pragma once

#include "framework/CString.h"

#include <windows.h>

struct SETUP_PARMS;

#define PROGBAR_REG_KEY "Software\\TlvrGYORProgBar"

class CProgBarData {
public:
    CProgBarData() : m_csRegKey(PROGBAR_REG_KEY) {}
    CProgBarData(const CProgBarData&) = delete;
    CProgBarData& operator=(const CProgBarData&) = delete;

    CString m_csRegKey;
    BYTE m_bEnabled = 0;           // progress is tracked in this process
    BYTE m_bCalledByIS = 0;        // started by an InstallShield-based caller
    DWORD m_dwStage = 0;
    DWORD m_nMax = 100;
    DWORD m_nProgBarSetVal = 0;    // the highest milestone accepted
    DWORD m_nSubTick = 0;
    DWORD m_nStart = 1;
    DWORD m_nProgBarCnt = 0;       // the shown position
    DWORD m_nTick = 0;
    DWORD m_nTicksPerStep = 20;
    BYTE m_bThrottleLogged = 0;
    BYTE m_bDeviceGuard = 0;
    SETUP_PARMS* m_pSetupParms = nullptr;
};
