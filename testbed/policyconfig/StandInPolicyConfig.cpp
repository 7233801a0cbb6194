// An in-process server for the policy-configuration class, which Wine lacks. It implements the
// program's declaration of the interface, method table whole; SetDefaultEndpoint appends
// "<role> <endpoint ID>" as a UTF-8 line to the file that TESTBED_POLICY_JOURNAL names and
// succeeds. Every other method answers E_NOTIMPL.
#include "testbed/policyconfig/PolicyConfigStub.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// Counts living PolicyConfig objects only; the constructor and destructor keep it and
// DllCanUnloadNow reads it. The static factory is not counted.
std::atomic<long> g_objects{0};

const CLSID kPolicyConfigClient = {0x294935CE, 0xF637, 0x4E7C, {0xA4, 0x1B, 0xAB, 0x25, 0x54, 0x60, 0xB8, 0x62}};

void Journal(PCWSTR pszId, ERole role)
{
    char szPath[MAX_PATH];
    // Without the variable nothing is recorded, yet SetDefaultEndpoint still succeeds.
    if (GetEnvironmentVariableA("TESTBED_POLICY_JOURNAL", szPath, sizeof szPath) == 0)
        return;
    std::wstring id = pszId ? pszId : L"";
    int n = WideCharToMultiByte(CP_UTF8, 0, id.c_str(), -1, NULL, 0, NULL, NULL);
    // Given length -1, the call counts the terminating zero too: a five-letter ASCII ID gives n =
    // 6 and a string of 5, and the second call's sixth byte lands on the string's own terminator.
    // An empty or null ID gives n = 1 and skips that call.
    std::string utf8(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, id.c_str(), -1, &utf8[0], n, NULL, NULL);
    // Append mode keeps earlier lines, and binary mode keeps "\n" from becoming "\r\n".
    FILE* f = fopen(szPath, "ab");
    if (f == NULL)
        return;
    fprintf(f, "%d %s\n", static_cast<int>(role), utf8.c_str());
    fclose(f);
}

class PolicyConfig : public testbed::PolicyConfigStub {
public:
    PolicyConfig() { ++g_objects; }
    ~PolicyConfig() override { --g_objects; }
    HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(PCWSTR pszId, ERole role) override
    {
        Journal(pszId, role);
        return S_OK;
    }
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    // The factory is a static object that no Release deletes, so the counts are constants and
    // QueryInterface need not call AddRef.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
    {
        *ppv = NULL;
        if (pOuter != NULL)
            return CLASS_E_NOAGGREGATION;
        PolicyConfig* p = new PolicyConfig;
        HRESULT hr = p->QueryInterface(riid, ppv);
        // Gives up the creator's own reference, whether or not QueryInterface handed one to the
        // caller.
        p->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (rclsid != kPolicyConfigClient)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }
