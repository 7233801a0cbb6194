// How CAudioEndpoints obtains its Core Audio enumerator and the policy-configuration object: the
// system's classes unless a test installs its own factories (and restores them).
#pragma once

#include "device/audio/PolicyConfig.h"

#include <mmdeviceapi.h>

struct AUDIO_ENDPOINTS_API {
    HRESULT (*pfnCreateEnumerator)(IMMDeviceEnumerator** ppEnumerator);
    HRESULT (*pfnCreatePolicyConfig)(IPolicyConfigVista** ppPolicyConfig);
};

AUDIO_ENDPOINTS_API& GetAudioEndpointsApi();
const AUDIO_ENDPOINTS_API& GetRealAudioEndpointsApi();
