// Stand-in Core Audio objects for the audio-endpoint tests: an enumerator over endpoints the test
// lists (names, IDs, form factors, failures), and a policy-configuration object that journals the
// endpoints made default. They are installed as CAudioEndpoints' factories for the object's
// lifetime. Every stand-in object counts itself, so a test can tell that all were released.
#pragma once

#include "device/audio/AudioEndpointsApi.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testbed {

struct FakeEndpoint {
    std::wstring id;
    std::wstring friendlyName;
    std::wstring description = L"Telvoric Audio";
    UINT formFactor = 0;          // 0: the property is not set
    bool idFails = false;
    bool storeFails = false;      // the property store does not open
    bool nameFails = false;
    bool descriptionFails = false;
    bool volumeFails = false;     // the volume control cannot be activated
};

class FakeCoreAudio {
public:
    FakeCoreAudio();
    ~FakeCoreAudio();
    FakeCoreAudio(const FakeCoreAudio&) = delete;
    FakeCoreAudio& operator=(const FakeCoreAudio&) = delete;

    std::vector<FakeEndpoint> render;
    std::vector<FakeEndpoint> capture;
    std::wstring defaultRender;
    std::wstring defaultCapture;

    // Answers: creation of the enumerator and of the policy object, listing, counting.
    HRESULT hrCreateEnumerator = S_OK;
    HRESULT hrCreatePolicyConfig = S_OK;
    HRESULT hrEnumEndpoints = S_OK;
    HRESULT hrGetCount = S_OK;
    // SetDefaultEndpoint's answer by endpoint ID (S_OK for any other).
    std::map<std::wstring, HRESULT> setDefaultAnswers;
    // Called before each listing of endpoints (EnumAudioEndpoints), with its number from 1, so a
    // test can let endpoints appear while the program retries.
    std::function<void(int)> onEnumerate;

    // What was asked.
    struct SetDefaultCall {
        std::wstring id;
        ERole role;
    };
    std::vector<SetDefaultCall> setDefaultCalls;
    int enumerations = 0;

    // Stand-in objects alive now.
    static int LiveObjects();
    static FakeCoreAudio* Current() { return s_current; }

private:
    static HRESULT CreateEnumerator(IMMDeviceEnumerator** pp);
    static HRESULT CreatePolicyConfig(IPolicyConfigVista** pp);

    AUDIO_ENDPOINTS_API m_saved;
    static FakeCoreAudio* s_current;
};

} // namespace testbed
