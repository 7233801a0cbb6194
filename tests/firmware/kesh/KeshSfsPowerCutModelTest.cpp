// Every flash state that power cuts during this program's updates can leave, explored on the
// simulated flash: from each start state, every image kind's update, whole and cut at any of its
// flash commands (the command whole, cut after 2 bytes, or after half a block), up to two cuts
// in a row. At every state the chip boots a whole firmware, old or new, or nothing only where the
// update started on a flash of one header block (I1); and every image kind then applies where
// some order of writing keeps I1, and is refused before any flash command with the status of the
// action refused and the line that says why where none does (I2). Which of the two a state asks
// for the model works out itself, from the blocks of the firmwares behind the headers and of the
// image, not from the update's answer.
//
// An update's flash commands depend only on what it reads of the flash before writing there (the
// heads of the header blocks, the head of the block that closes the populated area). So one
// update in the simulator, its commands and reads kept, serves every state that holds the same
// bytes where it read, and the states a cut leaves are its commands replayed, the last one cut,
// by the simulated flash's own code.
#include "tests/firmware/kesh/KeshFlashFixture.h"
#include "tests/firmware/kesh/KeshSfsImages.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/sfs/SfsUpdatePlan.h"
#include "testbed/codecsim/S37Fixture.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>

using namespace codecsim;
using namespace keshimages;

