// The stand-in Core Audio objects. Only what CAudioEndpoints calls does anything; the rest of each
// interface answers E_NOTIMPL.
#include "testbed/FakeCoreAudio.h"

#include "testbed/ComObject.h"
#include "testbed/policyconfig/PolicyConfigStub.h"

#include <endpointvolume.h>
#include <propsys.h>

#include <atomic>

namespace testbed {

namespace {

// Answers audio-endpoint code with COM objects built from the lists and result codes a test puts
// in the current FakeCoreAudio. Its constructor swaps two factory entries; from there an
// enumerator hands out collections, a collection devices, and a device its property store or
// volume object. The enumerator and the policy object read the current FakeCoreAudio at each call,
// so it must exist while they are in use. Collections, devices and stores carry copies instead, so
// a change to the test's lists shows only in later listings. One counter covers the live objects
// of all these classes.
std::atomic<int> g_live{0};

// A stand-in object that counts itself among the live ones.
template <typename Interface>
class FakeObject : public ComObject<Interface> {
public:
    FakeObject() { ++g_live; }
    ~FakeObject() override { --g_live; }
};

// Allocates with CoTaskMemAlloc because the receiver frees the text: CoTaskMemFree for an ID from
// GetId, PropVariantClear for a VT_LPWSTR value. The terminator is copied too, so "abc" takes 4
// WCHARs, 8 bytes.
LPWSTR CoText(const std::wstring& text)
{
    auto p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    memcpy(p, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return p;
}

// Keys of one property set share the fmtid and differ only in pid, so both parts must match.
bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

const PROPERTYKEY& kDescription = AUDIO_PKEY_DEVICE_DESCRIPTION;
const PROPERTYKEY& kFriendlyName = AUDIO_PKEY_FRIENDLY_NAME;
const PROPERTYKEY& kFormFactor = AUDIO_PKEY_FORM_FACTOR;

class FakePropertyStore : public FakeObject<IPropertyStore> {
public:
    explicit FakePropertyStore(const FakeEndpoint& e) : m_e(e) {}
    HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override
    {
        // Initialized before any return, so the caller can clear the value even after E_FAIL.
        PropVariantInit(pv);
        if (SameKey(key, kFriendlyName)) {
            if (m_e.nameFails)
                return E_FAIL;
            pv->vt = VT_LPWSTR;
            pv->pwszVal = CoText(m_e.friendlyName);
        } else if (SameKey(key, kDescription)) {
            if (m_e.descriptionFails)
                return E_FAIL;
            pv->vt = VT_LPWSTR;
            pv->pwszVal = CoText(m_e.description);
        } else if (SameKey(key, kFormFactor) && m_e.formFactor != 0) {
            pv->vt = VT_UI4;
            pv->ulVal = m_e.formFactor;
        }
        // An unlisted key, or a form factor of 0, arrives here with the value still VT_EMPTY: a
        // property store reports a missing property as success with an empty value, not as an
        // error.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    // A copy, so the store does not depend on the device object that opened it.
    FakeEndpoint m_e;
};

// Serves only to be activated: each volume method answers E_NOTIMPL, so a caller can get the
// control but not read or change a volume through it.
class FakeVolume : public FakeObject<IAudioEndpointVolume> {
public:
    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT, float, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT, float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMute(BOOL, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMute(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeRange(float*, float*, float*) override { return E_NOTIMPL; }
};

class FakeDevice : public FakeObject<IMMDevice> {
public:
    explicit FakeDevice(const FakeEndpoint& e) : m_e(e) {}
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** ppv) override
    {
        *ppv = nullptr;
        // With volumeFails set, the volume interface gets the same E_NOINTERFACE as an unknown
        // one. The cast matters because the caller reads the void pointer back as exactly this
        // interface type.
        if (iid == __uuidof(IAudioEndpointVolume) && !m_e.volumeFails) {
            *ppv = static_cast<IAudioEndpointVolume*>(new FakeVolume);
            return S_OK;
        }
        // No topology: the jack location stays unknown.
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** pp) override
    {
        *pp = nullptr;
        if (m_e.storeFails)
            return E_FAIL;
        *pp = new FakePropertyStore(m_e);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppsz) override
    {
        *ppsz = nullptr;
        if (m_e.idFails)
            return E_FAIL;
        *ppsz = CoText(m_e.id);
        return S_OK;
    }
    // Fits the enumerator, which refuses to list with any mask other than DEVICE_STATE_ACTIVE.
    HRESULT STDMETHODCALLTYPE GetState(DWORD* p) override
    {
        *p = DEVICE_STATE_ACTIVE;
        return S_OK;
    }

private:
    FakeEndpoint m_e;
};

class FakeCollection : public FakeObject<IMMDeviceCollection> {
public:
    // Takes the list by value, which fixes the contents at the moment of listing; the count's
    // result code is fixed then too.
    FakeCollection(std::vector<FakeEndpoint> endpoints, HRESULT hrCount)
        : m_endpoints(std::move(endpoints)), m_hrCount(hrCount) {}
    HRESULT STDMETHODCALLTYPE GetCount(UINT* p) override
    {
        // On a failing code the caller's count is left untouched.
        if (FAILED(m_hrCount))
            return m_hrCount;
        *p = static_cast<UINT>(m_endpoints.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT i, IMMDevice** pp) override
    {
        *pp = nullptr;
        // With two endpoints, 0 and 1 are valid and 2 gives E_INVALIDARG. Each successful call
        // makes a new device, so asking twice for one index gives two objects to release.
        if (i >= m_endpoints.size())
            return E_INVALIDARG;
        *pp = new FakeDevice(m_endpoints[i]);
        return S_OK;
    }

private:
    std::vector<FakeEndpoint> m_endpoints;
    HRESULT m_hrCount;
};

class FakeEnumerator : public FakeObject<IMMDeviceEnumerator> {
public:
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** pp) override
    {
        *pp = nullptr;
        FakeCoreAudio* f = FakeCoreAudio::Current();
        // Checked before counting, so a call with another mask neither raises the number nor runs
        // the callback.
        if (mask != DEVICE_STATE_ACTIVE)
            return E_INVALIDARG;
        ++f->enumerations;
        // Runs before the result code and the lists are read, so the callback can change both for
        // this very call. An endpoint added when the number is 3 is already in the third listing.
        if (f->onEnumerate)
            f->onEnumerate(f->enumerations);
        if (FAILED(f->hrEnumEndpoints))
            return f->hrEnumEndpoints;
        *pp = new FakeCollection(flow == eCapture ? f->capture : f->render, f->hrGetCount);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** pp) override
    {
        *pp = nullptr;
        FakeCoreAudio* f = FakeCoreAudio::Current();
        const std::wstring& id = flow == eCapture ? f->defaultCapture : f->defaultRender;
        // Only the console role has a default here; another role, or an empty ID, means that there
        // is none.
        if (role != eConsole || id.empty())
            return E_NOTFOUND;
        // Built from the ID alone, without a search of the lists, so a default need not be a
        // listed endpoint. Its friendly name is empty and no failure flag is set.
        FakeEndpoint e;
        e.id = id;
        *pp = new FakeDevice(e);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override { return E_NOTIMPL; }
};

class FakePolicyConfig : public PolicyConfigStub {
public:
    FakePolicyConfig() { ++g_live; }
    ~FakePolicyConfig() override { --g_live; }
    HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(PCWSTR id, ERole role) override
    {
        FakeCoreAudio* f = FakeCoreAudio::Current();
        std::wstring text = id ? id : L"";
        // Recorded before the answer is looked up, so refused calls are in the journal too; a null
        // ID is recorded as an empty one.
        f->setDefaultCalls.push_back({text, role});
        auto it = f->setDefaultAnswers.find(text);
        return it == f->setDefaultAnswers.end() ? S_OK : it->second;
    }
};

} // namespace

FakeCoreAudio* FakeCoreAudio::s_current = nullptr;

// The initializer copies the whole table before the body replaces two of its entries, so the
// destructor can put the real factories back.
FakeCoreAudio::FakeCoreAudio() : m_saved(GetAudioEndpointsApi())
{
    s_current = this;
    GetAudioEndpointsApi().pfnCreateEnumerator = &CreateEnumerator;
    GetAudioEndpointsApi().pfnCreatePolicyConfig = &CreatePolicyConfig;
}

FakeCoreAudio::~FakeCoreAudio()
{
    GetAudioEndpointsApi() = m_saved;
    s_current = nullptr;
}

// The constructor does not reset this count, so an object left over from one test still shows in
// the next.
int FakeCoreAudio::LiveObjects() { return g_live; }

HRESULT FakeCoreAudio::CreateEnumerator(IMMDeviceEnumerator** pp)
{
    *pp = nullptr;
    // The out pointer is already null here, so a failed creation leaves the caller nothing to
    // release.
    if (FAILED(s_current->hrCreateEnumerator))
        return s_current->hrCreateEnumerator;
    *pp = new FakeEnumerator;
    return S_OK;
}

HRESULT FakeCoreAudio::CreatePolicyConfig(IPolicyConfigVista** pp)
{
    *pp = nullptr;
    if (FAILED(s_current->hrCreatePolicyConfig))
        return s_current->hrCreatePolicyConfig;
    *pp = new FakePolicyConfig;
    return S_OK;
}

} // namespace testbed
