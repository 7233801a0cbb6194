// Listing the active audio endpoints and choosing the default ones by name.
#include "device/audio/CAudioEndpoints.h"

#include "device/audio/AudioEndpointsApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

#include <propsys.h>

#include <utility>

namespace {

// References to the keys defined beside the factories, so the values exist in one place only.
const PROPERTYKEY& kDeviceDescription = AUDIO_PKEY_DEVICE_DESCRIPTION;
const PROPERTYKEY& kFriendlyName = AUDIO_PKEY_FRIENDLY_NAME;
const PROPERTYKEY& kFormFactor = AUDIO_PKEY_FORM_FACTOR;

// Any value other than AUDIO_DIRECTION_CAPTURE counts as render; callers that must reject other
// values check before.
EDataFlow FlowOf(int eDirection) { return eDirection == AUDIO_DIRECTION_CAPTURE ? eCapture : eRender; }

// An endpoint's ID; empty when it cannot be read.
std::wstring ReadId(IMMDevice* pDevice)
{
    // GetId allocates the text with the COM task allocator. It is copied into the string and freed
    // here, so the caller has nothing to release.
    LPWSTR pszId = NULL;
    std::wstring id;
    if (SUCCEEDED(pDevice->GetId(&pszId)) && pszId != NULL)
        id = pszId;
    if (pszId != NULL)
        CoTaskMemFree(pszId);
    return id;
}

// Accepts only a wide-string value. On FALSE the caller's text keeps its former content.
BOOL ReadText(IPropertyStore* pStore, const PROPERTYKEY& key, std::wstring& text)
{
    CPropVariant value;
    if (FAILED(pStore->GetValue(key, &value)) || value.vt != VT_LPWSTR || value.pwszVal == NULL)
        return FALSE;
    text = value.pwszVal;
    return TRUE;
}

// A missing value or one of another type reads as 0, so the caller cannot tell it from a stored 0.
UINT ReadFormFactor(IPropertyStore* pStore)
{
    CPropVariant value;
    if (FAILED(pStore->GetValue(kFormFactor, &value)) || value.vt != VT_UI4)
        return 0;
    return value.ulVal;
}

// The comparison is case-sensitive. An empty part is refused explicitly because find would report
// it in every text.
BOOL Contains(const std::wstring& text, LPCWSTR pszPart)
{
    return pszPart != NULL && *pszPart != L'\0' && text.find(pszPart) != std::wstring::npos;
}

// Capture: microphones to the front, in their order; render: the first speakers first.
void OrderRecords(int eDirection, std::vector<AUDIO_ENDPOINT_RECORD>& records, UINT uKept)
{
    if (uKept <= 1)
        return;
    // Records before uFront are microphones, and each further one is swapped to that position.
    // Line, MicA, Digital, MicB becomes MicA, Line, Digital, MicB and then MicA, MicB, Digital,
    // Line: microphones keep their order, the others may not.
    if (eDirection == AUDIO_DIRECTION_CAPTURE) {
        UINT uFront = 0;
        for (UINT i = 0; i < uKept; ++i)
            if (records[i].uFormFactor == AUDIO_FORM_FACTOR_MICROPHONE)
                std::swap(records[i], records[uFront++]);
        return;
    }
    // Only the first speakers entry moves, trading places with the head: HDMI, Headphones,
    // Speakers becomes Speakers, Headphones, HDMI.
    for (UINT i = 0; i < uKept; ++i)
        if (records[i].uFormFactor == AUDIO_FORM_FACTOR_SPEAKERS) {
            std::swap(records[i], records[0]);
            return;
        }
}

} // namespace

