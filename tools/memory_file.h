#pragma once
// A memory initialisation file of 32-bit words for FPGA tools, written word by word into a
// TOutBuffer: memh (// comments, one 8-digit hex word per line), COE (; comments,
// radix 16, words separated by commas and ended by a semicolon) or MIF (-- comments,
// WIDTH, DEPTH, hex addresses and data between CONTENT BEGIN and END).

#include "tools/design_args.h"
#include "tools/out_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zuv {

class TMemoryFile {
public:
    // Writes the head: CommentLines (each without its comment mark) and what the format
    // declares before the words. Depth is the number of words that will follow, at least 1.
    // Format is Memh, Coe or Mif; Out must outlive this object.
    TMemoryFile(TOutBuffer& Out, TOutputFormat Format, std::uint64_t Depth, const std::vector<std::string>& CommentLines);

    // Appends the next word. Words beyond Depth are dropped.
    void Word(std::uint32_t Value);
    // Writes what the format needs after the last word. Returns false when fewer than Depth
    // words were given (the file is then incomplete); write failures are Out's to report.
    bool Finish();

private:
    TOutBuffer& FOut;
    TOutputFormat FFormat;
    std::uint64_t FDepth;
    std::uint64_t FWritten = 0;
    int FAddressDigits = 1;
};

} // namespace zuv
