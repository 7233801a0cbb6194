// The continuation after the restart of an uninstall-restart-install ("FROM_URI"): the device is
// awaited, the co-installer is told through "RQIFlags2" to finish its part, the install is
// reviewed, and the "Microsoft Windows" prompts that Windows' own installs leave are closed.
#include "install/engine/CInstall.h"

#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

namespace {

// The co-installer's flags word, under "SOFTWARE\<CompanyName>\<ProductName>" of the device's driver.
#define RQI_FLAGS2_VALUE "RQIFlags2"
#define RQI_FLAGS2_KEY_FORMAT "SOFTWARE\\%s\\%s"
constexpr DWORD RQI_FLAGS2_CONTINUED = 32;
#define DRIVER_COMPANY_NAME_VALUE "CompanyName"
#define DRIVER_PRODUCT_NAME_VALUE "ProductName"
// The title of the prompts Windows shows while it installs devices by itself.
#define WINDOWS_PROMPT_TITLE "Microsoft Windows"

constexpr int DEVICE_LOOKUP_TRIES = 19;
constexpr int DRIVER_NAMES_TRIES = 9;
constexpr DWORD CONTINUATION_STEP_MS = 1000;
constexpr int PROMPT_TRIES = 24;
constexpr DWORD PROMPT_STEP_MS = 200;
// A prompt whose thread does not answer is given up on after this long.
constexpr UINT PROMPT_CLOSE_TIMEOUT_MS = 1000;

// A name that becomes one key of a registry path: not empty, no backslash, no control character.
BOOL IsPlainKeyName(const CString& csName)
{
    if (csName.IsEmpty() || csName.Find('\\') >= 0)
        return FALSE;
    for (int i = 0; i < csName.GetLength(); ++i) {
        if ((unsigned char)csName[i] < 0x20)
            return FALSE;
    }
    return TRUE;
}

// TRUE when a prompt was there and was asked to close.
BOOL CloseWindowsPrompt(CLogScope& log)
{
    const HWND hWnd = FindWindowA(NULL, WINDOWS_PROMPT_TITLE);
    if (hWnd == NULL)
        return FALSE;
    DWORD_PTR dwResult = 0;
    const BOOL bSent = SendMessageTimeoutA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG, PROMPT_CLOSE_TIMEOUT_MS,
                                           &dwResult) != 0;
    log.Line("\"%s\" window asked to close: %d", WINDOWS_PROMPT_TITLE, bSent);
    return TRUE;
}

// Writes "RQIFlags2" once the device's driver names both values; FALSE while they cannot be read.
BOOL WriteRQIFlags2(CDevNode& node, CLogScope& log)
{
    CString csCompany;
    CString csProduct;
    if (node.GetDevRegValueString(DRIVER_COMPANY_NAME_VALUE, csCompany) == 0 ||
        node.GetDevRegValueString(DRIVER_PRODUCT_NAME_VALUE, csProduct) == 0)
        return FALSE;
    if (!IsPlainKeyName(csCompany) || !IsPlainKeyName(csProduct)) {
        log.Failure("the driver's names %s, %s are no plain key names: %s not written", csCompany.GetString(),
                    csProduct.GetString(), RQI_FLAGS2_VALUE);
        return TRUE;
    }
    CString csKey;
    csKey.Format(RQI_FLAGS2_KEY_FORMAT, csCompany.GetString(), csProduct.GetString());
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    const DWORD dwFlags = RQI_FLAGS2_CONTINUED;
    registry.CreateKey(csKey);
    if (!registry.WriteValue(csKey.GetString(), RQI_FLAGS2_VALUE, &dwFlags, REG_DWORD, sizeof dwFlags))
        log.Failure("FAILED WriteValue: HKLM\\%s %s", csKey.GetString(), RQI_FLAGS2_VALUE);
    else
        log.Line("HKLM\\%s %s = %lu", csKey.GetString(), RQI_FLAGS2_VALUE, dwFlags);
    return TRUE;
}

} // namespace

BOOL CInstall::InstallUninstallRebootInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    LOG_SCOPE("CInstall :: InstallUninstallRebootInstall");
    WaitForPossibleWindowsUpdateInstallToComplete(FALSE);
    if (m_kDeviceDataList.IsEmpty()) {
        _log.Exit("CInstall :: InstallUninstallRebootInstall : no device, bRetVal = 0");
        return FALSE;
    }
    const CString csDeviceID = m_kDeviceDataList.GetHead().csDeviceID;
    CDevNode node;
    BOOL bFound = FALSE;
    for (int nTry = 0; nTry < DEVICE_LOOKUP_TRIES && !bFound; ++nTry) {
        bFound = !csDeviceID.IsEmpty() && node.FindDevice(csDeviceID.GetString(), FALSE, TRUE, NULL);
        if (!bFound)
            ClockSleep(CONTINUATION_STEP_MS);
    }
    if (!bFound) {
        _log.Exit("CInstall :: InstallUninstallRebootInstall : %s is not present, bRetVal = 0", csDeviceID.GetString());
        return FALSE;
    }
    for (int nTry = 0; nTry < DRIVER_NAMES_TRIES && !WriteRQIFlags2(node, _log); ++nTry)
        ClockSleep(CONTINUATION_STEP_MS);
    ReviewInstallCompletionStatus();

    // Windows' own installs may go on for a while; their prompts are closed meanwhile, within the
    // time the install monitor would wait for them.
    CDynamicApi* pApi = GetDynamicApi();
    DWORD dwWaited = 0;
    while (pApi->KCMP_WaitNoPendingInstallEvents(0) == WAIT_TIMEOUT) {
        if (dwWaited >= pSetupParms->dwTimeOut) {
            _log.Failure("installs still pending after %lu ms: no longer waited for", dwWaited);
            break;
        }
        CloseWindowsPrompt(_log);
        ClockSleep(PROMPT_STEP_MS);
        dwWaited += PROMPT_STEP_MS;
    }
    for (int nTry = 0; nTry < PROMPT_TRIES && !CloseWindowsPrompt(_log); ++nTry)
        ClockSleep(PROMPT_STEP_MS);
    _log.Exit("CInstall :: InstallUninstallRebootInstall : bRetVal = %d", TRUE);
    return TRUE;
}