// Follows the endpoint's first connector to the part it is connected to and reads the first jack
// described there. An endpoint with several jacks is judged by that one alone, and a failure at
// any step gives 0.
UINT ReadJackLocation(IMMDevice* pDevice)
{
    CComRef<IDeviceTopology> spTopology;
    CComRef<IConnector> spConnector;
    CComRef<IConnector> spConnectedTo;
    CComRef<IPart> spPart;
    CComRef<IKsJackDescription> spJacks;
    UINT uJacks = 0;
    KSJACK_DESCRIPTION jack = {};
    // The order matters: each step uses the pointer the one before obtained, and the short-circuit
    // stops at the first failure before an empty pointer is used.
    if (FAILED(pDevice->Activate(__uuidof(IDeviceTopology), CLSCTX_ALL, NULL, spTopology.ReceiveVoid())) ||
        !spTopology || FAILED(spTopology->GetConnector(0, spConnector.Receive())) || !spConnector ||
        FAILED(spConnector->GetConnectedTo(spConnectedTo.Receive())) || !spConnectedTo ||
        FAILED(spConnectedTo->QueryInterface(__uuidof(IPart), spPart.ReceiveVoid())) || !spPart ||
        FAILED(spPart->Activate(CLSCTX_INPROC_SERVER, __uuidof(IKsJackDescription), spJacks.ReceiveVoid())) ||
        !spJacks || FAILED(spJacks->GetJackCount(&uJacks)) || uJacks == 0 ||
        FAILED(spJacks->GetJackDescription(0, &jack)))
        return 0;
    return jack.GeoLocation == 1 || jack.GeoLocation == 2 ? static_cast<UINT>(jack.GeoLocation) : 0;
}

// A failed creation does not throw. The enumerator stays empty, and GetEndpointCount and
// EnumDevice then answer E_FAIL.
CAudioEndpoints::CAudioEndpoints()
{
    LOG_SCOPE("CAudioEndpoints::CAudioEndpoints");
    HRESULT hr = GetAudioEndpointsApi().pfnCreateEnumerator(m_spEnumerator.Receive());
    if (FAILED(hr)) {
        m_spEnumerator.Reset();
        _log.Failure("CAudioEndpoints::CAudioEndpoints : CoCreateInstance(MMDeviceEnumerator) hr = 0x%08lX",
                     static_cast<unsigned long>(hr));
    }
}

// The lists go first because their records hold volume-control references. All these COM
// references must be released before COM is shut down on the thread.
CAudioEndpoints::~CAudioEndpoints()
{
    LOG_SCOPE("CAudioEndpoints::~CAudioEndpoints");
    m_capture.clear();
    m_render.clear();
    m_spEnumerator.Reset();
}

// Counts the active endpoints of one direction without applying the name filter, since EnumDevice
// compares this number with its own unfiltered count.
HRESULT CAudioEndpoints::GetEndpointCount(int eDirection, UINT* puCount)
{
    LOG_SCOPE("CAudioEndpoints::GetEndpointCount : eDirection = %d", eDirection);
    if (puCount == NULL)
        return E_POINTER;
    *puCount = 0;
    if (!m_spEnumerator)
        return E_FAIL;
    CComRef<IMMDeviceCollection> spCollection;
    HRESULT hr = m_spEnumerator->EnumAudioEndpoints(FlowOf(eDirection), DEVICE_STATE_ACTIVE,
                                                    spCollection.Receive());
    if (SUCCEEDED(hr))
        hr = spCollection->GetCount(puCount);
    if (FAILED(hr))
        *puCount = 0;
    _log.Exit("CAudioEndpoints::GetEndpointCount : hr = %ld, uCount = %u", static_cast<long>(hr), *puCount);
    return hr;
}

