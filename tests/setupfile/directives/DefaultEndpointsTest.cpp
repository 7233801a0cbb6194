// The default-endpoint directive: which sections hold the "SetDefaultEndpoint" lines, and the
// direction and name of each line, as the stand-in policy object records the defaults set.
#include "setupfile/engine/KINIFile.h"

#include "testbed/FakeClock.h"
#include "testbed/FakeCoreAudio.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testbed::IniSection;

// The endpoints made default, each once however many roles it was set for.
std::vector<std::wstring> DefaultsSet(const testbed::FakeCoreAudio& audio)
{
    std::vector<std::wstring> ids;
    for (const auto& call : audio.setDefaultCalls) {
        // Only neighbouring repeats are folded. An endpoint set again after another one is listed
        // twice, as ren-spk is in the first row, so the order of the lines stays visible.
        if (ids.empty() || ids.back() != call.id) {
            ids.push_back(call.id);
        }
    }
    return ids;
}

} // namespace

// In the row with sections A and B, "0" has no name and is skipped, "Other" is a different key,
// and Headphones is set. In B, Mic is set, then the empty value ends the section before Speakers
// is reached. Only TASKS falls back to the plain [AudioEndpointCfg] section.
TEST(DefaultEndpoints, EachLineSetsTheDefaultOfItsDirectionByName)
{
    struct Row {
        const char* pszRow;
        const char* pszInstallSection;
        std::vector<IniSection> sections;
        std::vector<std::wstring> expected;
    } rows[] = {
        {"1 is capture, 0, 2 and text are render, in line order", "TASKS",
         {{"TASKS", {"AudioEndpointCfg = Ep"}},
          {"Ep", {"SetDefaultEndpoint = 1, Mic", "SetDefaultEndpoint = 0, Speakers", "SetDefaultEndpoint = 2, Headphones",
                  "SetDefaultEndpoint = one, Speakers"}}},
         {L"cap-mic", L"ren-spk", L"ren-hp", L"ren-spk"}},
        {"capture by a name only render endpoints have sets nothing", "TASKS",
         {{"TASKS", {"AudioEndpointCfg = Ep"}}, {"Ep", {"SetDefaultEndpoint = 1, Speakers", "SetDefaultEndpoint = 0, Mic"}}},
         {}},
        {"sections in order; a line without name is skipped; one without direction ends the section", "X",
         {{"X", {"AudioEndpointCfg = A, B"}},
          {"A", {"SetDefaultEndpoint = 0", "Other = 1, Mic", "SetDefaultEndpoint = 0, Headphones"}},
          {"B", {"SetDefaultEndpoint = 1, Mic", "SetDefaultEndpoint =", "SetDefaultEndpoint = 0, Speakers"}}},
         {L"ren-hp", L"cap-mic"}},
        {"TASKS without a key line reads the plain section", "TASKS",
         {{"TASKS", {"CopyFiles = Y"}}, {"AudioEndpointCfg", {"SetDefaultEndpoint = 1, Mic"}}},
         {L"cap-mic"}},
        {"another section without a key line does nothing", "X",
         {{"X", {"CopyFiles = Y"}}, {"X.AudioEndpointCfg", {"SetDefaultEndpoint = 1, Mic"}},
          {"AudioEndpointCfg", {"SetDefaultEndpoint = 1, Mic"}}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::FakeClock clock;
        testbed::FakeCoreAudio audio;
        // The full names carry the device in brackets, while the INI lines give just "Speakers" or
        // "Mic", so the directive has to find an endpoint by the first part alone.
        audio.render = {{L"ren-spk", L"Speakers (Telvoric Audio)"}, {L"ren-hp", L"Headphones (Telvoric Audio)"}};
        audio.capture = {{L"cap-mic", L"Mic (Telvoric Audio)"}};
        testbed::IniFolder folder;
        testbed::ScopedRunLog log;
        KINIFile engine;
        // The qualified call runs the Initialize of CInf itself, whatever KINIFile declares under
        // that name.
        ASSERT_TRUE(engine.CInf::Initialize(folder.Add("setup.ini", row.sections).c_str(), TRUE));
        // The result is 0 in every row, also where nothing was set, so it cannot tell whether a
        // default was changed.
        EXPECT_EQ(engine.InstallAudioEndpointCfg(row.pszInstallSection), 0u);
        EXPECT_EQ(DefaultsSet(audio), row.expected);
    }
    EXPECT_EQ(testbed::FakeCoreAudio::LiveObjects(), 0) << "every endpoint object is released";
}