namespace {

const DWORD BLOCK = SfsImageBuilder::BLOCK_BYTES;
// The drawings' blocks and the wide flash's SFS: no update writes behind them.
const DWORD BLOCKS = 20;
const DWORD HEADER_PREFIX = 64;  // what the flash's state is read from
const size_t REPORTED = 12;      // failures told in full, per kind; all are counted

// The blocks a firmware of each layout stands on behind its header, and where the update takes
// each from in its image: an A/B header its partition (partition 1 from the image's partition
// 0), a one-partition header its partition, the old format every block before its end block.
// The end block is no firmware's, for every layout alike (the premise at the top of
// SfsUpdatePlan.cpp): a header boots without it. A wide A/B flash's partitions are 8 blocks, so
// an image of one header lies in its partition 0 and strategies 8 and 7 run on it; a narrow
// one's are 5, so the A/B image's partitions straddle both of the flash's.
enum Layout { AB, WIDE_AB, NARROW_AB, ONE_PARTITION, OLD_FORMAT };
// The drawings of one header: the protected file of the one-partition image, and the end block.
const DWORD ONE_HEADER_FILE = 8, ONE_HEADER_END = 9;

DWORD PartitionBlocks(Layout layout)
{
    return layout == WIDE_AB ? 8 : layout == NARROW_AB ? 5 : 6;
}

std::vector<std::pair<DWORD, DWORD>> Behind(Layout layout, DWORD header, bool fromImage)
{
    std::vector<std::pair<DWORD, DWORD>> blocks = {{header, header}};
    if (layout == AB || layout == WIDE_AB || layout == NARROW_AB) {
        const DWORD size = PartitionBlocks(layout);
        for (DWORD i = 0; i < size; ++i)
            blocks.push_back({2 + size * header + i, (fromImage ? 2 : 2 + size * header) + i});
    } else {
        for (DWORD block = 2; block < ONE_HEADER_END; ++block)
            if (layout == OLD_FORMAT || block != ONE_HEADER_FILE)
                blocks.push_back({block, block});
    }
    return blocks;
}

const QvAudioHidDevStatus OK = QVS_OK, WRITE = QVS_BRIX_SPI_WRITE, INVALIDATE = QVS_BRIX_SPI_INVALIDATE;

// Each start state with the strategy and the status each image kind's update gives there, in the
// kinds' order. The statuses are what the model works out for itself as well; written here they
// fail a test when the premise changes in the planner or in the model alone. On the A/B flash the
// one-partition image applies wherever header 1 is valid over a whole firmware (header 0 and its
// partition, validate 0, invalidate 1, then the end block); with partition 0 active header 1 is
// not valid (52). The old format's file block 8 lies in partition 1: no order keeps it (51).
const struct StartState {
    const char* name;
    SfsImageBuilder flash;
    Layout layout;
    DWORD strategies[3];
    QvAudioHidDevStatus statuses[3];
} START_STATES[] = {
    {"A/B, partition 0 active", AbFlash(0), AB, {9, 8, 7}, {OK, INVALIDATE, INVALIDATE}},
    {"A/B, partition 1 active", AbFlash(1), AB, {9, 8, 7}, {OK, OK, WRITE}},
    {"A/B, both headers valid", Older(AbImage()), AB, {9, 8, 7}, {OK, OK, WRITE}},
    {"A/B, block 0 erased", Block0ErasedFlash(), AB, {9, 8, 7}, {OK, OK, WRITE}},
    // A cut just after strategy 8 or 7 made header 0 valid on partition 1's flash leaves a header
    // of one header block in block 0 and a valid one in block 1.
    {"wide A/B, partition 0 active", WideAbFlash(0), WIDE_AB, {10, 8, 7}, {WRITE, INVALIDATE, INVALIDATE}},
    {"wide A/B, partition 1 active", WideAbFlash(1), WIDE_AB, {10, 8, 7}, {OK, OK, OK}},
    {"narrow A/B, partition 0 active", ResizedAbFlash(0), NARROW_AB, {10, 8, 7}, {OK, INVALIDATE, INVALIDATE}},
    {"narrow A/B, partition 1 active", ResizedAbFlash(1), NARROW_AB, {10, 8, 7}, {INVALIDATE, WRITE, WRITE}},
    {"one partition", SingleFlash(), ONE_PARTITION, {6, 5, 4}, {OK, OK, OK}},
    {"old format", Older(OldFormatImage()), OLD_FORMAT, {3, 2, 1}, {OK, OK, OK}},
};

const struct ImageKind {
    const char* name;
    SfsImageBuilder image;
    Layout layout;
    DWORD end;  // the end block, which every update but the A/B one (9) writes to the same block
} IMAGE_KINDS[] = {
    {"A/B", AbImage(), AB, 15},
    {"one partition", SingleImage(), ONE_PARTITION, ONE_HEADER_END},
    {"old format", OldFormatImage(), OLD_FORMAT, ONE_HEADER_END},
};
const DWORD KINDS = ARRAYSIZE(IMAGE_KINDS);

// Whole commands, then cut after 2 bytes (half a magic) and after half a block.
const DWORD CUT_KEEPS[] = {FOREVER, 2, BLOCK / 2};

typedef std::array<int, BLOCKS> State;  // each block's contents, by number

struct StateHash {
    size_t operator()(const State& state) const
    {
        size_t hash = 0;
        for (int block : state)
            hash = hash * 1000003u + (size_t)block;
        return hash;
    }
};

// Block contents and flash commands numbered once; a command's effect on a block worked out once.
class BlockTable {
public:
    int Block(const BYTE* bytes)
    {
        const std::string key(bytes, bytes + BLOCK);
        auto found = m_ids.find(key);
        if (found != m_ids.end())
            return found->second;
        m_blocks.push_back(key);
        m_prefixes.push_back(-1);
        return m_ids[key] = (int)m_blocks.size() - 1;
    }
    const BYTE* Bytes(int block) const { return (const BYTE*)m_blocks[block].data(); }
    DWORD Magic(int block) const { return SfsDword(Bytes(block), SFS_OFFSET_MAGIC); }

    // A command within one block, its address taken within the block.
    int Work(const KeshFlashWork& work)
    {
        KeshFlashWork within = work;
        within.address %= BLOCK;
        const std::string key = std::string(1, work.erase ? 'E' : 'P') + std::to_string(within.address) + ":" +
                                std::string(work.data.begin(), work.data.end());
        auto found = m_workIds.find(key);
        if (found != m_workIds.end())
            return found->second;
        m_works.push_back(within);
        return m_workIds[key] = (int)m_works.size() - 1;
    }
    DWORD WorkBytes(int work) const { return m_works[work].Bytes(); }

