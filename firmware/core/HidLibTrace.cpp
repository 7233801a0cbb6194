// The trace facility: prefixes, mask, sinks and the error line.
#include "firmware/core/HidLibTrace.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

struct SinkSlot {
    HidTraceSink sink;
    // Handed back unchanged with every line, so a sink can find its own context.
    ULONG_PTR userData;
};

SinkSlot s_trace = {nullptr, 0};
SinkSlot s_error = {nullptr, 0};
volatile LONG s_mask = HIDTRACE_DEFAULT_MASK;
volatile LONG s_lastError = 0;

const char* Prefix(DWORD flags)
{
    // The first flag that matches decides, so a warning about I/O is marked "WARN: ". All prefixes
    // are six characters wide, which keeps the texts aligned.
    if (flags & HIDTRACE_WARN)
        return "WARN: ";
    if (flags & HIDTRACE_CON)
        return "CON:  ";
    if (flags & HIDTRACE_S37)
        return "S37:  ";
    if (flags & HIDTRACE_SFS)
        return "SFS:  ";
    if (flags & HIDTRACE_IO)
        return "IO:   ";
    return "INFO: ";
}

bool Wanted(DWORD flags)
{
    // Errors pass even with tracing off, because HidLibTrace still has to store the code and serve
    // the error sink. Other texts are not even formatted unless the mask and a sink want them.
    return (flags & HIDTRACE_ERROR) != 0 || ((flags & (DWORD)s_mask) != 0 && s_trace.sink);
}

} // namespace

void HidLibTrace(DWORD flags, const char* text)
{
    char line[HIDTRACE_LINE_CHARS];
    line[0] = 0;
    if (flags & HIDTRACE_ERROR) {
        // Read before anything else here can change the thread's error code.
        DWORD error = GetLastError();
        // Only errors with this flag replace the value HidLibLastError returns.
        if (flags & HIDTRACE_KEEP_ERROR)
            InterlockedExchange(&s_lastError, (LONG)error);
        // Code 5 with the I/O flag gives "IO:   ERROR(00000005): " and the text.
        snprintf(line, sizeof(line), "%sERROR(%08lX): %s\r\n", Prefix(flags), error, text);
        if (s_error.sink)
            s_error.sink(s_error.userData, line);
    }
    if ((flags & (DWORD)s_mask) == 0 || !s_trace.sink)
        return;
    // An error line is already built and goes to the trace sink as it stands, so one error can
    // reach both sinks.
    if (!(flags & HIDTRACE_ERROR))
        snprintf(line, sizeof(line), "%s%s\r\n", Prefix(flags), text);
    s_trace.sink(s_trace.userData, line);
}

void HidLibTraceF(DWORD flags, const char* format, ...)
{
    if (!Wanted(flags))
        return;
    char text[HIDTRACE_LINE_CHARS];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    HidLibTrace(flags, text);
}

void HidTraceText(DWORD flags, const char* label, const wchar_t* text)
{
    HidLibTraceF(flags, "%s: %S", label, text ? text : L"");
}

void HidTraceText(DWORD flags, const char* label, const char* text)
{
    HidLibTraceF(flags, "%s: %s", label, text ? text : "");
}

void HidTraceValue(DWORD flags, const char* label, LONG value)
{
    // Shown as hex bits and as a signed number: -1 gives "0xFFFFFFFF (-1)".
    HidLibTraceF(flags, "%s: 0x%lX (%ld)", label, (DWORD)value, value);
}

void HidTraceChange(DWORD flags, const char* label, LONG before, LONG after)
{
    HidLibTraceF(flags, "%s: 0x%lX (%ld) -> 0x%lX (%ld)", label, (DWORD)before, before, (DWORD)after,
                 after);
}

void HidTraceAt(DWORD flags, const char* label, DWORD address, LONG before, LONG after)
{
    HidLibTraceF(flags, "%s: 0x%lX [0x%lX (%ld) => 0x%lX (%ld)]", label, address, (DWORD)before, before,
                 (DWORD)after, after);
}

HidTraceSink HidLibSetTraceSink(HidTraceSink sink, ULONG_PTR userData)
{
    // The former sink is returned so that a caller can put it back; its userData is not, and the
    // caller must know it.
    HidTraceSink previous = s_trace.sink;
    s_trace.sink = sink;
    s_trace.userData = userData;
    return previous;
}

HidTraceSink HidLibSetErrorSink(HidTraceSink sink, ULONG_PTR userData)
{
    HidTraceSink previous = s_error.sink;
    s_error.sink = sink;
    s_error.userData = userData;
    return previous;
}

DWORD HidLibSetTraceMask(DWORD mask)
{
    return (DWORD)InterlockedExchange(&s_mask, (LONG)mask);
}

DWORD HidLibLastError()
{
    return (DWORD)s_lastError;
}

// Only the pointer is kept, so the name must outlive the scope; a string literal does.
HidTraceScope::HidTraceScope(const char* name) : m_name(name)
{
    if ((s_mask & HIDTRACE_SCOPE) && s_trace.sink)
        HidLibTraceF(HIDTRACE_SCOPE, "ENTRY %s", name);
}

HidTraceScope::~HidTraceScope()
{
    // Tested afresh, so a mask or sink changed inside the scope can give an ENTRY without its
    // EXIT, or the reverse.
    if ((s_mask & HIDTRACE_SCOPE) && s_trace.sink)
        HidLibTraceF(HIDTRACE_SCOPE, "EXIT %s", m_name);
}
