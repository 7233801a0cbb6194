// Reading an SFS image file: its blocks, and the scan that describes it.
#pragma once

#include "firmware/sfs/SfsImageInfo.h"

#include <stdio.h>

// An image file opened for reading, closed on every way out; Close reports a failing close for
// the callers that answer it with a status of its own. While it is open nobody may write, rename or
// delete the file: what is checked through it is what is read from it later.
class SfsOpenImage {
public:
    explicit SfsOpenImage(const wchar_t* path);
    ~SfsOpenImage()
    {
        if (m_file)
            fclose(m_file);
    }
    SfsOpenImage(const SfsOpenImage&) = delete;
    SfsOpenImage& operator=(const SfsOpenImage&) = delete;
    FILE* Get() const { return m_file; }
    // The length of the open file; 26 when it is not open or cannot be sized.
    QvAudioHidDevStatus Size(ULONGLONG* size) const;
    bool Close()
    {
        FILE* file = m_file;
        m_file = nullptr;
        return file && fclose(file) == 0;
    }

private:
    FILE* m_file;
};

// Block n of the open file into the buffer: 12 for a block past the addressable ones, a null file
// or buffer, or a buffer shorter than a block; 27 when the block cannot be read whole.
QvAudioHidDevStatus ReadImageFileBlock(FILE* file, DWORD block, BYTE* buffer, DWORD bufferSize);

// The description of the image at path, into info (when given) whatever the result. 26 when the
// file is missing or cannot be opened; 31 when its size is 0, no multiple of a block or past the
// addressable blocks; 49 when block 0 is no header of a known layout, its partition range is
// reversed or a region's length is 0; 27 and 29 for read and close failures; 5 without memory.
QvAudioHidDevStatus HandleImageFile(const wchar_t* path, SfsImageInfo* info);
// The same for an image already open, which stays open: the caller reads its blocks afterwards from
// the very file described.
QvAudioHidDevStatus HandleOpenImageFile(const SfsOpenImage& file, SfsImageInfo* info);
