// CAudioEndpoints: the active Core Audio endpoints of both directions, and the choice of the
// default endpoint by a text in the friendly name, retried while Windows is still building the
// endpoints after a driver install. The audio-endpoint directive makes one per directive.
#pragma once

#include "device/audio/ComRef.h"

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <string>
#include <vector>

// Directions as the callers pass them.
constexpr int AUDIO_DIRECTION_RENDER = 0;
constexpr int AUDIO_DIRECTION_CAPTURE = 1;
// Form factors the ordering looks for.
constexpr UINT AUDIO_FORM_FACTOR_SPEAKERS = 1;
constexpr UINT AUDIO_FORM_FACTOR_MICROPHONE = 4;
// The default-endpoint choice: a wait between rounds, and the time after which no round starts
// (seven rounds, six waits).
constexpr DWORD AUDIO_DEFAULT_RETRY_WAIT_MS = 1000;
constexpr DWORD AUDIO_DEFAULT_RETRY_LIMIT_MS = 5000;

// One kept endpoint. Texts are kept whole: an ID is never passed on cut.
struct AUDIO_ENDPOINT_RECORD {
    std::wstring csDescription;
    std::wstring csFriendlyName; // what filters and the selection compare with
    CComRef<IAudioEndpointVolume> spVolume;
    BOOL bDefault = FALSE;       // the default console endpoint of its direction
    UINT uFormFactor = 0;        // 0 when the endpoint gives none
    std::wstring csEndpointID;
    UINT uJackLocation = 0;      // 1 or 2 from the connected jack, else 0
};

class CAudioEndpoints {
public:
    CAudioEndpoints();
    virtual ~CAudioEndpoints();
    CAudioEndpoints(const CAudioEndpoints&) = delete;
    CAudioEndpoints& operator=(const CAudioEndpoints&) = delete;

    // The number of active endpoints of the direction; E_FAIL without an enumerator.
    HRESULT GetEndpointCount(int eDirection, UINT* puCount);
    // Fills records with the endpoints of the direction that pass the filter; *puKept is their
    // number. Fails (records empty) without an enumerator, when listing fails, or with E_INVALIDARG
    // when the system lists another number than uExpected.
    HRESULT EnumDevice(int eDirection, UINT uExpected, std::vector<AUDIO_ENDPOINT_RECORD>& records,
                       UINT* puKept);
    // Refreshes both directions; a NULL filter keeps the previous one. TRUE when either kept one.
    BOOL EnumAllDeviceEP(LPCWSTR pszFilter);
    // Makes the endpoint the default console endpoint through the policy-configuration object.
    HRESULT SetDefaultEndpoint(LPCWSTR pszEndpointID);
    // Makes every endpoint of the direction whose friendly name contains the name the default, in
    // list order, retrying for about six seconds; TRUE when one was set. A NULL or empty name
    // never matches.
    BOOL SetDefaultEndpoint(int eCaptureRender, LPCWSTR pszFriendlyName);

    const std::vector<AUDIO_ENDPOINT_RECORD>& RenderEndpoints() const { return m_render; }
    const std::vector<AUDIO_ENDPOINT_RECORD>& CaptureEndpoints() const { return m_capture; }
    UINT RenderCount() const { return m_uRenDevCount; }
    UINT CaptureCount() const { return m_uCapDevCount; }

private:
    // Declared first: COM stays initialised until every interface below is released.
    CComApartment m_apartment;
    CComRef<IMMDeviceEnumerator> m_spEnumerator;
    std::vector<AUDIO_ENDPOINT_RECORD> m_capture;
    std::vector<AUDIO_ENDPOINT_RECORD> m_render;
    UINT m_uRenDevCount = 0;
    UINT m_uCapDevCount = 0;
    std::wstring m_csFilter;

    UINT RefreshDirection(int eDirection, std::vector<AUDIO_ENDPOINT_RECORD>& records);
};

// The jack location of an endpoint: 1 or 2 when the first jack of the connector its first
// topology connector is connected to reports that location, else 0.
UINT ReadJackLocation(IMMDevice* pDevice);
