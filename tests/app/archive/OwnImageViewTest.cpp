// The program's own end, read to tell whether the run is a package's: every way that read can fail
// or come back short - the file not held, its length unreadable, shorter than a trailer, no view of
// its end, its end locked, fewer bytes than asked - makes the run a package's run that fails, with
// the reason in the log; a read that succeeds leaves a plain program plain. The read is steered
// through its calls table.
#include "app/CSetupApp.h"
#include "app/archive/OwnImageView.h"
#include "app/archive/SelfExtractCodes.h"
#include "foundation/setup/RetValBits.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The real calls are back when the object goes.
struct SteeredOwnImage {
    SteeredOwnImage() { GetOwnImageCalls() = GetRealOwnImageCalls(); }
    ~SteeredOwnImage() { GetOwnImageCalls() = GetRealOwnImageCalls(); }
};

HANDLE NotHeld()
{
    return NULL;
}

BOOL LengthUnreadable(HANDLE, ULONGLONG*)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

BOOL ShorterThanATrailer(HANDLE, ULONGLONG* pullLength)
{
    *pullLength = SFX_TRAILER_SIZE - 1;
    return TRUE;
}

LPVOID NoView(HANDLE, ULONGLONG, SIZE_T)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

// Another program locks the last bytes: nothing of them comes.
BOOL EndLocked(LPCVOID, LPVOID, SIZE_T, SIZE_T* pcbCopied)
{
    *pcbCopied = 0;
    SetLastError(ERROR_LOCK_VIOLATION);
    return FALSE;
}

// The first half comes, then a page that cannot be read.
BOOL ShortRead(LPCVOID pvFrom, LPVOID pvTo, SIZE_T cbSize, SIZE_T* pcbCopied)
{
    memcpy(pvTo, pvFrom, cbSize / 2);
    *pcbCopied = cbSize / 2;
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
}

// The same short copy, reported as a success.
BOOL ShortReadTakenForWhole(LPCVOID pvFrom, LPVOID pvTo, SIZE_T cbSize, SIZE_T* pcbCopied)
{
    memcpy(pvTo, pvFrom, cbSize - 1);
    *pcbCopied = cbSize - 1;
    return TRUE;
}

} // namespace

TEST(OwnImageView, EveryFailedOrShortReadOfTheOwnFileFailsTheRunAsAPackage)
{
    struct Row {
        const char* what;
        std::function<void(OWN_IMAGE_CALLS&)> steer;
        bool fails;
        const char* reason; // in the log
    };
    const Row rows[] = {
        {"not held", [](OWN_IMAGE_CALLS& c) { c.pfnHeldFile = NotHeld; }, true, "is not held"},
        {"length unreadable", [](OWN_IMAGE_CALLS& c) { c.pfnGetLength = LengthUnreadable; }, true,
         "length of the file this program runs from cannot be read, error = 5"},
        {"shorter than a trailer", [](OWN_IMAGE_CALLS& c) { c.pfnGetLength = ShorterThanATrailer; }, true,
         "shorter than a package's trailer"},
        {"no view", [](OWN_IMAGE_CALLS& c) { c.pfnMapView = NoView; }, true, "no view of the end"},
        {"end locked", [](OWN_IMAGE_CALLS& c) { c.pfnCopyFromView = EndLocked; }, true,
         "cannot be read, error = 33"},
        {"short read", [](OWN_IMAGE_CALLS& c) { c.pfnCopyFromView = ShortRead; }, true, "could be read, error = 299"},
        {"short read reported as whole", [](OWN_IMAGE_CALLS& c) { c.pfnCopyFromView = ShortReadTakenForWhole; },
         true, "could be read, error = 0"},
        // The test program carries no package: read whole, it stays a plain program.
        {"read whole", [](OWN_IMAGE_CALLS&) {}, false, "ReadOwnImageTail : "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SteeredOwnImage steered;
        row.steer(GetOwnImageCalls());
        testbed::ScopedRunLog log;
        CSetupApp app;
        app.FindOwnPackage();
        EXPECT_EQ(app.m_bPackedProgram != FALSE, row.fails) << "taken for a package";
        EXPECT_EQ(app.m_bPackageUnheld != FALSE, row.fails) << "its run to fail";
        EXPECT_TRUE(log.Contains(row.reason)) << "the reason is logged";
        if (!row.fails)
            continue;
        // The certificate job: a short run that reads nothing of the folder before it ends.
        app.RunSetupApp("-SCERT -S -ZDISABLE_LOGGING=1");
        EXPECT_EQ(app.m_SetupParms.nRetVal & RETVAL_FAILURE, RETVAL_FAILURE);
        EXPECT_TRUE(log.Contains("own file cannot be held")) << "the run's failure is logged";
        EXPECT_FALSE(log.Contains("CInstall::SelfExtractExtractMode")) << "nothing was extracted";
    }
}
