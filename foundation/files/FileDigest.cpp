// SHA-256 (FIPS 180-4) computed here: the system's crypto providers differ between the Windows
// versions this program runs on, and a digest recorded by one must read the same on another.
#include "foundation/files/FileDigest.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"

#include <cstdint>
#include <cstring>

namespace {

// Turns a byte range or a whole file into its SHA-256 digest as hexadecimal text. Both entry
// points build a CSha256 on the stack, feed it through Add in pieces of whatever size they have
// and take the text from Finish. Add gathers the bytes into 64-byte blocks and passes each full
// one to Compress, which folds it into the eight state words.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr size_t kBlockSize = 64;

uint32_t RotateRight(uint32_t x, int n)
{
    // n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
    // 32-bit value.
    return (x >> n) | (x << (32 - n));
}

// One object serves one message: Finish pads through Add and so changes the state, and nothing
// sets it back.
class CSha256 {
public:
    void Add(const unsigned char* p, size_t cb)
    {
        m_ullBytes += cb;
        while (cb > 0) {
            // Takes what still fits in the block. With 10 bytes buffered and 100 coming in, 54
            // complete the block and the other 46 wait in the buffer.
            const size_t cbTake = cb < kBlockSize - m_cbBuffered ? cb : kBlockSize - m_cbBuffered;
            std::memcpy(m_abBlock + m_cbBuffered, p, cbTake);
            m_cbBuffered += cbTake;
            p += cbTake;
            cb -= cbTake;
            if (m_cbBuffered == kBlockSize) {
                Compress(m_abBlock);
                // A full block is emptied at once, so between calls 0 to 63 bytes are buffered and
                // there is room for at least one more.
                m_cbBuffered = 0;
            }
        }
    }

    CString Finish()
    {
        // Must be taken before the padding, because Add counts the padding bytes as well.
        const uint64_t ullBits = m_ullBytes * 8;
        const unsigned char bEnd = 0x80;
        Add(&bEnd, 1);
        const unsigned char bZero = 0;
        // Zeros run until 8 bytes are left for the length. A 3-byte message has 4 bytes buffered
        // after the end mark and gets 52 zeros; a 60-byte one has 61, so 3 zeros close that block
        // and 56 open another.
        while (m_cbBuffered != kBlockSize - 8)
            Add(&bZero, 1);
        unsigned char abLength[8];
        for (int i = 0; i < 8; ++i)
            abLength[i] = static_cast<unsigned char>(ullBits >> (56 - 8 * i));
        // These 8 bytes fill the block exactly, so the last Compress runs here and the state is
        // final.
        Add(abLength, 8);
        CString csHex;
        static const char kDigits[] = "0123456789abcdef";
        for (uint32_t uWord : m_auState) {
            for (int i = 0; i < 4; ++i) {
                const unsigned uByte = (uWord >> (24 - 8 * i)) & 0xFF;
                csHex += kDigits[uByte >> 4];
                csHex += kDigits[uByte & 0xF];
            }
        }
        return csHex;
    }

private:
    void Compress(const unsigned char* pBlock)
    {
        uint32_t w[64];
        // The words are built high byte first by shifts, so the result does not depend on the
        // machine's byte order.
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(pBlock[4 * i]) << 24) | (uint32_t(pBlock[4 * i + 1]) << 16) |
                   (uint32_t(pBlock[4 * i + 2]) << 8) | uint32_t(pBlock[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = m_auState[0], b = m_auState[1], c = m_auState[2], d = m_auState[3];
        uint32_t e = m_auState[4], f = m_auState[5], g = m_auState[6], h = m_auState[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t S1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
            const uint32_t ch = (e & f) ^ (~e & g);
            const uint32_t t1 = h + S1 + ch + kRoundConstants[i] + w[i];
            const uint32_t S0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
            const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t t2 = S0 + maj;
            // The order matters: each variable is copied onward before it is overwritten, and e
            // takes the old d before d changes.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Added to the old state, not stored over it, so that each block's result depends on all
        // blocks before it.
        m_auState[0] += a;
        m_auState[1] += b;
        m_auState[2] += c;
        m_auState[3] += d;
        m_auState[4] += e;
        m_auState[5] += f;
        m_auState[6] += g;
        m_auState[7] += h;
    }

    uint32_t m_auState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned char m_abBlock[kBlockSize] = {};
    size_t m_cbBuffered = 0;
    uint64_t m_ullBytes = 0;
};

} // namespace

CString DigestOfBytes(const void* pData, size_t cbData)
{
    CSha256 sha;
    sha.Add(static_cast<const unsigned char*>(pData), cbData);
    return sha.Finish();
}

BOOL FileDigest(LPCSTR pszPath, CString& csDigest)
{
    LOG_SCOPE("FileDigest : %s", pszPath != NULL ? pszPath : "");
    // Emptied before the first return, so that no failure leaves an earlier digest with the
    // caller.
    csDigest.Empty();
    if (pszPath == NULL)
        return FALSE;
    CKernelHandle hFile(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid()) {
        _log.Failure("the file does not open : GetLastError() = %lu", GetLastError());
        return FALSE;
    }
    CSha256 sha;
    unsigned char abBuffer[16384];
    for (;;) {
        DWORD cbRead = 0;
        if (!ReadFile(hFile.Get(), abBuffer, sizeof abBuffer, &cbRead, NULL)) {
            _log.Failure("the file could not be read to its end : GetLastError() = %lu", GetLastError());
            return FALSE;
        }
        // A successful read of 0 bytes is the end of the file; an empty file stops here at once
        // and gets the digest of an empty message.
        if (cbRead == 0)
            break;
        sha.Add(abBuffer, cbRead);
    }
    csDigest = sha.Finish();
    _log.Exit("FileDigest : %s", csDigest.GetString());
    return TRUE;
}