    // The block after the first `done` bytes of the command.
    int After(int block, int work, DWORD done)
    {
        const unsigned long long key = ((unsigned long long)block << 34) | ((unsigned long long)work << 13) | done;
        auto found = m_after.find(key);
        if (found != m_after.end())
            return found->second;
        std::string bytes = m_blocks[block];
        const KeshFlashWork& w = m_works[work];
        w.Apply((BYTE*)&bytes[w.address], done);
        const int after = Block((const BYTE*)bytes.data());
        m_after[key] = after;
        return after;
    }

    // What every update reads of a header block: its first bytes.
    int Prefix(int block)
    {
        int& prefix = m_prefixes[block];
        if (prefix < 0) {
            const std::string key = m_blocks[block].substr(0, HEADER_PREFIX);
            auto found = m_prefixIds.find(key);
            prefix = found != m_prefixIds.end() ? found->second : (m_prefixIds[key] = (int)m_prefixIds.size());
        }
        return prefix;
    }

private:
    std::unordered_map<std::string, int> m_ids, m_workIds, m_prefixIds;
    std::vector<std::string> m_blocks;
    std::vector<int> m_prefixes;
    std::vector<KeshFlashWork> m_works;
    std::unordered_map<unsigned long long, int> m_after;
};

// An update as the simulator ran it: its status, the strategy it reported, whether it said why it
// refused, and its flash commands.
struct UpdateRun {
    QvAudioHidDevStatus status;
    DWORD strategy;
    bool advised;
    std::vector<std::pair<DWORD, int>> commands;  // block, command
    // What it read before writing there: address and bytes.
    std::vector<std::pair<DWORD, std::string>> inputs;
};

std::vector<std::string>* g_lines = nullptr;

void KeepLine(ULONG_PTR, const char* line)
{
    if (g_lines)
        g_lines->push_back(line);
}

class PowerCutModel {
public:
    PowerCutModel()
    {
        for (const ImageKind& kind : IMAGE_KINDS)
            m_files.emplace_back(new TempTextFile(
                (L"model_" + std::to_wstring(m_files.size()) + L".sfs").c_str(), kind.image.Text()));
        // The firmwares a header may stand over: each start state's and each image kind's.
        for (const StartState& start : START_STATES)
            for (DWORD header = 0; header < SFS_HEADER_BLOCKS; ++header)
                AddFirmware(start.flash, start.layout, header, false, -1);
        for (DWORD kind = 0; kind < KINDS; ++kind) {
            for (DWORD header = 0; header < (IMAGE_KINDS[kind].layout == AB ? 2u : 1u); ++header)
                AddFirmware(IMAGE_KINDS[kind].image, IMAGE_KINDS[kind].layout, header, true, (int)kind);
            m_ends.push_back(m_table.Block(IMAGE_KINDS[kind].image.Bytes().data() + IMAGE_KINDS[kind].end * BLOCK));
        }
        m_sink = HidLibSetTraceSink(KeepLine, 0);
        m_mask = HidLibSetTraceMask(HIDTRACE_SFS);
        g_lines = &m_lines;
    }
    ~PowerCutModel()
    {
        g_lines = nullptr;
        HidLibSetTraceSink(m_sink, 0);
        HidLibSetTraceMask(m_mask);
    }

    void Explore()
    {
        std::deque<State> queues[3];
        const std::vector<BYTE> erased(BLOCK, 0xFF);
        m_erased = m_table.Block(erased.data());
        for (const StartState& start : START_STATES) {
            const State state = StateOf(start.flash);
            m_paths[state] = start.name;
            m_budget[state] = 2;
            queues[2].push_back(state);
            for (DWORD kind = 0; kind < KINDS; ++kind) {
                const UpdateRun& run = Run(state, kind);
                const std::string at = std::string(start.name) + ", " + IMAGE_KINDS[kind].name + " image";
                EXPECT_EQ(start.strategies[kind], run.strategy) << at;
                EXPECT_EQ(start.statuses[kind], run.status) << at;
            }
        }
        for (int budget = 2; budget >= 0; --budget)
            while (!queues[budget].empty()) {
                const State state = queues[budget].front();
                queues[budget].pop_front();
                if (m_budget[state] != budget)
                    continue;  // reached again with more cuts left: explored there
                if (m_checked.insert({state, true}).second)
                    Check(state);
                for (DWORD kind = 0; kind < KINDS; ++kind)
                    Successors(state, kind, budget, queues);
            }
    }

