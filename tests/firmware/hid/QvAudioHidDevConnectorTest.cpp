// Discovery over the simulated port: identities to family, filters, channels, every failing step,
// the enumeration walk, and the real port under Wine.
#include "firmware/hid/QvAudioHidDevConnector.h"
#include "testbed/codecsim/CodecBench.h"

#include <gtest/gtest.h>

using namespace codecsim;

namespace {

// Discovery is run against simulated HID ports whose interfaces are filled in row by row, and the
// tests check the status, the family number, the channels and that the handles are closed
// afterwards. InterfaceOf turns an Identity row into one interface of the port; a connector takes
// no port argument, so the port has to be set up before Connect is called. A successful Connect
// leaves two references on the device, the connector's and the caller's, which is why the tests
// with a connector of their own release it twice. The reference test goes through the process's
// one connector instead and follows the count step by step.
struct Identity {
    const char* name;
    USHORT usagePage;
    USHORT input, output;
    bool readable;
    const wchar_t* signature;
    USHORT vendorId, productId;
    QvAudioHidDevStatus status;
    LONG type;
    DWORD flags;
};

SimInterface InterfaceOf(const Identity& row, const std::shared_ptr<SimCodec>& codec)
{
    SimInterface item;
    item.path = L"\\\\?\\hid#sim#1";
    item.vendorId = row.vendorId;
    item.productId = row.productId;
    item.caps.usagePage = row.usagePage;
    item.caps.usage = 1;
    item.caps.inputLength = row.input;
    item.caps.outputLength = row.output;
    item.signatureReadable = row.readable;
    item.signature = row.signature;
    item.codec = codec;
    return item;
}

} // namespace

TEST(QvAudioHidDevConnector, IdentitiesGiveTheirFamily)
{
    // The report lengths narrow the choice and the signature settles it: 3/6 gives family 0 with
    // "QOX_V033-A" but 3 with "YARB_2". A string that can't be read still gives a family, 0, 1, 6
    // or 8 depending on the lengths, whereas one that is read and fits none of the families of
    // those lengths gives no device. The forced type needs vendor and product together; the
    // product alone leaves the row at family 0.
    const Identity rows[] = {
        {"Tarn", 0x0C, 3, 6, true, L"QOX_V033-A", 0x7E2D, 0x0B01, QVS_OK, 0, 0},
        {"Tarn without string", 0x0C, 3, 6, false, L"", 0x7E2D, 0x0B01, QVS_OK, 0, 0},
        {"Sorb", 0x0C, 3, 6, true, L"YARB_2", 0x7E2D, 0x0B01, QVS_OK, 3, 0},
        {"Velm without string", 0x0C, 33, 37, false, L"", 0x7E2D, 0x0B01, QVS_OK, 1, 0},
        {"Rusk", 0x0C, 33, 37, true, L"QOXK_1", 0x7E2D, 0x0B01, QVS_OK, 2, 0},
        {"Hesk", 0x0C, 33, 37, true, L"BOLTARE_1", 0x7E2D, 0x0B01, QVS_OK, 4, 0},
        {"Gilt", 0x0C, 35, 39, true, L"PEVRIN_1", 0x7E2D, 0x0B01, QVS_OK, 5, 0},
        {"Mune", 0x0C, 35, 39, true, L"GOSLIND_V03.1", 0x7E2D, 0x0B01, QVS_OK, 6, 0},
        {"Prow shares Mune's lengths", 0x0C, 35, 39, true, L"GOSLIND_V04", 0x7E2D, 0x0B01, QVS_OK, 7, 0},
        {"Mune without string", 0x0C, 35, 39, false, L"", 0x7E2D, 0x0B01, QVS_OK, 6, 0},
        {"Kesh", 0x0C, 62, 62, true, L"BRIX", 0x7E2D, 0x0B01, QVS_OK, 8, 0},
        {"Kesh without string", 0x0C, 62, 62, false, L"", 0x7E2D, 0x0B01, QVS_OK, 8, 0},
        {"required text missing", 0x0C, 33, 37, true, L"YARB_2", 0x7E2D, 0x0B01, QVS_DEVICE_NOT_FOUND, -1, 0},
        {"foreign usage page", 0xFF00, 3, 6, true, L"QOX_V033", 0x7E2D, 0x0B01, QVS_DEVICE_NOT_FOUND, -1, 0},
        {"forced Velm", 0x0C, 3, 6, true, L"QOX_V033", QV_USB_VENDOR_ID, QV_FORCED_VELM_PRODUCT_ID, QVS_OK, 1,
         QV_CHANNEL_FLAG_FORCED_TYPE},
        {"forcing product of another vendor", 0x0C, 3, 6, true, L"QOX_V033", 0x1234, QV_FORCED_VELM_PRODUCT_ID,
         QVS_OK, 0, 0},
    };
    for (const Identity& row : rows) {
        FakeHidSystem system;
        SimHidPort port;
        // Rows with no device (-1) and the Kesh rows (8) get a codec of family 0 behind them. The
        // expected family still comes out, because the lengths and the signature in the interface
        // decide it here.
        auto codec = std::make_shared<SimCodec>(row.type < 0 || row.type == 8 ? 0 : row.type);
        codec->ValidEeprom(9);
        port.AddInterface(InterfaceOf(row, codec));
        QvAudioHidDevConnector connector;
        // Preset to 99 so that the comparison rests on what Connect writes and not on the initial
        // value.
        QvAudioHidDevStatus status = 99;
        IQvAudioHidDev* device = connector.Connect(QV_TYPE_ANY, 0, 0, &status);
        EXPECT_EQ(row.status, status) << row.name;
        EXPECT_EQ(row.type >= 0, device != nullptr) << row.name;
        if (!device)
            continue;
        QvAudioHidDevInfo info = {};
        ASSERT_EQ(QVS_OK, device->DeviceGetInfo(&info)) << row.name;
        EXPECT_EQ(row.type, info.deviceType) << row.name;
        EXPECT_EQ(row.flags, info.channelFlags) << row.name;
        EXPECT_STREQ(L"\\\\?\\hid#sim#1", info.devicePath) << row.name;
        EXPECT_EQ(row.input, info.inputLength) << row.name;
        // The first channel carries the mutex; the channel test below shows the second one without
        // it.
        EXPECT_NE(nullptr, info.hMutex) << row.name;
        EXPECT_EQ(1u, device->GetChannelCount()) << row.name;
        // Gives back one of the two references. The next Release must return 0, and only then can
        // the port's handle count fall to zero.
        device->Release();
        EXPECT_EQ(0, device->Release()) << row.name;
        EXPECT_EQ(0, port.OpenHandles()) << row.name;
    }
}

