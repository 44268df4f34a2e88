#pragma once
// Buffered output to a C stream for large generated texts: appends go into a memory block that
// is written in large pieces. The first failed write is remembered; later appends are dropped.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

class TOutBuffer {
public:
    // Stream is not owned and must outlive the buffer.
    explicit TOutBuffer(std::FILE* Stream, std::size_t Capacity = std::size_t{1} << 20);
    // Writes what is still buffered; a failure here is lost, so call Finish() first.
    ~TOutBuffer();
    TOutBuffer(const TOutBuffer&) = delete;
    TOutBuffer& operator=(const TOutBuffer&) = delete;

    void Append(std::string_view Text);
    void Append(char C);
    void AppendDecimal(std::int32_t Value);
    // Exactly eight upper-case hexadecimal digits.
    void AppendHex8(std::uint32_t Value);
    // Value in upper-case hexadecimal, padded with zeros to Digits digits (1 to 16); more
    // digits when it needs them.
    void AppendHex(std::uint64_t Value, int Digits);

    // Writes the rest and flushes the stream. Returns false when any write failed so far.
    bool Finish();
    // True once a write has failed.
    bool Failed() const { return FFailed; }
    // The system's description of the first failure, empty when none.
    const std::string& Error() const { return FError; }

private:
    void Reserve(std::size_t Bytes);
    void WriteOut();

    std::FILE* FStream;
    std::vector<char> FData;
    std::size_t FUsed = 0;
    bool FFailed = false;
    std::string FError;
};

} // namespace zuv