    size_t States() const { return m_budget.size(); }
    size_t Transitions() const { return m_transitions; }
    size_t Runs() const { return m_runCount; }
    // States of a header of one header block in block 0 and a valid header in block 1.
    size_t OneHeaderOverSecond() const { return m_oneHeaderOverSecond; }
    size_t BrokenI1() const { return m_brokenI1; }
    size_t BrokenI2() const { return m_brokenI2; }
    // States where no order keeps I1 for the image kind, so the model asks for its refusal.
    size_t Refused(DWORD kind) const { return m_refused[kind]; }

private:
    struct Firmware {
        std::string name;
        DWORD header;
        int kind;  // the image kind's, or -1 for a start state's
        std::vector<std::pair<DWORD, int>> blocks;  // flash block, contents
    };

    void AddFirmware(const SfsImageBuilder& drawing, Layout layout, DWORD header, bool fromImage, int kind)
    {
        if (!fromImage && SfsDword(drawing.Bytes().data() + header * BLOCK, SFS_OFFSET_MAGIC) != SFS_MAGIC_HEADER)
            return;
        Firmware firmware = {std::string(kind >= 0 ? IMAGE_KINDS[kind].name : "a start state's") + " firmware",
                             header, kind, {}};
        // Blocks behind the drawing are erased, as the flash's are.
        std::vector<BYTE> bytes(BLOCKS * BLOCK, 0xFF);
        std::copy(drawing.Bytes().begin(), drawing.Bytes().end(), bytes.begin());
        for (const auto& block : Behind(layout, header, fromImage))
            firmware.blocks.push_back({block.first, m_table.Block(&bytes[block.second * BLOCK])});
        m_firmwares.push_back(firmware);
    }

    State StateOf(const SfsImageBuilder& drawing)
    {
        std::vector<BYTE> bytes(BLOCKS * BLOCK, 0xFF);
        std::copy(drawing.Bytes().begin(), drawing.Bytes().end(), bytes.begin());
        State state;
        for (DWORD block = 0; block < BLOCKS; ++block)
            state[block] = m_table.Block(&bytes[block * BLOCK]);
        return state;
    }

    State StateWithout1(State state)
    {
        state[1] = m_erased;
        return state;
    }
    bool Valid(const State& state, DWORD header) const { return m_table.Magic(state[header]) == SFS_MAGIC_HEADER; }
    DWORD Booted(const State& state) const { return Valid(state, 0) ? 0 : Valid(state, 1) ? 1 : SFS_HEADER_BLOCKS; }
    // Block 1 holds a header, or block 0's says there are two partitions.
    bool TwoHeaderBlocks(const State& state) const
    {
        return Valid(state, 1) ||
               (Valid(state, 0) && SfsDword(m_table.Bytes(state[0]), SFS_OFFSET_TWO_PARTITIONS) == 1);
    }
    // The firmware the chip boots, whole: its name, or null.
    const Firmware* BootedFirmware(const State& state, int kind) const
    {
        return WholeFirmware(state, Booted(state), kind);
    }
    // A whole firmware behind the header's block (of the image kind given, or any), or null.
    const Firmware* WholeFirmware(const State& state, DWORD header, int kind) const
    {
        for (const Firmware& firmware : m_firmwares) {
            if (firmware.header != header || (kind >= 0 && firmware.kind != kind))
                continue;
            bool whole = true;
            for (const auto& block : firmware.blocks)
                whole = whole && state[block.first] == block.second;
            if (whole)
                return &firmware;
        }
        return nullptr;
    }

    // The blocks the image kind's firmware behind the header stands on; empty when it has none.
    std::vector<DWORD> ImageBlocks(DWORD kind, DWORD header) const
    {
        std::vector<DWORD> blocks;
        for (const Firmware& firmware : m_firmwares)
            if (firmware.kind == (int)kind && firmware.header == header)
                for (const auto& block : firmware.blocks)
                    blocks.push_back(block.first);
        return blocks;
    }
    static bool Clear(const std::vector<DWORD>& blocks, const Firmware* firmware)
    {
        for (const auto& block : firmware->blocks)
            if (std::find(blocks.begin(), blocks.end(), block.first) != blocks.end())
                return false;
        return true;
    }