TEST(QvAudioHidDevConnector, FiltersPassOverDevicesThatDoNotFit)
{
    FakeHidSystem system;
    SimHidPort port;
    auto tarn = std::make_shared<SimCodec>(0);
    auto sorb = std::make_shared<SimCodec>(3);
    // The interface returned is the port's own, so the product id set here is the one the
    // connector reads. The two products differ so that a product filter can tell the codecs apart.
    port.AddCodecInterface(tarn, SignatureOf(0)).productId = 0x0B01;
    port.AddCodecInterface(sorb, SignatureOf(3)).productId = 0x0B03;
    // A vendor or product of 0 filters nothing. With no filter the first interface added wins,
    // hence family 0, while type 3 or product 0x0B03 has to pass over the Tarn to reach the second
    // one. A filter that fits neither gives no device, marked by -1.
    const struct {
        LONG type;
        USHORT vendor, product;
        QvAudioHidDevStatus status;
        LONG found;
    } rows[] = {
        {QV_TYPE_ANY, 0, 0, QVS_OK, 0},
        {3, 0, 0, QVS_OK, 3},
        {QV_TYPE_ANY, 0, 0x0B03, QVS_OK, 3},
        {QV_TYPE_ANY, 0x7E2D, 0, QVS_OK, 0},
        {QV_TYPE_ANY, 0xFFFF, 0, QVS_DEVICE_NOT_FOUND, -1}, // no vendor holds 0xFFFF
        {5, 0, 0, QVS_DEVICE_NOT_FOUND, -1},
    };
    for (const auto& row : rows) {
        QvAudioHidDevConnector connector;
        QvAudioHidDevStatus status = 99;
        IQvAudioHidDev* device = connector.Connect(row.type, row.vendor, row.product, &status);
        EXPECT_EQ(row.status, status) << "type " << row.type << " product " << row.product;
        QvAudioHidDevInfo info = {};
        if (device) {
            device->DeviceGetInfo(&info);
            EXPECT_EQ(row.found, info.deviceType) << "type " << row.type << " product " << row.product;
            device->Release();
            device->Release();
        } else {
            EXPECT_EQ(-1, row.found);
        }
    }
    // Counted after all rows, so it also covers the interfaces that were opened for a look and
    // passed over.
    EXPECT_EQ(0, port.OpenHandles());
}

