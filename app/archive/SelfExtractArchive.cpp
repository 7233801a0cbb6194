// CSelfExtractor behind the install engine's archive interface.
#include "app/archive/SelfExtractArchive.h"

#include "app/archive/OwnImageView.h"
#include "app/archive/SelfExtractor.h"
#include "foundation/log/LogScope.h"

#include <memory>
#include <new>
#include <vector>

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

// The last look at the program's own file could not read its end whole.
BOOL g_bOwnEndUnread = FALSE;

} // namespace

BOOL FindOwnArchive(DWORD* pdwTrailerDistance)
{
    LOG_SCOPE("FindOwnArchive");
    *pdwTrailerDistance = 0;
    // Decided only from the held file, and only from its end read whole: a package whose file
    // cannot be held, or whose end someone keeps from being read (a lock on its last bytes), must
    // still count as one and never take its folder for its own - its run fails.
    std::vector<BYTE> tail;
    g_bOwnEndUnread = ReadOwnImageTail(SFX_TAIL_READ_SIZE, SFX_TRAILER_SIZE, tail) != OWN_IMAGE_READ_WHOLE;
    if (g_bOwnEndUnread) {
        _log.Failure("the end of the file this program runs from was not read whole: taken as a package, whose run fails");
        return TRUE;
    }
    DWORD dwDistance = 0;
    const BOOL bRetVal = FindSfxTrailer(tail.data(), static_cast<DWORD>(tail.size()), &dwDistance);
    *pdwTrailerDistance = bRetVal ? dwDistance : 0;
    _log.Exit("FindOwnArchive : bRetVal = %d, dwTrailerDistance = %lu", bRetVal, *pdwTrailerDistance);
    return bRetVal;
}

BOOL HoldOwnProgramFile()
{
    return !g_bOwnEndUnread && GetOwnImageCalls().pfnHeldFile() != NULL;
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
