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

// The endpoint properties read: description {a45c254e-df1c-4efd-8020-67d146a850e0},2, friendly
// name (the same set),14, form factor {1da5d803-d492-4edd-8c23-e0c0ffee7f0e},0.
extern const PROPERTYKEY AUDIO_PKEY_DEVICE_DESCRIPTION;
extern const PROPERTYKEY AUDIO_PKEY_FRIENDLY_NAME;
extern const PROPERTYKEY AUDIO_PKEY_FORM_FACTOR;
const AUDIO_ENDPOINTS_API& GetRealAudioEndpointsApi();