TEST(QvAudioHidDevConnector, FurtherInterfacesBecomeChannelsUpToFour)
{
    // Four is the last count that fits; five shows what happens to the one too many.
    for (int interfaces : {4, 5}) {
        FakeHidSystem system;
        SimHidPort port;
        auto codec = std::make_shared<SimCodec>(1);
        codec->ValidEeprom(9);
        for (int i = 0; i < interfaces; ++i)
            port.AddCodecInterface(codec, SignatureOf(1), i);
        QvAudioHidDevConnector connector;
        QvAudioHidDevStatus status = 99;
        IQvAudioHidDev* device = connector.Connect(QV_TYPE_ANY, 0, 0, &status);
        ASSERT_NE(nullptr, device);
        // The fifth interface turns the status into QVS_NO_MEMORY, yet the device is still
        // returned with its four channels. A caller that looks at the status alone would leave
        // that device unreleased.
        EXPECT_EQ(interfaces == 4 ? QVS_OK : QVS_NO_MEMORY, status);
        EXPECT_EQ(4u, device->GetChannelCount());
        QvAudioHidDevInfo second = {};
        ASSERT_EQ(QVS_OK, device->DeviceGetInfoByIndex(1, &second));
        // The further channel repeats the family of the first but has no mutex of its own.
        EXPECT_EQ(nullptr, second.hMutex);
        EXPECT_EQ(1, second.deviceType);
        // With four channels the valid indices are 0 to 3, so 4 is the first one refused.
        EXPECT_EQ(QVS_INVALID_OPERATION, device->DeviceGetInfoByIndex(4, &second));
        EXPECT_EQ(QVS_NULL_POINTER, device->DeviceGetInfoByIndex(0, nullptr));
        device->Release();
        device->Release();
        EXPECT_EQ(0, port.OpenHandles()) << interfaces << " interfaces";
    }
}

TEST(QvAudioHidDevConnector, EachFailingStep)
{
    // Each row breaks one step. Failures while one interface is being examined (details, query
    // open, attributes, capabilities) pass it over, and as it is the sole interface the search
    // ends with QVS_DEVICE_NOT_FOUND. Failures of the list, the walk, the memory, or of the event
    // and the opens for a matching device are reported as errors of their own.
    const struct {
        const char* name;
        void (*plant)(SimHidPort&);
        QvAudioHidDevStatus status;
    } rows[] = {
        {"list", [](SimHidPort& p) { p.failList = true; }, QVS_SYSTEM_ERROR},
        {"walk", [](SimHidPort& p) { p.failWalkAt = 0; }, QVS_SYSTEM_ERROR},
        {"details memory", [](SimHidPort& p) { p.outOfMemoryAt = 0; }, QVS_NO_MEMORY},
        {"details", [](SimHidPort& p) { p.interfaces[0].failDetails = true; }, QVS_DEVICE_NOT_FOUND},
        {"query open", [](SimHidPort& p) { p.interfaces[0].failQueryOpen = true; }, QVS_DEVICE_NOT_FOUND},
        {"attributes", [](SimHidPort& p) { p.interfaces[0].failAttributes = true; }, QVS_DEVICE_NOT_FOUND},
        {"capabilities", [](SimHidPort& p) { p.interfaces[0].failCaps = true; }, QVS_DEVICE_NOT_FOUND},
        {"event", [](SimHidPort& p) { p.failEvent = true; }, QVS_SYSTEM_ERROR},
        {"write open", [](SimHidPort& p) { p.interfaces[0].failWriteOpen = true; }, QVS_SYSTEM_ERROR},
        {"read open", [](SimHidPort& p) { p.interfaces[0].failReadOpen = true; }, QVS_SYSTEM_ERROR},
        {"list close", [](SimHidPort& p) { p.failListClose = true; }, QVS_SYSTEM_ERROR},
    };
    for (const auto& row : rows) {
        CodecBench bench(0);
        // The fault goes in after the bench has added its interface, since some rows index
        // interfaces[0], and before Connect, which is the call it has to hit.
        row.plant(bench.port);
        QvAudioHidDevStatus status = 99;
        IQvAudioHidDev* device = bench.Connect(&status);
        EXPECT_EQ(row.status, status) << row.name;
        // Only a failure after the walk leaves the device found.
        EXPECT_EQ(std::string(row.name) == "list close", device != nullptr) << row.name;
        bench.Release();
        // A failure halfway must also close what was opened before it: in the "read open" row the
        // earlier steps have succeeded.
        EXPECT_EQ(0, bench.port.OpenHandles()) << row.name;
    }
}

