/*
 * Gathers text and formatted numbers in one block of memory and hands it to a C stream when room
 * runs out, on Finish and on destruction. Each append first asks Reserve for room, and Reserve
 * empties the block through WriteOut when too little is left. A failed write sets a lasting flag,
 * after which appends store nothing.
 */
#include "tools/out_buffer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace zuv {

namespace {
constexpr std::size_t LongestField = 16; // "-2147483648" and 8 hex digits both fit
}

TOutBuffer::TOutBuffer(std::FILE* Stream, std::size_t Capacity)
    : FStream(Stream), FData(Capacity < 2 * LongestField ? 2 * LongestField : Capacity)
{
}

TOutBuffer::~TOutBuffer()
{
    WriteOut();
}

// Bytes must not exceed the block's size, since one WriteOut frees no more than that. The
// constructor's minimum of 32 covers the largest request, which is 16.
void TOutBuffer::Reserve(std::size_t Bytes)
{
    if (FData.size() - FUsed < Bytes)
        WriteOut();
}

void TOutBuffer::Append(std::string_view Text)
{
    while (!Text.empty() && !FFailed) {
        Reserve(1);
        const std::size_t n = std::min(Text.size(), FData.size() - FUsed);
        std::memcpy(FData.data() + FUsed, Text.data(), n);
        FUsed += n;
        Text.remove_prefix(n);
    }
}

void TOutBuffer::Append(char C)
{
    Reserve(1);
    if (!FFailed)
        FData[FUsed++] = C;
}

void TOutBuffer::AppendDecimal(std::int32_t Value)
{
    Reserve(LongestField);
    if (FFailed)
        return;
    char* begin = FData.data() + FUsed;
    const auto r = std::to_chars(begin, begin + LongestField, Value);
    FUsed += static_cast<std::size_t>(r.ptr - begin);
}

void TOutBuffer::AppendHex8(std::uint32_t Value)
{
    AppendHex(Value, 8);
}

void TOutBuffer::AppendHex(std::uint64_t Value, int Digits)
{
    constexpr char HexDigits[] = "0123456789ABCDEF";
    // Counts the digits Value needs, then widens to Digits: 0x1A2 needs 3, so Digits 2 gives 1A2
    // and Digits 5 gives 001A2.
    int n = 1;
    for (std::uint64_t rest = Value >> 4; rest != 0; rest >>= 4)
        ++n;
    if (Digits > 16)
        Digits = 16;
    if (n < Digits)
        n = Digits;
    Reserve(static_cast<std::size_t>(n));
    if (FFailed)
        return;
    char* out = FData.data() + FUsed;
    for (int i = n - 1; i >= 0; --i, Value >>= 4)
        out[i] = HexDigits[Value & 0xFu];
    FUsed += static_cast<std::size_t>(n);
}

void TOutBuffer::WriteOut()
{
    if (FFailed || FUsed == 0) {
        FUsed = 0;
        return;
    }
    // Cleared first, so that a failure that leaves errno alone is not reported with the text of an
    // older error.
    errno = 0;
    const std::size_t written = std::fwrite(FData.data(), 1, FUsed, FStream);
    if (written != FUsed) {
        FFailed = true;
        FError = errno != 0 ? std::strerror(errno) : "write failed";
    }
    FUsed = 0;
}

bool TOutBuffer::Finish()
{
    WriteOut();
    if (!FFailed) {
        errno = 0;
        if (std::fflush(FStream) != 0 || std::ferror(FStream) != 0) {
            FFailed = true;
            FError = errno != 0 ? std::strerror(errno) : "write failed";
        }
    }
    return !FFailed;
}

} // namespace zuv
