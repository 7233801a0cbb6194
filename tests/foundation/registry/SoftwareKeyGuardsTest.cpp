// The guards in front of deleting a key tree that a record or the command line names.
#include "foundation/registry/SoftwareKeyGuards.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts one table of paths to two guards, IsDeletableSoftwareKey and the narrower
// IsDeletableParmsRegKey, which no row expects to accept what the first refuses. The first wants a
// key of its own below Software and refuses system branches and doubled backslashes. The second
// takes a single name only, limited in length and characters. Null and overlong paths are checked
// after the table.
TEST(SoftwareKeyGuards, WhichPathsMayBeDeleted)
{
    struct Case {
        const char* path;
        BOOL bSoftwareKey;
        BOOL bParmsKey;
    };
    // The longest name the parms guard takes, and one character more. The limit counts the name
    // alone, without "Software\" before it.
    const std::string longCode(PARMS_KEY_PRODUCT_CODE_MAX, 'A');
    const std::string tooLongCode(PARMS_KEY_PRODUCT_CODE_MAX + 1, 'A');
    // Named variables, because the table keeps only the c_str() pointers and the strings must
    // outlive it.
    const std::string software64 = "Software\\" + longCode;
    const std::string software65 = "Software\\" + tooLongCode;
    const Case cases[] = {
        {"Software\\Tlvr_Yor_Parms", TRUE, TRUE},
        {"SOFTWARE\\{8E0C6A9B-1D2F-4C3B-9A7E-5F6D7C8B9A01}", TRUE, TRUE},
        {"software\\Telvoric.Audio-2", TRUE, TRUE},
        {"Software\\Tlvr_Yor_Parms\\", TRUE, TRUE},
        {software64.c_str(), TRUE, TRUE},
        {software65.c_str(), TRUE, FALSE},
        {"Software\\Telvoric\\Audio\\RegOps", TRUE, FALSE},
        {"SOFTWARE\\YOR\\VEN_7E2D&DEV_0001\\RegOpsPaths", TRUE, FALSE},
        {"Software\\White Space", TRUE, FALSE},
        {"Software\\..", TRUE, FALSE},
        {"", FALSE, FALSE},
        {"Software", FALSE, FALSE},
        {"Software\\", FALSE, FALSE},
        {"\\Software\\Tlvr_Yor_Parms", FALSE, FALSE},
        {"Software\\\\Tlvr_Yor_Parms", FALSE, FALSE},
        {"Software\\Tlvr\\\\Parms", FALSE, FALSE},
        {"Software\\Telvoric", FALSE, FALSE},
        {"SOFTWARE\\yor\\", FALSE, FALSE},
        {"Software\\Microsoft", FALSE, FALSE},
        {"Software\\microsoft\\Windows\\CurrentVersion\\Run", FALSE, FALSE},
        {"SOFTWARE\\Classes\\CLSID", FALSE, FALSE},
        {"SOFTWARE\\Policies", FALSE, FALSE},
        {"SOFTWARE\\Clients\\Media", FALSE, FALSE},
        {"SOFTWARE\\Wow6432Node\\Tlvr_Yor_Parms", FALSE, FALSE},
        {"SYSTEM\\CurrentControlSet\\Services\\TlvrSvc", FALSE, FALSE},
        {"Softwarex\\Tlvr", FALSE, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bSoftwareKey, IsDeletableSoftwareKey(c.path)) << "\"" << c.path << "\"";
        EXPECT_EQ(c.bParmsKey, IsDeletableParmsRegKey(c.path)) << "\"" << c.path << "\"";
    }
    EXPECT_FALSE(IsDeletableSoftwareKey(NULL));
    EXPECT_FALSE(IsDeletableParmsRegKey(NULL));
    // 609 characters, with nothing but the length to refuse.
    const std::string overLong = "Software\\" + std::string(600, 'k');
    EXPECT_FALSE(IsDeletableSoftwareKey(overLong.c_str()));
}

} // namespace
