/*
 * Exercises the fixed-capacity list through its string and record variants. A position is the
 * address of a mark byte inside the list, and the distance from the first mark byte is the
 * element's index, so positions need no storage of their own and come back after the list is
 * emptied. GetNext returns the element at a position and moves the position on, leaving NULL
 * behind the last element. Adding and replacing copy the caller's data. For a position that names
 * no element, SetAt does nothing, while GetNext gives NULL or an empty default element, depending
 * on the list type.
 */
#include "foundation/core/KList.h"
#include "foundation/core/KRecords.h"
#include "foundation/core/KStringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// These hold at compile time: passing a record or list by value by mistake fails to build instead
// of making an unintended copy.
static_assert(!std::is_copy_constructible<KRegEntry>::value, "records copy through CopyFrom");
static_assert(!std::is_copy_constructible<KCopyFile>::value, "records copy through CopyFrom");
static_assert(!std::is_copy_constructible<KStringList>::value, "lists own their elements");
static_assert(!std::is_copy_constructible<KCopyFileList>::value, "lists own their elements");

namespace {

// The lists are large; tests keep them on the heap.
template <class TList>
std::unique_ptr<TList> NewList()
{
    return std::unique_ptr<TList>(new TList);
}

void SetTriple(KStringTriple& t, const char* psz0, const char* psz1, const char* psz2)
{
    t.ksField0.Assign(psz0);
    t.ksField1.Assign(psz1);
    t.ksField2.Assign(psz2);
}

std::vector<std::string> Texts(KStringList& list)
{
    std::vector<std::string> texts;
    // GetNext advances pos itself, so the loop has no step of its own.
    for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
        texts.push_back(list.GetNext(pos));
    }
    return texts;
}

// Positions that name no element of a list holding at least one element.
struct InvalidPosition {
    const char* name;
    // Builds the bad position from the list under test, because most cases are defined relative to
    // its head or its count.
    KPOSITION (*make)(KPOSITION head, DWORD dwCount);
};

// Only its address matters: it lies outside every list.
int g_foreign = 0;

// The offsets cover both sides of each limit. With one element, head + 1 is inside the mark area
// but unused, as is the last mark byte; offsets KLIST_CAPACITY and -1 are just outside. The first
// lambda names its return type because NULL alone would be deduced as an integer, and the lambda
// would no longer convert to the function pointer.
const InvalidPosition kInvalidPositions[] = {
    {"NULL", [](KPOSITION, DWORD) -> KPOSITION { return NULL; }},
    {"mark byte at count",
     [](KPOSITION head, DWORD dwCount) { return reinterpret_cast<KPOSITION>(reinterpret_cast<BYTE*>(head) + dwCount); }},
    {"last mark byte",
     [](KPOSITION head, DWORD) { return reinterpret_cast<KPOSITION>(reinterpret_cast<BYTE*>(head) + KLIST_CAPACITY - 1); }},
    {"just past the mark area",
     [](KPOSITION head, DWORD) { return reinterpret_cast<KPOSITION>(reinterpret_cast<BYTE*>(head) + KLIST_CAPACITY); }},
    {"just before the mark area",
     [](KPOSITION head, DWORD) { return reinterpret_cast<KPOSITION>(reinterpret_cast<BYTE*>(head) - 1); }},
    {"foreign pointer", [](KPOSITION, DWORD) { return reinterpret_cast<KPOSITION>(&g_foreign); }},
};

} // namespace

TEST(KList, NewListIsEmpty)
{
    auto list = NewList<KStringList>();
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(list->GetHeadPosition(), nullptr);
    KPOSITION pos = list->GetHeadPosition();
    // NULL is accepted as a position, so the head of an empty list can be passed on without a
    // check.
    EXPECT_EQ(list->GetNext(pos), nullptr);
}

