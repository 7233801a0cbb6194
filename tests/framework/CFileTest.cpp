/*
 * Runs CFile against real files in scratch folders and checks content, position, sharing and
 * reported errors. Open reports failure by answering FALSE and filling the exception object it was
 * given, while the other failing operations and the constructor with a name throw; ThrownCause
 * turns such a throw into text that is compared with Cause. Content reads the result back through
 * the test bed, not through CFile itself. Whether a handle was really closed is shown by opening
 * the same file again with exclusive sharing.
 */
#include "framework/CFile.h"

#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The file's content, or "<missing>".
std::string Content(const std::string& path)
{
    std::string text;
    // An existing but empty file answers "", so the open-flag table can tell it from a file that
    // was never created.
    return testbed::ReadTextFile(path, text) ? text : "<missing>";
}

// Runs an operation that must throw a CFileException*; answers its cause and OS error as
// "cause/error", or "no exception".
template <class OPERATION>
std::string ThrownCause(OPERATION operation, CString* pcsFileName = nullptr)
{
    // Only a CFileException* is caught here; anything else passes through and fails the calling
    // test.
    try {
        operation();
    } catch (CFileException* e) {
        std::string result = std::to_string(e->m_cause) + "/" + std::to_string(e->m_lOsError);
        // The name is copied out before Delete, after which the exception object must not be
        // touched.
        if (pcsFileName != nullptr) {
            *pcsFileName = e->m_strFileName;
        }
        e->Delete();
        return result;
    }
    return "no exception";
}

// Builds the same "cause/error" text as ThrownCause, so the two formats have to change together.
// With ERROR_ACCESS_DENIED the text ends in "/5".
std::string Cause(int cause, LONG lOsError)
{
    return std::to_string(cause) + "/" + std::to_string(lOsError);
}

} // namespace

// One file is followed through a chain of calls in which each expected position depends on the
// calls before it, so a step cannot be moved or dropped without recalculating the later numbers.
TEST(CFile, WriteSeekReadAndLengthOnARealFile)
{
    testbed::ScratchFolder folder("cfile");
    std::string path = folder / "data.bin";
    CFile file;
    CFileException error;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary,
                          &error));
    EXPECT_NE(file.m_hFile, CFile::hFileNull);
    EXPECT_EQ(static_cast<HANDLE>(file), file.m_hFile);
    EXPECT_EQ(file.GetFilePath().CompareNoCase(path.c_str()), 0);

    file.Write("hello world", 11);
    // A write of no bytes must change neither the length nor the position, which both stay at 11.
    file.Write("", 0);
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(file.GetPosition(), 11u);
    file.SeekToBegin();
    char buffer[32] = {};
    EXPECT_EQ(file.Read(buffer, 5), 5u);
    EXPECT_STREQ(buffer, "hello");
    // The read left the position at 5; one further skips the space and lands on the "w".
    EXPECT_EQ(file.Seek(1, CFile::current), 6u);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer) - 1), 5u); // fewer at the end of the file
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    // Five back from the end of 11 bytes is 6 again.
    EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
    // Six bytes written from position 6 replace "world" and add one, so the file grows from 11 to
    // 12 bytes.
    file.Write("WORLD!", 6);
    EXPECT_EQ(file.SeekToEnd(), 12u);
    // Cuts "hello WORLD!" after its ninth character, which leaves the "hello WOR" expected at the
    // end.
    file.SetLength(9);
    EXPECT_EQ(file.GetLength(), 9u);
    file.Flush();
    file.Close();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    EXPECT_TRUE(file.GetFilePath().IsEmpty());
    EXPECT_EQ(Content(path), "hello WOR");
    file.Close(); // closing a closed file does nothing
}

// Each row says whether the file exists beforehand, whether Open succeeds, and what the file holds
// afterwards. The pair with modeNoTruncate shows that the flag keeps existing text but still lets
// modeCreate make a missing file.
TEST(CFile, OpenFlagsCreateTruncateOrKeep)
{
    struct Row { const char* name; bool exists; UINT flags; BOOL opened; const char* content; };
    const Row rows[] = {
        {"create truncates", true, CFile::modeCreate | CFile::modeWrite, TRUE, ""},
        {"create new", false, CFile::modeCreate | CFile::modeWrite, TRUE, ""},
        {"no-truncate keeps", true, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite,
         TRUE, "old text"},
        {"no-truncate creates", false, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeRead,
         TRUE, ""},
        {"write existing keeps", true, CFile::modeWrite, TRUE, "old text"},
        {"read missing fails", false, CFile::modeRead, FALSE, "<missing>"},
        {"write missing fails", false, CFile::modeWrite | CFile::shareDenyNone, FALSE, "<missing>"},
    };
    for (const Row& row : rows) {
        // A new folder for each row, so that a file created by one row does not exist for the
        // next.
        testbed::ScratchFolder folder("cfile");
        std::string path = folder / "file.txt";
        if (row.exists) {
            ASSERT_TRUE(testbed::WriteTextFile(path, "old text")) << row.name;
        }
        CFile file;
        EXPECT_EQ(file.Open(path.c_str(), row.flags), row.opened) << row.name;
        // Releases the file before its content is read back. In the rows where Open failed, this
        // also closes a file that was never opened.
        file.Close();
        EXPECT_EQ(Content(path), row.content) << row.name;
    }
}

