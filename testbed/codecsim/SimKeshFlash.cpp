// The simulated Kesh's SPI flash and its tunnel.
#include "testbed/codecsim/SimKeshFlash.h"

#include <algorithm>
#include <string.h>

namespace codecsim {

namespace {

const DWORD BLOCK = 4096;
// Most words one reply to 0x10D carries, so a fetch of 4096 bytes (1024 words) takes 79 replies,
// the last with 10 words.
const DWORD MAX_WORDS = 13;
// This firmware's own refusals.
const LONG E_SEQUENCE = -7;
const LONG E_RANGE = -8;

} // namespace

DWORD KeshFlashWork::Bytes() const
{
    return erase ? BLOCK : (DWORD)data.size();
}

void KeshFlashWork::Apply(BYTE* at, DWORD done) const
{
    if (erase) {
        memset(at, 0xFF, done);
        return;
    }
    // The new byte is ANDed into the old, so a bit can go from 1 to 0 but not back: 0xF0 over 0x3C
    // leaves 0x30.
    for (DWORD i = 0; i < done; ++i)
        at[i] &= data[i];
}

SimKeshFlash::SimKeshFlash(DWORD bytes, DWORD id) : flash(bytes, 0xFF), flashId(id)
{
    spiFlash = true;
}

void SimKeshFlash::PowerLossAtFlashCommand(DWORD nth, DWORD keptBytes)
{
    // Counted from the commands already done: after 3, an nth of 2 cuts the fifth. An nth of 0
    // sets no cut, as Reach raises the count before it compares.
    m_cutAt = m_flashCommands + nth;
    m_cutKeeps = keptBytes;
}

// The flash, its worn bits, the unsure erases and the count of tunnel opens outlast a replug; a
// planned power loss does not.
void SimKeshFlash::Replug()
{
    SimKesh::Replug();
    writeProtected = true;
    m_tunnelSize = 0;
    m_filled = 0;
    m_fetched.clear();
    m_flashCommands = 0;
    m_journal.clear();
    m_fetches.clear();
    m_cutAt = 0;
    m_cutKeeps = FOREVER;
}

DWORD SimKeshFlash::Reach(KeshFlashWork work)
{
    // Taken before the move below, which leaves the work without its data.
    const DWORD bytes = work.Bytes();
    m_journal.push_back(std::move(work));
    ++m_flashCommands;
    if (m_flashCommands != m_cutAt)
        return bytes;
    m_gone = true;
    return std::min(bytes, m_cutKeeps);
}

LONG SimKeshFlash::Open(DWORD size)
{
    if (size == 0) {
        m_tunnelSize = 0;
        return 0;
    }
    if (size > tunnelLimit)
        return KESH_FLASH_TUNNEL_TOO_LARGE;
    ++m_tunnelOpens;
    m_tunnelSize = size;
    m_tunnel.assign(size, 0);
    m_filled = 0;
    m_fetched.clear();
    return 0;
}

LONG SimKeshFlash::Program(DWORD address, DWORD count)
{
    // The sum is made in 64 bits so that a high address can't wrap past the check. Work refused
    // here or by protection doesn't get to Reach, so it is neither counted nor journaled.
    if (count > m_filled || (ULONGLONG)address + count > flash.size())
        return E_RANGE;
    if (writeProtected)
        return KESH_FLASH_PROTECTED;
    const KeshFlashWork work = {false, address, std::vector<BYTE>(m_tunnel.begin(), m_tunnel.begin() + count)};
    work.Apply(&flash[address], Reach(work));
    // The data is used up: the next program needs it sent again from offset 0. A refused program
    // returns earlier and keeps it.
    m_filled = 0;
    return 0;
}

LONG SimKeshFlash::Erase(DWORD address)
{
    if (address % BLOCK != 0 || (ULONGLONG)address + BLOCK > flash.size())
        return E_RANGE;
    if (writeProtected)
        return KESH_FLASH_PROTECTED;
    // A block not listed is erased and answers 0; a listed one answers -62, erased or left as it
    // was. Address 8192 looks up block 2.
    auto unsure = unsureErases.find(address / BLOCK);
    const bool erases = unsure == unsureErases.end() || unsure->second;
    const KeshFlashWork work = {true, address, {}};
    const DWORD done = Reach(work);
    if (erases) {
        work.Apply(&flash[address], done);
        // Worn bits fall back to 0 after the erase, within the bytes it reached: a worn mask of
        // 0x08 turns 0xFF into 0xF7.
        for (const auto& bits : worn)
            if (bits.first >= address && bits.first < address + done)
                flash[bits.first] &= (BYTE)~bits.second;
    }
    return unsure == unsureErases.end() ? 0 : KESH_FLASH_ERASE_UNSURE;
}

bool SimKeshFlash::FlashCommand(const KeshCommandRecord& command, std::vector<DWORD>* reply, LONG* error)
{
    const std::vector<DWORD>& p = command.params;
    if (command.id == 0x00C) {
        *error = Open(p[2]);
        return true;
    }
    if (m_tunnelSize == 0) {
        *error = E_SEQUENCE;
        return true;
    }
    *error = 0;
    switch (command.id) {
    case 0x10B:
        reply->push_back(flashId);
        return true;
    case 0x00D: {
        // Data arrives in order, each command led by its offset in the tunnel.
        const DWORD bytes = (DWORD)(p.size() - 1) * 4;
        if (p.empty() || p[0] != m_filled || m_filled + bytes > m_tunnelSize) {
            *error = E_SEQUENCE;
            return true;
        }
        memcpy(&m_tunnel[m_filled], &p[1], bytes);
        m_filled += bytes;
        return true;
    }
    case 0x00E:
        *error = p[2] > m_tunnelSize ? E_RANGE : Program(p[1], p[2]);
        return true;
    case 0x10E:
        if (p[2] > m_tunnelSize || p[2] % 4 != 0 || (ULONGLONG)p[1] + p[2] > flash.size()) {
            *error = E_RANGE;
            return true;
        }
        // A copy, so later erases and programs don't change what 0x10D returns.
        m_fetched.assign(flash.begin() + p[1], flash.begin() + p[1] + p[2]);
        m_fetches.push_back({p[1], p[2], (DWORD)m_journal.size()});
        m_fetchedAt = 0;
        return true;
    case 0x10D: {
        const DWORD left = (DWORD)(m_fetched.size() - m_fetchedAt) / 4;
        const DWORD words = std::min({p[0], MAX_WORDS, left});
        reply->resize(words);
        memcpy(reply->data(), m_fetched.data() + m_fetchedAt, words * 4);
        m_fetchedAt += words * 4;
        return true;
    }
    case 0x00F:
        *error = Erase(p[1]);
        return true;
    case 0x010:
        writeProtected = p[1] != 0;
        return true;
    }
    return false;
}

} // namespace codecsim
