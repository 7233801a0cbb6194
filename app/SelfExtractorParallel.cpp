// The self-extracting archive on several threads. Entries are independent zlib streams, so without a
// progress callback to keep in order they are extracted side by side, each thread with a stream,
// buffers and a read handle of its own; and when a package is written, threads compress the next
// entries into memory while the writer appends the finished ones in order.
#include "app/SelfExtractor.h"

#include "framework/CFile.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

DWORD SfxWorkerCount(DWORD dwEntries)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    DWORD dwWorkers = si.dwNumberOfProcessors;
    if (dwWorkers > SFX_MAX_WORKERS)
        dwWorkers = SFX_MAX_WORKERS;
    if (dwWorkers > dwEntries)
        dwWorkers = dwEntries;
    return dwWorkers == 0 ? 1 : dwWorkers;
}

BOOL CSelfExtractor::HasSharedTargets() const
{
    std::vector<CString> targets;
    targets.reserve(m_dwCount);
    for (DWORD i = 0; i < m_dwCount; i++) {
        CString csTarget = m_Files[i].m_csFolder + "\\" + m_Files[i].m_csName;
        csTarget.MakeUpper();
        targets.push_back(csTarget);
    }
    std::sort(targets.begin(), targets.end());
    return std::adjacent_find(targets.begin(), targets.end()) != targets.end();
}

// One thread's share: it takes the next entry not yet taken until none is left.
void CSelfExtractor::ExtractWorker(CSelfExtractor* pOwner, const CString* pcsTarget, volatile LONG* plNext,
                                   volatile LONG* plFailed)
{
    std::unique_ptr<CSelfExtractor> pWorker(new (std::nothrow) CSelfExtractor(pOwner->m_csProgramPath));
    CFile fileProgram;
    BOOL bReady = pWorker && fileProgram.Open(pOwner->m_csProgramPath, CFile::modeRead | CFile::shareDenyNone);
    for (;;) {
        LONG lIndex = InterlockedDecrement(plNext);
        if (lIndex < 0)
            break;
        DWORD dwResult = SFX_OUTPUT_FILE_ERROR;
        try {
            if (bReady)
                dwResult = pWorker->ExtractEntry(fileProgram, pOwner->m_Files[lIndex], *pcsTarget);
        } catch (...) {
            // Out of memory in this entry: it fails, the others go on.
        }
        if (dwResult != SFX_SUCCESS)
            InterlockedIncrement(plFailed);
    }
}

DWORD CSelfExtractor::ExtractInParallel(const CString& csTarget)
{
    volatile LONG lNext = (LONG)m_dwCount;
    volatile LONG lFailed = 0;
    std::vector<std::thread> workers;
    DWORD dwWorkers = SfxWorkerCount(m_dwCount);
    for (DWORD i = 1; i < dwWorkers; i++) {
        try {
            workers.emplace_back(ExtractWorker, this, &csTarget, &lNext, &lFailed);
        } catch (...) {
            break;   // fewer threads do the same work
        }
    }
    ExtractWorker(this, &csTarget, &lNext, &lFailed);
    for (std::thread& worker : workers)
        worker.join();
    return lFailed ? SFX_OUTPUT_FILE_ERROR : SFX_SUCCESS;
}

namespace {

// An entry on its way from a compressing thread to the writer.
struct SFX_PACK_SLOT {
    enum { PENDING, READY, FAILED, BY_WRITER } eState = PENDING;
    std::vector<BYTE> data;
    DWORD dwFileSize = 0;
    DWORD dwResult = SFX_ARCHIVE_WRITTEN;
};

// What the threads of one package build share.
struct SFX_PACK_JOB {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SFX_PACK_SLOT> slots;
    DWORD dwNextClaim = 0;
    // Bytes of the files taken by the compressing threads and not yet written.
    ULONGLONG ullInFlight = 0;
    bool bStop = false;
};

} // namespace

// Entries larger than this are compressed by the writer itself, straight into the package; the
// compressing threads take further entries only while the files in flight stay within the budget.
// Memory so stays bounded whatever the package holds.
const DWORD SFX_MEMORY_ENTRY_LIMIT = 8 * 1024 * 1024;
const ULONGLONG SFX_MEMORY_BUDGET = 48 * 1024 * 1024;

