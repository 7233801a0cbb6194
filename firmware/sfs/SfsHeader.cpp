// Telling the two header layouts apart and taking their fields.
#include "firmware/sfs/SfsHeader.h"

#include "firmware/core/HidLibTrace.h"

#include <string.h>

namespace {

// Checks the magic, then tells the layout by which pair of version and further word holds no
// all-ones value, and copies that layout's version and block positions. The reads reach offset 35,
// so the caller must supply at least 36 bytes.
const DWORD UNSET_WORD = 0xFFFFFFFF;

bool BothSet(const BYTE* header, DWORD first, DWORD second)
{
    return SfsDword(header, first) != UNSET_WORD && SfsDword(header, second) != UNSET_WORD;
}

} // namespace

QvAudioHidDevStatus ParseSfsHeader(const BYTE* header, SfsHeaderInfo* info)
{
    HID_TRACE_SCOPE("ParseSfsHeader");
    if (!header || !info)
        return QVS_INVALID_PARAMETER;
    // Cleared first so that the positions a Tolmer header lacks, and the flag of the other layout,
    // read as zero.
    memset(info, 0, sizeof(*info));
    if (SfsDword(header, SFS_OFFSET_MAGIC) != SFS_MAGIC_HEADER) {
        HidLibTrace(HIDTRACE_SFS, "No SFS header magic");
        return QVS_BRIX_INVALID_IMAGE;
    }
    // Ferlo has to be tried first: its positions 2 to 5 lie at offsets 16 to 23, just where the
    // Tolmer pair is read, and could pass for one.
    if (BothSet(header, SFS_OFFSET_FERLO_VERSION, SFS_OFFSET_FERLO_WORD)) {
        info->ferlo = 1;
        info->version = SfsDword(header, SFS_OFFSET_FERLO_VERSION);
        for (DWORD i = 0; i < SFS_HEADER_POSITIONS; ++i)
            info->positions[i] = SfsWord(header, SFS_OFFSET_FERLO_POSITIONS + 2 * i);
    } else if (BothSet(header, SFS_OFFSET_TOLMER_VERSION, SFS_OFFSET_TOLMER_WORD)) {
        info->tolmer = 1;
        info->version = SfsDword(header, SFS_OFFSET_TOLMER_VERSION);
        for (DWORD i = 0; i < ARRAYSIZE(SFS_TOLMER_POSITION_OFFSETS); ++i)
            info->positions[i] = SfsWord(header, SFS_TOLMER_POSITION_OFFSETS[i]);
    } else {
        HidLibTrace(HIDTRACE_SFS, "SFS header of neither layout");
        return QVS_BRIX_INVALID_IMAGE;
    }
    HidLibTraceF(HIDTRACE_SFS, "SFS header: %s layout, version 0x%lX", info->ferlo ? "Ferlo" : "Tolmer",
                 info->version);
    return QVS_OK;
}
