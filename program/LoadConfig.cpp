// The load-configuration record of the shipped programs (Setup.exe and the helper programs it
// carries). Its one field that matters here is DependentLoadFlags: Windows 10 (1607 and later)
// then takes every library the program imports, and every library those import in turn, from the
// system folder alone. The program often runs elevated from a download folder, where a planted
// library of a system library's name would otherwise be found first.
//
// The record is linked as an object of each program (cmake/LoadConfig.cmake); the linker does not
// point the image's load-configuration directory at it, so the step after the link does. The
// record's layout is the loader's, which differs between the 32-bit and the 64-bit image only in
// the width and order of a few fields; the record's size names the fields the loader reads.
#include <windows.h>

#include <cstddef>

namespace {

struct LOAD_CONFIG_RECORD {
    DWORD dwSize;
    DWORD dwTimeDateStamp;
    WORD wMajorVersion;
    WORD wMinorVersion;
    DWORD dwGlobalFlagsClear;
    DWORD dwGlobalFlagsSet;
    DWORD dwCriticalSectionDefaultTimeout;
    ULONG_PTR ulDeCommitFreeBlockThreshold;
    ULONG_PTR ulDeCommitTotalFreeThreshold;
    ULONG_PTR ulLockPrefixTable;
    ULONG_PTR ulMaximumAllocationSize;
    ULONG_PTR ulVirtualMemoryThreshold;
#ifdef _WIN64
    ULONG_PTR ulProcessAffinityMask;
    DWORD dwProcessHeapFlags;
#else
    DWORD dwProcessHeapFlags;
    ULONG_PTR ulProcessAffinityMask;
#endif
    WORD wDependentLoadFlags;
    WORD wReserved;
    ULONG_PTR ulEditList;
    ULONG_PTR ulSecurityCookie;
    ULONG_PTR ulSEHandlerTable;
    ULONG_PTR ulSEHandlerCount;
};

// Where the loader looks for the flags in each image kind.
static_assert(offsetof(LOAD_CONFIG_RECORD, wDependentLoadFlags) == (sizeof(void*) == 8 ? 0x4C : 0x34),
              "the flags lie where the loader reads them");
static_assert(sizeof(LOAD_CONFIG_RECORD) == (sizeof(void*) == 8 ? 0x70 : 0x48), "the record's size");

} // namespace

// The name the loader's record goes by in every Windows program; nothing in the program reads it.
extern "C" const LOAD_CONFIG_RECORD _load_config_used;
extern "C" const LOAD_CONFIG_RECORD _load_config_used = {
    sizeof(LOAD_CONFIG_RECORD), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, LOAD_LIBRARY_SEARCH_SYSTEM32, 0, 0, 0, 0, 0};
