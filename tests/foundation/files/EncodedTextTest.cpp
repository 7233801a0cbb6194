// Text files in their own encoding: lines split with their own ends whatever their length (a
// 0x1A byte or a missing last line end included), UTF-16LE after its byte-order mark, and the
// writer that never takes over a file that exists and appends in the file's encoding.
#include "foundation/files/EncodedText.h"

#include "testbed/IniFolder.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the bytes a file should hold for this text. The UTF-16 form begins with the byte-order
// mark, so callers must encode a whole file at once and not line by line, or a mark would land in
// the middle.
std::string Encoded(const std::string& text, bool bUnicode)
{
    return bUnicode ? testbed::IniFolder::Utf16(text) : text;
}

} // namespace

TEST(EncodedTextFile, SplitsLinesWithTheirOwnEnds)
{
    const std::string longLine = std::string(3000, 'l');
    // Each line tests a different hazard: 3000 characters for a fixed line buffer, a lone LF
    // beside CRLF, 0x1A, which a text-mode read on Windows takes as the end of the file, and a
    // last line with no end at all.
    const std::vector<std::string> lines = {"[A]\r\n", longLine + "\n", "x\x1Ay\r\n", "last"};
    for (bool bUnicode : {false, true}) {
        SCOPED_TRACE(bUnicode ? "UTF-16LE" : "ANSI");
        testbed::ScratchFolder folder("enc");
        std::string text;
        for (const std::string& line : lines)
            text += line;
        ASSERT_TRUE(testbed::WriteTextFile(folder / "f.ini", Encoded(text, bUnicode)));
        CEncodedTextFile file;
        ASSERT_TRUE(file.Read((folder / "f.ini").c_str()));
        EXPECT_EQ(bUnicode, file.IsUnicode() != FALSE);
        ASSERT_EQ(static_cast<int>(lines.size()), file.GetLineCount());
        // The mark belongs to no line, so it is put in front by hand before the lines' bytes are
        // joined.
        std::string joined = bUnicode ? std::string("\xFF\xFE") : std::string();
        for (int i = 0; i < file.GetLineCount(); ++i)
            joined += file.GetLineBytes(i);
        // Line bytes keep the file's encoding and their own ends, so joining them must give back
        // the whole file. A lost or normalised end would show here.
        EXPECT_EQ(Encoded(text, bUnicode), joined);
        EXPECT_EQ("[A]", std::string(file.GetLineText(0)));
        EXPECT_EQ(longLine, std::string(file.GetLineText(1)));
        EXPECT_EQ("last", std::string(file.GetLineText(3)));
    }
}

TEST(EncodedTextFile, CharactersOutsideAsciiReadAsQuestionMarks)
{
    testbed::ScratchFolder folder("enc");
    // The length is given because the text holds zero bytes. The 12 bytes are the mark, A, U+00E9,
    // U+043A, CR and LF, two bytes each. The literal is split after the mark because A would
    // otherwise be read as part of the hex escape.
    std::string bytes("\xFF\xFE" "A\0\xE9\0\x3A\x04\r\0\n\0", 12);
    ASSERT_TRUE(testbed::WriteTextFile(folder / "w.ini", bytes));
    CEncodedTextFile file;
    ASSERT_TRUE(file.Read((folder / "w.ini").c_str()));
    ASSERT_EQ(1, file.GetLineCount());
    EXPECT_EQ("A??", std::string(file.GetLineText(0)));
    EXPECT_FALSE(file.Read((folder / "missing.ini").c_str()));
}

TEST(EncodedTextWriter, WritesANewFileInItsEncodingAndAppends)
{
    for (bool bUnicode : {false, true}) {
        SCOPED_TRACE(bUnicode ? "UTF-16LE" : "ANSI");
        testbed::ScratchFolder folder("enc");
        const std::string path = folder / "out.ini";
        CEncodedTextWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str(), bUnicode));
        writer.WriteLine("[Version]");
        // Leaves the line without an end, so the appender's empty WriteLine has to supply just the
        // CRLF. In UTF-16 this also shows that appending adds no second mark.
        writer.WriteText("a = 1");
        ASSERT_TRUE(writer.Close());
        CEncodedTextWriter appender;
        ASSERT_TRUE(appender.OpenToAppend(path.c_str(), bUnicode));
        appender.WriteLine("");
        ASSERT_TRUE(appender.Close());
        std::string written;
        ASSERT_TRUE(testbed::ReadTextFile(path, written));
        EXPECT_EQ(Encoded("[Version]\r\na = 1\r\n", bUnicode), written);

        // A file that exists is never taken over.
        CEncodedTextWriter second;
        EXPECT_FALSE(second.Create(path.c_str(), bUnicode));
        // Close reports failure as well when Create did not succeed, so a caller that checks only
        // Close still learns that nothing was written.
        EXPECT_FALSE(second.Close());
        ASSERT_TRUE(testbed::ReadTextFile(path, written));
        EXPECT_EQ(Encoded("[Version]\r\na = 1\r\n", bUnicode), written);
    }
}