TEST(QvAudioHidDevConnector, EnumerationWalksEveryDeviceOnce)
{
    FakeHidSystem system;
    SimHidPort port;
    auto tarn = std::make_shared<SimCodec>(0);
    auto velm = std::make_shared<SimCodec>(1);
    port.AddCodecInterface(tarn, SignatureOf(0)).productId = 0x0B01;
    port.AddCodecInterface(velm, SignatureOf(1)).productId = 0x0B02;
    // A second interface of the Velm codec is not a channel in this mode, and not a device either.
    port.AddCodecInterface(velm, SignatureOf(1), 1).productId = 0x0B02;
    // One connector serves the whole loop because it keeps the place in the walk between calls; a
    // new one for each turn would start over.
    QvAudioHidDevConnector connector;
    std::vector<LONG> types;
    // Three interfaces need three calls and a fourth that finds nothing. The bound also ends the
    // loop if the walk should never finish.
    for (int i = 0; i < 4; ++i) {
        QvAudioHidDevStatus status = 99;
        IQvAudioHidDev* device = connector.Connect(QV_TYPE_ENUMERATE, 0, 0, &status);
        if (!device) {
            EXPECT_EQ(QVS_DEVICE_NOT_FOUND, status);
            break;
        }
        QvAudioHidDevInfo info = {};
        device->DeviceGetInfo(&info);
        types.push_back(info.deviceType);
        EXPECT_EQ(1u, device->GetChannelCount());
        device->Release();
        device->Release();
    }
    // Both Velm interfaces come back, each as a device with one channel, so type 1 stands twice
    // and the count below is 3.
    EXPECT_EQ((std::vector<LONG>{0, 1, 1}), types);
    EXPECT_EQ(3u, connector.EnumeratedCount());
}

TEST(QvAudioHidDevConnector, RealPortUnderWineFindsNoCodec)
{
    // No simulated port is created here, so the search goes to the system's own HID interfaces.
    // The test therefore needs a machine with no matching codec attached.
    QvAudioHidDevConnector connector;
    QvAudioHidDevStatus status = 99;
    EXPECT_EQ(nullptr, connector.Connect(QV_TYPE_ANY, 0, 0, &status));
    EXPECT_EQ(QVS_DEVICE_NOT_FOUND, status);
}

TEST(QvAudioHidDevConnector, ReferencesAcrossConnectReconnectAndTheEndStep)
{
    CodecBench bench(1);
    QvAudioHidDevStatus status = 99;
    IQvAudioHidDev* first = QvAudioHidDevConnect(&status);
    ASSERT_NE(nullptr, first);
    // Connect left two references, so AddRef returns 3 and the Release after it 2.
    EXPECT_EQ(3, first->AddRef());
    EXPECT_EQ(2, first->Release());
    // The handle count with one device open, kept to show later that the replaced device closed
    // its own.
    const int oneDevice = bench.port.OpenHandles();
    IQvAudioHidDev* second = QvAudioHidDevConnect(&status);
    ASSERT_NE(nullptr, second);
    // The caller still holds the first device here, so its memory can't have been reused and two
    // different addresses really mean two objects.
    EXPECT_NE(first, second);
    // The connector gave its reference to the first back; the caller's is the last.
    EXPECT_EQ(0, first->Release());
    EXPECT_EQ(oneDevice, bench.port.OpenHandles());
    EXPECT_EQ(second, QvAudioHidDevTheConnector().CurrentDevice());
    // The connector lets go of its reference first, which leaves the caller's as the last, so the
    // Release below returns 0.
    QvAudioHidDevTheConnector().ReleaseCurrent();
    EXPECT_EQ(nullptr, QvAudioHidDevTheConnector().CurrentDevice());
    EXPECT_EQ(0, second->Release());
    EXPECT_EQ(0, bench.port.OpenHandles());
}

TEST(QvAudioHidDevConnector, InterfaceNamesInAnyCase)
{
    CodecBench bench(0);
    IQvAudioHidDev* device = bench.Connect();
    ASSERT_NE(nullptr, device);
    for (const char* name : {"IQvAudioHidDev", "iqvaudiohiddev", "IQVAUDIOHIDDEV"}) {
        void* found = device->QueryInterface(name);
        EXPECT_EQ(static_cast<IQvAudioHidDev*>(device), found) << name;
        if (found) {
            // A hit adds a reference, 2 to 3, which has to be given back; the count returning to 2
            // shows that exactly one was added.
            EXPECT_EQ(2, device->Release()) << name;
        }
    }
    // The casts give the list one element type, which the null pointer among the literals would
    // otherwise prevent. The first name begins with a valid one and is still refused, so a
    // matching start is not enough.
    for (const char* name : {(const char*)"IQvAudioHidDevI2C", "IQvAudioBase", "", (const char*)nullptr})
        EXPECT_EQ(nullptr, device->QueryInterface(name)) << (name ? name : "(null)");
}
