// Patch files and ".xptc" partitions as the patch passes read them, and the file check.
#include "firmware/patch/PatchSource.h"

#include "firmware/core/HidLibTrace.h"
#include "firmware/core/QvAudioHidDevice.h"
#include "firmware/eeprom/EepromLayout.h"
#include "firmware/patch/PatchLines.h"

#include <new>
#include <string.h>
#include <wchar.h>

namespace {

const DWORD EE_PARTITION1_MARKER = 369;
// One of these options is enough to ask for both partitions.
const DWORD BOTH_PARTITIONS = QV_PATCH_SKIP_DEVICE_BYTES | QV_PATCH_SKIP_PARTITIONS | QV_PATCH_SKIP_FIRST_PAGE;

// Searches without regard to case. The bound is written as a sum because line.size() - tagLength
// would wrap around for a line shorter than the tag.
bool Contains(const std::string& line, const char* tag)
{
    const size_t tagLength = strlen(tag);
    for (size_t i = 0; i + tagLength <= line.size(); ++i)
        if (_strnicmp(line.c_str() + i, tag, tagLength) == 0)
            return true;
    return false;
}

// A marker that cannot be read counts as not set, so a read failure does not end the extraction.
bool MarkerSet(IQvAudioHidDev* device, DWORD address)
{
    BYTE marker = 0;
    if (device->EepromRead(address, 1, &marker, 1, nullptr) != QVS_OK) {
        HidLibTraceF(HIDTRACE_S37, "Partition marker at %lu unreadable", address);
        return false;
    }
    return marker == EE_PATCH_MARK;
}

bool IsPartitionFile(const wchar_t* path)
{
    std::wstring upper(path);
    for (wchar_t& c : upper)
        c = towupper(c);
    return upper.find(L".XPTC") != std::wstring::npos;
}

} // namespace

// Collects the lines between <PTC> and </PTC> of the wanted partitions. The device's two markers
// say which are wanted, unless the options ask for both. The tag lines themselves are not copied.
QvAudioHidDevStatus ExtractPtcPartition(IQvAudioHidDev* device, const wchar_t* path, DWORD options,
                                        BOOL readMarkers, std::vector<std::string>* lines)
{
    HID_TRACE_SCOPE("ExtractPtcPartition");
    lines->clear();
    bool want1 = false, want2 = false;
    if (readMarkers && device) {
        want2 = MarkerSet(device, EE_PATCH_MARKER);
        want1 = MarkerSet(device, EE_PARTITION1_MARKER);
    }
    if (options & BOTH_PARTITIONS)
        want1 = want2 = true;

    std::vector<std::string> text;
    // The exact read error is not passed on here, whereas OpenPatchSource keeps it for a plain
    // patch file.
    if (ReadPatchLines(path, &text) != QVS_OK)
        return QVS_INVALID_PATCH_FILE;
    // A partition tag leads to WAIT_PTC, <PTC> from there to COPYING, and </PTC> back to OUTSIDE.
    // A line causes one change at most, so a partition tag and its <PTC> must stand on separate
    // lines.
    enum { OUTSIDE, WAIT_PTC, COPYING } state = OUTSIDE;
    bool copy = false;
    for (const std::string& line : text) {
        size_t body = line.size();
        if (body && line[body - 1] == '\n')
            --body;
        // The limit applies to the line without its LF. Lines copied so far are discarded, so the
        // caller never gets half a partition.
        if (body > QV_XPTC_LINE_CHARS) {
            HidLibTrace(HIDTRACE_S37, "Partition file line too long");
            lines->clear();
            return QVS_INVALID_PATCH_FILE;
        }
        if (state == COPYING) {
            if (Contains(line, "</PTC>"))
                state = OUTSIDE;
            else if (copy)
                lines->push_back(line);
            continue;
        }
        if (Contains(line, "<Partition2>")) {
            state = WAIT_PTC;
            // A partition is left out only when the other one alone is wanted. With just want1
            // set, Partition2 is skipped; with both or neither set, both are copied in file order.
            copy = want2 || !want1;
        } else if (Contains(line, "<Partition1>")) {
            state = WAIT_PTC;
            copy = want1 || !want2;
        } else if (state == WAIT_PTC && Contains(line, "<PTC>")) {
            state = COPYING;
        }
    }
    HidLibTraceF(HIDTRACE_S37, "Partition lines copied: %lu", (DWORD)lines->size());
    // A file from which nothing was copied counts as invalid, whether tags were missing or the
    // wanted part was empty.
    return lines->empty() ? QVS_INVALID_PATCH_FILE : QVS_OK;
}

