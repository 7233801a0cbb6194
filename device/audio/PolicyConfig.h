// The Windows policy-configuration interface through which a default audio endpoint is chosen. The
// platform does not document it; its method table is declared whole, in the order Windows lays it
// out, because a call through a wrong slot runs another method of the system. Only
// SetDefaultEndpoint is called; the other entries hold their places.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <propsys.h>

// The Vista-generation class and interface, present on Windows Vista and every later version.
// {294935CE-F637-4E7C-A41B-AB255460B862}
extern const CLSID CLSID_TelvoricPolicyConfigClient;
// {568B9108-44BF-40B4-9006-86AFE5B5A620}
extern const IID IID_TelvoricPolicyConfig;

// Sharing mode of an endpoint as the interface passes it; unused here.
struct POLICY_DEVICE_SHARE_MODE;

struct IPolicyConfigVista : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(PCWSTR pszDeviceId, WAVEFORMATEX** ppFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceFormat(PCWSTR pszDeviceId, INT bDefault,
                                                      WAVEFORMATEX** ppFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDeviceFormat(PCWSTR pszDeviceId, WAVEFORMATEX* pEndpointFormat,
                                                      WAVEFORMATEX* pMixFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProcessingPeriod(PCWSTR pszDeviceId, INT bDefault,
                                                          PINT64 pllDefaultPeriod,
                                                          PINT64 pllMinimumPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProcessingPeriod(PCWSTR pszDeviceId, PINT64 pllPeriod) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShareMode(PCWSTR pszDeviceId,
                                                   POLICY_DEVICE_SHARE_MODE* pMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetShareMode(PCWSTR pszDeviceId,
                                                   POLICY_DEVICE_SHARE_MODE* pMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(PCWSTR pszDeviceId, const PROPERTYKEY& key,
                                                       PROPVARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(PCWSTR pszDeviceId, const PROPERTYKEY& key,
                                                       PROPVARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(PCWSTR pszDeviceId, ERole eRole) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEndpointVisibility(PCWSTR pszDeviceId, INT bVisible) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IPolicyConfigVista, 0x568B9108, 0x44BF, 0x40B4, 0x90, 0x06, 0x86, 0xAF, 0xE5, 0xB5, 0xA6, 0x20)
#endif
