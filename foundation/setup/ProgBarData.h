// The progress record that the instances of one setup share under HKLM: every process keeps one
// CProgBarData (in its setup-parameters record); the engines report milestones, the progress
// dialog's timer asks for the position to show, and child processes' late milestones reach the
// root's bar through the registry.
#pragma once

#include "framework/CString.h"

#include <windows.h>

struct SETUP_PARMS;

// The record under HKEY_LOCAL_MACHINE, in the view GetProgBarView (RegistryViews.h) names.
#define PROGBAR_REG_KEY "Software\\TlvrGYORProgBar"
#define PROGBAR_STATE_VALUE "ProgBarState"    // REG_SZ: the stage name
#define PROGBAR_CNT_VALUE "ProgBarCnt"        // REG_DWORD: the latest position any process reported
#define PROGBAR_STATE2_VALUE "ProgBarState2"  // REG_DWORD: PROGBAR_STATE2_ bits

// "ProgBarState2": the normal state, and the bit that pauses the creeping. The install engine
// writes PROGBAR_STATE2_WINDOWS_UPDATE while Windows Update installs; the bar ignores it.
constexpr DWORD PROGBAR_STATE2_NORMAL = 0x1;
constexpr DWORD PROGBAR_STATE2_PAUSE = 0x2;
constexpr DWORD PROGBAR_STATE2_WINDOWS_UPDATE = 0x4;

// Stages of Setup.
enum : DWORD {
    PROGBAR_STAGE_EXTRACTING = 1,
    PROGBAR_STAGE_INSTALLING = 2,
    PROGBAR_STAGE_UNINSTALLING = 3,
    PROGBAR_STAGE_INIT_INSTALL = 4,
    PROGBAR_STAGE_INIT_UNINSTALL = 5,
    PROGBAR_STAGE_COMPRESSING = 6,
};

// Positions: the working range, the end values, and the milestones of other processes that this
// process follows (lower ones may be another process's own creeping).
constexpr DWORD PROGBAR_MAX = 100;
constexpr DWORD PROGBAR_END_CALLED_BY_IS = 101;
constexpr DWORD PROGBAR_END = 110;
constexpr DWORD PROGBAR_FOLLOW_ABOVE = 89;
// The creeping: ticks per step, the fast stretch, where it stops, and its limit while paused.
constexpr DWORD PROGBAR_TICKS_PER_STEP = 20;
constexpr DWORD PROGBAR_TICKS_PER_STEP_COMPRESSING = 10;
constexpr DWORD PROGBAR_CREEP_FAST_BELOW = 30;
constexpr DWORD PROGBAR_CREEP_STOP = 90;
constexpr DWORD PROGBAR_PAUSE_STOP = 95;
// Device Guard systems: one step every this many ticks.
constexpr DWORD PROGBAR_DEVICE_GUARD_TICKS = 50;

class CProgBarData {
public:
    CProgBarData() : m_csRegKey(PROGBAR_REG_KEY) {}
    CProgBarData(const CProgBarData&) = delete;
    CProgBarData& operator=(const CProgBarData&) = delete;

    // Decides whether this process tracks progress and starts a stage: the record is created (or
    // opened) with the stage name, position 0 and state 1. bForce 1 starts it even when disabled.
    void Setup(DWORD dwStage, DWORD nMax, DWORD nStart, SETUP_PARMS* pSetupParms, BOOL bForce);
    // A milestone: taken when it is above the shown position and the stage is 0 or this one.
    void SetProgBarCnt(DWORD nValue, DWORD dwStage);
    // Restarts the shown position at 0 before a dialog step; the record shows the start value.
    void ResetProgBar();
    // Writes the state (when not 0) and a count (when not 0) into an existing record.
    void SetProgBarState2(DWORD dwState2, DWORD nCount);
    // One timer tick: the position to show.
    int GetNextProgBarPos();
    // The end of the run: the end value for the caller that waits for it.
    void EndProgBar();
    void DeleteProgBarKey();

    CString m_csRegKey;
    BYTE m_bEnabled = 0;           // progress is tracked in this process
    BYTE m_bRecordWritten = 0;     // this object made the record (a forced set-up included)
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

private:
    // The creeping step of one tick without a new target; FALSE when nothing moved.
    BOOL CreepOneTick();
    BOOL WriteCount(DWORD nValue);
    // A DWORD of the record; FALSE when the record or the value cannot be read.
    BOOL ReadValue(LPCSTR pszName, DWORD& dwValue);
};
