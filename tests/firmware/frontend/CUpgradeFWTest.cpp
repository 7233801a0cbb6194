// The firmware front end over simulated codecs: each family updated and verified, the extension
// gate, the failures with their lines, power lost mid-update and a new run after the replug, and
// the file held against writers while it is written.
#include "firmware/frontend/CUpgradeFW.h"
#include "firmware/frontend/ImageFileSize.h"
#include "firmware/hid/QvAudioHidDevConnector.h"
#include "tests/firmware/families/FamilyPatchFixture.h"
#include "tests/firmware/frontend/FrontEndRun.h"
#include "testbed/codecsim/RecordingUpgradeLog.h"

using namespace codecsim;

namespace {

const LayoutFields OWN = {'s', 2, 1, OWN_VENDOR, OWN_PRODUCT};
// Tarn and Sorb headers mark their layout with a lower-case "s", the Velm branch's upper case.
LayoutFields OwnLayout(int type)
{
    LayoutFields layout = OWN;
    if (type != 0 && type != 3)
        layout.signature = 'S';
    return layout;
}
// Indexed by codec type. The last two do not follow the order of the characters: type 6 takes 'A'
// and type 7 takes '9'.
const char SIGNATURES[8] = {'1', '2', '3', '5', '7', '8', 'A', '9'};

// A codec for the front end, which connects through the process's connector; the device it
// leaves there goes before the simulated port does.
class FrontEndBench {
public:
    explicit FrontEndBench(int type, BYTE sizeCode = 5) : bench(type, sizeCode) {}
    // A destructor's body runs before the members are destroyed, so the connector gives up the
    // device while bench is still alive.
    ~FrontEndBench() { ReleaseDevice(); }

    void ReleaseDevice() { ReleaseConnectorDevice(); }
    BOOL Run(const std::wstring& path) { return RunUpgradeFW(log, path); }

    // Counts the EEPROM writes among the logged reports, so callers clear the log first to count
    // one run. Bit 0x20 of the second byte marks EEPROM access. The write flag is 0x80 on types 0
    // and 3 and 0x40 on the others: 0xA0 counts on a Sorb, 0x60 on a Velm.
    size_t EepromWrites() const
    {
        size_t writes = 0;
        const bool shortReports = bench.codec->Type() == 0 || bench.codec->Type() == 3;
        for (const LoggedReport& report : bench.codec->Log()) {
            const std::vector<BYTE>& b = report.bytes;
            if (report.output && b.size() > 1 && (b[1] & 0x20) && (b[1] & (shortReports ? 0x80 : 0x40)))
                ++writes;
        }
        return writes;
    }

    CodecBench bench;
    RecordingUpgradeLog log;
};

} // namespace

TEST_F(FamilyPatchTest, EachFamilyIsUpdatedAndVerified)
{
    for (int type = 0; type < 8; ++type) {
        FrontEndBench front(type);
        SimCodec& codec = *front.bench.codec;
        PutLayout(codec, OwnLayout(type), '1');
        // The file carries the lower-case layout even for devices marked "S", and the update must
        // accept that on all eight types.
        TempTextFile file(L"family.ptc", PatchFile(OWN, SIGNATURES[type]));
        EXPECT_TRUE(front.Run(file.Path())) << type;
        // The file's data rises from 0xA0, so its 64th byte is 0xA0 + 63 = 0xDF. Checking the
        // first and the last shows that the whole block arrived.
        EXPECT_EQ(0xA0, codec.eeprom[DATA_AT]) << type;
        EXPECT_EQ(0xA0 + 63, codec.eeprom[DATA_AT + 63]) << type;
        EXPECT_EQ('Q', codec.eeprom[0x1F00]) << type;
        if (type != 6) {  // the Mune copies its strings over this place
            // The serial number that PutLayout placed in the EEPROM is still there after the
            // update.
            EXPECT_EQ('1', codec.eeprom[SERIAL_AT + 2]) << type;
        }
        // The header's first byte must read 0x4C at the end. On types 0 and 3 an interrupted
        // update leaves 0xFF here, as the power loss test shows.
        EXPECT_EQ(0x4C, codec.eeprom[0]) << type;
        EXPECT_TRUE(front.log.Failures().empty()) << type;
        // A clean run logs just two lines, the path on entry and the result on exit.
        ASSERT_EQ(2u, front.log.lines.size());
        EXPECT_EQ("CUpgradeFW::UpgradeFW : bRetVal = 1", front.log.lines[1].text);
    }
}

