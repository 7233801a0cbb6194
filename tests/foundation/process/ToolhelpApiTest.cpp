/*
 * Calls each function of the table used when the snapshot functions cannot be had, and checks that
 * each fails as the real one would: an invalid handle for the snapshot, FALSE for the walks.
 */
#include "foundation/process/ToolhelpApi.h"

#include <gtest/gtest.h>

TEST(ToolhelpApi, WithoutTheLoaderEverySnapshotCallAnswersAsMissing)
{
    const TOOLHELP_API_TABLE& missing = GetMissingToolhelpApi();
    PROCESSENTRY32 pe{};
    // The real functions demand the structure size beforehand, so the test fills it in as any
    // caller would.
    pe.dwSize = sizeof pe;
    MODULEENTRY32 me{};
    me.dwSize = sizeof me;
    EXPECT_EQ(missing.pfnCreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(missing.pfnProcess32First(INVALID_HANDLE_VALUE, &pe));
    EXPECT_FALSE(missing.pfnProcess32Next(INVALID_HANDLE_VALUE, &pe));
    EXPECT_FALSE(missing.pfnModule32First(INVALID_HANDLE_VALUE, &me));
    EXPECT_FALSE(missing.pfnModule32Next(INVALID_HANDLE_VALUE, &me));
}