// Fills the list with the endpoints that pass the filter and have a volume control. uExpected must
// be the current count from GetEndpointCount. An unreadable endpoint ends the listing early, but
// the result is still S_OK with the records kept so far.
HRESULT CAudioEndpoints::EnumDevice(int eDirection, UINT uExpected,
                                    std::vector<AUDIO_ENDPOINT_RECORD>& records, UINT* puKept)
{
    LOG_SCOPE("CAudioEndpoints::EnumDevice : eDirection = %d, uNumElements = %u", eDirection, uExpected);
    UINT uKept = 0;
    if (puKept != NULL)
        *puKept = 0;
    records.clear();
    if (!m_spEnumerator) {
        _log.Failure("CAudioEndpoints::EnumDevice : !m_spEnumerator\n");
        return E_FAIL;
    }
    EDataFlow flow = FlowOf(eDirection);
    CComRef<IMMDeviceCollection> spCollection;
    HRESULT hr = m_spEnumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, spCollection.Receive());
    if (FAILED(hr) || !spCollection) {
        _log.Failure("CAudioEndpoints::EnumDevice : EnumAudioEndpoints(..) != S_OK\n");
        // A success code without a collection becomes E_FAIL, so the caller does not take it for a
        // finished listing.
        return FAILED(hr) ? hr : E_FAIL;
    }
    UINT uCount = 0;
    hr = spCollection->GetCount(&uCount);
    if (FAILED(hr)) {
        _log.Failure("CAudioEndpoints::EnumDevice : GetCount(..) != S_OK\n");
        return hr;
    }
    // An endpoint can come or go between the two counts. If 3 were counted and 4 are found now,
    // the listing is refused and the list stays empty.
    if (uCount != uExpected) {
        _log.Failure("CAudioEndpoints::EnumDevice : dwCount != uNumElements)\n");
        return E_INVALIDARG;
    }

    // Only the console role's default is compared. When there is none, the ID stays empty and no
    // record is marked as default.
    std::wstring csDefaultId;
    {
        CComRef<IMMDevice> spDefault;
        if (SUCCEEDED(m_spEnumerator->GetDefaultAudioEndpoint(flow, eConsole, spDefault.Receive())) &&
            spDefault)
            csDefaultId = ReadId(spDefault.Get());
    }
    // Sized for the case that every endpoint is kept. uKept never exceeds the loop index, so
    // records[uKept] is in range; the surplus is cut off after the loop.
    records.resize(uExpected);

    for (UINT i = 0; i < uCount; ++i) {
        CComRef<IMMDevice> spDevice;
        if (FAILED(spCollection->Item(i, spDevice.Receive())) || !spDevice)
            break;
        std::wstring csId = ReadId(spDevice.Get());
        CComRef<IPropertyStore> spStore;
        if (FAILED(spDevice->OpenPropertyStore(STGM_READ, spStore.Receive())) || !spStore)
            break;
        std::wstring csFriendlyName;
        if (!ReadText(spStore.Get(), kFriendlyName, csFriendlyName))
            break;
        _log.Line("str = %S\n", csFriendlyName.c_str());
        // An empty filter keeps every endpoint. A name that does not contain the filter leaves
        // uKept alone, so the next endpoint uses the same slot.
        if (!m_csFilter.empty() && csFriendlyName.find(m_csFilter) == std::wstring::npos)
            continue;

        AUDIO_ENDPOINT_RECORD& record = records[uKept];
        record = AUDIO_ENDPOINT_RECORD();
        record.csFriendlyName = csFriendlyName;
        record.csEndpointID = csId;
        // The check for an empty default ID keeps an endpoint whose own ID could not be read from
        // matching a missing default.
        record.bDefault = !csDefaultId.empty() && csId == csDefaultId;
        record.uFormFactor = ReadFormFactor(spStore.Get());
        if (!ReadText(spStore.Get(), kDeviceDescription, record.csDescription)) {
            record = AUDIO_ENDPOINT_RECORD();
            break;
        }
        // Without a volume control the endpoint is not kept: the next one takes its slot.
        if (FAILED(spDevice->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, NULL,
                                      record.spVolume.ReceiveVoid())) ||
            !record.spVolume) {
            record = AUDIO_ENDPOINT_RECORD();
            continue;
        }
        record.uJackLocation = ReadJackLocation(spDevice.Get());
        // The only place where a slot becomes final. With three endpoints of which the second has
        // no volume control, the third is written to records[1] and the list ends with two
        // entries.
        ++uKept;
    }
    // Trimming comes before the ordering, which then sees filled records only.
    records.resize(uKept);
    OrderRecords(eDirection, records, uKept);
    if (puKept != NULL)
        *puKept = uKept;
    _log.Exit("CAudioEndpoints::EnumDevice : uKept = %u", uKept);
    return S_OK;
}

// Counts first and then lists, as EnumDevice requires. The result 0 stands for no endpoints as
// well as for a failure, and the old records are gone in either case.
UINT CAudioEndpoints::RefreshDirection(int eDirection, std::vector<AUDIO_ENDPOINT_RECORD>& records)
{
    UINT uCount = 0;
    records.clear();
    if (FAILED(GetEndpointCount(eDirection, &uCount)) || uCount == 0)
        return 0;
    UINT uKept = 0;
    if (FAILED(EnumDevice(eDirection, uCount, records, &uKept)))
        return 0;
    return uKept;
}

