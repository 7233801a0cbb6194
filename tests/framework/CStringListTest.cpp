/*
 * Checks the string list's own side: plain text and CString arguments, searching by content, and
 * joining two lists. Join flattens a list into text with bars between the elements, so order and
 * content are compared in one step.
 */
#include "framework/CStringList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Join(const CStringList& csl)
{
    std::string text;
    for (POSITION pos = csl.GetHeadPosition(); pos != NULL;) {
        text += std::string(text.empty() ? "" : "|") + csl.GetNext(pos).GetString();
    }
    return text;
}

} // namespace

TEST(CStringList, TakesPlainTextAndStrings)
{
    CStringList csl;
    CString csSecond("second");
    csl.AddTail("first");
    csl.AddTail(csSecond);
    csl.AddHead("zero");
    csl.InsertAfter(csl.GetHeadPosition(), "half");
    // The list must hold its own copy, so this change may not appear in the joined text.
    csSecond = "changed";
    EXPECT_EQ(Join(csl), "zero|half|first|second");
    EXPECT_EQ(csl.GetCount(), 4);
}

TEST(CStringList, FindIsCaseSensitiveAndCanContinue)
{
    CStringList csl;
    csl.AddTail("PCI\\VEN_7E2D");
    csl.AddTail("USB\\VID_7E2D");
    csl.AddTail("PCI\\VEN_7E2D");
    struct Row { const char* search; int startAfterIndex; int expectedIndex; };
    const Row rows[] = {
        {"USB\\VID_7E2D", -1, 1},
        {"usb\\vid_7e2d", -1, -1},
        {"PCI\\VEN_7E2D", -1, 0},
        {"PCI\\VEN_7E2D", 0, 2},
        {"PCI\\VEN_7E2D", 2, -1},
        {"", -1, -1},
    };
    for (const Row& row : rows) {
        // Index -1 becomes a null position, which searches from the head. Starting after index 0
        // skips the first match, so the equal text at index 2 is found.
        POSITION posStart = row.startAfterIndex < 0 ? NULL : csl.FindIndex(row.startAfterIndex);
        POSITION posFound = csl.Find(row.search, posStart);
        POSITION posExpected = row.expectedIndex < 0 ? NULL : csl.FindIndex(row.expectedIndex);
        EXPECT_EQ(posFound, posExpected) << row.search << " after " << row.startAfterIndex;
    }
}

TEST(CStringList, AppendsAnotherListAndEmpties)
{
    CStringList csl;
    CStringList cslMore;
    csl.AddTail("a");
    cslMore.AddTail("b");
    cslMore.AddTail("c");
    csl.AddTail(&cslMore);
    csl.AddHead(&cslMore);
    EXPECT_EQ(Join(csl), "b|c|a|b|c");
    EXPECT_EQ(csl.RemoveHead(), "b");
    csl.RemoveAll();
    EXPECT_TRUE(csl.IsEmpty());
    EXPECT_EQ(Join(cslMore), "b|c");
}
