// SFS update benchmark: the A/B update (write and verify) of a full two-partition image on the
// simulated Kesh with no device latency, for a 1 MB and an 8 MB flash, against a reference run in
// the same process that writes and reads back the same blocks with bare block operations (the
// least the library can send for them). Prints commands and polls per 4096-byte block against
// the protocol's minimum, the tunnel opens, library time per command (the simulator's share
// included), the ratio to the reference, and the time projected at one report per millisecond
// each way.
//   sfs_update_tool.exe
#include "bench/BenchTools.h"
#include "firmware/kesh/QvAudioHidDevKesh.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/codecsim/S37Fixture.h"
#include "testbed/codecsim/SfsImageFixture.h"
#include "testbed/codecsim/SimKeshFlash.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <vector>

using bench::Now;
using namespace codecsim;

namespace {

const DWORD BLOCK = 4096;
// The protocol's least per block: erase, 4096 bytes in data commands of 48, commit; a fetch and
// replies of 13 words for the read back. Each command at least one poll.
const DWORD MIN_WRITE_COMMANDS = 1 + (BLOCK + 47) / 48 + 1;
const DWORD MIN_READ_COMMANDS = 1 + (BLOCK / 4 + 12) / 13;

// Two partitions filling the flash: headers, partitions of (blocks - 4) / 2 from block 2, one
// protected file block and the end block.
SfsImageBuilder FullImage(DWORD blocks)
{
    const WORD part = (WORD)((blocks - 4) / 2);
    SfsHeaderSpec header0;
    header0.version = 0x30000;
    header0.sfsSize = (WORD)blocks;
    header0.twoPartitions = true;
    header0.rangeFirst = 2;
    header0.rangeLast = (WORD)(2 + 2 * part - 1);
    header0.positions = {3, 0, 4, 0xFFFF};
    SfsHeaderSpec header1 = header0;
    header1.rangeFirst = (WORD)(2 + part);
    header1.positions = {(WORD)(3 + part), 0, (WORD)(4 + part), 0xFFFF};
    SfsImageBuilder image(blocks);
    image.Header(0, header0).Header(1, header1);
    for (DWORD at : {2u, 2u + part})
        image.Region(at, 'M', part).Region(at + 1, 'J', 1).Region(at + 2, 'L', 1).Region(at + 3, 'J', part - 4)
            .Region(at + part - 1, 'K', 1);
    image.Region(blocks - 2, 'F', 1, 0x61).Region(blocks - 1, 'O', 1);
    return image;
}

struct Run {
    double seconds = 0;
    DWORD commands = 0;
    DWORD polls = 0;
    DWORD opens = 0;
};

Run Measure(SimKeshFlash& kesh, DWORD pollsBefore, DWORD opensBefore, double start)
{
    Run run;
    run.seconds = Now() - start;
    run.commands = (DWORD)kesh.Commands().size();
    run.polls = kesh.Polls() - pollsBefore;
    run.opens = kesh.TunnelOpens() - opensBefore;
    return run;
}

void Row(DWORD flashBytes, DWORD flashId)
{
    const DWORD blocks = flashBytes / BLOCK;
    const SfsImageBuilder image = FullImage(blocks);
    TempTextFile file(L"bench_sfs_update.sfs", image.Text());

    // The update, from a flash whose partition 0 is active.
    auto kesh = std::make_shared<SimKeshFlash>(flashBytes, flashId);
    memcpy(kesh->flash.data(), image.Bytes().data(), image.Bytes().size());
    const DWORD temp = 0x40534653;
    memcpy(&kesh->flash[BLOCK], &temp, 4);
    CodecBench bench(kesh);
    QvAudioHidDevKesh* device = static_cast<QvAudioHidDevKesh*>(static_cast<QvAudioHidDevice*>(bench.Connect()));
    if (!device) {
        printf("no device\n");
        return;
    }
    kesh->ClearCommands();
    DWORD polls = kesh->Polls(), opens = kesh->TunnelOpens();
    double start = Now();
    QvAudioHidDevTransferResult result = {};
    result.recordSize = sizeof(result);
    const QvAudioHidDevStatus status = device->EepromPatch(3, file.Path(), &result);
    const Run update = Measure(*kesh, polls, opens, start);
    // Blocks written and verified: partition 1's header and its partition.
    const DWORD moved = 1 + (blocks - 4) / 2;

    // The reference: the same blocks written and read back with the bare block operations.
    kesh->ClearCommands();
    polls = kesh->Polls();
    opens = kesh->TunnelOpens();
    std::vector<BYTE> back(BLOCK);
    start = Now();
    DWORD size = BLOCK;
    device->SpimemOpen(&size, 1024);
    device->SpimemProtect(0);
    // Partition 1's header, then the image's partition moved to partition 1.
    const DWORD part = (blocks - 4) / 2;
    for (DWORD i = 0; i < moved; ++i) {
        const DWORD source = i == 0 ? 1 : 1 + i;
        const DWORD target = i == 0 ? 1 : part + 1 + i;
        device->SpimemWriteBlock(target, image.Bytes().data() + source * BLOCK, BLOCK, nullptr);
        device->SpimemRead(target * BLOCK, BLOCK, back.data(), BLOCK, nullptr);
    }
    device->SpimemProtect(1);
    device->SpimemClose();
    const Run reference = Measure(*kesh, polls, opens, start);

    const DWORD minimum = MIN_WRITE_COMMANDS + MIN_READ_COMMANDS;
    printf("%4lu KB flash: status %lu, failed %lu, %lu blocks moved, %lu tunnel open(s)\n", flashBytes / 1024, status,
           result.TotalNumberOfFailedBytes, moved, update.opens);
    printf("  update:    %.1f commands and %.1f polls per block (minimum %lu each), %.2f us per command\n",
           (double)update.commands / moved, (double)update.polls / moved, minimum,
           update.seconds * 1e6 / update.commands);
    printf("  reference: %.1f commands and %.1f polls per block, %.2f us per command\n",
           (double)reference.commands / moved, (double)reference.polls / moved,
           reference.seconds * 1e6 / reference.commands);
    printf("  ratio to the reference: time %.2f, commands %.3f; at one report per ms each way: %.1f s\n",
           update.seconds / reference.seconds, (double)update.commands / reference.commands,
           (update.commands + update.polls) / 1000.0);
}

} // namespace

int main()
{
    printf("SFS A/B update (write and verify) of a full image, zero device latency\n");
    Row(1024 * 1024, 0x1440C8);
    Row(8 * 1024 * 1024, 0x481F);
    return 0;
}