TEST(KList, PositionsAreConsecutiveMarkBytesFilledWithK)
{
    auto list = NewList<KStringList>();
    std::vector<KPOSITION> positions;
    for (int i = 0; i < 10; ++i) {
        positions.push_back(list->Add(std::to_string(i).c_str()));
    }
    BYTE* pHead = reinterpret_cast<BYTE*>(list->GetHeadPosition());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(reinterpret_cast<BYTE*>(positions[i]), pHead + i) << "element " << i;
    }
    // Unused slots carry the mark too, so the mark does not tell whether a slot holds an element;
    // only the count does.
    for (DWORD i = 0; i < KLIST_CAPACITY; ++i) {
        ASSERT_EQ(pHead[i], KLIST_MARK) << "mark byte " << i;
    }
}

TEST(KList, GetNextWalksInOrderAndEndsWithNull)
{
    auto list = NewList<KStringList>();
    list->Add("one");
    list->Add("two");
    KPOSITION posLast = list->Add("three");
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"one", "two", "three"}));

    // GetNext overwrites its argument, so the walk uses a copy.
    KPOSITION pos = posLast;
    EXPECT_STREQ(list->GetNext(pos), "three");
    EXPECT_EQ(pos, nullptr);
}

TEST(KList, AddCopiesTheTextWithSpareBytes)
{
    auto list = NewList<KStringList>();
    // A writable array, so that changing it after Add shows whether the list kept a copy or the
    // pointer.
    char szText[] = "original";
    KPOSITION pos = list->Add(szText);
    szText[0] = 'X';
    char* pszEntry = list->GetNext(pos);
    EXPECT_STREQ(pszEntry, "original");
    EXPECT_NE(pszEntry, szText);
    // The entry is allocated at its length + 5 bytes, all zero past the text.
    for (size_t i = strlen("original"); i < strlen("original") + KSTRING_SPARE_BYTES; ++i) {
        EXPECT_EQ(pszEntry[i], '\0') << "byte " << i;
    }

    // A NULL text is stored as an empty entry and takes a slot like any other.
    KPOSITION posNull = list->Add(NULL);
    EXPECT_STREQ(list->GetNext(posNull), "");
}

TEST(KList, FullListRefusesTheNextAddAndTakesAFullLoadAgainAfterRemoveAll)
{
    auto list = NewList<KStringList>();
    // The second round shows that RemoveAll gives back every slot: if even one stayed taken, an
    // Add before the last would fail.
    for (int round = 0; round < 2; ++round) {
        for (DWORD i = 0; i < KLIST_CAPACITY; ++i) {
            ASSERT_NE(list->Add(std::to_string(i).c_str()), nullptr) << "round " << round << " add " << i;
        }
        // A refused Add reports NULL and leaves the count alone, so a caller has to check the
        // result to notice the loss.
        EXPECT_EQ(list->Add("one too many"), nullptr) << "round " << round;
        EXPECT_EQ(list->GetCount(), KLIST_CAPACITY) << "round " << round;
        EXPECT_EQ(list->Find("one too many"), nullptr) << "round " << round;
        list->RemoveAll();
        EXPECT_EQ(list->GetCount(), 0u) << "round " << round;
        EXPECT_EQ(list->GetHeadPosition(), nullptr) << "round " << round;
    }
}

TEST(KList, RecordListRefusesTheNextAddWhenFull)
{
    auto list = NewList<KStringTripleList>();
    KStringTriple t;
    SetTriple(t, "a", "b", "c");
    // The same record can be added repeatedly, since each Add takes its own copy and duplicates
    // are allowed.
    for (DWORD i = 0; i < KLIST_CAPACITY; ++i) {
        ASSERT_NE(list->Add(t), nullptr) << "add " << i;
    }
    EXPECT_EQ(list->Add(t), nullptr);
    EXPECT_EQ(list->GetCount(), KLIST_CAPACITY);
}

TEST(KList, RemoveAllThenReuseGivesTheSamePositionsAndOnlyNewElements)
{
    auto list = NewList<KStringList>();
    KPOSITION posFirst = list->Add("old 1");
    list->Add("old 2");
    list->RemoveAll();
    // The old position still points at the first mark byte, but with a count of 0 its index 0
    // names nothing.
    KPOSITION posStale = posFirst;
    EXPECT_EQ(list->GetNext(posStale), nullptr);

    // The same address becomes valid again and now names the new element, so a position kept
    // across RemoveAll can silently refer to different data.
    EXPECT_EQ(list->Add("new"), posFirst);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"new"}));
}

