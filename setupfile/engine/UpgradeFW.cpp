// The firmware front end behind the UpgradeFW directive, logging through the run log. This file's
// name is the source name the log's deny list knows the front end by.
#include "setupfile/engine/UpgradeFW.h"

#include "firmware/frontend/CUpgradeFW.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"

#include <memory>
#include <vector>

namespace {

class CRunLogUpgradeFWLog : public IUpgradeFWLog {
public:
    void Entry(const char* text) override { m_scopes.emplace_back(new CLogScope(__FILE__, "%s", text)); }
    void Failure(const char* text) override
    {
        Logger* pLogger = GetLogger();
        if (!m_scopes.empty() && pLogger && pLogger->IsDetailLogging())
            m_scopes.back()->Failure("%s", text);
    }
    void Exit(const char* text) override
    {
        if (m_scopes.empty())
            return;
        m_scopes.back()->Exit("%s", text);
        m_scopes.pop_back();
    }

private:
    std::vector<std::unique_ptr<CLogScope>> m_scopes;
};

class CFirmwareFrontEnd : public IFirmwareUpgrader {
public:
    BOOL UpgradeFW(LPCSTR pszFirmwareFile) override
    {
        CRunLogUpgradeFWLog log;
        return CUpgradeFW(log).UpgradeFW(pszFirmwareFile);
    }
};

} // namespace

IFirmwareUpgrader& DefaultFirmwareUpgrader()
{
    static CFirmwareFrontEnd frontEnd;
    return frontEnd;
}