// Refreshes both lists under one filter and returns TRUE when at least one direction kept an
// endpoint. Pointers and references into the former lists are invalid afterwards.
BOOL CAudioEndpoints::EnumAllDeviceEP(LPCWSTR pszFilter)
{
    LOG_SCOPE("CAudioEndpoints::EnumAllDeviceEP");
    // NULL keeps the filter of an earlier call, whereas an empty text removes it. The filter stays
    // set for later calls.
    if (pszFilter != NULL) {
        m_csFilter = pszFilter;
        _log.Line("CAudioEndpoints::EnumAllDeviceEP : sDevice = %S\n", pszFilter);
    }
    m_uRenDevCount = RefreshDirection(AUDIO_DIRECTION_RENDER, m_render);
    _log.Line("m_uRenDevCount = %u\n", m_uRenDevCount);
    m_uCapDevCount = RefreshDirection(AUDIO_DIRECTION_CAPTURE, m_capture);
    _log.Line("m_uCapDevCount = %u\n", m_uCapDevCount);
    BOOL bRetVal = m_uRenDevCount != 0 || m_uCapDevCount != 0;
    _log.Exit("CAudioEndpoints::EnumAllDeviceEP : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Sets the default for the console role only. It works without the enumerator and leaves the lists
// alone, so bDefault in the records is not updated until the next refresh.
HRESULT CAudioEndpoints::SetDefaultEndpoint(LPCWSTR pszEndpointID)
{
    LOG_SCOPE("CAudioEndpoints::SetDefaultEndpoint pwStrID = %S\n", pszEndpointID ? pszEndpointID : L"");
    CComRef<IPolicyConfigVista> spPolicyConfig;
    HRESULT hr = GetAudioEndpointsApi().pfnCreatePolicyConfig(spPolicyConfig.Receive());
    // Guards the call below against a factory that reports success but delivers no object.
    if (SUCCEEDED(hr) && !spPolicyConfig)
        hr = E_NOINTERFACE;
    if (SUCCEEDED(hr))
        hr = spPolicyConfig->SetDefaultEndpoint(pszEndpointID, eConsole);
    else
        _log.Failure("CAudioEndpoints::SetDefaultEndpoint : CoCreateInstance(PolicyConfig) hr = 0x%08lX",
                     static_cast<unsigned long>(hr));
    _log.Exit("CAudioEndpoints::SetDefaultEndpoint : hr = %ld\n", static_cast<long>(hr));
    return hr;
}

// Refreshes the lists and sets the default by name, repeating until one endpoint takes or the
// retry limit has passed; this lets an endpoint that appears late still be found. The name remains
// as the filter afterwards.
BOOL CAudioEndpoints::SetDefaultEndpoint(int eCaptureRender, LPCWSTR pszFriendlyName)
{
    LOG_SCOPE("CAudioEndpoints::SetDefaultEndpoint : eCaptureRender = %d, szFriendlyName = %S\n",
              eCaptureRender, pszFriendlyName ? pszFriendlyName : L"");
    BOOL bRetVal = FALSE;
    // The caller's text may live in the lists that each round replaces.
    const bool bHasName = pszFriendlyName != NULL;
    const std::wstring csName = bHasName ? pszFriendlyName : L"";
    // dwElapsed adds up the waits only, not the time the listing takes. If the limit equals n
    // waits, up to n + 2 rounds run, because a round at exactly the limit is followed by one more.
    for (DWORD dwElapsed = 0;; dwElapsed += AUDIO_DEFAULT_RETRY_WAIT_MS) {
        if (EnumAllDeviceEP(bHasName ? csName.c_str() : NULL)) {
            // Any other direction selects no list, so nothing is set and the result is FALSE once
            // the limit has passed. Setting by ID does not change the lists, which keeps the loop
            // over them valid.
            const std::vector<AUDIO_ENDPOINT_RECORD>* pRecords =
                eCaptureRender == AUDIO_DIRECTION_RENDER    ? &m_render
                : eCaptureRender == AUDIO_DIRECTION_CAPTURE ? &m_capture
                                                            : NULL;
            // Every match is tried, in list order: the last one that takes ends as the default.
            if (pRecords != NULL)
                for (const AUDIO_ENDPOINT_RECORD& record : *pRecords)
                    if (bHasName && Contains(record.csFriendlyName, csName.c_str()) &&
                        SetDefaultEndpoint(record.csEndpointID.c_str()) == S_OK)
                        bRetVal = TRUE;
        }
        // Tested after the attempt: at least one round runs, and there is no wait after the last.
        if (bRetVal || dwElapsed > AUDIO_DEFAULT_RETRY_LIMIT_MS)
            break;
        ClockSleep(AUDIO_DEFAULT_RETRY_WAIT_MS);
    }
    _log.Exit("CAudioEndpoints::SetDefaultEndpoint : bRetVal = %d\n", bRetVal);
    return bRetVal;
}