TEST(KList, FindComparesAsciiLettersWithoutCaseAndOtherBytesExactly)
{
    auto list = NewList<KStringList>();
    KPOSITION posSystem = list->Add("SYSTEM");
    KPOSITION posSoftware = list->Add("Software");
    // This differs from the previous entry only in case. Find must return the earlier of the two.
    list->Add("software");
    KPOSITION posUmlaut = list->Add("\xc4x");
    KPOSITION posEmpty = list->Add("");

    struct Row { const char* name; const char* text; KPOSITION expected; };
    // "\xc4X" matches "\xc4x" because only the ASCII letter folds. "\xe4x" does not match,
    // although 0xE4 is the lower-case form of 0xC4 in Latin-1. A NULL text finds nothing, even
    // though the list holds an empty entry.
    const Row rows[] = {
        {"lower case finds upper case", "system", posSystem},
        {"same case", "SYSTEM", posSystem},
        {"first of two equal entries", "SOFTWARE", posSoftware},
        {"prefix is not equal", "SYS", nullptr},
        {"longer is not equal", "SYSTEMS", nullptr},
        {"non-ASCII bytes exact", "\xc4X", posUmlaut},
        {"non-ASCII bytes do not fold", "\xe4x", nullptr},
        {"empty text", "", posEmpty},
        {"NULL", NULL, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(list->Find(row.text), row.expected) << row.name;
    }
}

TEST(KList, SetAtReplacesAStringEntryEvenWithALongerText)
{
    auto list = NewList<KStringList>();
    list->Add("a");
    KPOSITION pos = list->Add("b");
    list->Add("c");
    // Far longer than the entry it replaces, so the text cannot fit into the old allocation.
    std::string longer(5000, 'L');
    list->SetAt(pos, longer.c_str());
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"a", longer, "c"}));
    KPOSITION posHead = list->GetHeadPosition();
    // This pointer leads into the list's own first entry, so the next call copies from one element
    // to another.
    LPCSTR pszFirst = list->GetNext(posHead);
    list->SetAt(pos, pszFirst);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"a", "a", "c"}));
    // An entry's own text as the new text.
    KPOSITION posRead = pos;
    // The new text is the very buffer being replaced, so SetAt must copy it before releasing the
    // old one. The read goes through posRead because GetNext changes its argument, and pos must
    // still name the entry.
    list->SetAt(pos, list->GetNext(posRead));
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"a", "a", "c"}));
}

TEST(KList, SetAtOnACopyFileListReplacesAllSevenFields)
{
    auto list = NewList<KCopyFileList>();
    KCopyFile file;
    file.ksSourceName.Assign("tlvr.inf");
    file.ksSourcePath.Assign("C:\\src\\tlvr.inf");
    file.ksDestPath.Assign("C:\\Windows\\INF\\tlvr.inf");
    file.dwCopyFlags = 0x10;
    file.dwKind = 2;
    file.dwOperation = 0;
    KPOSITION pos = list->Add(file);
    KCopyFile other;
    other.ksSourceName.Assign("other.sys");
    KPOSITION posOther = list->Add(other);

    KCopyFile update;
    // Starting from a copy of the stored record and then changing every field shows that none
    // keeps its old value, including the OEM name, which was unset before.
    update.CopyFrom(file);
    update.ksSourceName.Assign("tlvr2.inf");
    update.ksSourcePath.Assign("D:\\pkg\\tlvr2.inf");
    update.ksDestPath.Assign("C:\\Windows\\INF\\oem7.inf");
    update.dwCopyFlags = 0x4;
    update.dwKind = 1;
    update.dwOperation = 1;
    update.ksOEMName.Assign("oem7.inf");
    list->SetAt(pos, update);

    KPOSITION posRead = pos;
    KCopyFile* p = list->GetNext(posRead);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->ksSourceName, "tlvr2.inf");
    EXPECT_STREQ(p->ksSourcePath, "D:\\pkg\\tlvr2.inf");
    EXPECT_STREQ(p->ksDestPath, "C:\\Windows\\INF\\oem7.inf");
    EXPECT_EQ(p->dwCopyFlags, 0x4u);
    EXPECT_EQ(p->dwKind, 1u);
    EXPECT_EQ(p->dwOperation, 1u);
    EXPECT_STREQ(p->ksOEMName, "oem7.inf");
    // Equal text at a different address: the element has buffers of its own and does not depend on
    // update.
    EXPECT_NE(p->ksOEMName.GetText(), update.ksOEMName.GetText());
    // Replacing an element does not move it, so reading on from it leads to the second record.
    EXPECT_EQ(posRead, posOther);
    EXPECT_STREQ(list->GetNext(posRead)->ksSourceName, "other.sys");
    EXPECT_EQ(list->GetCount(), 2u);
}

