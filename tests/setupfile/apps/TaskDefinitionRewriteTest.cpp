// The delay-free copy of a task definition: the delay option taken out of the arguments wherever
// it stands, everything else kept, the task path found; and the file form read and written as
// UTF-16 with its byte-order mark.
#include "setupfile/apps/CTaskDefinitionRewrite.h"

#include "foundation/core/OwnedHandles.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Definition(const std::wstring& arguments, const std::wstring& uri = L"\\Telvoric\\Tray Start")
{
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                        L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
                        L"  <RegistrationInfo>\r\n";
    if (!uri.empty())
        text += L"    <URI>" + uri + L"</URI>\r\n";
    text += L"  </RegistrationInfo>\r\n  <Actions Context=\"Author\">\r\n    <Exec>\r\n"
            L"      <Command>C:\\Program Files\\Telvoric\\TlvrTray.exe</Command>\r\n";
    if (arguments != L"<none>")
        text += L"      <Arguments>" + arguments + L"</Arguments>\r\n";
    text += L"    </Exec>\r\n  </Actions>\r\n</Task>\r\n";
    return text;
}

// Writes the characters as they lie in memory, which on Windows is little-endian UTF-16 with two
// bytes each, hence the size times 2. CREATE_ALWAYS replaces the file of the row before.
bool WriteWide(const std::string& path, const std::wstring& text, bool bMark)
{
    CKernelHandle hFile(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD dwWritten = 0;
    const wchar_t wcMark = 0xFEFF;
    return hFile.IsValid() && (!bMark || WriteFile(hFile.Get(), &wcMark, 2, &dwWritten, nullptr)) &&
           WriteFile(hFile.Get(), text.data(), static_cast<DWORD>(text.size() * 2), &dwWritten, nullptr);
}

} // namespace

TEST(TaskDefinitionRewrite, TheDelayLeavesTheArgumentsAndNothingElseChanges)
{
    // Only the option itself goes and the blanks around it stay: "-a /delay:0001:30 -b" becomes
    // "-a  -b" with two blanks. The option is matched in upper, lower and mixed case.
    struct Row {
        const char* what;
        std::wstring arguments;  // "<none>": no arguments element
        std::wstring expected;
        BOOL bFound;
    } rows[] = {
        {"delay first", L"/DELAY:0005:00 -x", L" -x", TRUE},
        {"delay in the middle", L"-a /delay:0001:30 -b", L"-a  -b", TRUE},
        {"delay last", L"-a -b /Delay:0000:10", L"-a -b ", TRUE},
        {"delay alone", L"/DELAY:0005:00", L"", TRUE},
        {"no delay", L"-a -b", L"-a -b", TRUE},
        {"empty arguments", L"", L"", TRUE},
        {"no arguments element", L"<none>", L"<none>", FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::wstring out;
        CString csURI;
        // The result tells whether an arguments element was found, not whether a delay was
        // removed: "-a -b" without a delay still gives TRUE.
        EXPECT_EQ(CTaskDefinitionRewrite::RewriteText(Definition(row.arguments), out, csURI), row.bFound);
        // The whole text is compared with a definition built from the expected arguments, so a
        // change anywhere else fails too. Without an arguments element the output must still be
        // the full text.
        EXPECT_TRUE(out == Definition(row.expected));
        EXPECT_STREQ(csURI, "\\Telvoric\\Tray Start");
    }
}

TEST(TaskDefinitionRewrite, TheDefinitionFileIsReadAndWrittenAsUtf16)
{
    testbed::ScratchFolder folder{"taskxml"};
    // A missing task path alone does not make the rewrite fail; the result is TRUE and the path
    // stays empty.
    struct Row {
        const char* what;
        bool bMark;
        std::wstring arguments;
        std::wstring uri;
        BOOL bResult;
    } rows[] = {
        {"with its mark", true, L"/DELAY:0005:00 -x", L"\\Telvoric\\Tray Start", TRUE},
        {"without a mark", false, L"-x /DELAY:0005:00", L"\\Tray", TRUE},
        {"no arguments", true, L"<none>", L"\\Tray", FALSE},
        {"no task path", true, L"-x", L"", TRUE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string original = folder / "original.xml";
        const std::string copy = folder / "copy.xml";
        ASSERT_TRUE(WriteWide(original, Definition(row.arguments, row.uri), row.bMark));
        CString csURI;
        BOOL bResult = FALSE;
        {
            // The copy is opened without sharing, so it could not be read back while this handle
            // is open. The inner block ends the handle's life before ReadTextFile.
            CKernelHandle hCopy(CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ASSERT_TRUE(hCopy.IsValid());
            bResult = CTaskDefinitionRewrite::RewriteFile(original.c_str(), hCopy.Get(), csURI);
        }
        EXPECT_EQ(bResult, row.bResult);
        std::string bytes;
        ASSERT_TRUE(testbed::ReadTextFile(copy, bytes));
        // For a FALSE result nothing is checked about the copy's content, only that the file can
        // be read.
        if (row.bResult) {
            std::wstring expected;
            CString csUnused;
            // The expected text comes from RewriteText, which the test above checks by itself, so
            // this comparison is about the file form: the mark FF FE first, also when the original
            // had none, then two bytes for each character.
            CTaskDefinitionRewrite::RewriteText(Definition(row.arguments, row.uri), expected, csUnused);
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
            EXPECT_TRUE(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2) ==
                        expected);
            EXPECT_EQ(expected.find(L"DELAY"), std::wstring::npos);
        }
        // Narrowing character by character is enough because the paths in the rows are plain
        // ASCII. The path is also expected when the result is FALSE.
        EXPECT_EQ(std::string(csURI.GetString()), std::string(row.uri.begin(), row.uri.end()));
    }
    CString csURI;
    EXPECT_FALSE(CTaskDefinitionRewrite::RewriteFile((folder / "missing.xml").c_str(), INVALID_HANDLE_VALUE, csURI));
}
