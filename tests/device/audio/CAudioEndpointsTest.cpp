// Listing endpoints and choosing the default ones, over stand-in Core Audio objects; the waits
// between rounds go through the stand-in clock.
#include "device/audio/CAudioEndpoints.h"

#include "testbed/FakeClock.h"
#include "testbed/FakeCoreAudio.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using testbed::FakeCoreAudio;
using testbed::FakeEndpoint;

namespace {

// Checks how CAudioEndpoints lists render and capture endpoints and how it sets the default one by
// name. Each test fills a FakeCoreAudio with endpoints, result codes or hooks, runs the class, and
// compares the kept records, the recorded set-default calls, the log or the waits. The fake is
// declared before the CAudioEndpoints object and so is destroyed after it. LiveObjects is read
// once the class object is gone, when a count other than 0 means that something was not released.
FakeEndpoint Endpoint(const std::wstring& id, const std::wstring& name, UINT formFactor = 0)
{
    FakeEndpoint e;
    e.id = id;
    e.friendlyName = name;
    e.formFactor = formFactor;
    return e;
}

// Keeps only the friendly names, so that one vector comparison checks which records were kept and
// in what order.
std::vector<std::wstring> Names(const std::vector<AUDIO_ENDPOINT_RECORD>& records)
{
    std::vector<std::wstring> names;
    for (const AUDIO_ENDPOINT_RECORD& r : records)
        names.push_back(r.csFriendlyName);
    return names;
}

TEST(AudioEndpointsList, FilterOrderAndFailures)
{
    struct Row {
        const char* pszName;
        std::vector<FakeEndpoint> render;
        std::vector<FakeEndpoint> capture;
        // nullptr means no filter. Other text must occur somewhere in the friendly name, in the
        // same case.
        const wchar_t* pszFilter;
        bool bGrowAfterCount; // an endpoint arrives between the count and the listing
        // Speakers come first by a swap, not a shift: from Line Out, Headphones, Speakers,
        // Speakers 2 the record at index 2 trades places with index 0, giving Speakers,
        // Headphones, Line Out, Speakers 2. Later speakers stay where they are.
        std::vector<std::wstring> expectRender;
        // Each microphone swaps with the next front slot. Line In, Mic A, SPDIF In, Mic B becomes
        // Mic A, Line In, SPDIF In, Mic B after the first swap and Mic A, Mic B, SPDIF In, Line In
        // after the second, so the other records can lose their order.
        std::vector<std::wstring> expectCapture;
    } rows[] = {
        {"no filter keeps all in order",
         {Endpoint(L"r1", L"Line Out"), Endpoint(L"r2", L"Headphones")}, {Endpoint(L"c1", L"Line In")}, nullptr, false,
         {L"Line Out", L"Headphones"}, {L"Line In"}},
        {"filter is case-sensitive and looks inside the name",
         {Endpoint(L"r1", L"Speakers (Telvoric USB Audio)"), Endpoint(L"r2", L"Speakers (telvoric)"),
          Endpoint(L"r3", L"Telvoric Line Out")},
         {}, L"Telvoric", false, {L"Speakers (Telvoric USB Audio)", L"Telvoric Line Out"}, {}},
        {"filter of another case keeps nothing",
         {Endpoint(L"r1", L"Telvoric Line Out")}, {}, L"TELVORIC", false, {}, {}},
        {"microphones move to the front in their order",
         {},
         {Endpoint(L"c1", L"Line In"), Endpoint(L"c2", L"Mic A", AUDIO_FORM_FACTOR_MICROPHONE),
          Endpoint(L"c3", L"SPDIF In"), Endpoint(L"c4", L"Mic B", AUDIO_FORM_FACTOR_MICROPHONE)},
         nullptr, false, {}, {L"Mic A", L"Mic B", L"SPDIF In", L"Line In"}},
        {"the first speakers swap with the first record",
         {Endpoint(L"r1", L"Line Out"), Endpoint(L"r2", L"Headphones", 3),
          Endpoint(L"r3", L"Speakers", AUDIO_FORM_FACTOR_SPEAKERS),
          Endpoint(L"r4", L"Speakers 2", AUDIO_FORM_FACTOR_SPEAKERS)},
         {}, nullptr, false, {L"Speakers", L"Headphones", L"Line Out", L"Speakers 2"}, {}},
        {"render without speakers keeps its order",
         {Endpoint(L"r1", L"Line Out", 2), Endpoint(L"r2", L"Headphones", 3)}, {}, nullptr, false,
         {L"Line Out", L"Headphones"}, {}},
        {"count mismatch keeps nothing",
         {Endpoint(L"r1", L"Line Out")}, {Endpoint(L"c1", L"Line In")}, nullptr, true, {}, {}},
    };
    for (const Row& row : rows) {
        FakeCoreAudio audio;
        audio.render = row.render;
        audio.capture = row.capture;
        // One endpoint is counted and two are then listed. The class must drop the whole direction
        // instead of keeping a list that disagrees with its count.
        if (row.bGrowAfterCount)
            audio.onEnumerate = [&audio](int n) {
                // Listings 2 and 4 are those after the render and the capture count.
                if (n == 2)
                    audio.render.push_back(Endpoint(L"r9", L"New Out"));
                // Capture must not grow before this listing: an endpoint added at listing 2 would
                // already be in the capture count of listing 3, and the two numbers would agree.
                if (n == 4)
                    audio.capture.push_back(Endpoint(L"c9", L"New In"));
            };
        CAudioEndpoints endpoints;
        // EnumAllDeviceEP succeeds when at least one direction keeps a record, so a filter that
        // matches nothing gives FALSE although no call failed.
        BOOL bAny = !row.expectRender.empty() || !row.expectCapture.empty();
        EXPECT_EQ(endpoints.EnumAllDeviceEP(row.pszFilter), bAny) << row.pszName;
        EXPECT_EQ(Names(endpoints.RenderEndpoints()), row.expectRender) << row.pszName;
        EXPECT_EQ(Names(endpoints.CaptureEndpoints()), row.expectCapture) << row.pszName;
        EXPECT_EQ(endpoints.RenderCount(), row.expectRender.size()) << row.pszName;
        EXPECT_EQ(endpoints.CaptureCount(), row.expectCapture.size()) << row.pszName;
    }
    EXPECT_EQ(FakeCoreAudio::LiveObjects(), 0);
}

TEST(AudioEndpointsList, UnreadableEndpointsEndOrSkip)
{
    // pFails is a pointer to a bool member of FakeEndpoint, so one helper can switch on whichever
    // failure a row names.
    auto failing = [](const wchar_t* pszName, bool FakeEndpoint::*pFails) {
        FakeEndpoint e = Endpoint(L"r2", pszName);
        e.*pFails = true;
        return e;
    };
    struct Row {
        const char* pszName;
        // Sits between two readable endpoints, which tells skipping from stopping: A, C means it
        // was passed over, A alone means the listing ended there.
        FakeEndpoint middle;
        std::vector<std::wstring> expect;
    } rows[] = {
        {"no volume control: the next endpoint takes the slot", failing(L"B", &FakeEndpoint::volumeFails), {L"A", L"C"}},
        {"no description ends the list", failing(L"B", &FakeEndpoint::descriptionFails), {L"A"}},
        {"no friendly name ends the list", failing(L"B", &FakeEndpoint::nameFails), {L"A"}},
        {"no property store ends the list", failing(L"B", &FakeEndpoint::storeFails), {L"A"}},
        {"an unreadable ID is kept empty", failing(L"B", &FakeEndpoint::idFails), {L"A", L"B", L"C"}},
    };
    for (const Row& row : rows) {
        FakeCoreAudio audio;
        audio.render = {Endpoint(L"r1", L"A"), row.middle, Endpoint(L"r3", L"C")};
        CAudioEndpoints endpoints;
        endpoints.EnumAllDeviceEP(nullptr);
        EXPECT_EQ(Names(endpoints.RenderEndpoints()), row.expect) << row.pszName;
    }
    EXPECT_EQ(FakeCoreAudio::LiveObjects(), 0);
}

TEST(AudioEndpointsList, DefaultFlagAndWholeLongID)
{
    FakeCoreAudio audio;
    // Far longer than MAX_PATH (260), so an ID cut to a buffer of that size would fail both
    // comparisons below.
    std::wstring longId(700, L'x');
    audio.render = {Endpoint(L"r1", L"Line Out"), Endpoint(longId, L"Speakers")};
    audio.defaultRender = longId;
    {
        CAudioEndpoints endpoints;
        ASSERT_TRUE(endpoints.EnumAllDeviceEP(nullptr));
        // A reference to the list inside the object. SetDefaultEndpoint lists the endpoints again,
        // so records is not used after that call.
        const auto& records = endpoints.RenderEndpoints();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_FALSE(records[0].bDefault);
        EXPECT_TRUE(records[1].bDefault);
        EXPECT_EQ(records[1].csEndpointID, longId);
        EXPECT_EQ(records[1].uJackLocation, 0u);

        testbed::FakeClock clock;
        EXPECT_TRUE(endpoints.SetDefaultEndpoint(AUDIO_DIRECTION_RENDER, L"Speakers"));
        ASSERT_EQ(audio.setDefaultCalls.size(), 1u);
        EXPECT_EQ(audio.setDefaultCalls[0].id, longId);
    }
    EXPECT_EQ(FakeCoreAudio::LiveObjects(), 0);
}

TEST(AudioEndpointsList, NoEnumerator)
{
    FakeCoreAudio audio;
    audio.hrCreateEnumerator = REGDB_E_CLASSNOTREG;
    audio.render = {Endpoint(L"r1", L"Line Out")};
    testbed::ScopedRunLog log;
    CAudioEndpoints endpoints;
    // Starts at a value other than 0, so the check below proves that the failing call resets its
    // output.
    UINT uCount = 7;
    EXPECT_EQ(endpoints.GetEndpointCount(AUDIO_DIRECTION_RENDER, &uCount), E_FAIL);
    EXPECT_EQ(uCount, 0u);
    std::vector<AUDIO_ENDPOINT_RECORD> records;
    UINT uKept = 0;
    EXPECT_EQ(endpoints.EnumDevice(AUDIO_DIRECTION_RENDER, 1, records, &uKept), E_FAIL);
    EXPECT_TRUE(log.Contains("CAudioEndpoints::EnumDevice : !m_spEnumerator"));
    EXPECT_FALSE(endpoints.EnumAllDeviceEP(nullptr));
}

TEST(AudioEndpointsList, ListingFailuresLeaveTheDirectionEmpty)
{
    struct Row {
        const char* pszName;
        HRESULT hrEnum;
        HRESULT hrCount;
        const char* pszLogLine; // written when the listing itself fails
    } rows[] = {
        {"endpoints cannot be listed", E_OUTOFMEMORY, S_OK, "EnumAudioEndpoints(..) != S_OK"},
        {"endpoints cannot be counted", S_OK, E_UNEXPECTED, nullptr},
    };
    for (const Row& row : rows) {
        FakeCoreAudio audio;
        audio.render = {Endpoint(L"r1", L"Line Out")};
        audio.hrEnumEndpoints = row.hrEnum;
        audio.hrGetCount = row.hrCount;
        testbed::ScopedRunLog log;
        CAudioEndpoints endpoints;
        EXPECT_FALSE(endpoints.EnumAllDeviceEP(nullptr)) << row.pszName;
        EXPECT_EQ(endpoints.RenderCount(), 0u) << row.pszName;
        std::vector<AUDIO_ENDPOINT_RECORD> records;
        UINT uKept = 9;
        // Any failing code will do, as the two rows fail with different ones. The outputs must be
        // cleared either way: uKept starts at 9 and has to end at 0.
        EXPECT_TRUE(FAILED(endpoints.EnumDevice(AUDIO_DIRECTION_RENDER, 1, records, &uKept))) << row.pszName;
        EXPECT_EQ(uKept, 0u) << row.pszName;
        EXPECT_TRUE(records.empty()) << row.pszName;
        if (row.pszLogLine != nullptr)
            EXPECT_TRUE(log.Contains(row.pszLogLine)) << row.pszName;
        else
            EXPECT_TRUE(log.Contains("GetCount(..) != S_OK")) << row.pszName;
    }
}

TEST(AudioEndpointsDefault, SelectionByName)
{
    struct Row {
        const char* pszName;
        // A plain int, so that a row can pass 2, which stands for no known direction.
        int eDirection;
        const wchar_t* pszFriendlyName;
        HRESULT hrCreatePolicy;
        std::map<std::wstring, HRESULT> answers;
        // For 4, rounds one and two use up listings 1 to 4, because a count of 0 needs no second
        // listing per direction. The endpoints show up at listing 5, the start of round three,
        // after two waits.
        int appearAfterEnumerations; // listings before the endpoints appear (two a round while none); 0: at once
        // Expected.
        BOOL bResult;
        // IDs in the order of the calls. A failing endpoint is tried again in each round, so one
        // that keeps answering S_FALSE appears seven times.
        std::vector<std::wstring> calls;
        // Seven rounds have six waits between them; there is none after the last round or after a
        // success.
        int nSleeps;
    } rows[] = {
        {"every match is set, in list order", AUDIO_DIRECTION_RENDER, L"Speakers", S_OK, {}, 0,
         TRUE, {L"r1", L"r2"}, 0},
        {"capture direction sets capture endpoints only", AUDIO_DIRECTION_CAPTURE, L"Mic", S_OK, {}, 0,
         TRUE, {L"c1"}, 0},
        {"one failing set among matches still succeeds", AUDIO_DIRECTION_RENDER, L"Speakers", S_OK,
         {{L"r1", E_ACCESSDENIED}}, 0, TRUE, {L"r1", L"r2"}, 0},
        {"case differs: no match after seven rounds", AUDIO_DIRECTION_RENDER, L"speakers", S_OK, {}, 0,
         FALSE, {}, 6},
        {"unknown direction selects nothing", 2, L"Speakers", S_OK, {}, 0, FALSE, {}, 6},
        {"null name never matches", AUDIO_DIRECTION_RENDER, nullptr, S_OK, {}, 0, FALSE, {}, 6},
        {"empty name never matches", AUDIO_DIRECTION_RENDER, L"", S_OK, {}, 0, FALSE, {}, 6},
        {"S_FALSE is no success", AUDIO_DIRECTION_CAPTURE, L"Mic", S_OK, {{L"c1", S_FALSE}}, 0, FALSE,
         {L"c1", L"c1", L"c1", L"c1", L"c1", L"c1", L"c1"}, 6},
        {"no policy object: every round fails", AUDIO_DIRECTION_CAPTURE, L"Mic", REGDB_E_CLASSNOTREG, {}, 0,
         FALSE, {}, 6},
        {"endpoints appear in the third round", AUDIO_DIRECTION_RENDER, L"Headset", S_OK, {}, 4, TRUE,
         {L"r2"}, 2},
    };
    for (const Row& row : rows) {
        FakeCoreAudio audio;
        // Both names contain Speakers, while Headset is only in the second. r1 has the speakers
        // form factor and is already first, so no reordering changes the expected call order.
        std::vector<FakeEndpoint> render = {Endpoint(L"r1", L"Speakers (USB Audio)", AUDIO_FORM_FACTOR_SPEAKERS),
                                            Endpoint(L"r2", L"Headset Speakers")};
        std::vector<FakeEndpoint> capture = {Endpoint(L"c1", L"Microphone", AUDIO_FORM_FACTOR_MICROPHONE),
                                             Endpoint(L"c2", L"Line In")};
        if (row.appearAfterEnumerations == 0) {
            audio.render = render;
            audio.capture = capture;
        } else {
            audio.onEnumerate = [&](int n) {
                if (n > row.appearAfterEnumerations) {
                    audio.render = render;
                    audio.capture = capture;
                }
            };
        }
        audio.hrCreatePolicyConfig = row.hrCreatePolicy;
        audio.setDefaultAnswers = row.answers;
        testbed::FakeClock clock;
        {
            CAudioEndpoints endpoints;
            EXPECT_EQ(endpoints.SetDefaultEndpoint(row.eDirection, row.pszFriendlyName), row.bResult) << row.pszName;
        }
        std::vector<std::wstring> calls;
        for (const auto& call : audio.setDefaultCalls) {
            calls.push_back(call.id);
            // Only the console role is set, in one call for each endpoint.
            EXPECT_EQ(call.role, eConsole) << row.pszName;
        }
        EXPECT_EQ(calls, row.calls) << row.pszName;
        EXPECT_EQ(clock.Sleeps(), row.nSleeps) << row.pszName;
        // The total checks the length of the waits: six sleeps must add up to six times the retry
        // interval.
        EXPECT_EQ(clock.SleptMs(), static_cast<DWORD>(row.nSleeps) * AUDIO_DEFAULT_RETRY_WAIT_MS) << row.pszName;
        EXPECT_EQ(FakeCoreAudio::LiveObjects(), 0) << row.pszName;
    }
}

TEST(AudioEndpointsDefault, LogsTheChoice)
{
    FakeCoreAudio audio;
    audio.render = {Endpoint(L"r1", L"Speakers (USB Audio)")};
    testbed::ScopedRunLog log;
    CAudioEndpoints endpoints;
    EXPECT_TRUE(endpoints.SetDefaultEndpoint(AUDIO_DIRECTION_RENDER, L"Speakers"));
    EXPECT_TRUE(log.Contains("eCaptureRender = 0, szFriendlyName = Speakers"));
    // The wanted name is handed to the listing as its filter, so the lists afterwards hold just
    // the endpoints whose names contain it.
    EXPECT_TRUE(log.Contains("CAudioEndpoints::EnumAllDeviceEP : sDevice = Speakers"));
    EXPECT_TRUE(log.Contains("CAudioEndpoints::SetDefaultEndpoint pwStrID = r1"));
    EXPECT_TRUE(log.Contains("CAudioEndpoints::SetDefaultEndpoint : hr = 0"));
    EXPECT_TRUE(log.Contains("CAudioEndpoints::SetDefaultEndpoint : bRetVal = 1"));
}

} // namespace
