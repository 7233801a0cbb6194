// The patch tests' common ground: the library-wide patch state starts and ends fresh, and helpers
// to run an analysis and to read the ignore ranges in force.
#pragma once

#include "firmware/core/IQvAudioHidDev.h"
#include "firmware/patch/QvAudioHidDevPatchFileInfo.h"
#include "firmware/patch/QvPatchState.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/codecsim/S37Fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

class PatchTest : public testing::Test {
protected:
    void SetUp() override { QvPatchStateReset(); }
    void TearDown() override { QvPatchStateReset(); }
};

typedef std::set<std::tuple<DWORD, DWORD, DWORD>> RangeSet;  // first, last, tag

inline RangeSet RangesInForce()
{
    RangeSet ranges;
    for (const QvIgnoreRange& range : PatchState().ranges)
        if (range.used)
            ranges.insert(std::make_tuple(range.first, range.last, range.tag));
    return ranges;
}

inline QvAudioHidDevStatus Analyse(IQvAudioHidDev* device, const wchar_t* path, QvAudioHidDevPatchFileInfo* info)
{
    *info = QvAudioHidDevPatchFileInfo();
    info->recordSize = sizeof(*info);
    return device->ApplyPatch(0, 0, path, nullptr, 0, reinterpret_cast<QvAudioHidDevTransferResult*>(info));
}

inline QvAudioHidDevTransferResult FreshResult()
{
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    return result;
}

// Output reports that wrote to the codec's EEPROM (the counted header's write bit).
inline size_t EepromWriteReports(const codecsim::SimCodec& codec)
{
    size_t writes = 0;
    for (const codecsim::LoggedReport& report : codec.Log())
        if (report.output && report.bytes.size() > 1 && (report.bytes[1] & 0x40) && (report.bytes[1] & 0x20))
            ++writes;
    return writes;
}
