// A simulated Kesh with an SPI flash behind its tunnel: an id and a size, erase sets 0xFF,
// programming only clears bits (so a block written without its erase shows), protection refuses
// erase and program, a tunnel larger than the firmware takes is answered with -1049, and erases of
// chosen blocks answer -62 with the block erased or not. Power may be lost at the Nth erase or
// program command: the flash keeps exactly what reached it, a half-programmed block included, and
// a replug shows the same flash (protected again, the tunnel closed).
#pragma once

#include "testbed/codecsim/SimKesh.h"

namespace codecsim {

const LONG KESH_FLASH_TUNNEL_TOO_LARGE = -1049;
const LONG KESH_FLASH_ERASE_UNSURE = -62;
const LONG KESH_FLASH_PROTECTED = -30;

// One erase or program command as it reached the flash.
struct KeshFlashWork {
    bool erase;
    DWORD address;
    std::vector<BYTE> data;  // what a program brings; an erase covers one block

    DWORD Bytes() const;
    // The first `done` bytes of the work onto the flash's bytes from the work's address on.
    void Apply(BYTE* at, DWORD done) const;
};

// A read of the flash: where, how much, and after how many erase and program commands.
struct KeshFlashFetch {
    DWORD address;
    DWORD length;
    DWORD commandsBefore;
};

class SimKeshFlash : public SimKesh {
public:
    // A flash of the size in bytes, filled with 0xFF, answering the id.
    explicit SimKeshFlash(DWORD bytes = 1024 * 1024, DWORD id = 0x1440C8);

    std::vector<BYTE> flash;
    DWORD flashId;
    bool writeProtected = true;
    DWORD tunnelLimit = 4096;
    // Blocks whose erase answers -62, and whether the block was erased all the same.
    std::map<DWORD, bool> unsureErases;
    // Worn bits by byte address: no erase sets them again.
    std::map<DWORD, BYTE> worn;

    // The nth erase or program command from now is the last: it keeps only the first keptBytes
    // bytes of its work (FOREVER: all of it), and then the device is gone.
    void PowerLossAtFlashCommand(DWORD nth, DWORD keptBytes = FOREVER);
    // Erase and program commands that reached the flash since the last replug.
    DWORD FlashCommands() const { return m_flashCommands; }
    // Those commands, in their order, each whole as it was sent (a cut one too).
    const std::vector<KeshFlashWork>& Journal() const { return m_journal; }
    // The reads of the flash since the last replug, in their order.
    const std::vector<KeshFlashFetch>& Fetches() const { return m_fetches; }
    DWORD TunnelOpens() const { return m_tunnelOpens; }
    bool TunnelOpen() const { return m_tunnelSize != 0; }
    DWORD TunnelSize() const { return m_tunnelSize; }

    void Replug() override;

protected:
    bool FlashCommand(const KeshCommandRecord& command, std::vector<DWORD>* reply, LONG* error) override;

private:
    LONG Open(DWORD size);
    LONG Program(DWORD address, DWORD count);
    LONG Erase(DWORD address);
    // Counts and keeps a command that reaches the flash; the bytes of its work that happen.
    DWORD Reach(KeshFlashWork work);

    DWORD m_tunnelSize = 0;
    std::vector<BYTE> m_tunnel;
    DWORD m_filled = 0;
    std::vector<BYTE> m_fetched;
    DWORD m_fetchedAt = 0;
    DWORD m_flashCommands = 0;
    std::vector<KeshFlashWork> m_journal;
    std::vector<KeshFlashFetch> m_fetches;
    DWORD m_tunnelOpens = 0;
    DWORD m_cutAt = 0;
    DWORD m_cutKeeps = FOREVER;
};

} // namespace codecsim
