// A simulated Kesh with its SPI flash connected for a test, and flash contents put in place from
// an SFS drawing.
#pragma once

#include "firmware/sfs/SfsFormat.h"
#include "tests/firmware/kesh/KeshFixture.h"
#include "testbed/codecsim/SfsImageFixture.h"
#include "testbed/codecsim/SimKeshFlash.h"

#include <string.h>

struct KeshFlashRig : KeshRigOf<codecsim::SimKeshFlash> {
    explicit KeshFlashRig(DWORD bytes = 1024 * 1024, DWORD id = 0x1440C8) : KeshRigOf(bytes, id) {}

    // The drawing's blocks at the start of the flash.
    void Load(const codecsim::SfsImageBuilder& drawing)
    {
        memcpy(kesh->flash.data(), drawing.Bytes().data(), drawing.Bytes().size());
    }
    std::vector<BYTE> Block(DWORD block) const
    {
        return std::vector<BYTE>(kesh->flash.begin() + block * 4096, kesh->flash.begin() + (block + 1) * 4096);
    }
    DWORD Count(DWORD id) const { return (DWORD)Of(id).size(); }
};
