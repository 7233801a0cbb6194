// The shared progress record: milestones, the creeping position and the record under HKLM.
#include "foundation/setup/ProgBarData.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/setup/SetupParms.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/OSVersion.h"
#include "foundation/registry/RegistryViews.h"

namespace {

struct STAGE_ROW {
    DWORD dwStage;
    const char* pszName;
    DWORD nTicksPerStep;
};

// Setup looks a stage up here. A stage without a row is recorded under PROGBAR_STAGE_OTHER_NAME
// and keeps the ticks per step of the stage before it. Compressing needs half the ticks, so it
// creeps twice as fast.
const STAGE_ROW g_stages[] = {
    {PROGBAR_STAGE_EXTRACTING, "Extracting", PROGBAR_TICKS_PER_STEP},
    {PROGBAR_STAGE_INSTALLING, "Installing", PROGBAR_TICKS_PER_STEP},
    {PROGBAR_STAGE_UNINSTALLING, "Uninstalling", PROGBAR_TICKS_PER_STEP},
    {PROGBAR_STAGE_INIT_INSTALL, "Initializing Installation", PROGBAR_TICKS_PER_STEP},
    {PROGBAR_STAGE_INIT_UNINSTALL, "Initializing Uninstallation", PROGBAR_TICKS_PER_STEP},
    {PROGBAR_STAGE_COMPRESSING, "Compressing", PROGBAR_TICKS_PER_STEP_COMPRESSING},
};
#define PROGBAR_STAGE_OTHER_NAME "Preparing"

// The creeping above the fast stretch leaves out one step in N, N growing towards the stop.
struct CREEP_ROW {
    DWORD nBelow;      // positions below this one
    DWORD nSkipEvery;
    const char* pszLog;
};

// The rows must stay in ascending order of nBelow, because CreepOneTick uses the first row whose
// limit lies above the position.
const CREEP_ROW g_creep[] = {
    {30, 6, "State = Normal"},
    {40, 7, "State = Normal"},
    {50, 8, "State = Normal"},
    {60, 9, "State = Normal"},
    {70, 10, "State = Normal (adjusted)"},
    {80, 11, "State = Normal (adjusted)"},
    {90, 12, "State = Normal (adjusted)"},
};

// Another process may have written anything: a count beyond the end values is taken as the
// largest end value.
DWORD ClampCount(DWORD nValue)
{
    return nValue > PROGBAR_END ? PROGBAR_END : nValue;
}

} // namespace

BOOL CProgBarData::WriteCount(DWORD nValue)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgBarView());
    return key.WriteValue(m_csRegKey, PROGBAR_CNT_VALUE, &nValue, REG_DWORD, sizeof(nValue));
}

BOOL CProgBarData::ReadValue(LPCSTR pszName, DWORD& dwValue)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgBarView());
    return key.ReadDword(m_csRegKey, pszName, dwValue);
}

void CProgBarData::Setup(DWORD dwStage, DWORD nMax, DWORD nStart, SETUP_PARMS* pSetupParms, BOOL bForce)
{
    LOG_SCOPE("CProgBarData::Setup : dwStage = %lu, bForce = %d", dwStage, bForce);
    // The pointer is kept, not the record, and SetProgBarCnt reads dwMode through it later; the
    // parameters must therefore outlive this object or its next Setup.
    m_pSetupParms = pSetupParms;
    // m_bEnabled is only ever raised here, so a later stage keeps tracking once it is on. An
    // InstallShield-based caller needs a root mutex handle and its silent switch is not consulted;
    // other runs track unless silent.
    if (pSetupParms != nullptr && !(pSetupParms->dwSetupConfig & FROM_RQI)) {
        m_bCalledByIS = (pSetupParms->dwSetupConfig & CALLED_BY_INSTALLSHIELD) ? 1 : 0;
        if (m_bCalledByIS) {
            if (pSetupParms->hRootMutex != NULL)
                m_bEnabled = 1;
        } else if (!(pSetupParms->dwMode & SILENT_MODE)) {
            m_bEnabled = 1;
        }
    }
    // Only the exact value 1 forces the stage. Forcing leaves m_bEnabled at 0, so the record is
    // written but later milestones and ticks of this object still do nothing.
    if (!m_bEnabled && bForce != 1) {
        _log.Exit("CProgBarData::Setup : m_bEnabled = 0");
        return;
    }

    m_bDeviceGuard = IsDeviceGuardCase() ? 1 : 0;
    m_nStart = nStart;
    m_dwStage = dwStage;
    m_nMax = nMax;
    m_nProgBarCnt = 0;
    m_csRegKey = PROGBAR_REG_KEY;
    const char* pszStageName = PROGBAR_STAGE_OTHER_NAME;
    for (const STAGE_ROW& row : g_stages) {
        if (row.dwStage == dwStage) {
            pszStageName = row.pszName;
            m_nTicksPerStep = row.nTicksPerStep;
        }
    }

    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgBarView());
    key.CreateKey(m_csRegKey);
    // Testing for the key instead of the creation's result accepts a key that already existed.
    // m_bRecordWritten is set only after this test, and DeleteProgBarKey relies on it.
    if (!key.IsKeyPresent(m_csRegKey)) {
        _log.Failure("CProgBarData::Setup : the record %s can be neither created nor opened", m_csRegKey.GetString());
        return;
    }
    m_bRecordWritten = 1;
    key.WriteString(m_csRegKey, PROGBAR_STATE_VALUE, pszStageName, static_cast<DWORD>(strlen(pszStageName)));
    WriteCount(0);
    SetProgBarState2(PROGBAR_STATE2_NORMAL, 0);
    _log.Detail("CProgBarData::Setup - Created ProgBar Reg Keys");
}

