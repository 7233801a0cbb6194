// Codec transfer benchmark: MemoryTransfer over a simulated codec with no device latency, a
// 128 KB EEPROM written with verification and then read, at 32 bytes per report (Velm) and at one
// (Hesk). Prints the reports sent and received against the protocol's minimum, the device-mutex
// takes, the library's time per report (the simulator's share included), and the time projected
// at one report per millisecond each way (the rows' delays are 0 until a family's configuration
// sets them).
//   firmware_tool.exe [bytes]
#include "bench/BenchTools.h"
#include "firmware/transport/MemoryMap.h"
#include "testbed/codecsim/CodecBench.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

using bench::Now;
using namespace codecsim;

namespace {

struct Counts {
    DWORD out = 0, in = 0;
};

Counts CountReports(const SimCodec& codec)
{
    Counts counts;
    for (const LoggedReport& report : codec.Log())
        (report.output ? counts.out : counts.in)++;
    return counts;
}

void Row(const char* name, int type, DWORD perReport, DWORD bytes)
{
    CodecBench bench(type, 9);
    IQvAudioHidDev* device = bench.Connect();
    if (!device) {
        printf("%s: no device\n", name);
        return;
    }
    std::vector<BYTE> image(bytes);
    for (DWORD i = 0; i < bytes; ++i)
        image[i] = (BYTE)(i * 13 + 1);
    const DWORD reports = (bytes + perReport - 1) / perReport;
    const struct {
        const char* what;
        DWORD direction, options;
        DWORD minOut, minIn;
    } steps[] = {
        {"write+verify", QV_DIRECTION_WRITE, QV_OPTION_VERIFY, 2 * reports, reports},
        {"read", QV_DIRECTION_READ, 0, reports, reports},
    };
    for (const auto& step : steps) {
        bench.codec->ClearLog();
        LONG waitsBefore = bench.system.TimedWaits();
        QvAudioHidDevTransferResult result = {};
        result.recordSize = sizeof(result);
        double start = Now();
        QvAudioHidDevStatus status = device->MemoryTransfer(step.direction, QV_MEMORY_EEPROM, step.options, 0, bytes,
                                                            image.data(), bytes, &result);
        double seconds = Now() - start;
        Counts counts = CountReports(*bench.codec);
        DWORD total = counts.out + counts.in;
        printf("%-5s %-13s status %lu  out %lu (min %lu)  in %lu (min %lu)  mutex takes %ld  %.1f us/report  "
               "projected %.1f s at 1 ms/report\n",
               name, step.what, status, counts.out, step.minOut, counts.in, step.minIn,
               bench.system.TimedWaits() - waitsBefore, total ? seconds * 1e6 / total : 0.0, total / 1000.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const DWORD bytes = argc > 1 ? (DWORD)atol(argv[1]) : 128 * 1024;
    Row("Velm", 1, 32, bytes);
    Row("Hesk", 4, 1, bytes);
    return 0;
}
