// The reserved operations of the codec interface as the Kesh answers them. This system does not
// use them; the one that would send a built-in unlock keyword is not offered at all.
#include "firmware/kesh/QvAudioHidDevKesh.h"

#include "firmware/core/HidLibTrace.h"

namespace {
// Eight Q8.23 words plus an optional type make at most nine parameters, inside the 13 a command
// carries.
const DWORD Q823_VALUES = 6;
const double Q823_UNITY = 1.0;
const DWORD Q823_TYPE_4 = 1;
const DWORD Q823_TYPE_8 = 2;
} // namespace

// Sends phase 3 of the same command whose phases 1 and 2 open and close the write in
// SerialNumberProgram.
QvAudioHidDevStatus QvAudioHidDevKesh::Reserved1()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved1");
    const DWORD phase = KESH_SERIAL_RESERVED;
    return Command(KESH_CMD_SERIAL_PHASE, &phase, 1);
}

// Asks with the get form, 0x100 | 0x0CC = 0x1CC, and one zero parameter. A null pointer is refused
// before anything reaches the device.
QvAudioHidDevStatus QvAudioHidDevKesh::Reserved2(DWORD* value)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved2");
    if (!value)
        return QVS_NULL_POINTER;
    const DWORD zero = 0;
    return CommandValue(KESH_GET | KESH_CMD_KEYWORD, &zero, 1, value);
}

// Sends nothing: callers get the refusal and the trace gets a warning.
QvAudioHidDevStatus QvAudioHidDevKesh::Reserved3()
{
    HidLibTrace(HIDTRACE_WARN, "QvAudioHidDevKesh::Reserved3: not offered");
    return QVS_INVALID_OPERATION;
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved4(DWORD* first, DWORD* second)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved4");
    // Both pointers are checked ahead of the first command, so a bad second one cannot leave the
    // pair half queried.
    if (!first || !second)
        return QVS_NULL_POINTER;
    const DWORD one = 1, two = 2;
    QvAudioHidDevStatus status = CommandValue(KESH_CMD_RESERVED_0CD, &one, 1, first);
    // The second query goes out only after the first succeeded, and its status is then the result.
    // An error therefore does not tell the caller that the first query failed.
    return status == QVS_OK ? CommandValue(KESH_CMD_RESERVED_0CD, &two, 1, second) : status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved5(DWORD first, DWORD second)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved5");
    const DWORD params[2] = {first, second};
    // The null reply is passed only to reach the last argument: this command addresses the
    // reserved module instead of the default one.
    return Command(KESH_CMD_RESERVED_040, params, 2, nullptr, KESH_MODULE_RESERVED);
}

// Six values and two of 1.0 in Q8.23; a type of 0 sends no ninth word.
QvAudioHidDevStatus QvAudioHidDevKesh::Q823Command(const double values[6], DWORD type)
{
    if (!values)
        return QVS_NULL_POINTER;
    DWORD params[Q823_VALUES + 3];
    // Out-of-range values are not refused: KeshQ823 saturates them. As an example of the scale,
    // 1.0 becomes 1 x 2^23 = 0x00800000.
    for (DWORD i = 0; i < Q823_VALUES; ++i)
        params[i] = KeshQ823(values[i]);
    params[Q823_VALUES] = KeshQ823(Q823_UNITY);
    params[Q823_VALUES + 1] = KeshQ823(Q823_UNITY);
    params[Q823_VALUES + 2] = type;
    // The type is stored in the ninth word in either case, but the count decides whether it is
    // sent: 9 words for a non-zero type, 8 for type 0.
    return Command(KESH_CMD_Q823, params, type ? Q823_VALUES + 3 : Q823_VALUES + 2);
}

// Type 0 makes this the eight-word form; Reserved7 and Reserved11 send the same eight words
// followed by type 1 or 2.
QvAudioHidDevStatus QvAudioHidDevKesh::Reserved6(const double values[6])
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved6");
    return Q823Command(values, 0);
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved7(const double values[6])
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved7");
    return Q823Command(values, Q823_TYPE_4);
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved8()
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved8");
    const DWORD code = KESH_CONTROL_5;
    return Command(KESH_CMD_CONTROL, &code, 1);
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved9(BOOL flag)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved9");
    const DWORD code = flag ? KESH_CONTROL_6_SET : KESH_CONTROL_6_CLEAR;
    return Command(KESH_CMD_CONTROL, &code, 1);
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved10(BOOL a, BOOL b, BOOL c)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved10");
    // At most three entries get used, because the first test fails when both of the next two pass.
    // With a set, b clear and c set the list is AB, NOT_B, C; with a and b both set it is AB and
    // then the code for c.
    DWORD codes[4];
    DWORD count = 0;
    if (a || b)
        codes[count++] = KESH_CONTROL_7_AB;
    if (!a)
        codes[count++] = KESH_CONTROL_7_NOT_A;
    if (!b)
        codes[count++] = KESH_CONTROL_7_NOT_B;
    codes[count++] = c ? KESH_CONTROL_7_C : KESH_CONTROL_7_NOT_C;
    QvAudioHidDevStatus status = QVS_OK;
    // Each code is a command of its own, sent in list order. The first failure ends the run, and
    // the codes already sent are not taken back.
    for (DWORD i = 0; i < count && status == QVS_OK; ++i)
        status = Command(KESH_CMD_CONTROL, &codes[i], 1);
    return status;
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved11(const double values[6])
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved11");
    return Q823Command(values, Q823_TYPE_8);
}

QvAudioHidDevStatus QvAudioHidDevKesh::Reserved12(DWORD value)
{
    HID_TRACE_SCOPE("QvAudioHidDevKesh::Reserved12");
    return Command(KESH_CMD_RESERVED_0CE, &value, 1);
}