TEST(KList, SetAtWithAnInvalidPositionChangesNothing)
{
    auto list = NewList<KCopyFileList>();
    KCopyFile file;
    file.ksSourceName.Assign("kept.sys");
    KPOSITION head = list->Add(file);
    KCopyFile update;
    update.ksSourceName.Assign("written.sys");
    update.dwKind = 7;

    for (const InvalidPosition& bad : kInvalidPositions) {
        // The position is built anew for each case, since the unused slot depends on the current
        // count.
        list->SetAt(bad.make(head, list->GetCount()), update);
        KPOSITION pos = head;
        EXPECT_STREQ(list->GetNext(pos)->ksSourceName, "kept.sys") << bad.name;
        // This list type answers a bad position with its default element. SetAt must not write
        // there either, or every later miss would return "written.sys" and kind 7.
        KPOSITION posNull = NULL;
        KCopyFile* pDefault = list->GetNext(posNull);
        EXPECT_FALSE(pDefault->ksSourceName.HasBuffers()) << bad.name;
        EXPECT_EQ(pDefault->dwKind, 0u) << bad.name;
        EXPECT_EQ(list->GetCount(), 1u) << bad.name;
    }
}

TEST(KList, GetNextWithAnInvalidPositionGivesNullWithoutADefaultElement)
{
    auto strings = NewList<KStringList>();
    KPOSITION head = strings->Add("a");
    auto values = NewList<KRegValueList>();
    // One element is enough: it supplies a non-NULL head from which the bad positions are derived.
    KPOSITION headValues = values->Add(KRegValue());
    auto entries = NewList<KRegEntryList>();
    KPOSITION headEntries = entries->Add(KRegEntry());

    for (const InvalidPosition& bad : kInvalidPositions) {
        KPOSITION pos = bad.make(head, strings->GetCount());
        EXPECT_EQ(strings->GetNext(pos), nullptr) << bad.name;
        // The position is cleared as well, so a loop that runs on pos ends after a bad position
        // instead of repeating it.
        EXPECT_EQ(pos, nullptr) << bad.name;
        pos = bad.make(headValues, values->GetCount());
        EXPECT_EQ(values->GetNext(pos), nullptr) << bad.name;
        EXPECT_EQ(pos, nullptr) << bad.name;
        pos = bad.make(headEntries, entries->GetCount());
        EXPECT_EQ(entries->GetNext(pos), nullptr) << bad.name;
        EXPECT_EQ(pos, nullptr) << bad.name;
    }
}

TEST(KList, GetNextWithAnInvalidPositionGivesTheEmptyDefaultElement)
{
    auto pairs = NewList<KStringPairList>();
    KStringPair pair;
    pair.ksKey.Assign("Key");
    pair.ksValue.Assign("Value");
    KPOSITION head = pairs->Add(pair);

    // The caller gets a usable pointer here, so for these lists only the cleared position, not the
    // return value, tells a miss from a real element.
    for (const InvalidPosition& bad : kInvalidPositions) {
        KPOSITION pos = bad.make(head, pairs->GetCount());
        KStringPair* p = pairs->GetNext(pos);
        ASSERT_NE(p, nullptr) << bad.name;
        EXPECT_EQ(pos, nullptr) << bad.name;
        EXPECT_FALSE(p->ksKey.HasBuffers()) << bad.name;
        EXPECT_FALSE(p->ksValue.HasBuffers()) << bad.name;
        // A string without buffers still reads as an empty text, so the default element can be
        // used like any other.
        EXPECT_STREQ(p->ksKey, "") << bad.name;
    }
}

