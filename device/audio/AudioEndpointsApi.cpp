// The system's Core Audio enumerator and policy-configuration class.
#include "device/audio/AudioEndpointsApi.h"

// Class and interface ID are a pair: CreateSystemPolicyConfig passes both to COM and treats the
// result as an IPolicyConfigVista, so a change to one must be matched by the other.
const CLSID CLSID_TelvoricPolicyConfigClient = {
    0x294935CE, 0xF637, 0x4E7C, {0xA4, 0x1B, 0xAB, 0x25, 0x54, 0x60, 0xB8, 0x62}};
const IID IID_TelvoricPolicyConfig = {
    0x568B9108, 0x44BF, 0x40B4, {0x90, 0x06, 0x86, 0xAF, 0xE5, 0xB5, 0xA6, 0x20}};

const PROPERTYKEY AUDIO_PKEY_DEVICE_DESCRIPTION = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 2};
const PROPERTYKEY AUDIO_PKEY_FRIENDLY_NAME = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
const PROPERTYKEY AUDIO_PKEY_FORM_FACTOR = {
    {0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 0};

namespace {

// {BCDE0395-E52F-467C-8E3D-C4579291692E}
const CLSID kMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
// {A95664D2-9614-4F35-A746-DE8DB63617E6}
const IID kIMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};

// The caller owns the reference returned. COM must already be initialized on the calling thread,
// otherwise the creation fails.
HRESULT CreateSystemEnumerator(IMMDeviceEnumerator** ppEnumerator)
{
    return CoCreateInstance(kMMDeviceEnumerator, NULL, CLSCTX_ALL, kIMMDeviceEnumerator,
                            reinterpret_cast<void**>(ppEnumerator));
}

HRESULT CreateSystemPolicyConfig(IPolicyConfigVista** ppPolicyConfig)
{
    return CoCreateInstance(CLSID_TelvoricPolicyConfigClient, NULL, CLSCTX_INPROC_SERVER,
                            IID_TelvoricPolicyConfig, reinterpret_cast<void**>(ppPolicyConfig));
}

} // namespace

// This table is constant, so it remains available as the source for restoring the system's
// factories after the other table was overwritten.
const AUDIO_ENDPOINTS_API& GetRealAudioEndpointsApi()
{
    static const AUDIO_ENDPOINTS_API s_real = {&CreateSystemEnumerator, &CreateSystemPolicyConfig};
    return s_real;
}

// The reference is writable: an assignment through it changes the factories for the whole process
// until they are put back. Nothing here locks it against other threads.
AUDIO_ENDPOINTS_API& GetAudioEndpointsApi()
{
    // Copied from the real table once, at the first call; later calls return the same object with
    // whatever was assigned to it.
    static AUDIO_ENDPOINTS_API s_api = GetRealAudioEndpointsApi();
    return s_api;
}
