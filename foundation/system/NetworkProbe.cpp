// How far the network reaches: no connection, an intranet only, or the internet (the maker's web
// host resolves). Application lines of the setup INI files can refuse to run for each answer.
// The socket headers must come before <windows.h>.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "foundation/system/MachineSensing.h"

#include "foundation/core/SystemExports.h"
#include "foundation/log/LogScope.h"

#include <wininet.h>
#include <cstring>

namespace {
char g_szProbeHost[NETWORK_PROBE_HOST_MAX + 1] = NETWORK_PROBE_DEFAULT_HOST;

BOOL ProbeHostResolves(LPCSTR pszHost)
{
    WSADATA wsaData;
    if (WSAStartup(MAKEWORD(2, 2), &wsaData) != 0)
        return FALSE;
    addrinfo* pResult = NULL;
    BOOL bResolves = getaddrinfo(pszHost, NULL, NULL, &pResult) == 0 && pResult != NULL;
    if (pResult != NULL)
        freeaddrinfo(pResult);
    WSACleanup();
    return bResolves;
}

BOOL IsConnected()
{
    DWORD dwConnectionFlags = 0;
    // WININET.DLL is not a known DLL: it is taken from the system folder at run time, never
    // imported, so that a planted copy beside the program is never loaded.
    auto pfnGetConnectedState = GetKeptSystemLibraryExportAs<decltype(&InternetGetConnectedState)>(
        "wininet.dll", "InternetGetConnectedState");
    return pfnGetConnectedState != NULL && pfnGetConnectedState(&dwConnectionFlags, 0);
}

const NETWORK_PROBE_TABLE kRealNetworkProbe = {IsConnected, ProbeHostResolves};
} // namespace

NETWORK_PROBE_TABLE& GetNetworkProbeTable()
{
    static NETWORK_PROBE_TABLE s_table = kRealNetworkProbe;
    return s_table;
}

void SetNetworkProbeHostName(LPCSTR pszHostName)
{
    if (pszHostName == NULL || *pszHostName == '\0' || strlen(pszHostName) > NETWORK_PROBE_HOST_MAX)
        pszHostName = NETWORK_PROBE_DEFAULT_HOST;
    lstrcpynA(g_szProbeHost, pszHostName, sizeof g_szProbeHost);
}

LPCSTR GetNetworkProbeHostName() { return g_szProbeHost; }

DWORD GetNetworkConnectStatus()
{
    LOG_SCOPE("GetNetworkConnectStatus");
    DWORD dwRetVal = NETWORK_STATUS_NO_CONNECTION;
    const NETWORK_PROBE_TABLE& probe = GetNetworkProbeTable();
    if (probe.pfnIsConnected())
        dwRetVal = probe.pfnHostResolves(g_szProbeHost) ? NETWORK_STATUS_INTERNET : NETWORK_STATUS_INTRANET_ONLY;
    _log.Exit("GetNetworkConnectStatus : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}
