// Package version texts: the weighted number the records keep, and the part-by-part comparison
// that decides which version is newer where the weighted numbers would call an older one newer.
#include "setupfile/engine/PackageVersionNumber.h"

#include <gtest/gtest.h>

TEST(PackageVersionNumber, ComparesPartByPartWhereTheWeightedNumberWouldMislead)
{
    struct Case {
        const char* first;
        const char* second;
        int nOrder;
    };
    const Case cases[] = {
        {"7.236.1.1", "9.1.0.0", -1}, // weighted: 9 360 101 against 9 010 000
        {"7.236.1.1", "8.0.0.0", -1},
        {"9.100.0.0", "9.99.99.99", 1},
        {"7.236.1.1", "7.236.1.1", 0},
        {"7.2", "7.2.0.0", 0}, // a missing part counts as 0
        {"1.2.3", "1.2.3.1", -1},
        {"10.0.0.0", "9.0.0.0", 1},
        {" 7.1a.0.0", "7.1.0.0", 0}, // each part is its leading digits
        {"", "0.0.0.0", 0},
    };
    for (const Case& c : cases) {
        const int nOrder = ComparePackageVersions(c.first, c.second);
        EXPECT_EQ((nOrder > 0) - (nOrder < 0), c.nOrder) << c.first << " against " << c.second;
        const int nReverse = ComparePackageVersions(c.second, c.first);
        EXPECT_EQ((nReverse > 0) - (nReverse < 0), -c.nOrder) << c.second << " against " << c.first;
    }
    // The kept number follows the record's rule, overflow and all.
    EXPECT_EQ(PackageVersionNumber("7.236.1.1"), 9360101);
    EXPECT_EQ(PackageVersionNumber("7.2"), 7000000);
    EXPECT_EQ(PackageVersionNumber("7.2.1"), 7020000);
}