void CProgBarData::SetProgBarCnt(DWORD nValue, DWORD dwStage)
{
    LOG_SCOPE("CProgBarData::SetProgBarCnt : nValue = %lu, dwStage = %lu", nValue, dwStage);
    // An InstallInf directive pass reports no milestones, even where progress is tracked.
    if (m_pSetupParms != nullptr && (m_pSetupParms->dwMode & INSTALL_INF_DIRECTIVE_MODE))
        return;
    // A milestone equal to the shown position is dropped too. An accepted one does not move the
    // position here: it becomes the target that the next tick of GetNextProgBarPos takes up.
    if (!m_bEnabled || (dwStage != 0 && dwStage != m_dwStage) || nValue <= m_nProgBarCnt)
        return;
    m_nProgBarSetVal = nValue;
    WriteCount(nValue);
}

void CProgBarData::ResetProgBar()
{
    LOG_SCOPE("CProgBarData::ResetProgBar");
    if (!m_bEnabled)
        return;
    m_nMax = PROGBAR_MAX;
    m_nStart = 1;
    m_nProgBarCnt = 0;
    WriteCount(m_nStart);
}

void CProgBarData::SetProgBarState2(DWORD dwState2, DWORD nCount)
{
    LOG_SCOPE("CProgBarData::SetProgBarState2 : dwState2 = %lu, nCount = %lu", dwState2, nCount);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgBarView());
    // This writes only into a record that exists and does not ask for m_bEnabled, so a process
    // that shows no progress itself can still pause the bar or post a count.
    if (!key.IsKeyPresent(m_csRegKey))
        return;
    if (dwState2 != 0)
        key.WriteValue(m_csRegKey, PROGBAR_STATE2_VALUE, &dwState2, REG_DWORD, sizeof(dwState2));
    // The target follows only a count that reached the registry. A count below the shown position
    // cannot pull the bar back, since GetNextProgBarPos moves only to a higher target.
    if (nCount != 0 && WriteCount(nCount))
        m_nProgBarSetVal = nCount;
}

// TRUE means that the tick completed a step below the stop, even if the skip rule then held the
// position; the caller then writes the count again. With 20 ticks per step, 19 of 20 calls return
// FALSE.
BOOL CProgBarData::CreepOneTick()
{
    LOG_SCOPE("CProgBarData::CreepOneTick : m_nProgBarCnt = %lu", m_nProgBarCnt);
    ++m_nTick;
    // The zero test must come first, as it guards the modulo against a division by zero.
    if (m_nTicksPerStep == 0 || m_nTick % m_nTicksPerStep != 0 || m_nProgBarCnt >= PROGBAR_CREEP_STOP)
        return FALSE;
    // Below 30 a step adds one here and usually a second one in the table: 10 becomes 11, then 12,
    // unless m_nSubTick is a multiple of 6. From 29 it becomes 30, and the row for 40 decides
    // about the second.
    if (m_nProgBarCnt < PROGBAR_CREEP_FAST_BELOW) {
        _log.Detail("State = Normal");
        ++m_nProgBarCnt;
    }
    ++m_nSubTick;
    for (const CREEP_ROW& row : g_creep) {
        if (m_nProgBarCnt < row.nBelow) {
            // At 45 the row for 50 applies: seven steps of eight move the bar and the eighth holds
            // it.
            if (m_nSubTick % row.nSkipEvery != 0) {
                _log.Detail("%s", row.pszLog);
                ++m_nProgBarCnt;
            }
            break;
        }
    }
    return TRUE;
}