    // What I2 asks of the image kind's update on a flash of two header blocks, worked out from
    // the firmware the chip boots, the other header's (when it is valid over a whole one) and the
    // image's blocks alone: whether an order of writing keeps I1 and ends with the chip booting
    // the image, and else the status the refusal must give. The chip boots header 0 while it is
    // valid; a header is made valid again only over blocks written for it (never over what an
    // earlier update left); while the booted header is rewritten the other one must be valid over
    // a whole firmware.
    //   A/B image, header 0 booted: its partition 1 clear of the booted firmware (written and made
    //     valid first), or header 1 valid and the image's partition 0 clear of header 1's
    //     firmware (header 0 taken away first). Else the own order's first write, of partition 1
    //     into the booted firmware, is refused: 51.
    //   A/B image, header 1 booted (header 0 not valid): header 1 can only go once header 0 is
    //     valid again, so the image's partition 0 lies clear of the booted firmware. Else the own
    //     order's invalidate of header 1 leaves none: 52.
    //   Image of one header: header 0 is rewritten, so header 1 stays valid over a whole firmware
    //     that the image lies clear of. Else the invalidate of header 0 leaves none (52) or a write
    //     reaches into the firmware behind header 1 (51).
    QvAudioHidDevStatus Refusal(const State& state, DWORD kind) const
    {
        const DWORD booted = Booted(state);
        const Firmware* bootedFirmware = BootedFirmware(state, -1);
        const Firmware* other = booted == 0 && Valid(state, 1) ? WholeFirmware(state, 1, -1) : nullptr;
        const std::vector<DWORD> partition0 = ImageBlocks(kind, 0);
        if (IMAGE_KINDS[kind].layout == AB) {
            const std::vector<DWORD> partition1 = ImageBlocks(kind, 1);
            if (booted == 1)
                return Clear(partition0, bootedFirmware) ? QVS_OK : QVS_BRIX_SPI_INVALIDATE;
            const bool partition1First = Clear(partition1, bootedFirmware);
            const bool partition0First = other && Clear(partition0, other);
            return partition1First || partition0First ? QVS_OK : QVS_BRIX_SPI_WRITE;
        }
        const Firmware* header1 = booted == 1 ? bootedFirmware : other;
        if (!header1)
            return QVS_BRIX_SPI_INVALIDATE;
        return Clear(partition0, header1) ? QVS_OK : QVS_BRIX_SPI_WRITE;
    }

    bool Holds(const State& state, const std::pair<DWORD, std::string>& input) const
    {
        const BYTE* bytes = m_table.Bytes(state[input.first / BLOCK]) + input.first % BLOCK;
        return memcmp(bytes, input.second.data(), input.second.size()) == 0;
    }