// With two codecs present the front end takes the first one the walk finds: a file for it updates
// it alone; a file for the other is refused by the first as one for another device, and neither
// is written.
TEST_F(FamilyPatchTest, WithTwoCodecsTheFirstIsTheOneUpdated)
{
    const struct Row {
        const char* name;
        char signature;
        BOOL result;
    } rows[] = {
        {"a file for the first (Sorb)", '5', TRUE},
        {"a file for the second (Velm)", '2', FALSE},
    };
    for (const Row& row : rows) {
        FrontEndBench front(3);
        PutLayout(*front.bench.codec, OwnLayout(3), '1');
        // This codec is made without a CodecBench, so its EEPROM has to be made valid by hand
        // before the layout goes in.
        auto second = std::make_shared<SimCodec>(1);
        second->ValidEeprom(5);
        PutLayout(*second, OwnLayout(1), '1');
        front.bench.port.AddCodecInterface(second, SignatureOf(1)).productId = 0x0B03;
        const std::vector<BYTE> firstBefore = front.bench.codec->eeprom;
        const std::vector<BYTE> secondBefore = second->eeprom;
        TempTextFile file(L"two_codecs.ptc", PatchFile(OWN, row.signature));
        EXPECT_EQ(row.result, front.Run(file.Path())) << row.name;
        // The connector still holds the device the run used, so its type tells which of the two
        // codecs was chosen. This is checked for the refused file as well.
        QvAudioHidDevInfo info = {};
        ASSERT_EQ(QVS_OK, QvAudioHidDevTheConnector().CurrentDevice()->DeviceGetInfo(&info)) << row.name;
        EXPECT_EQ(QV_TYPE_SORB, info.deviceType) << row.name;
        EXPECT_EQ(secondBefore, second->eeprom) << row.name;
        if (row.result) {
            EXPECT_EQ(0xA0, front.bench.codec->eeprom[DATA_AT]) << row.name;
        } else {
            EXPECT_EQ(firstBefore, front.bench.codec->eeprom) << row.name;
            // The signature '2' would suit the second codec. The refusal shows that the front end
            // does not go on to try it after the first has turned the file down.
            EXPECT_EQ(std::vector<std::string>{"EepromPatch fail (" + FrontEndStatusText(QVS_PATCH_WRONG_DEVICE) + ")"},
                      front.log.Failures())
                << row.name;
        }
    }
}

TEST_F(FamilyPatchTest, ExtensionGate)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The folder's name contains ".PTC" while the file inside ends in ".bin". That row is
    // accepted, so the gate looks for the extension anywhere in the path, in either case, and not
    // just at its end. The process id keeps runs at the same time out of each other's folder.
    const std::wstring folder = std::wstring(temp) + L"gate.PTC.d" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    // Every row gets the same contents, which suit a Sorb, so a refusal can only come from the
    // path.
    const std::string image = PatchFile(OWN, '5');
    struct Row {
        int type;
        std::wstring path;
        BOOL result;
        std::string failure;
    } rows[] = {
        {3, L"lower.ptc", TRUE, ""},
        {3, L"upper.PTC", TRUE, ""},
        {3, L"image.sfs", FALSE, "Check FW file fail (" + FrontEndStatusText(QVS_PATCH_WRONG_DEVICE) + ")"},
        {3, L"image.bin", FALSE, "Check FW file fail (" + FrontEndStatusText(QVS_PATCH_WRONG_DEVICE) + ")"},
        {3, folder + L"\\in_folder.bin", TRUE, ""},
    };
    for (const Row& row : rows) {
        FrontEndBench front(row.type);
        PutLayout(*front.bench.codec, OWN, '1');
        const bool absolute = row.path.find(L'\\') != std::wstring::npos;
        std::wstring path;
        std::unique_ptr<TempTextFile> file;
        // TempTextFile takes a bare name and chooses the place itself, so the file inside the
        // special folder is written here directly.
        if (absolute) {
            path = row.path;
            FILE* out = _wfopen(path.c_str(), L"wb");
            ASSERT_NE(nullptr, out);
            fwrite(image.data(), 1, image.size(), out);
            fclose(out);
        } else {
            file.reset(new TempTextFile(row.path.c_str(), image));
            path = file->Path();
        }
        front.bench.codec->ClearLog();
        EXPECT_EQ(row.result, front.Run(path)) << row.type;
        const std::vector<std::string> failures = front.log.Failures();
        if (row.failure.empty()) {
            EXPECT_TRUE(failures.empty()) << row.type;
        } else {
            ASSERT_EQ(1u, failures.size()) << row.type;
            EXPECT_EQ(row.failure, failures[0]);
            // The gate has to act before the update starts: a refused name leads to no EEPROM
            // write at all.
            EXPECT_EQ(0u, front.EepromWrites()) << row.type;
        }
        if (absolute)
            DeleteFileW(path.c_str());
    }
    // RemoveDirectoryW only removes an empty folder, which is why the row deletes its own file
    // first.
    RemoveDirectoryW(folder.c_str());
}

