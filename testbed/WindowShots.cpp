// Window screenshots: the screen's pixels under the window, written as a PNG file. Window tests
// hold the display lock (tests/CMakeLists.txt), so no other test's window covers the one captured.
#include "testbed/WindowShots.h"
#include "testbed/TestPrograms.h"

#include <shlobj.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace testbed {

namespace {

// Captures a window's rectangle from the screen into a 32-bit bitmap and encodes it as a PNG, with
// zlib for the compression and the checksums. SaveWindowShot asks for a repaint, copies the pixels
// out of GDI and passes them to WritePng, which builds the whole file in memory from chunks before
// writing it. ControlText and ControlShown read a dialog's controls and share nothing with the
// capture.
void PutBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers the type as well: for IEND the
    // length is 0 and the checksum runs over 4 bytes.
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An RGB PNG of top-down 32-bit BGRX pixels.
bool WritePng(const std::string& path, const std::vector<unsigned char>& pixels, int cx, int cy)
{
    std::string raw;
    raw.reserve(static_cast<size_t>(cy) * (cx * 3 + 1));
    for (int y = 0; y < cy; ++y) {
        // Each row starts with a filter byte, 0 for unfiltered, hence cx * 3 + 1 bytes per row:
        // 301 for a width of 100.
        raw.push_back('\0');
        for (int x = 0; x < cx; ++x) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * cx + x) * 4];
            raw.push_back(static_cast<char>(p[2]));
            raw.push_back(static_cast<char>(p[1]));
            raw.push_back(static_cast<char>(p[0]));
        }
    }
    // compressBound gives the worst case; compress then sets packedSize to what it really wrote,
    // and the string is cut to that.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(cx));
    PutBigEndian(header, static_cast<uint32_t>(cy));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", std::string());
    std::ofstream file(path, std::ios::binary);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}

} // namespace

std::string SaveWindowShot(HWND hWnd, const std::string& name)
{
    if (!IsWindow(hWnd))
        return std::string();
    // A window whose thread is busy (a test may hold it inside a step) keeps what it last painted:
    // asking it to repaint now would wait for that thread.
    DWORD_PTR dwAnswer = 0;
    if (SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &dwAnswer))
        RedrawWindow(hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300);
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    int cx = rc.right - rc.left;
    int cy = rc.bottom - rc.top;
    if (cx <= 0 || cy <= 0)
        return std::string();
    HDC hScreen = GetDC(NULL);
    HDC hMem = CreateCompatibleDC(hScreen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = cx;
    // A negative height makes the bitmap top-down, the row order WritePng expects.
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hMem, &info, DIB_RGB_COLORS, &pBits, NULL, 0);
    HGDIOBJ hOld = SelectObject(hMem, hBitmap);
    BitBlt(hMem, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY);
    // GDI may batch the BitBlt, which has to be done before pBits is read directly.
    GdiFlush();
    // The bits belong to the bitmap, so they are copied before DeleteObject; 32-bit rows have no
    // padding, so cx * cy * 4 bytes cover them.
    std::vector<unsigned char> pixels(static_cast<const unsigned char*>(pBits),
                                      static_cast<const unsigned char*>(pBits) + static_cast<size_t>(cx) * cy * 4);
    SelectObject(hMem, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hMem);
    ReleaseDC(NULL, hScreen);

    std::string folder = TestProgramPath("..\\..\\screenshots");
    char szFull[MAX_PATH] = {};
    GetFullPathNameA(folder.c_str(), MAX_PATH, szFull, nullptr);
    // The result is not checked: the folder may exist already, and one that could not be made
    // shows when WritePng fails to write its file.
    SHCreateDirectoryExA(nullptr, szFull, nullptr);
    std::string path = std::string(szFull) + "\\" + name + ".png";
    return WritePng(path, pixels, cx, cy) ? path : std::string();
}

std::wstring ControlText(HWND hDlg, int nID)
{
    wchar_t szText[1024] = {};
    GetWindowTextW(GetDlgItem(hDlg, nID), szText, 1024);
    return szText;
}

bool ControlShown(HWND hDlg, int nID)
{
    // Tests the control's own style bit, so a control in a hidden dialog still counts as shown; an
    // ID without a control gives false.
    return (GetWindowLongW(GetDlgItem(hDlg, nID), GWL_STYLE) & WS_VISIBLE) != 0;
}

} // namespace testbed
