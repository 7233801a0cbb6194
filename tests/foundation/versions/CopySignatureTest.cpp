// A copy's signature: an image without one passes on where it lies, one whose security directory
// names a signature that does not verify or is not the maker's is refused, and a file that is no
// program image is too.
#include "foundation/versions/CopySignature.h"

#include "foundation/core/OwnedHandles.h"
#include "testbed/TestBed.h"
#include "testbed/TestMakerCertificate.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrustedPublishers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string OwnImage()
{
    char szPath[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    return szPath;
}

bool ReadAll(const std::string& path, std::vector<BYTE>& bytes)
{
    std::string text;
    if (!testbed::ReadTextFile(path, text))
        return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

bool WriteAll(const std::string& path, const std::vector<BYTE>& bytes)
{
    return testbed::WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// The image with a certificate table behind it that holds a PKCS#7 entry of the given bytes, named by
// its security directory.
std::vector<BYTE> WithCertificateTable(std::vector<BYTE> image, const std::vector<BYTE>& content)
{
    while (image.size() % 8 != 0)
        image.push_back(0);
    const DWORD offset = static_cast<DWORD>(image.size());
    const DWORD length = static_cast<DWORD>(8 + content.size());
    const WORD revision = 0x0200;       // WIN_CERT_REVISION_2_0
    const WORD certificateType = 0x0002; // WIN_CERT_TYPE_PKCS_SIGNED_DATA
    const BYTE* pLength = reinterpret_cast<const BYTE*>(&length);
    image.insert(image.end(), pLength, pLength + 4);
    image.insert(image.end(), reinterpret_cast<const BYTE*>(&revision), reinterpret_cast<const BYTE*>(&revision) + 2);
    image.insert(image.end(), reinterpret_cast<const BYTE*>(&certificateType),
                 reinterpret_cast<const BYTE*>(&certificateType) + 2);
    image.insert(image.end(), content.begin(), content.end());
    while (image.size() % 8 != 0)
        image.push_back(0);
    LONG ntAt = 0;
    memcpy(&ntAt, &image[offsetof(IMAGE_DOS_HEADER, e_lfanew)], sizeof(ntAt));
    // The test program's own kind of image: IMAGE_NT_HEADERS is the build's.
    IMAGE_DATA_DIRECTORY directory = {offset, static_cast<DWORD>(image.size() - offset)};
    memcpy(&image[ntAt + offsetof(IMAGE_NT_HEADERS, OptionalHeader.DataDirectory) +
                  IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY)],
           &directory, sizeof(directory));
    return image;
}

COPY_SIGNATURE_PRESENCE PresenceOf(const std::string& path)
{
    CKernelHandle hFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return hFile.IsValid() ? GetCopySignaturePresence(hFile.Get()) : COPY_SIGNATURE_UNREADABLE;
}

} // namespace

TEST(CopySignature, OnlyAnUnsignedImageOrOneWhoseSignatureVerifiesPasses)
{
    testbed::ScratchFolder scratch("signature");
    std::vector<BYTE> image;
    ASSERT_TRUE(ReadAll(OwnImage(), image));
    // A DER sequence that claims more than it holds, and one of the right shape but no signed data.
    const std::vector<BYTE> cut = {0x30, 0x82, 0x04, 0x00, 0x06, 0x09, 0x2A, 0x86, 0x48};
    const std::vector<BYTE> empty = {0x30, 0x03, 0x02, 0x01, 0x01};
    struct Row {
        const char* name;
        std::vector<BYTE> bytes;
        COPY_SIGNATURE_PRESENCE presence;
        BOOL sound;
    };
    const Row rows[] = {
        {"unsigned image", image, COPY_SIGNATURE_NONE, TRUE},
        {"a signature cut short", WithCertificateTable(image, cut), COPY_SIGNATURE_PRESENT, FALSE},
        {"a signature without signed data", WithCertificateTable(image, empty), COPY_SIGNATURE_PRESENT, FALSE},
        {"no program image", std::vector<BYTE>{'M', 'Z', 'n', 'o'}, COPY_SIGNATURE_UNREADABLE, FALSE},
        {"a text file", std::vector<BYTE>{'t', 'e', 'x', 't'}, COPY_SIGNATURE_UNREADABLE, FALSE},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string path = scratch / ("copy" + std::to_string(n++) + ".exe");
        ASSERT_TRUE(WriteAll(path, row.bytes)) << row.name;
        EXPECT_EQ(row.presence, PresenceOf(path)) << row.name;
        EXPECT_EQ(row.sound, IsCopySignatureSoundWhereSigned(path.c_str())) << row.name;
    }
    EXPECT_FALSE(IsCopySignatureSoundWhereSigned((scratch / "missing.exe").c_str()));
}

// A signed copy must be the maker's. The victim program signed by the test bed's stand-in for the
// maker's key passes while that certificate is pinned as the maker's, and is refused under the
// program's own pin; signed by another key it is refused, although the system's policy verifies
// it (Wine's verifies any self-signed signature); the maker's signature over an image changed after
// signing does not verify. An unsigned program passes as before.
TEST(CopySignature, ASignedCopyPassesOnlyWhenTheMakerSignedIt)
{
    testbed::ScratchFolder scratch("signer");
    std::vector<BYTE> plain, makerSigned, foreignSigned;
    ASSERT_TRUE(ReadAll(testbed::TestProgramPath("Victim.exe"), plain));
    ASSERT_TRUE(ReadAll(testbed::TestProgramPath(testbed::MAKER_SIGNED_EXE), makerSigned));
    ASSERT_TRUE(ReadAll(testbed::TestProgramPath(testbed::FOREIGN_SIGNED_EXE), foreignSigned));
    std::vector<BYTE> changed = makerSigned;
    changed[0x50] ^= 0x01; // in the DOS stub, which the signature's hash covers
    struct Row {
        const char* name;
        const std::vector<BYTE>& bytes;
        COPY_SIGNATURE_PRESENCE presence;
        bool bTestMakerPinned;
        BOOL sound;
    };
    const Row rows[] = {
        {"signed by the maker", makerSigned, COPY_SIGNATURE_PRESENT, true, TRUE},
        {"signed by another key", foreignSigned, COPY_SIGNATURE_PRESENT, true, FALSE},
        {"signed by the test key under the program's own pin", makerSigned, COPY_SIGNATURE_PRESENT, false, FALSE},
        {"signed by the maker, changed after", changed, COPY_SIGNATURE_PRESENT, true, FALSE},
        {"unsigned", plain, COPY_SIGNATURE_NONE, true, TRUE},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string path = scratch / ("copy" + std::to_string(n++) + ".exe");
        ASSERT_TRUE(WriteAll(path, row.bytes)) << row.name;
        EXPECT_EQ(row.presence, PresenceOf(path)) << row.name;
        std::unique_ptr<testbed::TestMakerCertificate> maker;
        if (row.bTestMakerPinned) {
            maker.reset(new testbed::TestMakerCertificate);
            ASSERT_TRUE(maker->IsReady()) << row.name;
        }
        EXPECT_EQ(row.sound, IsCopySignatureSoundWhereSigned(path.c_str())) << row.name;
    }
}