TEST_F(FamilyPatchTest, NoDeviceGivesBothLines)
{
    // No codec is added to this port, so the connection finds nothing.
    SimHidPort port;
    FakeHidSystem system;
    RecordingUpgradeLog log;
    EXPECT_FALSE(CUpgradeFW(log).UpgradeFW("C:\\fw\\codec.ptc"));
    const std::vector<std::string> failures = log.Failures();
    // The front end does not stop at the failed connection: it still asks for the device's
    // information, which gives the second failure line.
    ASSERT_EQ(2u, failures.size());
    EXPECT_EQ("QvAudioHidDevConnect failed (" + FrontEndStatusText(QVS_DEVICE_NOT_FOUND) + ")", failures[0]);
    EXPECT_EQ("DeviceGetInfo fail (" + FrontEndStatusText(QVS_DEVICE_NOT_FOUND) + ")", failures[1]);
    // The path and the result are logged at depth 0, with the two failures between them. The first
    // failure is checked to be one level deeper.
    ASSERT_EQ(4u, log.lines.size());
    EXPECT_EQ("CUpgradeFW::UpgradeFW: pszFWFilePath = C:\\fw\\codec.ptc", log.lines[0].text);
    EXPECT_EQ(1, log.lines[1].depth);
    EXPECT_EQ("CUpgradeFW::UpgradeFW : bRetVal = 0", log.lines[3].text);
    EXPECT_EQ(0, log.lines[3].depth);
}

TEST_F(FamilyPatchTest, BadInputIsRefusedBeforeAnyWrite)
{
    // Placed at 8192 - 32 = 8160, the 64 data bytes run 32 bytes past the end of the 8192-byte
    // EEPROM.
    std::string tooLarge = PatchFile(OWN, '5', 8192 - 32);
    std::string broken = PatchFile(OWN, '5');
    // A good record cut after ten characters and ended with "ZZ", which are not hexadecimal
    // digits. It comes first, with a complete valid file behind it.
    broken.insert(0, S37DataLine(0x300, {1, 2}).substr(0, 10) + "ZZ\n");
    std::string checksum = S37DataLine(0x300, {1, 2});
    // Swaps the last checksum digit for one that is sure to differ: '0' becomes '1' and any other
    // digit becomes '0'.
    checksum[checksum.size() - 1] = checksum[checksum.size() - 1] == '0' ? '1' : '0';
    // Errors in the text are found while the file is checked. Size and family depend on the
    // connected device, so those two are refused in EepromPatch, but still before the first write.
    struct Row {
        const char* what;
        std::string text;
        QvAudioHidDevStatus status;
        const char* stage;
    } rows[] = {
        {"malformed record", broken, QVS_INVALID_PATCH_FILE, "Check FW file fail"},
        {"wrong checksum", checksum + "\n" + PatchFile(OWN, '5'), QVS_INVALID_PATCH_FILE, "Check FW file fail"},
        {"over-long line", std::string(600, '0') + "\n" + PatchFile(OWN, '5'), QVS_INVALID_PATCH_FILE,
         "Check FW file fail"},
        {"larger than the EEPROM", tooLarge, QVS_PATCH_EEPROM_SIZE, "EepromPatch fail"},
        {"another family", PatchFile(OWN, '8'), QVS_PATCH_WRONG_DEVICE, "EepromPatch fail"},
    };
    for (const Row& row : rows) {
        FrontEndBench front(3);
        PutLayout(*front.bench.codec, OWN, '1');
        TempTextFile file(L"bad.ptc", row.text);
        front.bench.codec->ClearLog();
        EXPECT_FALSE(front.Run(file.Path())) << row.what;
        const std::vector<std::string> failures = front.log.Failures();
        ASSERT_EQ(1u, failures.size()) << row.what;
        EXPECT_EQ(std::string(row.stage) + " (" + FrontEndStatusText(row.status) + ")", failures[0]) << row.what;
        EXPECT_EQ(0u, front.EepromWrites()) << row.what;
        EXPECT_EQ(0x4C, front.bench.codec->eeprom[0]) << row.what;
    }
}

