// Stand-ins for the setup-file engine's two services from above (setupfile/engine/EngineServices.h):
// they record what they were asked and answer as the test says (the upgrader also per file).
// Registered for the object's lifetime; the engine has no service again afterwards.
#pragma once

#include "setupfile/engine/EngineServices.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testbed {

class RecordingInfDirectiveInstaller : public IInfDirectiveInstaller {
public:
    explicit RecordingInfDirectiveInstaller(BOOL bAnswer) : m_bAnswer(bAnswer) { RegisterInfDirectiveInstaller(this); }
    ~RecordingInfDirectiveInstaller() override { RegisterInfDirectiveInstaller(nullptr); }
    BOOL InstallInfDirective(SETUP_PARMS* pSetupParms) override
    {
        m_calls.push_back(pSetupParms);
        return m_bAnswer;
    }
    std::vector<SETUP_PARMS*> m_calls;

private:
    BOOL m_bAnswer;
};

class RecordingFirmwareUpgrader : public IFirmwareUpgrader {
public:
    explicit RecordingFirmwareUpgrader(BOOL bAnswer) : m_bAnswer(bAnswer) { RegisterFirmwareUpgrader(this); }
    ~RecordingFirmwareUpgrader() override { RegisterFirmwareUpgrader(nullptr); }
    BOOL UpgradeFW(LPCSTR pszFirmwareFile) override
    {
        m_files.push_back(pszFirmwareFile);
        const char* pszName = strrchr(pszFirmwareFile, '\\');
        auto answer = m_answers.find(pszName != nullptr ? pszName + 1 : pszFirmwareFile);
        return answer != m_answers.end() ? answer->second : m_bAnswer;
    }
    std::vector<std::string> m_files;
    // Answers by the file's name without folder (exact case); others get the constructor's.
    std::map<std::string, BOOL> m_answers;

private:
    BOOL m_bAnswer;
};

} // namespace testbed