// Fills source for ApplyPatchSource. For a plain patch file this returns QVS_OK even when reading
// failed: the failure waits in readStatus, and the pass reports it.
QvAudioHidDevStatus OpenPatchSource(QvAudioHidDevice* device, const wchar_t* path, DWORD options, BOOL readMarkers,
                                    QvPatchSource* source)
{
    source->wholeFile = false;
    source->readStatus = QVS_OK;
    source->lines.clear();
    source->pointers.clear();
    if (!path)
        return QVS_NULL_POINTER;
    if (!IsPartitionFile(path)) {
        source->wholeFile = true;
        source->readStatus = ReadPatchLines(path, &source->lines);
        return QVS_OK;
    }
    QvAudioHidDevStatus status = ExtractPtcPartition(device, path, options, readMarkers, &source->lines);
    // The pointers lead into the strings of source->lines, so they are taken once the list is
    // complete and hold only while it stays unchanged. A copied QvPatchSource would still point
    // into the original's strings.
    for (const std::string& line : source->lines)
        source->pointers.push_back(line.c_str());
    return status;
}

QvAudioHidDevStatus ApplyPatchSource(QvAudioHidDevice* device, DWORD memoryType, DWORD options,
                                     const QvPatchSource& source, QvAudioHidDevTransferResult* result)
{
    if (source.wholeFile)
        return device->ApplyPatchLines(memoryType, options, source.readStatus, source.lines, result);
    return device->ApplyPatch(memoryType, options, nullptr, source.pointers.data(), (DWORD)source.pointers.size(),
                              result);
}

// The caller must have set info->recordSize, since it limits how much of the analysis is copied
// back.
QvAudioHidDevStatus CheckPatchSource(QvAudioHidDevice* device, const QvPatchSource& source,
                                     QvAudioHidDevPatchFileInfo* info)
{
    HID_TRACE_SCOPE("CheckPatchSource");
    // Options of 0 make this an analysis, in which the result record is filled as a
    // QvAudioHidDevPatchFileInfo; that is why the cast works. The EEPROM memory type is needed for
    // the 0x4C marks to be counted.
    QvAudioHidDevStatus status = ApplyPatchSource(device, QV_MEMORY_EEPROM, 0, source,
                                                  reinterpret_cast<QvAudioHidDevTransferResult*>(info));
    // A count of 3 becomes 2, while 0 and 1 stay as they are.
    if (info->magicCount > 1)
        --info->magicCount;
    return status;
}

QvAudioHidDevStatus OpenAndCheckPatch(QvAudioHidDevice* device, const wchar_t* path, DWORD options, BOOL readMarkers,
                                      QvPatchSource* source, QvAudioHidDevPatchFileInfo* file)
{
    *file = QvAudioHidDevPatchFileInfo();
    // Must be set before the check, as a recordSize of 0 would let nothing be copied back.
    file->recordSize = sizeof(*file);
    QvAudioHidDevStatus status = OpenPatchSource(device, path, options, readMarkers, source);
    return status == QVS_OK ? CheckPatchSource(device, *source, file) : status;
}

// Passing outputPath also switches on the reading of the partition markers from the device. The
// buffer must hold MAX_PATH characters.
QvAudioHidDevStatus QvAudioHidDevice::CheckPatchFile(const wchar_t* path, QvAudioHidDevPatchFileInfo* info,
                                                     DWORD options, wchar_t* outputPath)
{
    HID_TRACE_SCOPE("QvAudioHidDevice::CheckPatchFile");
    if (!info)
        return QVS_NULL_POINTER;
    QvPatchSource source;
    QvAudioHidDevStatus status = OpenPatchSource(this, path, options, outputPath != nullptr, &source);
    if (status != QVS_OK)
        return status;
    // The partition's lines stay in memory: the effective path is the partition file's own.
    if (outputPath)
        lstrcpynW(outputPath, path, MAX_PATH);
    return CheckPatchSource(this, source, info);
}

// Checks a file with a temporary device object. No options and no output path are given, so no
// markers are read, and a partition file contributes both its partitions. A failed allocation is
// reported as a file that cannot be opened.
QvAudioHidDevStatus QvAudioHidDevCheckPatchFile(const wchar_t* path, QvAudioHidDevPatchFileInfo* info)
{
    HID_TRACE_SCOPE("QvAudioHidDevCheckPatchFile");
    QvAudioHidDevice* device = new (std::nothrow) QvAudioHidDevice();
    if (!device)
        return QVS_FILE_OPEN_ERROR;
    QvAudioHidDevStatus status = device->CheckPatchFile(path, info, 0, nullptr);
    device->Release();
    return status;
}