    const UpdateRun& Run(const State& state, DWORD kind)
    {
        std::deque<UpdateRun>& runs =
            m_runs[{(int)kind, m_table.Prefix(state[0]), m_table.Prefix(state[1])}];
        for (const UpdateRun& run : runs)
            if (std::all_of(run.inputs.begin(), run.inputs.end(),
                            [&](const std::pair<DWORD, std::string>& input) { return Holds(state, input); }))
                return run;
        ++m_runCount;

        KeshFlashRig rig;
        for (DWORD block = 0; block < BLOCKS; ++block)
            memcpy(&rig.kesh->flash[block * BLOCK], m_table.Bytes(state[block]), BLOCK);
        UpdateRun run = {QVS_OK, 0, false, {}};
        QvAudioHidDevKesh* device = rig.Connect();
        EXPECT_NE(nullptr, device);
        m_lines.clear();
        run.status = device ? device->EepromPatch(QV_PATCH_PROGRAM | QV_PATCH_VERIFY, m_files[kind]->Path(), nullptr)
                            : QVS_NULL_POINTER;
        const char* advice = SfsRefusalAdvice(run.status);
        for (const std::string& line : m_lines) {
            const size_t type = line.find("Upgrade type ");
            if (type != std::string::npos)
                sscanf(line.c_str() + type, "Upgrade type %lu", &run.strategy);
            run.advised = run.advised || (advice && line.find(advice) != std::string::npos);
        }
        for (const KeshFlashWork& work : rig.kesh->Journal()) {
            EXPECT_LE(work.address % BLOCK + work.Bytes(), BLOCK);
            EXPECT_LT(work.address / BLOCK, BLOCKS);
            run.commands.push_back({work.address / BLOCK, m_table.Work(work)});
        }
        // A read of a block the update erased before is its own doing.
        const std::vector<KeshFlashWork>& journal = rig.kesh->Journal();
        for (const KeshFlashFetch& fetch : rig.kesh->Fetches()) {
            EXPECT_LE(fetch.address % BLOCK + fetch.length, BLOCK);
            bool erased = false;
            for (DWORD i = 0; i < fetch.commandsBefore && i < journal.size(); ++i)
                erased = erased || (journal[i].erase && journal[i].address / BLOCK == fetch.address / BLOCK);
            if (!erased && fetch.address / BLOCK < BLOCKS)
                run.inputs.push_back({fetch.address, std::string((const char*)m_table.Bytes(state[fetch.address / BLOCK]) +
                                                                      fetch.address % BLOCK,
                                                                  fetch.length)});
        }
        runs.push_back(run);
        return runs.back();
    }

    // I1, and I2 for each image kind.
    void Check(const State& state)
    {
        const std::string& path = m_paths[state];
        if (Valid(state, 0) && Valid(state, 1) && !TwoHeaderBlocks(StateWithout1(state)))
            ++m_oneHeaderOverSecond;
        if (Booted(state) != SFS_HEADER_BLOCKS && !BootedFirmware(state, -1))
            Broken(m_brokenI1, "I1: the chip boots header " + std::to_string(Booted(state)) +
                                   " over a firmware that is not whole, after " + path);
        for (DWORD kind = 0; kind < KINDS; ++kind) {
            const UpdateRun& run = Run(state, kind);
            const std::string at = std::string(IMAGE_KINDS[kind].name) + " image, strategy " +
                                   std::to_string(run.strategy) + ", status " + std::to_string(run.status) +
                                   ", after " + path;
            if (Booted(state) == SFS_HEADER_BLOCKS) {
                // Nothing to read the flash's state from: refused, and said so.
                if (run.status != QVS_BRIX_CORRUPT_FS || !run.commands.empty() || !run.advised)
                    Broken(m_brokenI2, "I2: a flash without a valid header: " + at);
                continue;
            }
            // A state that broke I1 is counted there: what its updates should do is not defined.
            if (!BootedFirmware(state, -1))
                continue;
            // A flash of one header block has no other header to keep: every kind applies.
            const QvAudioHidDevStatus refusal = TwoHeaderBlocks(state) ? Refusal(state, kind) : QVS_OK;
            if (refusal == QVS_OK) {
                State after = state;
                for (const auto& command : run.commands)
                    after[command.first] = m_table.After(after[command.first], command.second,
                                                         m_table.WorkBytes(command.second));
                // Applied: the chip boots the image, and its end block is written (but by the A/B
                // update, which never rewrites it).
                const bool endWritten =
                    run.strategy == SFS_STRATEGY_AB_UPDATE || after[IMAGE_KINDS[kind].end] == m_ends[kind];
                if (run.status != QVS_OK || !BootedFirmware(after, (int)kind) || !endWritten)
                    Broken(m_brokenI2, "I2: not applied, though an order keeps I1: " + at);
            } else {
                ++m_refused[kind];
                if (run.status != refusal || !run.commands.empty() || !run.advised)
                    Broken(m_brokenI2, "I2: no order keeps I1, not refused before any flash command with status " +
                                           std::to_string(refusal) + " and its line: " + at);
            }
        }
    }