// The exception must carry the cause, the raw system error and the path that was asked for. The
// missing-folder row shows that modeCreate creates a file but not the folder it should lie in.
TEST(CFile, OpenFailuresFillTheExceptionWithTheSystemError)
{
    testbed::ScratchFolder folder("cfile");
    std::string locked = folder / "locked.txt";
    // Stays open through the whole table; the row "held exclusively" depends on it.
    CFile holder;
    ASSERT_TRUE(holder.Open(locked.c_str(), CFile::modeCreate | CFile::modeWrite |
                                                CFile::shareExclusive));
    struct Row { const char* name; std::string path; UINT flags; int cause; LONG lOsError; };
    const Row rows[] = {
        {"missing file", folder / "none.txt", CFile::modeRead, CFileException::fileNotFound,
         ERROR_FILE_NOT_FOUND},
        {"missing folder", folder / "none\\x.txt", CFile::modeCreate | CFile::modeWrite,
         CFileException::badPath, ERROR_PATH_NOT_FOUND},
        {"held exclusively", locked, CFile::modeRead | CFile::shareDenyNone,
         CFileException::sharingViolation, ERROR_SHARING_VIOLATION},
    };
    for (const Row& row : rows) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(row.path.c_str(), row.flags, &error)) << row.name;
        EXPECT_EQ(error.m_cause, row.cause) << row.name;
        EXPECT_EQ(error.m_lOsError, row.lOsError) << row.name;
        EXPECT_EQ(error.m_strFileName.CompareNoCase(row.path.c_str()), 0)
            << row.name << ": " << error.m_strFileName.GetString();
        EXPECT_EQ(file.m_hFile, CFile::hFileNull) << row.name;
    }
    CFileException error;
    // An empty name is refused as badPath.
    EXPECT_FALSE(CFile().Open("", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
    EXPECT_FALSE(CFile().Open(nullptr, CFile::modeRead)); // no exception object: just FALSE
}

// The second file always opens with shareDenyNone, so the result depends on what the holder allows
// and not on a clash with the second file's own sharing. Both objects are destroyed at the end of
// a row, which leaves the file free for the next.
TEST(CFile, ShareModesLetOthersInOrNot)
{
    struct Row { const char* name; UINT holderShare; UINT otherAccess; BOOL opened; };
    const Row rows[] = {
        {"deny none lets a writer in", CFile::shareDenyNone, CFile::modeWrite, TRUE},
        {"deny write lets a reader in", CFile::shareDenyWrite, CFile::modeRead, TRUE},
        {"deny write keeps a writer out", CFile::shareDenyWrite, CFile::modeWrite, FALSE},
        {"deny read keeps a reader out", CFile::shareDenyRead, CFile::modeRead, FALSE},
        {"exclusive keeps a reader out", CFile::shareExclusive, CFile::modeRead, FALSE},
    };
    testbed::ScratchFolder folder("cfile");
    std::string path = folder / "shared.txt";
    ASSERT_TRUE(testbed::WriteTextFile(path, "x"));
    for (const Row& row : rows) {
        CFile holder;
        ASSERT_TRUE(holder.Open(path.c_str(), CFile::modeReadWrite | row.holderShare)) << row.name;
        CFile other;
        EXPECT_EQ(other.Open(path.c_str(), row.otherAccess | CFile::shareDenyNone), row.opened)
            << row.name;
    }
}

// Open succeeds, and the missing write access shows only at the first Write, which must throw with
// the file's name and leave the content alone.
TEST(CFile, WriteToAFileOpenForReadingThrows)
{
    testbed::ScratchFolder folder("cfile");
    std::string path = folder / "readonly.txt";
    ASSERT_TRUE(testbed::WriteTextFile(path, "keep"));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
    CString csFileName;
    EXPECT_EQ(ThrownCause([&] { file.Write("lost", 4); }, &csFileName),
              Cause(CFileException::accessDenied, ERROR_ACCESS_DENIED));
    EXPECT_EQ(csFileName.CompareNoCase(path.c_str()), 0);
    file.Close();
    EXPECT_EQ(Content(path), "keep");
}

// Calls that need a handle throw invalidFile, while Flush, Close and Abort do nothing, so cleanup
// code may call them whatever the state.
TEST(CFile, OperationsOnAClosedFileThrow)
{
    CFile file;
    char buffer[4];
    const int cause = CFileException::invalidFile;
    EXPECT_EQ(ThrownCause([&] { file.Read(buffer, 4); }), Cause(cause, ERROR_INVALID_HANDLE));
    EXPECT_EQ(ThrownCause([&] { file.Write("abcd", 4); }), Cause(cause, ERROR_INVALID_HANDLE));
    EXPECT_EQ(ThrownCause([&] { file.Seek(0, CFile::begin); }), Cause(cause, ERROR_INVALID_HANDLE));
    EXPECT_EQ(ThrownCause([&] { file.GetLength(); }), Cause(cause, ERROR_INVALID_HANDLE));
    EXPECT_EQ(ThrownCause([&] { file.SetLength(1); }), Cause(cause, ERROR_INVALID_HANDLE));
    EXPECT_EQ(ThrownCause([&] { file.Flush(); }), "no exception");
    EXPECT_EQ(ThrownCause([&] { file.Close(); }), "no exception");
    file.Abort();
}

// Four back from the end of 3 bytes would be position -1. The failed Seek must leave the position
// where it was, at 3.
TEST(CFile, SeekBeforeTheStartThrows)
{
    testbed::ScratchFolder folder("cfile");
    std::string path = folder / "seek.txt";
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    file.Write("abc", 3);
    EXPECT_EQ(ThrownCause([&] { file.Seek(-4, CFile::end); }),
              Cause(CFileException::badSeek, ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(file.GetPosition(), 3u);
}

// A constructor cannot answer FALSE, so a failed open has to throw, here with the same cause,
// error and file name that Open would report.
TEST(CFile, ConstructorWithANameOpensOrThrows)
{
    testbed::ScratchFolder folder("cfile");
    std::string path = folder / "ctor.txt";
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("made", 4);
    } // closed with the object
    EXPECT_EQ(Content(path), "made");
    // An exclusive open succeeds only when no other handle to the file is left, which makes it the
    // test for the destructor's close.
    CFile exclusive;
    EXPECT_TRUE(exclusive.Open(path.c_str(), CFile::modeReadWrite | CFile::shareExclusive))
        << "the destructor left the file open";
    exclusive.Abort();
    EXPECT_EQ(exclusive.m_hFile, CFile::hFileNull);

    std::string missing = folder / "missing.txt";
    CString csFileName;
    EXPECT_EQ(ThrownCause([&] { CFile file(missing.c_str(), CFile::modeRead); }, &csFileName),
              Cause(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(csFileName.CompareNoCase(missing.c_str()), 0);
}

// The first file is opened exclusively, so opening it again while the CFile object is still alive
// can succeed only if the second Open released it.
TEST(CFile, OpenOnAnOpenFileClosesTheFirst)
{
    testbed::ScratchFolder folder("cfile");
    std::string first = folder / "first.txt";
    std::string second = folder / "second.txt";
    CFile file;
    ASSERT_TRUE(file.Open(first.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
    ASSERT_TRUE(file.Open(second.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(file.GetFilePath().CompareNoCase(second.c_str()), 0);
    CFile other;
    EXPECT_TRUE(other.Open(first.c_str(), CFile::modeReadWrite | CFile::shareExclusive));
}

// The handle passes into the object's ownership: its destructor closes it, so the test must not
// call CloseHandle itself.
TEST(CFile, TakesOverAHandle)
{
    testbed::ScratchFolder folder("cfile");
    std::string path = folder / "handle.txt";
    // Opened with a share mode of 0, so a handle left open would make the exclusive open at the
    // end fail.
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    {
        CFile file(hFile);
        file.Write("via handle", 10);
    }
    EXPECT_EQ(Content(path), "via handle");
    CFile exclusive;
    EXPECT_TRUE(exclusive.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive))
        << "the handle was not closed";
}

// Windows makes a handle inheritable only on request, whereas CFile does so unless modeNoInherit
// is given. Child processes started with handle inheritance therefore receive files opened without
// that flag.
TEST(CFile, HandlesAreInheritableUnlessAskedOtherwise)
{
    testbed::ScratchFolder folder("cfile");
    std::string path = folder / "inherit.txt";
    struct Row { UINT extra; DWORD inherit; };
    const Row rows[] = {{0, HANDLE_FLAG_INHERIT}, {CFile::modeNoInherit, 0}};
    for (const Row& row : rows) {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | row.extra));
        DWORD dwFlags = 0;
        ASSERT_TRUE(GetHandleInformation(file.m_hFile, &dwFlags));
        // Masked to the one bit under test, since the call can report other handle flags too.
        EXPECT_EQ(dwFlags & HANDLE_FLAG_INHERIT, row.inherit) << "flags " << row.extra;
    }
}