TEST(KList, EveryDefaultElementFormIsEmptyAndSurvivesRemoveAll)
{
    auto triples = NewList<KStringTripleList>();
    // It holds the same records as KRegEntryList, which returns NULL for a bad position; the list
    // type alone decides between the two answers.
    auto entries = NewList<KRegEntryListWithDefault>();
    auto files = NewList<KCopyFileList>();
    KStringTriple triple;
    SetTriple(triple, "x", "y", "z");
    triples->Add(triple);
    KRegEntry entry;
    entry.ksRoot.Assign("HKLM");
    entries->Add(entry);
    KCopyFile file;
    file.dwCopyFlags = 3;
    files->Add(file);
    // Emptying the lists first shows that RemoveAll neither destroys the default element nor
    // leaves removed data in it.
    triples->RemoveAll();
    entries->RemoveAll();
    files->RemoveAll();

    KPOSITION pos = NULL;
    KStringTriple* pTriple = triples->GetNext(pos);
    ASSERT_NE(pTriple, nullptr);
    EXPECT_FALSE(pTriple->ksField0.HasBuffers() || pTriple->ksField1.HasBuffers() ||
                 pTriple->ksField2.HasBuffers());
    pos = NULL;
    KRegEntry* pEntry = entries->GetNext(pos);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_FALSE(pEntry->ksRoot.HasBuffers() || pEntry->ksSubKey.HasBuffers() ||
                 pEntry->ksValueName.HasBuffers() || pEntry->ksFlags.HasBuffers() ||
                 pEntry->ksData.HasBuffers());
    pos = NULL;
    KCopyFile* pFile = files->GetNext(pos);
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->dwCopyFlags + pFile->dwKind + pFile->dwOperation, 0u);
    EXPECT_FALSE(pFile->ksSourceName.HasBuffers() || pFile->ksOEMName.HasBuffers());
}

TEST(KList, AddMakesIndependentCopiesOfEveryRecordKind)
{
    {
        auto list = NewList<KRegValueList>();
        KRegValue v;
        v.ksName.Assign("DisplayName");
        // The name length leaves out the terminating zero, while the data length of 15 counts it:
        // 14 characters and the zero. The list stores both numbers as given.
        v.dwNameLength = 11;
        v.dwType = REG_SZ;
        v.ksData.Assign("Telvoric Audio");
        v.dwDataLength = 15;
        KPOSITION pos = list->Add(v);
        // Changing the source after Add would show through if the element shared its buffers.
        v.ksName.Assign("changed");
        v.ksData.Assign("changed");
        KRegValue* p = list->GetNext(pos);
        EXPECT_STREQ(p->ksName, "DisplayName");
        EXPECT_EQ(p->dwNameLength, 11u);
        EXPECT_EQ(p->dwType, static_cast<DWORD>(REG_SZ));
        EXPECT_STREQ(p->ksData, "Telvoric Audio");
        EXPECT_EQ(p->dwDataLength, 15u);
    }
    {
        auto list = NewList<KRegEntryList>();
        KRegEntry e;
        e.ksRoot.Assign("HKLM");
        e.ksSubKey.Assign("Software\\Telvoric");
        e.ksValueName.Assign("Path");
        // The flags are kept as text, so they must come back character for character.
        e.ksFlags.Assign("0x00010001");
        e.ksData.Assign("1");
        KPOSITION pos = list->Add(e);
        e.ksSubKey.Assign("changed");
        KRegEntry* p = list->GetNext(pos);
        EXPECT_STREQ(p->ksRoot, "HKLM");
        EXPECT_STREQ(p->ksSubKey, "Software\\Telvoric");
        EXPECT_STREQ(p->ksValueName, "Path");
        EXPECT_STREQ(p->ksFlags, "0x00010001");
        EXPECT_STREQ(p->ksData, "1");
    }
    {
        auto list = NewList<KStringTripleList>();
        KStringTriple t;
        SetTriple(t, "src", "dst", "");
        KPOSITION pos = list->Add(t);
        t.ksField0.Assign("changed");
        KStringTriple* p = list->GetNext(pos);
        EXPECT_STREQ(p->ksField0, "src");
        EXPECT_STREQ(p->ksField1, "dst");
        EXPECT_STREQ(p->ksField2, "");
        // A field that was assigned an empty text has buffers, unlike one never assigned. The copy
        // must preserve that difference, because the text alone reads the same.
        EXPECT_TRUE(p->ksField2.HasBuffers());
    }
    {
        auto list = NewList<KServiceList>();
        KServiceEntry s;
        s.ksServiceName.Assign("TlvrSvc");
        s.bDeleteService = TRUE;
        KPOSITION pos = list->Add(s);
        s.ksServiceName.Assign("changed");
        KServiceEntry* p = list->GetNext(pos);
        EXPECT_STREQ(p->ksServiceName, "TlvrSvc");
        EXPECT_TRUE(p->bDeleteService);
    }
}