// The bytes an entry holds in memory while in flight.
static ULONGLONG InFlightSize(const CSEFile& entry)
{
    return entry.m_dwFileSize > SFX_MEMORY_ENTRY_LIMIT ? 0 : entry.m_dwFileSize;
}

DWORD CSelfExtractor::WriteEntriesInParallel(CFile& fileOutput, DWORD& dwFailed)
{
    SFX_PACK_JOB job;
    job.slots.resize(m_dwCount);
    DWORD dwWorkers = SfxWorkerCount(m_dwCount);

    auto compress = [this, &job]() {
        std::unique_ptr<CSelfExtractor> pWorker(new (std::nothrow) CSelfExtractor(m_csProgramPath));
        for (;;) {
            DWORD i;
            {
                std::unique_lock<std::mutex> guard(job.lock);
                job.changed.wait(guard, [this, &job] {
                    return job.bStop || job.dwNextClaim >= job.slots.size() || job.ullInFlight == 0 ||
                           job.ullInFlight + InFlightSize(m_Files[job.dwNextClaim]) <= SFX_MEMORY_BUDGET;
                });
                if (job.bStop || job.dwNextClaim >= job.slots.size())
                    return;
                i = job.dwNextClaim++;
                job.ullInFlight += InFlightSize(m_Files[i]);
            }
            SFX_PACK_SLOT& slot = job.slots[i];
            auto eState = SFX_PACK_SLOT::READY;
            if (m_Files[i].m_dwFileSize > SFX_MEMORY_ENTRY_LIMIT) {
                eState = SFX_PACK_SLOT::BY_WRITER;
            } else if (!pWorker) {
                eState = SFX_PACK_SLOT::FAILED;
                slot.dwResult = SFX_OUTPUT_FILE_ERROR;
            } else {
                try {
                    slot.dwResult = pWorker->DeflateToMemory(m_Files[i], slot.data, slot.dwFileSize);
                } catch (CFileException* pEx) {
                    pEx->Delete();
                    slot.dwResult = SFX_OUTPUT_FILE_ERROR;
                } catch (...) {
                    slot.dwResult = SFX_OUTPUT_FILE_ERROR;
                }
                if (slot.dwResult != SFX_ARCHIVE_WRITTEN)
                    eState = SFX_PACK_SLOT::FAILED;
            }
            std::lock_guard<std::mutex> guard(job.lock);
            slot.eState = eState;
            job.changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    for (DWORD i = 0; i < dwWorkers; i++) {
        try {
            workers.emplace_back(compress);
        } catch (...) {
            break;
        }
    }
    if (workers.empty())
        return WriteEntriesInOrder(fileOutput, dwFailed);

    auto stop = [&job, &workers]() {
        {
            std::lock_guard<std::mutex> guard(job.lock);
            job.bStop = true;
            job.changed.notify_all();
        }
        for (std::thread& worker : workers)
            worker.join();
    };

    DWORD dwResult = SFX_ARCHIVE_WRITTEN;
    try {
        for (DWORD i = 0; i < m_dwCount && dwResult == SFX_ARCHIVE_WRITTEN; i++) {
            SFX_PACK_SLOT& slot = job.slots[i];
            {
                std::unique_lock<std::mutex> guard(job.lock);
                job.changed.wait(guard, [&slot] { return slot.eState != SFX_PACK_SLOT::PENDING; });
            }
            CSEFile& entry = m_Files[i];
            if (slot.eState == SFX_PACK_SLOT::BY_WRITER) {
                dwResult = WriteEntry(fileOutput, entry);
            } else if (slot.eState == SFX_PACK_SLOT::FAILED) {
                dwResult = slot.dwResult;
            } else {
                if (RecordEntryPlace(entry, fileOutput.GetPosition(), slot.data.size(), slot.dwFileSize))
                    fileOutput.Write(slot.data.data(), (UINT)slot.data.size());
                else
                    dwResult = SFX_OUTPUT_FILE_ERROR;
            }
            if (dwResult != SFX_ARCHIVE_WRITTEN)
                dwFailed = i;
            std::vector<BYTE>().swap(slot.data);
            std::lock_guard<std::mutex> guard(job.lock);
            job.ullInFlight -= InFlightSize(entry);
            job.changed.notify_all();
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
    return dwResult;
}
