// The UWP package removal commands: a package full name is taken only when made of the allowed
// characters and goes to PowerShell as one single-quoted literal; the tools by full path.
#include "foundation/system/UWPPackageCommands.h"

#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs each name through the check and through both command builders, so a builder that stopped
// checking its input would fail here too.
TEST(UWPPackageCommands, OnlyPackageFullNamesAreTaken)
{
    // A single quote would end the PowerShell literal and let the rest of the name run as
    // commands. The length limit is tested on both sides: 255 characters pass and 256 do not.
    const struct {
        std::string name;
        bool bTaken;
    } rows[] = {
        {"TelvoricAudioConsole_1.0.7.0_x64__m4x8r2kw7tnpd", true},
        {"A-b.c_D", true},
        {"", false},
        {"Name'; Remove-Item C:\\ -Recurse; '", false},
        {"Two Words", false},
        {"Quote\"d", false},
        {"Dollar$Var", false},
        {"semi;colon", false},
        {"back\\slash", false},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IsUWPPackageFullName(row.name.c_str()) != FALSE, row.bTaken) << row.name;
        CString csProgram, csArgs;
        EXPECT_EQ(BuildRemoveAppxPackageCommand(row.name.c_str(), csProgram, csArgs) != FALSE, row.bTaken) << row.name;
        EXPECT_EQ(BuildRemoveProvisionedPackageCommand(row.name.c_str(), csProgram, csArgs) != FALSE, row.bTaken)
            << row.name;
    }
    // Kept out of the table because its names are std::string, which cannot hold a null pointer.
    EXPECT_FALSE(IsUWPPackageFullName(nullptr));
}

// PowerShell gets the name in single quotes inside the double-quoted command, while dism gets it
// bare. The bare form stays one argument only because an accepted name cannot contain a blank.
TEST(UWPPackageCommands, TheCommandsNameTheNativeToolsAndOneLiteral)
{
    CString csProgram, csArgs;
    ASSERT_TRUE(BuildRemoveAppxPackageCommand("Pkg_1.0_x64__abc", csProgram, csArgs));
    EXPECT_STREQ(csProgram.GetString(), (testbed::NativeSystemFolder() + "\\WindowsPowerShell\\v1.0\\powershell.exe").c_str());
    EXPECT_STREQ(csArgs.GetString(), "-NoProfile -NonInteractive -Command \"Remove-AppxPackage -Package 'Pkg_1.0_x64__abc'\"");
    ASSERT_TRUE(BuildRemoveProvisionedPackageCommand("Pkg_1.0_x64__abc", csProgram, csArgs));
    EXPECT_STREQ(csProgram.GetString(), (testbed::NativeSystemFolder() + "\\dism.exe").c_str());
    EXPECT_STREQ(csArgs.GetString(), "/online /remove-provisionedappxpackage /packagename:Pkg_1.0_x64__abc");
}

} // namespace
