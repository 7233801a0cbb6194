// The OEM INF clean-up after a driver package's removal: which files a given INF path may take
// with it, checked on the files that stay or go.
#include "device/difx/CDIFxUninstall.h"

#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string WithoutExtension(const std::string& path)
{
    return path.substr(0, path.rfind('.'));
}

} // namespace

TEST(CDIFxUninstall, OnlyAnOemInfDirectlyInTheInfFolderGoesWithItsPnf)
{
    testbed::SharedStateLock infFolder("InfFolder");
    testbed::ScratchFolder scratch("oemclean");
    const std::string windows = testbed::WindowsFolder();
    const std::string inf = windows + "\\INF\\";
    const std::string tag = testbed::UniqueName("T");
    // From "<windows>\INF\OEM" up to the drive's root.
    std::string up;
    for (size_t n = std::count(windows.begin(), windows.end(), '\\') + 2; n > 0; --n)
        up += "..\\";
    const std::string oemFolder = inf + "OEM" + tag;
    ASSERT_TRUE(CreateDirectoryA(oemFolder.c_str(), nullptr));
    struct Row {
        const char* name;
        std::string file;   // the INF written, its PNF beside it
        std::string given;  // the path the clean-up is given
        bool deleted;
    } rows[] = {
        {"a path through the INF folder to another folder", scratch / "victim.inf",
         inf + "OEM\\" + up + (scratch / "victim.inf").substr(3), false},
        {"a file in a sub-folder named OEM...", oemFolder + "\\victim.inf", oemFolder + "\\victim.inf", false},
        {"an INF of the INF folder without an OEM name", inf + "tlvr" + tag + ".inf", inf + "tlvr" + tag + ".inf",
         false},
        {"an OEM INF of the INF folder", inf + "oem" + tag + "a.inf", inf + "oem" + tag + "a.inf", true},
        {"the same written another way", inf + "oem" + tag + "b.inf",
         windows + "/inf/./OEM" + tag + "B.INF", true},
    };
    for (const Row& row : rows) {
        // Texts of their own: no OEM INF of the folder has the same text.
        ASSERT_TRUE(testbed::WriteTextFile(row.file, "[Version]\r\nSignature=\"$Windows NT$\"\r\n; " + row.given +
                                                         "\r\n"))
            << row.name;
        ASSERT_TRUE(testbed::WriteTextFile(WithoutExtension(row.file) + ".PNF", "PNF")) << row.name;

        CDIFxUninstall().DeleteMatchingOEMInf(row.given.c_str());

        EXPECT_EQ(testbed::FileExists(row.file), !row.deleted) << row.name << ": " << row.given;
        EXPECT_EQ(testbed::FileExists(WithoutExtension(row.file) + ".PNF"), !row.deleted) << row.name;
        DeleteFileA(row.file.c_str());
        DeleteFileA((WithoutExtension(row.file) + ".PNF").c_str());
    }
    RemoveDirectoryA(oemFolder.c_str());
}