TEST_F(FamilyPatchTest, FailedUpdatesAndUnverifiedOnes)
{
    {
        FrontEndBench front(1);
        SimCodec& codec = *front.bench.codec;
        PutLayout(codec, OwnLayout(1), '1');
        // The file's layout is the EEPROM's own, so that a second run sends what the first did.
        TempTextFile file(L"fails.ptc", PatchFile(OwnLayout(1), '2'));
        // A clean run first counts the reports; the second run's last read-backs come back wrong.
        ASSERT_TRUE(front.Run(file.Path()));
        const DWORD reports = codec.ReportsStarted();
        // The count includes the first run, and the second sends as many again, so the fault
        // starts six reports before the expected end. With 500 reports in the first run it would
        // start at 994. Everything is written by then, and only the verification can fail.
        codec.AddFault({FaultKind::WrongReadBack, 2 * reports - 6, FOREVER, 0});
        EXPECT_FALSE(front.Run(file.Path()));
        const std::vector<std::string> failures = front.log.Failures();
        ASSERT_EQ(1u, failures.size());
        EXPECT_EQ("EepromPatch fail (" + FrontEndStatusText(QVS_PATCH_VERIFY_FAILED) + ")", failures[0]);
    }
    {
        // A file with nothing to write is not an update: nothing was verified.
        FrontEndBench front(0);
        TempTextFile file(L"empty.ptc", S37End() + "\n");
        EXPECT_FALSE(front.Run(file.Path()));
        const std::vector<std::string> failures = front.log.Failures();
        ASSERT_EQ(1u, failures.size());
        // No byte failed, yet the run returns FALSE: the front end also requires that a
        // verification took place.
        EXPECT_EQ("IsVerificationDone = 0, TotalNumberOfFailedBytes = 0", failures[0]);
    }
}

TEST_F(FamilyPatchTest, PowerLossMidUpdateThenANewRunAfterTheReplug)
{
    for (int type : {0, 3, 1, 5}) {
        FrontEndBench front(type);
        SimCodec& codec = *front.bench.codec;
        PutLayout(codec, OwnLayout(type), '1');
        TempTextFile file(L"power.ptc", PatchFile(OWN, SIGNATURES[type]));
        // The limit is a running total, so the writes made so far are added to it. For the Tarn,
        // 330 falls 22 writes after the 308 of its boot patch, which puts the loss inside the
        // update itself.
        const DWORD writesBefore = codec.MemoryWrites();
        // Past the Tarn's boot patch (308 writes), past the Velm branch's write-mode switch.
        codec.PowerLossAfterWrites(writesBefore + (type == 0 ? 330 : type == 3 ? 20 : 3));
        EXPECT_FALSE(front.Run(file.Path())) << type;
        // Shows that the run failed because the power went, and not because the file was refused
        // earlier.
        ASSERT_TRUE(codec.IsGone()) << type;

        codec.Replug();
        // The connector still holds the device from before the power loss. Without this the next
        // run would not start from a fresh connection.
        front.ReleaseDevice();
        if (type == 0 || type == 3) {
            EXPECT_EQ(0xFF, codec.eeprom[0]) << type;  // unfinished: invalid
            // A Sorb with an invalid EEPROM knows no size: only the Tarn learns it again.
            if (type == 3)
                continue;
        } else {
            // Unfinished: a verify-only pass finds what is missing.
            IQvAudioHidDev* device = front.bench.Connect();
            ASSERT_NE(nullptr, device);
            QvAudioHidDevTransferResult result = FreshTransfer();
            // The pass itself succeeds although the EEPROM is incomplete; only the count of failed
            // bytes tells that the update did not finish.
            ASSERT_EQ(QVS_OK, device->EepromPatch(QV_PATCH_VERIFY, file.Path(), &result)) << type;
            EXPECT_NE(0u, result.TotalNumberOfFailedBytes) << type;
            // The bench opened this device itself, so it is released before the front end connects
            // on its own.
            front.bench.Release();
        }
        EXPECT_TRUE(front.Run(file.Path())) << type;
        EXPECT_EQ(0xA0 + 63, codec.eeprom[DATA_AT + 63]) << type;
    }
}