    // The states the image kind's update leaves: whole (no cut spent) and, with a cut left, cut
    // at each command.
    void Successors(const State& state, DWORD kind, int budget, std::deque<State>* queues)
    {
        const UpdateRun run = Run(state, kind);
        const bool oneHeaderBlock = !TwoHeaderBlocks(state);
        State done = state;
        for (size_t i = 0; i < run.commands.size(); ++i) {
            const DWORD block = run.commands[i].first;
            const int work = run.commands[i].second;
            if (budget > 0)
                for (DWORD keep : CUT_KEEPS) {
                    State cut = done;
                    cut[block] = m_table.After(done[block], work, std::min(keep, m_table.WorkBytes(work)));
                    Reach(cut, budget - 1, state, {kind, (DWORD)i + 1, keep}, oneHeaderBlock, queues);
                }
            done[block] = m_table.After(done[block], work, m_table.WorkBytes(work));
        }
        if (run.status == QVS_OK)
            Reach(done, budget, state, {kind, 0, FOREVER}, oneHeaderBlock, queues);
    }

    // An update that left a state: its image kind, the command cut (0: none) and the bytes kept.
    struct Step {
        DWORD kind, command, keep;
        std::string Text() const
        {
            std::string text = std::string(" > ") + IMAGE_KINDS[kind].name;
            if (command == 0)
                return text + " whole";
            text += " cut at command " + std::to_string(command);
            return keep == FOREVER ? text : text + " keeping " + std::to_string(keep) + " bytes";
        }
    };

    void Reach(const State& state, int budget, const State& from, const Step& step, bool oneHeaderBlock,
               std::deque<State>* queues)
    {
        ++m_transitions;
        // Only an update that found one header block may leave none valid.
        if (Booted(state) == SFS_HEADER_BLOCKS && !oneHeaderBlock)
            Broken(m_brokenI1, "I1: no valid header left by an update of a flash of two header blocks, after " +
                                   m_paths[from] + step.Text());
        auto seen = m_budget.find(state);
        if (seen != m_budget.end() && seen->second >= budget)
            return;
        if (seen == m_budget.end())
            m_paths[state] = m_paths[from] + step.Text();
        m_budget[state] = budget;
        queues[budget].push_back(state);
    }

    void Broken(size_t& count, const std::string& what)
    {
        if (count++ < REPORTED)
            ADD_FAILURE() << what;
    }

    BlockTable m_table;
    std::vector<std::unique_ptr<TempTextFile>> m_files;
    std::vector<Firmware> m_firmwares;
    std::vector<int> m_ends;  // each image kind's end block
    // By image kind and the header blocks' first bytes.
    std::map<std::array<int, 3>, std::deque<UpdateRun>> m_runs;
    size_t m_runCount = 0;
    std::unordered_map<State, int, StateHash> m_budget;
    std::unordered_map<State, bool, StateHash> m_checked;
    std::unordered_map<State, std::string, StateHash> m_paths;
    size_t m_transitions = 0, m_brokenI1 = 0, m_brokenI2 = 0, m_oneHeaderOverSecond = 0;
    size_t m_refused[KINDS] = {};
    int m_erased = 0;
    std::vector<std::string> m_lines;
    HidTraceSink m_sink = nullptr;
    DWORD m_mask = 0;
};

} // namespace

TEST(KeshSfsPowerCutModel, EveryStateACutLeavesBootsWholeAndTakesEveryImageKind)
{
    PowerCutModel model;
    model.Explore();
    std::cout << "power-cut model: " << model.States() << " states, " << model.Transitions() << " cut and whole updates, "
              << model.Runs() << " updates run in the simulator; I1 broken in " << model.BrokenI1()
              << ", I2 in " << model.BrokenI2() << "; " << model.OneHeaderOverSecond()
              << " states of a one-header-block header before a valid block 1; refused where no order keeps I1:";
    for (DWORD kind = 0; kind < KINDS; ++kind)
        std::cout << " " << IMAGE_KINDS[kind].name << " image in " << model.Refused(kind) << " states";
    std::cout << std::endl;
    EXPECT_EQ(0u, model.BrokenI1());
    EXPECT_EQ(0u, model.BrokenI2());
    // Each start state, each kind: far more than the start states.
    EXPECT_GT(model.States(), 1000u);
    // Cuts of strategies 8 and 7 on a wide A/B flash reach them: block 1's magic alone says two.
    EXPECT_GT(model.OneHeaderOverSecond(), 0u);
}
