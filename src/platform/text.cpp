// UTF-8 <-> wide text at the file and terminal boundaries. A wide string holds UTF-32 where
// wchar_t has 32 bits (Linux) and UTF-16 where it has 16 (Windows).
#include "platform/platform.h"

#include <cstdio>

namespace platform {
namespace {

constexpr bool kUtf16 = sizeof(wchar_t) == 2;

// Expects a valid code point; fromUtf8 checks it first. With 16-bit units, 0x1F600 less 0x10000 is
// 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
void appendCodePoint(std::wstring& out, uint32_t c) {
    if (kUtf16 && c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<wchar_t>(c);
    }
}

}  // namespace

// Never fails: what cannot be encoded becomes U+FFFD, so the output is always well-formed UTF-8.
std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (kUtf16) {
            c &= 0xFFFF;
            // Zero stands for "no next unit" and lies outside the low surrogate range, so a high
            // surrogate at the end stays unpaired.
            const uint32_t next = i + 1 < text.size() ? static_cast<uint32_t>(text[i + 1]) & 0xFFFF : 0;
            if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                // The reverse of appendCodePoint: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
                // = 0x1F600. The extra step of i consumes the second unit.
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        // Pairs are already joined here, so a surrogate still in c is a lone one.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Strict decoding that never fails: each malformed sequence yields one U+FFFD and decoding goes on
// after it.
std::wstring fromUtf8(const std::string& text) {
    std::wstring out;
    // Enough for any input, since no sequence yields more wide units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t c = 0;
        size_t extra = 0;
        // The smallest value that needs this sequence length. Anything lower is an overlong form:
        // C0 80 decodes to 0, below 0x80, and is rejected.
        uint32_t minimum = 0;
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, extra = 1, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, extra = 2, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, extra = 3, minimum = 0x10000;
        } else {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        size_t j = 1;
        // For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC. A byte that is no continuation stops
        // the loop unconsumed, so in E2 41 the 41 is still read as "A".
        for (; j <= extra && i + j < n; ++j) {
            const auto cb = static_cast<unsigned char>(text[i + j]);
            if ((cb & 0xC0) != 0x80) break;
            c = (c << 6) | (cb & 0x3F);
        }
        // j passes extra only if every continuation byte was there, so the first test catches
        // sequences cut short.
        if (j <= extra || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += L'\xFFFD';
            i += j;  // skip the lead byte and the continuation bytes read so far
            continue;
        }
        appendCodePoint(out, c);
        i += extra + 1;
    }
    return out;
}

void printError(const std::wstring& text) {
    const std::string utf8 = toUtf8(text);
    // Written by length, so a null character inside the text does not end the message.
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace platform
