/*
 * Writes 32-bit words to the output buffer as a memh, coe or mif file. The constructor appends the
 * comment and header, each Word call one line, and Finish the closing text, so they must run in
 * that order. The count of words written gives the address and tells which word is the last.
 */
#include "tools/memory_file.h"

namespace zuv {

TMemoryFile::TMemoryFile(TOutBuffer& Out, TOutputFormat Format, std::uint64_t Depth,
                         const std::vector<std::string>& CommentLines)
    : FOut(Out), FFormat(Format), FDepth(Depth == 0 ? 1 : Depth)
{
    // One more digit for each factor of 16 in the highest address: none for depth 5, five for
    // 4828020. Taking depth 0 as 1 keeps FDepth - 1 from wrapping.
    for (std::uint64_t last = FDepth - 1; last >= 16; last >>= 4)
        ++FAddressDigits;

    std::string_view mark = "// ";
    switch (FFormat) {
    case TOutputFormat::Memh: mark = "// "; break;
    case TOutputFormat::Coe: mark = "; "; break;
    case TOutputFormat::Mif: mark = "-- "; break;
    case TOutputFormat::Text:
    case TOutputFormat::Csv: break; // no memory file; not reached (design_table.cpp)
    }
    for (const std::string& line : CommentLines) {
        FOut.Append(mark);
        FOut.Append(line);
        FOut.Append('\n');
    }
    switch (FFormat) {
    case TOutputFormat::Coe: FOut.Append("memory_initialization_radix=16;\nmemory_initialization_vector=\n"); break;
    case TOutputFormat::Mif:
        FOut.Append("WIDTH=32;\nDEPTH=");
        FOut.Append(std::to_string(FDepth));
        FOut.Append(";\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n");
        break;
    case TOutputFormat::Memh:
    case TOutputFormat::Text:
    case TOutputFormat::Csv: break;
    }
}

void TMemoryFile::Word(std::uint32_t Value)
{
    // Words beyond the depth are dropped.
    if (FWritten >= FDepth)
        return;
    if (FFormat == TOutputFormat::Mif) {
        FOut.AppendHex(FWritten, FAddressDigits);
        FOut.Append(" : ");
    }
    FOut.AppendHex8(Value);
    ++FWritten;
    switch (FFormat) {
    // FWritten already includes this word, so at depth 5 the fifth gets the closing semicolon.
    case TOutputFormat::Coe: FOut.Append(FWritten == FDepth ? ";\n" : ",\n"); break;
    case TOutputFormat::Mif: FOut.Append(";\n"); break;
    case TOutputFormat::Memh:
    case TOutputFormat::Text:
    case TOutputFormat::Csv: FOut.Append('\n'); break;
    }
}

// False when fewer than FDepth words came.
bool TMemoryFile::Finish()
{
    if (FFormat == TOutputFormat::Mif)
        FOut.Append("END;\n");
    return FWritten == FDepth;
}

} // namespace zuv
