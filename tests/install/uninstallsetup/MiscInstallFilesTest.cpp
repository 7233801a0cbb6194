// The last pass over the package's setup INI files: its folders in order, each once, and the device
// cabinet extracted with its folder recorded where the uninstall's record removal reads it (a
// machine-wide key: the test runs in the solo prefix).
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/Cabinets.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "tests/install/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text before the folder in the log line of each pass. It must match the logged wording
// exactly, or PassedFolders finds nothing.
const char kPassLine[] = "CInstall :: ProcessMiscInstallFiles1 : csFilePath = ";

// The device-cabinet record as it was before the test, put back afterwards.
class DeviceCabRecord {
public:
    // Remembers both the value and whether the parent key existed, since the destructor must undo
    // the key creation as well as the write. It therefore has to be constructed before anything
    // writes the record.
    DeviceCabRecord()
    {
        m_bHad = testbed::RawGetString(HKEY_LOCAL_MACHINE, DEVICE_CAB_INFO_KEY, GetSystemKeyView(),
                                       DEVICE_CAB_FILE_PATH_VALUE, m_old);
        m_bHadParent = testbed::RawKeyExists(HKEY_LOCAL_MACHINE, Parent(), GetSystemKeyView());
    }
    ~DeviceCabRecord()
    {
        // With an earlier value the key and its parent were there already, so writing the text
        // back is enough.
        if (m_bHad) {
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, DEVICE_CAB_INFO_KEY, GetSystemKeyView(), DEVICE_CAB_FILE_PATH_VALUE,
                                 REG_SZ, m_old);
            return;
        }
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEVICE_CAB_INFO_KEY, GetSystemKeyView());
        // The write made the parent along its path: a machine compared later must not find it.
        DWORD dwSubKeys = 0;
        DWORD dwValues = 0;
        // The parent goes only if it was absent before, could be counted and is empty now; a
        // subkey or value that someone else added in the meantime keeps it.
        if (!m_bHadParent &&
            testbed::RawCountEntries(HKEY_LOCAL_MACHINE, Parent(), GetSystemKeyView(), dwSubKeys, dwValues) &&
            dwSubKeys + dwValues == 0)
            testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, Parent(), GetSystemKeyView());
    }
    DeviceCabRecord(const DeviceCabRecord&) = delete;
    DeviceCabRecord& operator=(const DeviceCabRecord&) = delete;

private:
    // Cuts the key at its last backslash, so "A\B\C" gives "A\B".
    static std::string Parent()
    {
        const std::string key = DEVICE_CAB_INFO_KEY;
        return key.substr(0, key.rfind('\\'));
    }
    bool m_bHad = false;
    bool m_bHadParent = false;
    std::string m_old;
};

// Keeps the order of the log and any repeats, so comparing the whole list checks both the order
// and that no folder is passed twice.
std::vector<std::string> PassedFolders(testbed::ScopedRunLog& log)
{
    std::vector<std::string> folders;
    for (const std::string& text : log.Texts()) {
        const size_t at = text.find(kPassLine);
        // The array size counts the terminating null, hence the 1 taken off to reach the first
        // character of the folder.
        if (at != std::string::npos)
            folders.push_back(text.substr(at + sizeof(kPassLine) - 1));
    }
    return folders;
}

TEST(InstallMiscFiles, FoldersInOrderAndTheDeviceCabinet)
{
    // Skipping comes before the record object, so outside the solo prefix the machine-wide key is
    // neither read nor written.
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "the machine-wide device-cabinet record: runs in " << testbed::SOLO_PREFIX << " only";
    DeviceCabRecord record;
    testbed::ScratchFolder work("misc");
    const std::string source = work / "Setup";
    const std::string parentA = work / "ParentA";
    const std::string cab = work / "Parts\\device.cab";
    for (const std::string& folder : {source, parentA, work / "Parts", work / "Other"})
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    // The second file lies in a subfolder of the cabinet, so the test also covers the making of
    // folders during extraction.
    ASSERT_TRUE(testbed::MakeCabinet(cab, work / "CabSource", {{"tlvrdsp.dll", "dsp"}, {"fw\\tlvr.bin", "fw"}}));
    // Nothing of this path exists yet; the extraction has to create it.
    const std::string destination = work / "Program Files\\Telvoric\\Dsp\\";

    struct Row {
        const char* pszName;
        std::string ipath;
        std::vector<std::string> folders;
    } rows[] = {
        {"\"PPATH\", the setup folder and \"IPATH\"", work / "Other", {parentA + "\\", source + "\\", work / "Other\\"}},
        {"\"IPATH\" naming the setup folder", source, {parentA + "\\", source + "\\"}},
    };
    for (const Row& row : rows) {
        testbed::ScopedRunLog log;
        // Without this the second row would find the files of the first and pass even if nothing
        // was extracted.
        testbed::RemoveTree(work / "Program Files");
        installtest::EngineFixture f;
        lstrcpyA(f.sp.szSetupSrcDir, (source + "\\").c_str());
        // The parent path is a list closed by a comma, here with a single folder.
        f.sp.csParentFilePath = (parentA + "\\,").c_str();
        f.sp.csIPath = row.ipath.c_str();
        _DEVICE_INI_INSTALL_DATA data;
        data.csDeviceID = "FUNC_01&VEN_7E2D&DEV_DSP1";
        data.csCabFileName = cab.c_str();
        data.csCabFileDestPath = destination.c_str();
        f.install.m_kDeviceINIInstallDataList.AddTail(data);

        f.install.ProcessMiscInstallFiles();

        EXPECT_EQ(PassedFolders(log), row.folders) << row.pszName;
        EXPECT_TRUE(testbed::FileExists(destination + "tlvrdsp.dll")) << row.pszName;
        EXPECT_TRUE(testbed::FileExists(destination + "fw\\tlvr.bin")) << row.pszName;
        std::string recorded;
        EXPECT_TRUE(testbed::RawGetString(HKEY_LOCAL_MACHINE, DEVICE_CAB_INFO_KEY, GetSystemKeyView(),
                                          DEVICE_CAB_FILE_PATH_VALUE, recorded))
            << row.pszName;
        // The folder is recorded without its closing backslash, although the destination was given
        // with one.
        EXPECT_EQ(recorded, destination.substr(0, destination.size() - 1)) << row.pszName;
    }
}

} // namespace
