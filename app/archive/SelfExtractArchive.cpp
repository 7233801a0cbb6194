// CSelfExtractor behind the install engine's archive interface.
#include "app/archive/SelfExtractArchive.h"

#include "app/archive/OwnProgramFile.h"
#include "app/archive/SelfExtractor.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/RunningImage.h"

#include <memory>
#include <new>

namespace {

class CSelfExtractArchive : public ISelfExtractArchive {
public:
    explicit CSelfExtractArchive(CSelfExtractor* pExtractor) : m_pExtractor(pExtractor) {}

    BOOL AddFile(LPCSTR pszPath, LPCSTR pszBaseFolder) override
    {
        return m_pExtractor->AddFile(pszPath, pszBaseFolder);
    }

    BOOL Create(LPCSTR pszProgramPath, LPCSTR pszOutputPath, DWORD* pdwResult) override
    {
        *pdwResult = m_pExtractor->Create(pszProgramPath, pszOutputPath, nullptr, 0);
        return *pdwResult == SFX_SUCCESS;
    }

    BOOL Extract(LPCSTR pszTargetFolder, DWORD dwTrailerDistance, DWORD* pdwResult) override
    {
        *pdwResult = m_pExtractor->Extract(pszTargetFolder, dwTrailerDistance, nullptr, 0);
        return *pdwResult == SFX_SUCCESS;
    }

private:
    std::unique_ptr<CSelfExtractor> m_pExtractor;
};

} // namespace

BOOL FindOwnArchive(DWORD* pdwTrailerDistance)
{
    LOG_SCOPE("FindOwnArchive");
    *pdwTrailerDistance = 0;
    // Decided from the file the program runs from, however others hold it: a package whose file
    // someone keeps from being held must still know it is one, and never take its folder for its own.
    CKernelHandle hImage(OpenRunningImageForReading());
    if (!hImage.IsValid()) {
        _log.Failure("the file this program runs from cannot be read (error %lu): taken as a package",
                     GetLastError());
        return TRUE;
    }
    std::unique_ptr<CSelfExtractor> pExtractor(new (std::nothrow) CSelfExtractor());
    BOOL bRetVal = pExtractor && pExtractor->HasArchiveIn(hImage.Get());
    *pdwTrailerDistance = bRetVal ? pExtractor->GetTrailerDistance() : 0;
    _log.Exit("FindOwnArchive : bRetVal = %d, dwTrailerDistance = %lu", bRetVal, *pdwTrailerDistance);
    return bRetVal;
}

BOOL HoldOwnProgramFile()
{
    return GetOwnProgramFile() != NULL;
}

ISelfExtractArchive* CreateSelfExtractArchive()
{
    LOG_SCOPE("CreateSelfExtractArchive");
    CSelfExtractor* pExtractor = new (std::nothrow) CSelfExtractor();
    if (pExtractor == nullptr)
        return nullptr;
    ISelfExtractArchive* pArchive = new (std::nothrow) CSelfExtractArchive(pExtractor);
    if (pArchive == nullptr)
        delete pExtractor;
    return pArchive;
}
