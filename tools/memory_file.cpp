#include "tools/memory_file.h"

namespace zuv {

TMemoryFile::TMemoryFile(TOutBuffer& Out, TOutputFormat Format, std::uint64_t Depth,
                         const std::vector<std::string>& CommentLines)
    : FOut(Out), FFormat(Format), FDepth(Depth == 0 ? 1 : Depth)
{
    for (std::uint64_t last = FDepth - 1; last >= 16; last >>= 4)
        ++FAddressDigits;

    const std::string_view mark = FFormat == TOutputFormat::Coe ? "; " : FFormat == TOutputFormat::Mif ? "-- " : "// ";
    for (const std::string& line : CommentLines) {
        FOut.Append(mark);
        FOut.Append(line);
        FOut.Append('\n');
    }
    if (FFormat == TOutputFormat::Coe) {
        FOut.Append("memory_initialization_radix=16;\nmemory_initialization_vector=\n");
    } else if (FFormat == TOutputFormat::Mif) {
        FOut.Append("WIDTH=32;\nDEPTH=");
        FOut.Append(std::to_string(FDepth));
        FOut.Append(";\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n");
    }
}

void TMemoryFile::Word(std::uint32_t Value)
{
    if (FWritten >= FDepth)
        return;
    if (FFormat == TOutputFormat::Mif) {
        FOut.AppendHex(FWritten, FAddressDigits);
        FOut.Append(" : ");
    }
    FOut.AppendHex8(Value);
    ++FWritten;
    if (FFormat == TOutputFormat::Coe)
        FOut.Append(FWritten == FDepth ? ";\n" : ",\n");
    else if (FFormat == TOutputFormat::Mif)
        FOut.Append(";\n");
    else
        FOut.Append('\n');
}

bool TMemoryFile::Finish()
{
    if (FFormat == TOutputFormat::Mif)
        FOut.Append("END;\n");
    return FWritten == FDepth;
}

} // namespace zuv
