// The trace: prefixes by flag, the mask, the error line with the Windows error, cut long lines.
#include "firmware/core/HidLibTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hooks both output channels of the trace library into string vectors, so the tests can compare
// complete lines. A Sinks object covers one test or one table row: its constructor installs the
// two static callbacks with its own address as the user value, and each callback casts that value
// back to reach the vectors. The sinks and the mask are global to the library, so the destructor
// takes the callbacks out before the vectors die and puts back the mask that the constructor was
// handed.
struct Sinks {
    std::vector<std::string> trace;
    std::vector<std::string> errors;

    static void Trace(ULONG_PTR user, const char* line) { reinterpret_cast<Sinks*>(user)->trace.push_back(line); }
    static void Error(ULONG_PTR user, const char* line) { reinterpret_cast<Sinks*>(user)->errors.push_back(line); }

    Sinks()
    {
        HidLibSetTraceSink(Trace, (ULONG_PTR)this);
        HidLibSetErrorSink(Error, (ULONG_PTR)this);
        m_mask = HidLibSetTraceMask(HIDTRACE_DEFAULT_MASK);
    }
    ~Sinks()
    {
        HidLibSetTraceSink(nullptr, 0);
        HidLibSetErrorSink(nullptr, 0);
        HidLibSetTraceMask(m_mask);
    }
    DWORD m_mask;
};

} // namespace

TEST(HidLibTrace, PrefixIsTheFirstFlagThatApplies)
{
    const struct {
        DWORD flags;
        const char* line;
    } rows[] = {
        {HIDTRACE_WARN | HIDTRACE_CON, "WARN: text\r\n"},
        {HIDTRACE_CON | HIDTRACE_S37, "CON:  text\r\n"},
        {HIDTRACE_S37 | HIDTRACE_SFS, "S37:  text\r\n"},
        {HIDTRACE_SFS | HIDTRACE_IO, "SFS:  text\r\n"},
        {HIDTRACE_KEEP_ERROR, "INFO: text\r\n"},
    };
    // A new Sinks per row starts with empty vectors, which is why each row can expect exactly one
    // line.
    for (const auto& row : rows) {
        Sinks sinks;
        HidLibTrace(row.flags, "text");
        ASSERT_EQ(1u, sinks.trace.size()) << "flags " << row.flags;
        EXPECT_EQ(row.line, sinks.trace[0]);
    }
}

TEST(HidLibTrace, MaskKeepsOutReportIoUntilWidened)
{
    Sinks sinks;
    HidLibTrace(HIDTRACE_IO, "report");
    EXPECT_TRUE(sinks.trace.empty());
    // The same call is repeated with a wider mask, so only the mask can explain the difference.
    // The Sinks destructor undoes the change for later tests.
    HidLibSetTraceMask(0xFF);
    HidLibTrace(HIDTRACE_IO, "report");
    ASSERT_EQ(1u, sinks.trace.size());
    EXPECT_EQ("IO:   report\r\n", sinks.trace[0]);
}

TEST(HidLibTrace, ErrorLineCarriesTheWindowsErrorAndIsKeptOnRequest)
{
    Sinks sinks;
    SetLastError(ERROR_INVALID_PARAMETER);
    HidLibTrace(HIDTRACE_CON | HIDTRACE_ERROR | HIDTRACE_KEEP_ERROR, "CreateFile");
    ASSERT_EQ(1u, sinks.errors.size());
    EXPECT_EQ("CON:  ERROR(00000057): CreateFile\r\n", sinks.errors[0]);
    ASSERT_EQ(1u, sinks.trace.size());
    EXPECT_EQ(sinks.errors[0], sinks.trace[0]);
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, HidLibLastError());

    // Error 5 is set but the flags lack HIDTRACE_KEEP_ERROR, so the line shows 00000005 while the
    // stored error stays 0x57 from the first call.
    SetLastError(ERROR_ACCESS_DENIED);
    HidLibTrace(HIDTRACE_ERROR, "not kept");
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, HidLibLastError());
    EXPECT_EQ("INFO: ERROR(00000005): not kept\r\n", sinks.errors[1]);
}

TEST(HidLibTrace, LabelledValuesAndLongLines)
{
    Sinks sinks;
    HidTraceAt(HIDTRACE_CON, "Reg", 0x10, 1, -1);
    HidTraceText(HIDTRACE_CON, "Path", L"\\\\?\\hid#x");
    // 500 characters plus prefix and line end exceed the line buffer; the expected length leaves
    // one place of HIDTRACE_LINE_CHARS for the terminator.
    HidLibTrace(HIDTRACE_CON, std::string(500, 'x').c_str());
    ASSERT_EQ(3u, sinks.trace.size());
    EXPECT_EQ("CON:  Reg: 0x10 [0x1 (1) => 0xFFFFFFFF (-1)]\r\n", sinks.trace[0]);
    EXPECT_EQ("CON:  Path: \\\\?\\hid#x\r\n", sinks.trace[1]);
    EXPECT_EQ((size_t)HIDTRACE_LINE_CHARS - 1, sinks.trace[2].size());
}
