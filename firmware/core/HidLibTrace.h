// The library's trace: one line per event, prefixed by its kind, handed to a sink the host may
// install (the program installs none; tests do). An error line also carries the Windows error and
// goes to the error sink. Entry and exit of each operation are traced through HID_TRACE_SCOPE,
// whose flag is outside the default mask, so they cost one test when nobody listens.
//
//   QvAudioHidDevStatus QvAudioHidDevice::EepromRead(...)
//   {
//       HID_TRACE_SCOPE("EepromRead");
//       ...
//       HidLibTraceF(HIDTRACE_WARN, "%s", "Changing EEPROM payload size to 1");
//   }
#pragma once

#include <windows.h>

enum : DWORD {
    HIDTRACE_ERROR = 0x01,       // an error: the Windows error is taken and the error sink called
    HIDTRACE_KEEP_ERROR = 0x02,  // with HIDTRACE_ERROR: keep the Windows error as the library's
    HIDTRACE_CON = 0x04,         // discovery and connection
    HIDTRACE_IO = 0x08,          // report I/O
    HIDTRACE_SCOPE = 0x10,       // entry and exit of an operation
    HIDTRACE_S37 = 0x20,         // the patch engine
    HIDTRACE_SFS = 0x40,         // flash images
    HIDTRACE_WARN = 0x80,
    HIDTRACE_DEFAULT_MASK = 0xE7,
};

// Lines are built in buffers of this many characters (longer lines are cut).
const int HIDTRACE_LINE_CHARS = 200;

typedef void (*HidTraceSink)(ULONG_PTR userData, const char* line);

void HidLibTrace(DWORD flags, const char* text);
void HidLibTraceF(DWORD flags, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

// Labelled values: "%s: %S", "%s: %s", "%s: 0x%lX (%ld)", "%s: 0x%lX (%ld) -> 0x%lX (%ld)",
// "%s: 0x%lX [0x%lX (%ld) => 0x%lX (%ld)]".
void HidTraceText(DWORD flags, const char* label, const wchar_t* text);
void HidTraceText(DWORD flags, const char* label, const char* text);
void HidTraceValue(DWORD flags, const char* label, LONG value);
void HidTraceChange(DWORD flags, const char* label, LONG before, LONG after);
void HidTraceAt(DWORD flags, const char* label, DWORD address, LONG before, LONG after);

// Each returns the previous setting.
HidTraceSink HidLibSetTraceSink(HidTraceSink sink, ULONG_PTR userData);
HidTraceSink HidLibSetErrorSink(HidTraceSink sink, ULONG_PTR userData);
DWORD HidLibSetTraceMask(DWORD mask);
// The Windows error of the last error line traced with HIDTRACE_KEEP_ERROR.
DWORD HidLibLastError();

class HidTraceScope {
public:
    explicit HidTraceScope(const char* name);
    ~HidTraceScope();
    HidTraceScope(const HidTraceScope&) = delete;
    HidTraceScope& operator=(const HidTraceScope&) = delete;

private:
    const char* m_name;
};

#define HID_TRACE_SCOPE(name) HidTraceScope hidTraceScope_(name)
