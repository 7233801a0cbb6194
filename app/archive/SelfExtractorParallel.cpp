// The self-extracting archive on several threads. Entries are independent zlib streams, so without a
// progress callback to keep in order they are extracted side by side, each thread with a stream
// and buffers of its own, all reading the package through its one held handle; and when a package is written, threads compress the next
// entries into memory while the writer appends the finished ones in order.
#include "app/archive/SelfExtractor.h"

#include "app/archive/ArchiveEntryPath.h"
#include "app/archive/SfxSource.h"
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

BOOL CSelfExtractor::HasShortNameShapedEntry() const
{
    for (DWORD i = 0; i < m_dwCount; i++) {
        if (IsShortNameShapedEntry(m_Files[i].m_csFolder, m_Files[i].m_csName))
            return TRUE;
    }
    return FALSE;
}

// One thread's share: it takes the next entry not yet taken until none is left.
void CSelfExtractor::ExtractWorker(CSelfExtractor* pOwner, const CString* pcsTarget, volatile LONG* plNext,
                                   volatile LONG* plFailed)
{
    // The worker's object serves for its stream and buffers alone: it never opens the package.
    std::unique_ptr<CSelfExtractor> pWorker(new (std::nothrow) CSelfExtractor(pOwner->m_csProgramPath));
    const CSfxSource program(pOwner->m_hProgram);
    const BOOL bReady = pWorker && program.IsOpen();
    for (;;) {
        LONG lIndex = InterlockedDecrement(plNext);
        if (lIndex < 0)
            break;
        DWORD dwResult = SFX_OUTPUT_FILE_ERROR;
        try {
            if (bReady)
                dwResult = pWorker->ExtractEntry(program, pOwner->m_Files[lIndex], *pcsTarget);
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

// An entry on its way from a compressing thread to the package.
struct SFX_PACK_SLOT {
    enum : LONG { PENDING, READY, FAILED, BY_WRITER };
    volatile LONG lState = PENDING;
    std::vector<BYTE> data;
    DWORD dwFileSize = 0;
    DWORD dwResult = SFX_ARCHIVE_WRITTEN;
};

// What the threads of one package build share. Under Wine every wait and wake-up is a round trip
// to its server, so the common path takes none: entries are claimed with an interlocked counter,
// and the thread that finishes the entry next in order writes it (and whatever stands ready behind
// it) under a lock that is only ever tried, never waited for. Only a thread held back by the
// memory budget waits.
struct SFX_PACK_JOB {
    std::vector<SFX_PACK_SLOT> slots;
    volatile LONG lNextClaim = 0;
    volatile LONG lNextWrite = 0;     // guarded by lWriting
    volatile LONG lWriting = 0;       // 1 while a thread writes
    volatile LONG lStop = 0;          // set at the first failure
    DWORD dwResult = SFX_ARCHIVE_WRITTEN;
    DWORD dwFailed = 0;
    // Bytes of the files claimed by the threads and not yet written.
    std::mutex budgetLock;
    std::condition_variable budgetFreed;
    ULONGLONG ullInFlight = 0;        // guarded by budgetLock
    volatile LONG lBudgetWaiters = 0;
};

// The bytes an entry holds in memory while in flight.
static ULONGLONG InFlightSize(const CSEFile& entry)
{
    return entry.m_dwFileSize > SFX_MEMORY_ENTRY_LIMIT ? 0 : entry.m_dwFileSize;
}

// Claims the next entry within the memory budget; FALSE when none is left or the job stopped.
static BOOL ClaimEntry(SFX_PACK_JOB& job, const CSEFile* pFiles, DWORD& dwIndex)
{
    LONG lIndex = InterlockedIncrement(&job.lNextClaim) - 1;
    if (lIndex >= (LONG)job.slots.size() || job.lStop)
        return FALSE;
    ULONGLONG ullSize = InFlightSize(pFiles[lIndex]);
    std::unique_lock<std::mutex> guard(job.budgetLock);
    if (job.ullInFlight != 0 && job.ullInFlight + ullSize > SFX_MEMORY_BUDGET) {
        InterlockedIncrement(&job.lBudgetWaiters);
        job.budgetFreed.wait(guard, [&job, ullSize] {
            return job.lStop || job.ullInFlight == 0 || job.ullInFlight + ullSize <= SFX_MEMORY_BUDGET;
        });
        InterlockedDecrement(&job.lBudgetWaiters);
    }
    job.ullInFlight += ullSize;
    dwIndex = (DWORD)lIndex;
    return TRUE;
}

static void ReleaseBudget(SFX_PACK_JOB& job, ULONGLONG ullSize)
{
    {
        std::lock_guard<std::mutex> guard(job.budgetLock);
        job.ullInFlight -= ullSize;
    }
    if (job.lBudgetWaiters != 0)
        job.budgetFreed.notify_all();
}

static void StopJob(SFX_PACK_JOB& job)
{
    {
        std::lock_guard<std::mutex> guard(job.budgetLock);
        InterlockedExchange(&job.lStop, 1);
    }
    job.budgetFreed.notify_all();
}

// Writes, in order, every entry that stands ready at the head, unless another thread is at it.
// A thread that finds the lock taken leaves: the holder looks at the head again after letting go.
void CSelfExtractor::WriteReadyEntries(CFile& fileOutput, SFX_PACK_JOB& job)
{
    for (;;) {
        if (InterlockedCompareExchange(&job.lWriting, 1, 0) != 0)
            return;
        while (!job.lStop && job.lNextWrite < (LONG)job.slots.size()) {
            DWORD i = (DWORD)job.lNextWrite;
            SFX_PACK_SLOT& slot = job.slots[i];
            LONG lState = InterlockedCompareExchange(&slot.lState, SFX_PACK_SLOT::PENDING, SFX_PACK_SLOT::PENDING);
            if (lState == SFX_PACK_SLOT::PENDING)
                break;
            CSEFile& entry = m_Files[i];
            DWORD dwResult = SFX_ARCHIVE_WRITTEN;
            try {
                if (lState == SFX_PACK_SLOT::BY_WRITER) {
                    dwResult = WriteEntry(fileOutput, entry);
                } else if (lState == SFX_PACK_SLOT::FAILED) {
                    dwResult = slot.dwResult;
                } else if (RecordEntryPlace(entry, fileOutput.GetPosition(), slot.data.size(), slot.dwFileSize)) {
                    fileOutput.Write(slot.data.data(), (UINT)slot.data.size());
                } else {
                    dwResult = SFX_OUTPUT_FILE_ERROR;
                }
            } catch (CFileException* pEx) {
                pEx->Delete();
                dwResult = SFX_OUTPUT_FILE_ERROR;
            } catch (...) {
                dwResult = SFX_OUTPUT_FILE_ERROR;
            }
            std::vector<BYTE>().swap(slot.data);
            ReleaseBudget(job, InFlightSize(entry));
            if (dwResult != SFX_ARCHIVE_WRITTEN) {
                job.dwResult = dwResult;
                job.dwFailed = i;
                StopJob(job);
                break;
            }
            InterlockedIncrement(&job.lNextWrite);
        }
        InterlockedExchange(&job.lWriting, 0);
        // A slot finished while the lock was held may have found it taken: look once more.
        LONG lHead = InterlockedCompareExchange(&job.lNextWrite, 0, 0);
        if (job.lStop || lHead >= (LONG)job.slots.size() ||
            InterlockedCompareExchange(&job.slots[lHead].lState, SFX_PACK_SLOT::PENDING, SFX_PACK_SLOT::PENDING) ==
                SFX_PACK_SLOT::PENDING)
            return;
    }
}

// One thread's share: it compresses the entries it claims into memory and writes what stands
// ready in order.
void CSelfExtractor::PackWorker(CFile& fileOutput, SFX_PACK_JOB& job)
{
    std::unique_ptr<CSelfExtractor> pWorker(new (std::nothrow) CSelfExtractor(m_csProgramPath));
    DWORD i = 0;
    while (ClaimEntry(job, m_Files, i)) {
        SFX_PACK_SLOT& slot = job.slots[i];
        LONG lState = SFX_PACK_SLOT::READY;
        if (m_Files[i].m_dwFileSize > SFX_MEMORY_ENTRY_LIMIT) {
            lState = SFX_PACK_SLOT::BY_WRITER;
        } else if (!pWorker) {
            lState = SFX_PACK_SLOT::FAILED;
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
                lState = SFX_PACK_SLOT::FAILED;
        }
        InterlockedExchange(&slot.lState, lState);
        WriteReadyEntries(fileOutput, job);
    }
    // Whatever is left at the head once this thread stops claiming is written by the last one
    // to finish, which always looks.
    WriteReadyEntries(fileOutput, job);
}

DWORD CSelfExtractor::WriteEntriesInParallel(CFile& fileOutput, DWORD& dwFailed)
{
    SFX_PACK_JOB job;
    job.slots.resize(m_dwCount);
    DWORD dwWorkers = SfxWorkerCount(m_dwCount);

    std::vector<std::thread> workers;
    for (DWORD i = 1; i < dwWorkers; i++) {
        try {
            workers.emplace_back(&CSelfExtractor::PackWorker, this, std::ref(fileOutput), std::ref(job));
        } catch (...) {
            break;   // fewer threads do the same work
        }
    }
    PackWorker(fileOutput, job);
    for (std::thread& worker : workers)
        worker.join();

    if (job.dwResult == SFX_ARCHIVE_WRITTEN && job.lNextWrite != (LONG)m_dwCount) {
        // Not reachable when every thread ran to its end; kept so that a lost entry is never
        // taken for a written one.
        job.dwResult = SFX_OUTPUT_FILE_ERROR;
        job.dwFailed = (DWORD)job.lNextWrite;
    }
    if (job.dwResult != SFX_ARCHIVE_WRITTEN)
        dwFailed = job.dwFailed;
    return job.dwResult;
}
