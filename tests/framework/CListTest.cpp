/*
 * These tests drive the doubly linked CList template through its public calls, mostly with int
 * elements and also with strings and records. Walk turns a list into one line of text after
 * reading it from both ends, so one comparison covers the forward links, the back links and the
 * count. MakeList fills a list before a test changes it. The tests build their own local lists and
 * share no state, so they can run in any order.
 */
#include "framework/CList.h"
#include "framework/CString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef CList<int, int> CIntList;

// The elements head to tail, and tail to head reversed, as "1 2 3"; a broken back link shows as
// a difference between the two.
template <class LIST>
std::string Walk(const LIST& list)
{
    std::string forward;
    // GetNext hands back the element at pos and moves pos on, to null after the last element, so
    // the loop needs no step of its own.
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        forward += (forward.empty() ? "" : " ") + std::to_string(list.GetNext(pos));
    }
    // Each item goes in at the front, which turns the tail to head walk back into head to tail
    // order. That shifts the whole vector every time, so Walk suits short lists; ManyElements does
    // without it.
    std::vector<std::string> items;
    for (POSITION pos = list.GetTailPosition(); pos != NULL;) {
        items.insert(items.begin(), std::to_string(list.GetPrev(pos)));
    }
    std::string backward;
    for (const std::string& item : items) {
        backward += (backward.empty() ? "" : " ") + item;
    }
    // The message can never equal a plain expected text, so the caller's comparison fails and
    // prints both directions.
    if (forward != backward) {
        return "forward '" + forward + "' but backward '" + backward + "'";
    }
    // The count is held against the elements really met: three elements with a stored count of 4
    // give "1 2 3 but count 4".
    if (static_cast<int>(items.size()) != list.GetCount()) {
        return forward + " but count " + std::to_string(list.GetCount());
    }
    return forward;
}

// Appends to whatever the list already holds and does not clear it first. The returned pointer is
// the caller's own list, so there is nothing to delete.
CIntList* MakeList(CIntList& list, std::initializer_list<int> values)
{
    for (int value : values) {
        list.AddTail(value);
    }
    return &list;
}

// Pairs a string, which has to be copied through CString's own copying, with a plain number.
struct DEVICE_RECORD {
    CString csDeviceID;
    DWORD dwFlags = 0;
};

} // namespace

TEST(CList, AddHeadAndAddTailKeepTheirOrder)
{
    CIntList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddTail(2);
    list.AddTail(3);
    list.AddHead(1);
    // Both Add calls return the position of the new element, which is compared with the list's
    // ends below.
    POSITION posZero = list.AddHead(0);
    POSITION posFour = list.AddTail(4);
    EXPECT_EQ(Walk(list), "0 1 2 3 4");
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetSize(), 5);
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetHead(), 0);
    EXPECT_EQ(list.GetTail(), 4);
    EXPECT_EQ(list.GetHeadPosition(), posZero);
    EXPECT_EQ(list.GetTailPosition(), posFour);
    // GetHead and GetAt give references on a list that is not const, so these assignments change
    // the stored elements.
    list.GetHead() = 10;
    list.GetAt(posFour) = 40;
    EXPECT_EQ(Walk(list), "10 1 2 3 40");
}

TEST(CList, PositionsStayValidWhenOtherElementsComeAndGo)
{
    CIntList list;
    std::vector<POSITION> positions;
    for (int i = 0; i < 10; ++i) {
        positions.push_back(list.AddTail(i));
    }
    // Takes out 3, then 0 and 9 from the ends. Their saved positions are dead from here on, which
    // is why the check below leaves out those three indexes.
    list.RemoveAt(positions[3]);
    list.RemoveHead();
    list.RemoveTail();
    list.InsertAfter(positions[5], 55);
    list.InsertBefore(positions[5], 45);
    list.AddHead(-1);
    // Growing and shrinking by 100 elements gives the list every chance to reuse the room of the
    // removed ones; the positions still held must not notice.
    for (int i = 0; i < 100; ++i) {
        list.AddTail(100 + i);
    }
    for (int i = 0; i < 100; ++i) {
        list.RemoveTail();
    }
    for (int i : {1, 2, 4, 5, 6, 7, 8}) {
        EXPECT_EQ(list.GetAt(positions[i]), i) << "position of " << i;
    }
    // GetNext and GetPrev change the variable passed in, so a copy is used and positions[5] stays
    // available for the second step.
    POSITION pos = positions[5];
    list.GetNext(pos);
    EXPECT_EQ(list.GetAt(pos), 55);
    pos = positions[5];
    list.GetPrev(pos);
    EXPECT_EQ(list.GetAt(pos), 45);
    EXPECT_EQ(Walk(list), "-1 1 2 4 45 5 55 6 7 8");
}