int CProgBarData::GetNextProgBarPos()
{
    LOG_SCOPE("CProgBarData::GetNextProgBarPos");
    if (!m_bEnabled) {
        _log.Exit("CProgBarData::GetNextProgBarPos : m_nProgBarCnt = %lu", m_nProgBarCnt);
        return static_cast<int>(m_nProgBarCnt);
    }
    if (!m_bThrottleLogged) {
        _log.Detail("State = PROGBAR_STATE2_THROTLE");
        m_bThrottleLogged = 1;
    }
    DWORD nShared = 0;
    // A high count becomes the target, not yet the position: 95 is taken as it is, 500 becomes
    // 110. A count of 89 or less leaves an earlier target in place.
    if (ReadValue(PROGBAR_CNT_VALUE, nShared) && nShared > PROGBAR_FOLLOW_ABOVE)
        m_nProgBarSetVal = ClampCount(nShared);

    // This branch ignores both the pause bit and the target, so milestones do not move the bar
    // here. It gains one position every 50 calls up to 90, and only EndProgBar takes it further.
    if (m_bDeviceGuard) {
        ++m_nSubTick;
        if (m_nProgBarCnt < PROGBAR_CREEP_STOP && m_nSubTick % PROGBAR_DEVICE_GUARD_TICKS == 0) {
            _log.Detail("State = Normal (major adjusted)");
            ++m_nProgBarCnt;
        }
    } else {
        DWORD dwState2 = PROGBAR_STATE2_NORMAL;
        ReadValue(PROGBAR_STATE2_VALUE, dwState2);
        if (dwState2 & PROGBAR_STATE2_PAUSE) {
            // Paused: move only towards a pending target, and leave the record alone.
            if (m_nProgBarSetVal > m_nProgBarCnt) {
                ++m_nTick;
                // While paused the bar walks to its target instead of jumping: from 50 with a
                // target of 92 it gains one position per step, and a target of 110 gets it no
                // further than 95.
                if (m_nTicksPerStep != 0 && m_nTick % m_nTicksPerStep == 0 && m_nProgBarCnt < PROGBAR_PAUSE_STOP) {
                    _log.Detail("State = PROGBAR_STATE2_PAUSE");
                    ++m_nProgBarCnt;
                }
            }
            _log.Exit("CProgBarData::GetNextProgBarPos : m_nProgBarCnt = %lu", m_nProgBarCnt);
            return static_cast<int>(m_nProgBarCnt);
        }
        // Without a pause the bar jumps: shown 42 and target 60 give 60 on this tick. Only when no
        // higher target is pending does it creep, and a tick that completes no step skips the
        // write below.
        if (m_nProgBarSetVal > m_nProgBarCnt) {
            _log.Detail("State(%lu) = m_nProgBarSetVal > m_nProgBarCnt", m_nProgBarSetVal);
            m_nProgBarCnt = m_nProgBarSetVal;
        } else if (!CreepOneTick()) {
            _log.Exit("CProgBarData::GetNextProgBarPos : m_nProgBarCnt = %lu", m_nProgBarCnt);
            return static_cast<int>(m_nProgBarCnt);
        }
    }
    WriteCount(m_nProgBarCnt);
    _log.Exit("CProgBarData::GetNextProgBarPos : m_nProgBarCnt = %lu", m_nProgBarCnt);
    return static_cast<int>(m_nProgBarCnt);
}

void CProgBarData::EndProgBar()
{
    LOG_SCOPE("CProgBarData::EndProgBar");
    if (!m_bEnabled)
        return;
    // The end value bypasses target and creep limits. Both values lie above PROGBAR_FOLLOW_ABOVE,
    // so another tracking instance that reads the record takes them as its target.
    m_nProgBarCnt = m_bCalledByIS ? PROGBAR_END_CALLED_BY_IS : PROGBAR_END;
    WriteCount(m_nProgBarCnt);
}

void CProgBarData::DeleteProgBarKey()
{
    LOG_SCOPE("CProgBarData::DeleteProgBarKey");
    // A forced set-up writes the record without tracking progress: the record still goes with
    // the run that made it, or a silent package run would leave a stale "Installing" behind.
    if (!m_bEnabled && !m_bRecordWritten)
        return;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgBarView());
    key.DeleteKeyTree(m_csRegKey, TRUE, FALSE, TRUE);
}
