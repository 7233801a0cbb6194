// Codec transfer benchmark: MemoryTransfer over a simulated codec with no device latency, a
// 128 KB EEPROM written with verification and then read, at 32 bytes per report (Velm) and at one
// (Rusk). Prints the reports sent and received against the protocol's minimum, the device-mutex
// takes, the library's time per report (the simulator's share included), and the time projected
// at one report per millisecond each way (the rows' delays are 0 until a family's configuration
// sets them).
// Then a full update (check, program, verify) of a 128 KB S37 image with the serial number
// protected, on a Hesk and a Velm: the check pass's parse time against a plain read of the file,
// the update's reports against the minimum (single bytes only for records that overlap an ignore
// range) and its time projected at one report per millisecond each way plus the EEPROM delays.
//   firmware_tool.exe [bytes]
#include "bench/BenchTools.h"
#include "firmware/transport/MemoryMap.h"
#include "firmware/patch/PatchLines.h"
#include "firmware/patch/PatchSource.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/codecsim/S37Fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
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

// The layout header and serial descriptor both the EEPROM and the image carry.
std::vector<S37Chunk> LayoutChunks()
{
    std::vector<BYTE> header(17, 0);
    header[0] = 'S';
    header[1] = 3;
    header[2] = 1;
    header[3] = 0x2D;
    header[4] = 0x7E;
    header[15] = 0x80;
    header[16] = 0x01;
    std::vector<BYTE> serial(18, '0');
    serial[0] = 18;
    serial[1] = 3;
    return {{41, header}, {0x180, serial}};
}

void UpdateRow(const char* name, int type, char signature)
{
    const DWORD perRecord = 32;
    std::vector<S37Chunk> chunks = LayoutChunks();
    std::vector<BYTE> image(0x20000 - 0x200 - 0x100);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (BYTE)(i * 7 + 3);
    chunks.push_back({0x200, image});
    chunks.push_back(SignatureChunk(0x1FF00, signature));
    TempTextFile file(L"bench_update.ptc", S37Image(chunks, perRecord));

    CodecBench bench(type, 9);
    for (const S37Chunk& chunk : LayoutChunks())
        for (size_t i = 0; i < chunk.data.size(); ++i)
            bench.codec->eeprom[chunk.address + i] = chunk.data[i];
    IQvAudioHidDev* device = bench.Connect();
    if (!device) {
        printf("%s: no device\n", name);
        return;
    }

    std::vector<std::string> lines;
    double start = Now();
    ReadPatchLines(file.Path(), &lines);
    const double plainRead = Now() - start;
    QvAudioHidDevPatchFileInfo info = {};
    info.recordSize = sizeof(info);
    start = Now();
    QvAudioHidDevStatus status = QvAudioHidDevCheckPatchFile(file.Path(), &info);
    const double check = Now() - start;

    // The minimum: every record in reports of the row's payload, records over the protected
    // bytes one report per byte written; each write report with verification is answered
    // through a read request and its reply.
    DWORD minimum = 0;
    DWORD written = 0;
    for (const S37Chunk& chunk : chunks) {
        for (size_t at = 0; at < chunk.data.size(); at += perRecord) {
            const DWORD first = chunk.address + (DWORD)at;
            const DWORD n = (DWORD)std::min<size_t>(perRecord, chunk.data.size() - at);
            DWORD kept = 0;
            for (DWORD a = first; a < first + n; ++a)
                kept += (a == 43 || a == 56 || a == 57 || a < 3 || (a >= 0x180 && a < 0x180 + 18)) ? 1 : 0;
            const bool split = kept != 0;
            const DWORD reports = split ? n - kept : (n + 31) / 32;
            minimum += 3 * reports;
            written += reports;
        }
    }

    bench.codec->ClearLog();
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    const LONGLONG sleptBefore = bench.system.SleptMs();
    start = Now();
    QvAudioHidDevStatus updated = device->EepromPatch(3, file.Path(), &result);
    const double seconds = Now() - start;
    const Counts counts = CountReports(*bench.codec);
    const DWORD total = counts.out + counts.in;
    const double delays = (bench.system.SleptMs() - sleptBefore) / 1000.0;
    const double projected = total / 1000.0 + delays;
    printf("%-5s update        check %lu  update %lu  failed %lu  parse %.1f ms (plain read %.1f ms, %.2f%% of "
           "projected)  reports %lu (minimum %lu for %lu writes)  %.1f us/report  projected %.1f s "
           "(delays %.1f s)\n",
           name, status, updated, result.TotalNumberOfFailedBytes, check * 1e3, plainRead * 1e3,
           projected > 0 ? check * 100.0 / projected : 0.0, total, minimum, written,
           total ? seconds * 1e6 / total : 0.0, projected, delays);
}

} // namespace

int main(int argc, char** argv)
{
    const DWORD bytes = argc > 1 ? (DWORD)atol(argv[1]) : 128 * 1024;
    Row("Velm", 1, 32, bytes);
    Row("Rusk", 2, 1, bytes);
    UpdateRow("Hesk", 4, '7');
    UpdateRow("Velm", 1, '2');
    return 0;
}