TEST(CList, RemoveAtWhileWalking)
{
    struct Row { const char* name; std::vector<int> remove; const char* expected; };
    const Row rows[] = {
        {"middle", {3}, "1 2 4 5"},
        {"head", {1}, "2 3 4 5"},
        {"tail", {5}, "1 2 3 4"},
        {"every other", {1, 3, 5}, "2 4"},
        {"neighbours", {2, 3, 4}, "1 5"},
        {"all", {1, 2, 3, 4, 5}, ""},
        {"none", {}, "1 2 3 4 5"},
    };
    for (const Row& row : rows) {
        CIntList list;
        MakeList(list, {1, 2, 3, 4, 5});
        for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
            // RemoveAt needs the position of the element just read, while GetNext has already
            // moved pos past it. Removing through pos would take the wrong element, and reading
            // the next link after the removal would use a node that is gone.
            POSITION posCurrent = pos;
            int value = list.GetNext(pos);
            for (int remove : row.remove) {
                if (value == remove) {
                    list.RemoveAt(posCurrent);
                }
            }
        }
        EXPECT_EQ(Walk(list), row.expected) << row.name;
        // Only the "all" row removes five values, so only there must the list be empty. Comparing
        // with FALSE first makes both sides a bool.
        EXPECT_EQ(list.IsEmpty() != FALSE, row.remove.size() == 5) << row.name;
        // Adding at both ends afterwards shows that the removals left head and tail usable, also
        // when nothing remained: "all" then holds 0 and 9.
        list.AddTail(9);
        list.AddHead(0);
        EXPECT_EQ(list.GetHead(), 0) << row.name;
        EXPECT_EQ(list.GetTail(), 9) << row.name;
    }
}

TEST(CList, InsertBeforeAndAfter)
{
    // where: index of the element to insert at, or -1 for a null position.
    struct Row { const char* name; bool before; int where; const char* expected; };
    const Row rows[] = {
        {"before head", true, 0, "9 1 2 3"},
        {"before middle", true, 1, "1 9 2 3"},
        {"before tail", true, 2, "1 2 9 3"},
        {"before null", true, -1, "9 1 2 3"},
        {"after head", false, 0, "1 9 2 3"},
        {"after middle", false, 1, "1 2 9 3"},
        {"after tail", false, 2, "1 2 3 9"},
        {"after null", false, -1, "1 2 3 9"},
    };
    for (const Row& row : rows) {
        CIntList list;
        MakeList(list, {1, 2, 3});
        // A null position means the head for InsertBefore and the tail for InsertAfter, as the two
        // null rows expect.
        POSITION posAt = row.where < 0 ? NULL : list.FindIndex(row.where);
        POSITION posNew = row.before ? list.InsertBefore(posAt, 9) : list.InsertAfter(posAt, 9);
        EXPECT_EQ(Walk(list), row.expected) << row.name;
        EXPECT_EQ(list.GetAt(posNew), 9) << row.name;
    }
    CIntList empty;
    empty.InsertBefore(NULL, 1);
    empty.InsertAfter(NULL, 2);
    EXPECT_EQ(Walk(empty), "1 2");
}

TEST(CList, FindAndFindIndex)
{
    CIntList list;
    MakeList(list, {5, 6, 5, 7});
    POSITION posFirst = list.Find(5);
    ASSERT_NE(posFirst, nullptr);
    EXPECT_EQ(posFirst, list.FindIndex(0));
    // The search begins after the given position. If it included that position, it would return
    // posFirst again instead of the 5 at index 2.
    POSITION posSecond = list.Find(5, posFirst);
    EXPECT_EQ(posSecond, list.FindIndex(2));
    EXPECT_EQ(list.Find(5, posSecond), nullptr);
    EXPECT_EQ(list.Find(8), nullptr);
    EXPECT_EQ(list.Find(7, list.GetTailPosition()), nullptr);
    struct Row { int index; int expected; };
    // An expected value below zero stands for a null position. Index 4 is the first one past the
    // end of the four elements.
    const Row rows[] = {{0, 5}, {1, 6}, {3, 7}, {4, -1}, {-1, -1}, {1000, -1}};
    for (const Row& row : rows) {
        POSITION pos = list.FindIndex(row.index);
        if (row.expected < 0) {
            EXPECT_EQ(pos, nullptr) << row.index;
        } else {
            ASSERT_NE(pos, nullptr) << row.index;
            EXPECT_EQ(list.GetAt(pos), row.expected) << row.index;
        }
    }
    EXPECT_EQ(CIntList().FindIndex(0), nullptr);
    EXPECT_EQ(CIntList().Find(1), nullptr);
}

TEST(CList, RemoveHeadTailAndAll)
{
    CIntList list;
    MakeList(list, {1, 2, 3, 4});
    EXPECT_EQ(list.RemoveHead(), 1);
    EXPECT_EQ(list.RemoveTail(), 4);
    EXPECT_EQ(Walk(list), "2 3");
    EXPECT_EQ(list.RemoveTail(), 3);
    // Removing the last element from the tail side has to clear the head as well, or the forward
    // walk below would still find something.
    EXPECT_EQ(list.RemoveTail(), 2);
    EXPECT_EQ(Walk(list), "");
    EXPECT_TRUE(list.IsEmpty());
    MakeList(list, {7, 8});
    list.RemoveAll();
    EXPECT_EQ(Walk(list), "");
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(1);
    EXPECT_EQ(Walk(list), "1");
}

