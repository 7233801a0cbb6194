// A simulated Kesh connected for a test, and the commands it read.
#pragma once

#include "firmware/kesh/QvAudioHidDevKesh.h"
#include "testbed/codecsim/CodecBench.h"
#include "testbed/codecsim/SimKesh.h"

#include <gtest/gtest.h>

// Sim is SimKesh or a model built on it; the arguments go to its constructor.
template <class Sim>
struct KeshRigOf {
    template <class... Args>
    explicit KeshRigOf(Args... args) : kesh(std::make_shared<Sim>(args...)), bench(kesh)
    {
    }
    std::shared_ptr<Sim> kesh;
    codecsim::CodecBench bench;

    QvAudioHidDevKesh* Connect()
    {
        IQvAudioHidDev* device = bench.Connect();
        return device ? static_cast<QvAudioHidDevKesh*>(static_cast<QvAudioHidDevice*>(device)) : nullptr;
    }
    // The ids of the commands the device read, in order.
    std::vector<DWORD> Ids() const
    {
        std::vector<DWORD> ids;
        for (const codecsim::KeshCommandRecord& command : kesh->Commands())
            ids.push_back(command.id);
        return ids;
    }
    // The commands of one id.
    std::vector<codecsim::KeshCommandRecord> Of(DWORD id) const
    {
        std::vector<codecsim::KeshCommandRecord> found;
        for (const codecsim::KeshCommandRecord& command : kesh->Commands())
            if (command.id == id)
                found.push_back(command);
        return found;
    }
    // A companion chip on the bus at an address.
    std::shared_ptr<codecsim::SimKeshCompanion> AddCompanion(BYTE address)
    {
        auto chip = std::make_shared<codecsim::SimKeshCompanion>();
        kesh->i2cBus[address] = chip;
        return chip;
    }
};

using KeshRig = KeshRigOf<codecsim::SimKesh>;