TEST_F(FamilyPatchTest, TheFileIsHeldAgainstWritersWhileItIsWritten)
{
    FrontEndBench front(1);
    SimCodec& codec = *front.bench.codec;
    PutLayout(codec, OwnLayout(1), '1');
    TempTextFile file(L"held.ptc", PatchFile(OWN, '2'));
    std::wstring path = file.Path();
    // At each report: may another writer, or a deleter, open the file? May a reader?
    struct Attempt {
        DWORD writeError;
        DWORD deleteError;
        bool readable;
    };
    std::vector<Attempt> attempts;
    // Tries to open the file and stores the error, or 0 on success. It shares reading, writing and
    // deleting, so a sharing violation comes from the handle that already holds the file and not
    // from this request. A handle it gets is closed at once, or the probe itself would keep the
    // file open.
    auto tryOpen = [&path](DWORD access, DWORD* error) {
        HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        *error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    };
    // Runs at each report, that is, in the middle of front.Run, which is the only time the front
    // end's hold on the file can be seen.
    codec.onReport = [&](DWORD) {
        Attempt attempt = {};
        tryOpen(GENERIC_WRITE, &attempt.writeError);
        tryOpen(DELETE, &attempt.deleteError);
        // This reader shares reading only, so Windows lets it in only if no open handle has write
        // or delete access. Success shows that the front end holds the file for reading alone.
        HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        attempt.readable = reader != INVALID_HANDLE_VALUE;
        if (attempt.readable)
            CloseHandle(reader);
        attempts.push_back(attempt);
    };
    EXPECT_TRUE(front.Run(path));
    // The callback refers to local variables that are destroyed before front and its codec, so it
    // is removed as soon as the run is over.
    codec.onReport = nullptr;
    // The last reports (the update's) all found the file held.
    ASSERT_LE(10u, attempts.size());
    // Only the last ten are checked, since earlier reports may come before the file is opened. The
    // size check above also keeps the unsigned subtraction from wrapping.
    for (size_t i = attempts.size() - 10; i < attempts.size(); ++i) {
        EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, attempts[i].writeError) << i;
        EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, attempts[i].deleteError) << i;
        EXPECT_TRUE(attempts[i].readable) << i;
    }
    // Held no longer: the file can be written again.
    DWORD error = 1;
    // The error starts at 1, so the 0 expected below can only come from a successful open.
    tryOpen(GENERIC_WRITE, &error);
    EXPECT_EQ(0u, error);
}

TEST(ImageFileSize, SizesOrRefuses)
{
    TempTextFile file(L"image.sfs", std::string(5000, 'x'));
    ULONGLONG size = 0;
    EXPECT_EQ(QVS_OK, GetImageFileSize(file.Path(), &size));
    EXPECT_EQ(5000u, size);
    EXPECT_EQ(QVS_FILE_OPEN_ERROR, GetImageFileSize(L"C:\\no\\such\\image.sfs", &size));
    // The variable still held 5000 from the call before, so the 0 shows that a failed call resets
    // the size.
    EXPECT_EQ(0u, size);
}