TEST(CList, MisuseOfAnEmptyListOrNullPositionDoesNoHarm)
{
    CList<CString, const CString&> list;
    EXPECT_TRUE(list.RemoveHead().IsEmpty());
    EXPECT_TRUE(list.RemoveTail().IsEmpty());
    EXPECT_TRUE(list.GetHead().IsEmpty());
    // Writing through the reference obtained from an empty list must leave no trace: the next
    // GetTail has to give an empty string again.
    list.GetTail() = "scribbled";
    EXPECT_TRUE(list.GetTail().IsEmpty());
    POSITION pos = NULL;
    EXPECT_TRUE(list.GetNext(pos).IsEmpty());
    EXPECT_EQ(pos, nullptr);
    EXPECT_TRUE(list.GetPrev(pos).IsEmpty());
    EXPECT_TRUE(list.GetAt(NULL).IsEmpty());
    list.SetAt(NULL, "x");
    list.RemoveAt(NULL);
    EXPECT_EQ(list.GetCount(), 0);
    list.AddTail("a");
    // With an element present, a null position must still remove nothing, rather than fall back to
    // the head.
    list.RemoveAt(NULL);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), "a");
}

TEST(CList, AddAnotherListOrItself)
{
    CIntList list;
    CIntList other;
    MakeList(list, {1, 2});
    MakeList(other, {3, 4});
    list.AddTail(&other);
    EXPECT_EQ(Walk(list), "1 2 3 4");
    // The other list goes in front as a block in its own order. Adding its elements one by one at
    // the head, first to last, would give 4 3.
    list.AddHead(&other);
    EXPECT_EQ(Walk(list), "3 4 1 2 3 4");
    EXPECT_EQ(Walk(other), "3 4");
    // Appending a list to itself must stop after the elements it had at the start, here two; a
    // loop that runs until the tail would chase its own additions forever.
    other.AddTail(&other);
    EXPECT_EQ(Walk(other), "3 4 3 4");
    other.AddHead(&other);
    EXPECT_EQ(Walk(other), "3 4 3 4 3 4 3 4");
    list.AddTail(static_cast<CIntList*>(nullptr));
    EXPECT_EQ(list.GetCount(), 6);
    // An element of the list itself, copied before the list changes.
    list.AddTail(list.GetHead());
    // The list is 3 4 1 2 3 4 3 by now, so its tail value 3 lands in front of the head.
    list.InsertBefore(list.GetHeadPosition(), list.GetTail());
    EXPECT_EQ(Walk(list), "3 3 4 1 2 3 4 3");
}

TEST(CList, RecordsAreCopiedInAndChangedInPlace)
{
    CList<DEVICE_RECORD> list;
    DEVICE_RECORD record;
    record.csDeviceID = "HDAUDIO\\FUNC_01&VEN_7E2D";
    record.dwFlags = 1;
    POSITION pos = list.AddTail(record);
    // The source record changes after it was added, and the first element must keep the old text.
    record.csDeviceID = "USB\\VID_7E2D";
    list.AddTail(record);
    list.GetAt(pos).dwFlags = 7;
    record.dwFlags = 9;
    list.SetAt(list.GetTailPosition(), record);
    EXPECT_EQ(list.GetHead().csDeviceID, "HDAUDIO\\FUNC_01&VEN_7E2D");
    EXPECT_EQ(list.GetHead().dwFlags, 7u);
    EXPECT_EQ(list.GetTail().csDeviceID, "USB\\VID_7E2D");
    EXPECT_EQ(list.GetTail().dwFlags, 9u);
    // Through a const reference the walk uses the read-only GetNext, which still moves the
    // caller's position, to null after the second record.
    const CList<DEVICE_RECORD>& constList = list;
    POSITION posWalk = constList.GetHeadPosition();
    EXPECT_EQ(constList.GetNext(posWalk).dwFlags, 7u);
    EXPECT_EQ(constList.GetNext(posWalk).dwFlags, 9u);
    EXPECT_EQ(posWalk, nullptr);
}

TEST(CList, ManyElements)
{
    CIntList list(10);
    for (int i = 0; i < 20000; ++i) {
        list.AddTail(i);
    }
    long long sum = 0;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        sum += list.GetNext(pos);
    }
    EXPECT_EQ(list.GetCount(), 20000);
    // The sum of 0 to 19999 is 199990000. It would reveal an element lost and another doubled,
    // which the count alone would miss.
    EXPECT_EQ(sum, 19999LL * 20000 / 2);
    EXPECT_EQ(list.GetAt(list.FindIndex(12345)), 12345);
}