TEST(KList, CopyFromLeavesTheCopyValidAfterTheSourceIsGone)
{
    KStringPair copy;
    {
        // The source is destroyed at the end of this block, so a copy that only took over its
        // pointers would then refer to freed memory.
        KStringPair source;
        source.ksKey.Assign("Key");
        source.ksValue.Assign("Value");
        copy.CopyFrom(source);
    }
    EXPECT_STREQ(copy.ksKey, "Key");
    EXPECT_STREQ(copy.ksValue, "Value");
    // Copying a record onto itself must keep its text, which would be lost if the old buffers were
    // released before the source was read.
    copy.CopyFrom(copy);
    EXPECT_STREQ(copy.ksKey, "Key");
}

TEST(KList, IniOrderRecordsKeepSignedOrderAndTerminatedFixedTexts)
{
    auto list = NewList<KNameValueList>();
    struct Row { const char* name; std::string path; std::string expectedPath; LONG nOrder; };
    // The third path has 700 characters, more than the field holds; one place is kept for the
    // terminating zero, so INI_ORDER_TEXT_CHARS - 1 characters remain.
    const Row rows[] = {
        {"negative order", "C:\\pkg\\A.INI", "C:\\pkg\\A.INI", -5},
        {"no INI_ORDER", "C:\\pkg\\B.INI", "C:\\pkg\\B.INI", 0x0FFFFFFF},
        {"path longer than the field", std::string(700, 'p'), std::string(INI_ORDER_TEXT_CHARS - 1, 'p'), 10},
    };
    for (const Row& row : rows) {
        // The new record is not initialised, so its fields are filled in below before it is added.
        // For the long path the copy fills szPath to its last byte, and the terminating zero has
        // to come from Add.
        std::unique_ptr<INI_ORDER_RECORD> rec(new INI_ORDER_RECORD);
        // Fill the field completely, without a terminating zero, as a careless writer might.
        memcpy(rec->szPath, row.path.c_str(), std::min<size_t>(row.path.size() + 1, INI_ORDER_TEXT_CHARS));
        strcpy(rec->szFileName, "X.INI");
        rec->nOrder = row.nOrder;
        KPOSITION pos = list->Add(*rec);
        INI_ORDER_RECORD* p = list->GetNext(pos);
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(std::string(p->szPath), row.expectedPath) << row.name;
        EXPECT_STREQ(p->szFileName, "X.INI") << row.name;
        EXPECT_EQ(p->nOrder, row.nOrder) << row.name;
    }
    KPOSITION pos = list->GetHeadPosition();
    // The first call moves pos on, so the second reads the second record, whose order is
    // 0x0FFFFFFF.
    LONG nNegative = list->GetNext(pos)->nOrder;
    LONG nPositive = list->GetNext(pos)->nOrder;
    // Were the order held as unsigned, -5 would become a very large number and sort behind the
    // other record.
    EXPECT_LT(nNegative, nPositive);
}
