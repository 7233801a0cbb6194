#include "foundation/files/AdminOnlyFolder.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

// Wine keeps no access lists on files, so the list is checked where it is built.
TEST(AdminOnlyFolder, DescriptorGrantsOnlyAdministratorsAndSystemAndInheritsNothing)
{
    CAdminOnlySecurity security;
    ASSERT_NE(security.Get(), nullptr);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD dwRevision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(security.Get(), &control, &dwRevision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the parent's entries must not flow in";

    BOOL bPresent = FALSE;
    BOOL bDefaulted = FALSE;
    PACL pDacl = NULL;
    ASSERT_TRUE(GetSecurityDescriptorDacl(security.Get(), &bPresent, &pDacl, &bDefaulted));
    ASSERT_TRUE(bPresent);
    ASSERT_NE(pDacl, nullptr);
    ASSERT_EQ(pDacl->AceCount, 2);

    const WELL_KNOWN_SID_TYPE expected[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};
    for (DWORD i = 0; i < 2; ++i) {
        ACCESS_ALLOWED_ACE* pAce = NULL;
        ASSERT_TRUE(GetAce(pDacl, i, reinterpret_cast<void**>(&pAce)));
        EXPECT_EQ(pAce->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        EXPECT_EQ(pAce->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
        EXPECT_EQ(pAce->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS)) << i;
        EXPECT_TRUE(IsWellKnownSid(reinterpret_cast<PSID>(&pAce->SidStart), expected[i])) << i;
    }
}

TEST(AdminOnlyFolder, AFolderThatIsAlreadyThereIsNeverTakenOver)
{
    testbed::ScratchFolder scratch("adminonly");
    std::string folder = scratch / "fresh";
    ASSERT_TRUE(CreateAdminOnlyFolder(folder.c_str()));
    EXPECT_TRUE(testbed::FolderExists(folder));

    std::string planted = scratch / "planted";
    ASSERT_TRUE(CreateDirectoryA(planted.c_str(), NULL));
    SetLastError(0);
    EXPECT_FALSE(CreateAdminOnlyFolder(planted.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}
