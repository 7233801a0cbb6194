// The InstallInf record's entries as the uninstall reads them: which data is a number of ours,
// which value names give an INF name that may be joined into store paths, and the order.
#include "uninstall/run/InstallInfEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A number of ours runs from 1 to 9999 and must be the whole string: 9999 gives 9999 but 10000
// gives 0, and a leading space, a sign or a trailing letter gives 0 too. Zero doubles as the
// answer for foreign data, so a stored "0" can't be told from "abc".
TEST(InstallInfEntries, OnlyTheNumbersTheInstallWritesCount)
{
    const struct {
        const char* pszData;
        long lNumber;
    } rows[] = {
        {"1", 1}, {"99", 99}, {"100", 100}, {"102", 102}, {"9999", 9999},
        {"0", 0}, {"10000", 0}, {"", 0}, {"abc", 0}, {"12x", 0}, {" 12", 0}, {"-5", 0}, {"99999999999", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(InstallInfEntryNumber(row.pszData), row.lNumber) << "\"" << row.pszData << "\"";
    // The text is "5", which is within the range, so only the REG_DWORD type can make this value
    // count as 0.
    KRegValue notText;
    notText.dwType = REG_DWORD;
    notText.ksData.Assign("5");
    EXPECT_EQ(InstallInfEntryNumber(notText), 0) << "only REG_SZ data is a number of ours";
}

TEST(InstallInfEntries, TheINFNameIsTheFileNameAfterTheLastComma)
{
    const struct {
        const char* pszValueName;
        const char* pszInfName; // nullptr: refused
    } rows[] = {
        {"Media.inf", "Media.inf"},
        {"HDAUDIO,Ext.inf", "Ext.inf"},
        {"A,B,tlv_ext-2.INF", "tlv_ext-2.INF"},
        {"HDAUDIO, Ext.inf ", "Ext.inf"},
        {"Ext.sys", nullptr},
        {".inf", nullptr},
        {"..\\evil.inf", nullptr},
        {"sub\\Ext.inf", nullptr},
        {"C:Ext.inf", nullptr},
        {"a..b.inf", nullptr},
        {"HDAUDIO,", nullptr},
        {"two words.inf", nullptr},
    };
    for (const auto& row : rows) {
        // A new string for each row, so that a refused name is shown to leave it empty and nothing
        // carries over from the row before.
        CString csName;
        const BOOL bOk = InstallInfEntryInfName(row.pszValueName, csName);
        EXPECT_EQ(bOk != FALSE, row.pszInfName != nullptr) << row.pszValueName;
        EXPECT_STREQ(csName.GetString(), row.pszInfName != nullptr ? row.pszInfName : "") << row.pszValueName;
    }
}

// Builds a value list from name and data pairs, sorts it in place and returns each item as
// "name=data" in its new order.
std::vector<std::string> SortedNames(const std::vector<std::pair<std::string, std::string>>& entries)
{
    KRegValueList list;
    for (const auto& entry : entries) {
        KRegValue value;
        value.ksName.Assign(entry.first.c_str());
        // The name's length leaves out the terminating null, while the data's length below counts
        // it, as the registry does for REG_SZ.
        value.dwNameLength = static_cast<DWORD>(entry.first.size());
        value.dwType = REG_SZ;
        value.ksData.Assign(entry.second.c_str());
        value.dwDataLength = static_cast<DWORD>(entry.second.size() + 1);
        list.Add(value);
    }
    SortInstallInfEntries(&list);
    std::vector<std::string> names;
    for (KPOSITION pos = list.GetHeadPosition(); pos != NULL;) {
        // GetNext also moves pos on, so the loop header has no step of its own.
        const KRegValue* pValue = list.GetNext(pos);
        names.push_back(std::string(pValue->ksName.GetText()) + "=" + pValue->ksData.GetText());
        EXPECT_EQ(pValue->dwNameLength, std::string(pValue->ksName.GetText()).size()) << "name and length move together";
    }
    return names;
}

TEST(InstallInfEntries, SortPutsLargerNumbersFirstAndForeignDataLast)
{
    EXPECT_EQ(SortedNames({{"a.inf", "3"}, {"b.inf", "1"}, {"c.inf", "2"}}),
              (std::vector<std::string>{"a.inf=3", "c.inf=2", "b.inf=1"}));
    // "abc" counts as 0, which puts x.inf behind m1.inf with its 1.
    EXPECT_EQ(SortedNames({{"m1.inf", "1"}, {"e.inf", "102"}, {"x.inf", "abc"}, {"m2.inf", "2"}, {"h.inf", "100"}}),
              (std::vector<std::string>{"e.inf=102", "h.inf=100", "m2.inf=2", "m1.inf=1", "x.inf=abc"}));
    EXPECT_TRUE(SortedNames({}).empty());
}

} // namespace
