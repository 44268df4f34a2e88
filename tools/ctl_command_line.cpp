/*
 * Turns the words of a zuv-ctl command line into a TCtlPlan, or into one message saying why it
 * cannot. ParseCtlCommandLine first lets ReadRunOptions take the run's own options out from
 * anywhere on the line; TOperationReader then walks the words left over with one shared index, and
 * a table gives it the reader for each operation. The rules that tie options to operations are
 * checked around and after that walk. Numbers are checked as they are read, and a capture file is
 * read whole at this stage, so a bad argument is found while there is still only a plan. Typed
 * notes and resonances are moved to slider positions, with remarks collected in the plan's Notes.
 */
#include "tools/ctl_command_line.h"

#include "cli/house_style.h"
#include "common/quoting.h"
#include "common/unique_fd.h"
#include "design/panel_grid.h"
#include "tools/ctl_port_list.h"
#include "tools/design_args.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

namespace {

// At 10 ms a tick this is 100, so "--seconds 2.5" becomes 250 ticks. The 1000.0 keeps the division
// in floating point.
constexpr double TicksPerSecond = 1000.0 / SweepTickMs; // the sweep's 10 ms timer
// At 100 ticks a second the longest sweep is 1e9 ticks, far within the 64-bit count ReadSweep
// stores.
constexpr double LongestSweepSeconds = 1.0e7;     // about four months
constexpr std::size_t LargestCapture = 64u << 20; // 64 MiB, an hour and a half of line time
// A frame carries at most 65536 payload bytes; a block write's take four (address, command,
// register) and four for each word.
constexpr std::size_t MostWordsPerWrite = (65536 - 4) / 4;

// ReadWait turns seconds into milliseconds, so the longest wait is 3600000 ms.
constexpr double LongestWaitSeconds = 3600.0;

// True for a word that reads as a negative number (-0.5, -.5, -3): a value, never an option.
bool IsNegativeNumber(std::string_view Word)
{
    // Only the first two characters are looked at, so "-5x" passes as a value here and is refused
    // later by the reader of that number. A lone "-" is too short to count.
    return Word.size() > 1 && Word[0] == '-' && ((Word[1] >= '0' && Word[1] <= '9') || Word[1] == '.');
}

// The operation whose own option Word is ("--slot", "--from=20", ...), or null. Each takes a
// value, as the next word or after '=', except those OptionTakesNoValue names.
const char* OperationOfOption(std::string_view Word)
{
    // Without '=' find gives npos and substr keeps the whole word, so "--slot" and "--slot=3" both
    // yield "--slot".
    const std::string_view name = Word.substr(0, Word.find('='));
    if (name == "--slot" || name == "--coeffs")
        return "load";
    if (name == "--seconds" || name == "--from")
        return "sweep";
    if (name == "--wait" || name == "--watch")
        return "status";
    return nullptr;
}

bool OptionTakesNoValue(std::string_view Word)
{
    // The exact comparison does not match "--watch=x"; ReadRunOptions asks only about words
    // without '=', and ReadStatus refuses that form itself.
    return Word == "--watch";
}

// An unsigned number in decimal, or in hexadecimal after 0x; at most Max.
std::optional<std::uint32_t> ParseUnsigned(std::string_view Text, std::uint32_t Max, int Base = 10)
{
    // The prefix overrides Base, so "0x10" is 16 to each caller, while "10" is 10 in base 10 and
    // 16 in base 16. A bare "0x" is too short for this branch: from_chars then reads the 0, stops
    // at the x, and the test on r.ptr refuses it.
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        Text.remove_prefix(2);
        Base = 16;
    }
    // Tested after the prefix is gone, so that "0x-5" is refused as well as "-5" and "+5".
    if (Text.empty() || Text[0] == '+' || Text[0] == '-')
        return std::nullopt;
    // The 64-bit value lets a number just above a Max of 0xFFFFFFFF be compared instead of
    // wrapping; anything beyond 64 bits comes back as an error in r.ec.
    std::uint64_t v = 0;
    const char* end = Text.data() + Text.size();
    const auto r = std::from_chars(Text.data(), end, v, Base);
    // r.ptr must have reached the end, or "12x" would pass as 12. With Max 127, "0x7F" is taken
    // and "0x80" (128) is refused.
    if (r.ec != std::errc{} || r.ptr != end || v > Max)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// A signed decimal number of 32 bits with at most one sign: "+5" and "-5", not "+-5".
std::optional<std::int32_t> ParseSigned32(std::string_view Text)
{
    // from_chars takes a minus sign, never a plus sign: a plus sign is taken here, before a digit.
    if (Text.size() > 1 && Text[0] == '+' && Text[1] >= '0' && Text[1] <= '9')
        Text.remove_prefix(1);
    std::int32_t v = 0;
    const char* end = Text.data() + Text.size();
    // from_chars checks the range of the 32-bit type: -2147483648 is taken and 2147483648 is
    // refused. Empty text is an error too, which is how TakeLoadWords finds a missing word between
    // two commas.
    const auto r = std::from_chars(Text.data(), end, v, 10);
    if (r.ec != std::errc{} || r.ptr != end)
        return std::nullopt;
    return v;
}

std::string Fixed(double Value, int Decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
    std::string s = text;
    // A value such as -0.04 with one decimal prints as "-0.0", which holds nothing but the
    // characters '-', '0' and '.'; the sign is dropped and "0.0" remains. "-0.1" has another digit
    // and keeps its sign.
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1); // as the panel's labels: no sign on a value that prints as zero
    return s;
}

// The nearest position to Exact, limited to Min..Max; a note when it moved or was limited.
int NearestPosition(double Exact, int Min, int Max, const std::string& What, std::string_view Text,
                    double (*ValueAt)(int), int Decimals, std::vector<std::string>& Notes)
{
    // Clamping comes before rounding so that a huge number is brought into the slider's range
    // before it is cast to int. Note 57.04 arrives as Exact 629.6 and becomes position 630.
    const double limited = std::clamp(Exact, static_cast<double>(Min), static_cast<double>(Max));
    const int position = static_cast<int>(std::lround(limited));
    const std::string taken = Fixed(ValueAt(position), Decimals);
    // A limited value gets only this note, not the one about steps as well. The tolerance of 1e-3
    // below absorbs the float the value came from: 57.1 arrives as about 629.000015, which is
    // position 629 without a note, whereas 629.6 is 0.4 away from 630 and gets one.
    if (limited != Exact)
        Notes.push_back(What + " " + ShownText(Text) + " is outside the panel's range; taken as " + taken);
    else if (std::fabs(Exact - position) > 1e-3)
        Notes.push_back(What + " " + ShownText(Text) + " lies between the slider's steps; taken as " + taken);
    return position;
}

// Gives CutoffNoteAt the signature double(int) that NearestPosition takes as a function pointer;
// ResonanceAtPosition does the same for ResonanceAt.
double NoteAtPosition(int Position)
{
    return CutoffNoteAt(Position);
}

double ResonanceAtPosition(int Position)
{
    return ResonanceAt(Position);
}

// Reads a whole regular file; the reason in Error when it cannot. The path is looked up once:
// every check is made on what that lookup found, and only a regular file is opened for
// reading (opening a device or a FIFO could start it or wait for a writer). At most the limit
// and one byte more are read, whatever the file's size said.
std::optional<ByteString> ReadCapture(const std::string& Path, std::string& Error)
{
    // Callers pass strerror(errno) directly after the failing call, so the message is made before
    // any later call can change errno. The returned nullopt becomes the function's empty result.
    const auto failed = [&](const std::string& Why) {
        Error = "cannot read " + Quoted(Path) + ": " + Why;
        return std::nullopt;
    };
    // O_PATH only locates the file: fstat works on such a descriptor but read does not, and no
    // read permission on the file is needed yet. A file the user may not read therefore fails at
    // the second open below. Symbolic links are followed, so a link to a regular file is accepted.
    const UniqueFd found(::open(Path.c_str(), O_PATH | O_CLOEXEC));
    if (!found.Valid())
        return failed(std::strerror(errno));
    struct stat st {};
    if (::fstat(found.Get(), &st) != 0)
        return failed(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) {
        Error = "cannot send " + Quoted(Path) + ": not a regular file";
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        Error = "cannot send " + Quoted(Path) + ": larger than 64 MiB";
        return std::nullopt;
    };
    // A file of exactly 67108864 bytes is still accepted. This early test spares reading a file
    // that is already known to be too large; the test after the loop covers one that grows.
    if (static_cast<std::uint64_t>(st.st_size) > LargestCapture)
        return tooLarge();
    // The file found, opened for reading through its own descriptor.
    const UniqueFd in(::open(("/proc/self/fd/" + std::to_string(found.Get())).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!in.Valid())
        return failed(std::strerror(errno));
    ByteString bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    // Each read asks for no more than what is left up to the limit plus one byte. That extra byte
    // is what tells a file over the limit from one that just fills it: at exactly the limit one
    // more byte is asked for, and 0 means the file ended there. The size asked for is at least 1
    // inside the loop, so n == 0 can only mean the end of the file.
    while (bytes.size() <= LargestCapture) {
        const ssize_t n = ::read(in.Get(), buffer, std::min(sizeof buffer, LargestCapture + 1 - bytes.size()));
        if (n == 0)
            break;
        if (n < 0) {
            // A signal that interrupts the read before any byte came is no failure; the same read
            // is made again.
            if (errno == EINTR)
                continue;
            return failed(std::strerror(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes.size() > LargestCapture)
        return tooLarge(); // it grew while it was read
    return bytes;
}

// Reads the operations from the words after the global options.
class TOperationReader {
public:
    // Words and Plan are held by reference and must outlive the reader. Plan must already carry
    // the run's options, because ReadSweep looks at DryRun.
    TOperationReader(const std::vector<std::string>& Words, TCtlPlan& Plan) : FWords(Words), FPlan(Plan) {}

    // Empty on success, else the reason.
    std::string ReadAll()
    {
        // FAt is moved past the operation word before its reader is called, so each reader starts
        // at the first word after its own and leaves FAt at the first word it did not take. The
        // first error ends the walk, with the operations read before it still in the plan; the
        // caller then returns only the message.
        while (FAt < FWords.size()) {
            const std::string& word = FWords[FAt++];
            std::string error;
            const auto words = OperationWords();
            const auto op = std::find_if(words.begin(), words.end(), [&](const TOperationWord& w) { return w.Word == word; });
            if (op != words.end())
                error = (this->*op->Read)();
            else if (const char* owner = OperationOfOption(word))
                error = Quoted(word) + " is an option of " + owner + " (try --help)";
            else if (word.starts_with("-") && word.size() > 1)
                error = "unknown option " + Quoted(word) + " (try --help)";
            else
                error = "unknown operation " + Quoted(word) + " (try --help)";
            if (!error.empty())
                return error;
        }
        return {};
    }

private:
    // Every operation by its word, with the reader of what follows it. "ports", a command of
    // its own, is a word here too: it ends the arguments before it and is refused.
    struct TOperationWord {
        std::string_view Word;
        std::string (TOperationReader::*Read)();
    };
    static std::span<const TOperationWord> OperationWords();
    static bool IsOperationWord(std::string_view Word)
    {
        // Operation words end the arguments of the operation before them, so "write 10 1 2 reset"
        // is a write of two words followed by a reset.
        const auto words = OperationWords();
        return std::any_of(words.begin(), words.end(), [&](const TOperationWord& w) { return w.Word == Word; });
    }

    std::string ReadInit()
    {
        FPlan.Operations.emplace_back(TCtlInit{});
        return {};
    }
    std::string ReadReset()
    {
        FPlan.Operations.emplace_back(TCtlReset{});
        return {};
    }
    // Returns an error in each case. ParseCtlCommandLine handles "ports" when it is the first
    // word, so this is reached only when it follows another operation.
    std::string ReadPorts() { return "ports is a command of its own: zuv-ctl [--all] [--json] ports"; }

    bool More() const { return FAt < FWords.size(); }
    // Call only after More() is true; the index is not checked here.
    const std::string& Peek() const { return FWords[FAt]; }

    // The value of an option Name, given as "Name VALUE" or "Name=VALUE" at the current word.
    // Empty optional when the current word is not that option.
    std::optional<std::string> TakeOption(std::string_view Name, std::string& Error)
    {
        // There are three outcomes: an empty optional when the word is another one, a value, or a
        // value with Error set when the option stands last. Callers must test Error before they
        // use the value, since "--slot=" also gives an empty string, but without an error.
        if (!More())
            return std::nullopt;
        const std::string& w = Peek();
        if (w == Name) {
            ++FAt;
            if (!More()) {
                Error = std::string(Name) + " needs a value";
                return std::string();
            }
            // The next word is the value whatever it looks like, even an operation word: "--slot
            // reset" gives "reset", which the check of the number then refuses.
            return FWords[FAt++];
        }
        // The '=' directly after the name keeps "--slots=1" from being taken for "--slot".
        if (w.size() > Name.size() && w.starts_with(Name) && w[Name.size()] == '=') {
            ++FAt;
            return w.substr(Name.size() + 1);
        }
        return std::nullopt;
    }

    // The next positional argument of Operation, or the reason it is missing.
    std::optional<std::string> TakeArgument(const char* Operation, const char* What, std::string& Error)
    {
        // A missing argument is noticed at the next operation word as well as at the end of the
        // line, so "mute reset" reports that on or off is missing. It also means that a file named
        // "reset" has to be given to send as "./reset".
        if (!More() || IsOperationWord(Peek())) {
            Error = std::string(Operation) + ": missing " + What;
            return std::nullopt;
        }
        return FWords[FAt++];
    }

    // load [--slot N] --coeffs B0,B1,B2,A1,A2, or load [--slot N] RESPONSE NOTE RESONANCE [--slot N]
    std::string ReadLoad()
    {
        // Options are read first, since --coeffs decides the form of the rest. With --coeffs,
        // Setting is left untouched and no positional argument is taken; a word left over goes
        // back to ReadAll, which refuses it unless it is an operation. Without it the three
        // arguments follow, and then a second round of options in which only --slot is allowed.
        TCtlLoad load;
        std::optional<std::string> coeffs;
        if (std::string error = ReadLoadOptions(load, coeffs, false); !error.empty())
            return error;
        if (coeffs) {
            if (std::string error = TakeLoadWords(*coeffs, load); !error.empty())
                return error;
        } else {
            if (std::string error = ReadLoadSetting(load); !error.empty())
                return error;
            if (std::string error = ReadLoadOptions(load, coeffs, true); !error.empty())
                return error;
        }
        FPlan.Operations.emplace_back(load);
        return {};
    }

    // The options of a load at the current word, --slot and --coeffs (refused AfterSetting, once
    // RESPONSE NOTE RESONANCE gave the words). Returns what is wrong, or empty.
    std::string ReadLoadOptions(TCtlLoad& Load, std::optional<std::string>& Coeffs, bool AfterSetting)
    {
        std::string error;
        for (;;) {
            // The loop takes the options in any order and lets a later one replace an earlier:
            // "--slot 1 --slot 2" loads slot 2. It ends at the first word that is neither option,
            // with FAt still on that word.
            if (auto v = TakeOption("--slot", error)) {
                if (!error.empty())
                    return "load: " + error;
                const auto slot = ParseUnsigned(*v, 255);
                if (!slot)
                    return "load: --slot wants a number 0..255, not " + Quoted(*v);
                Load.Slot = static_cast<std::uint8_t>(*slot);
            } else if (auto c = TakeOption("--coeffs", error)) {
                if (!error.empty())
                    return "load: " + error;
                if (AfterSetting)
                    return "load: --coeffs gives the words itself; leave out RESPONSE NOTE RESONANCE";
                Coeffs = *c;
            } else {
                return {};
            }
        }
    }

    // --coeffs B0,B1,B2,A1,A2 into Load's words. Returns what is wrong, or empty.
    static std::string TakeLoadWords(const std::string& Coeffs, TCtlLoad& Load)
    {
        std::vector<std::int32_t> words;
        std::string_view rest = Coeffs;
        for (;;) {
            // The last piece has no comma: npos makes substr take all that is left, and the loop
            // ends after it. Empty pieces, as in "1,2,,4,5" or after a trailing comma, are refused
            // by ParseSigned32.
            const std::size_t comma = rest.find(',');
            const auto v = ParseSigned32(rest.substr(0, comma));
            if (!v)
                return "load: --coeffs wants five signed 32-bit decimal words B0,B1,B2,A1,A2, not " + Quoted(Coeffs);
            words.push_back(*v);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        // Counted only once each piece has proved to be a number, so a typing error is reported as
        // such and not as a wrong count.
        if (words.size() != 5)
            return "load: --coeffs wants five words B0,B1,B2,A1,A2, not " + std::to_string(words.size());
        Load.Words = {words[0], words[1], words[2], words[3], words[4]};
        return {};
    }

    // The next argument of a load as a decimal number, Name in the message when it is not one;
    // Missing: what the message names when there is none. Text: the argument as given.
    std::optional<float> TakeLoadDecimal(const char* Name, const char* Missing, std::string& Text, std::string& Error)
    {
        const auto text = TakeArgument("load", Missing, Error);
        if (!text)
            return std::nullopt;
        const auto value = ParseDecimal(*text);
        if (!value) {
            Error = std::string("load: ") + Name + " must be a decimal number, not " + Quoted(*text);
            return std::nullopt;
        }
        // The typed text is kept beside the number so that a note about rounding can quote what
        // the user wrote.
        Text = *text;
        return value;
    }

    // RESPONSE NOTE RESONANCE at the current word: the panel's setting nearest to them, and the
    // words it designs. Returns what is wrong, or empty.
    std::string ReadLoadSetting(TCtlLoad& Load)
    {
        std::string error;
        // The string built for the message lives until this call returns, and TakeArgument copies
        // it into the error, so the pointer does not outlast it.
        const auto key = TakeArgument("load", ("RESPONSE (" + ResponseKeyList() + ")").c_str(), error);
        if (!key)
            return error;
        const auto response = ResponseFromKey(*key);
        if (!response)
            return "load: unknown response " + Quoted(*key) + " (expected " + ResponseKeyList() + ")";
        std::string noteText, resText;
        // The second name lists everything still missing from here on, so a load that stops after
        // RESPONSE asks for NOTE and RESONANCE together.
        const auto note = TakeLoadDecimal("NOTE", "NOTE and RESONANCE", noteText, error);
        if (!note)
            return error;
        const auto res = TakeLoadDecimal("RESONANCE", "RESONANCE", resText, error);
        if (!res)
            return error;
        TCtlLoad::TSetting s;
        s.Response = *response;
        s.CutoffPosition = CutoffPositionForNote(*note, noteText, FPlan.Notes);
        s.ResonancePosition = ResonancePositionFor(*res, resText, FPlan.Notes);
        Load.Setting = s;
        // The words are designed from the values at the slider positions, not from the typed
        // numbers. Note 57.04 becomes position 630, and the design uses the note of that position;
        // using 57.04 itself would give words that belong to no position of the slider.
        Load.Words = Design(s.Response, CutoffNoteAt(s.CutoffPosition), ResonanceAt(s.ResonancePosition));
        return {};
    }

    std::string ReadMute()
    {
        std::string error;
        const auto v = TakeArgument("mute", "on or off", error);
        if (!v)
            return error;
        // Only these two spellings pass, so the comparison with "on" below is enough to tell them
        // apart.
        if (*v != "on" && *v != "off")
            return "mute: expected on or off, not " + Quoted(*v);
        FPlan.Operations.emplace_back(TCtlMute{*v == "on"});
        return {};
    }

    std::string ReadCodec()
    {
        std::string error;
        const auto n = TakeArgument("codec", "N REG VALUE", error);
        if (!n)
            return error;
        const auto codec = ParseUnsigned(*n, 1);
        if (!codec)
            return "codec: N must be 0 or 1, not " + Quoted(*n);
        const auto r = TakeArgument("codec", "REG VALUE", error);
        if (!r)
            return error;
        const auto reg = ParseUnsigned(*r, 127);
        if (!reg)
            return "codec: REG must be a register number 0..127 (0x7F), not " + Quoted(*r);
        const auto v = TakeArgument("codec", "VALUE", error);
        if (!v)
            return error;
        const auto value = ParseUnsigned(*v, 511);
        if (!value)
            return "codec: VALUE must be a nine-bit value 0..511 (0x1FF), not " + Quoted(*v);
        // The casts cannot lose bits: the three values were limited to 1, 127 and 511 when they
        // were read.
        FPlan.Operations.emplace_back(TCtlCodec{static_cast<std::uint8_t>(*codec), static_cast<std::uint8_t>(*reg),
                                                static_cast<std::uint16_t>(*value)});
        return {};
    }

    std::string ReadWrite()
    {
        std::string error;
        const auto a = TakeArgument("write", "ADDR and WORD...", error);
        if (!a)
            return error;
        // Hexadecimal with or without the prefix: "10" and "0x10" are both address 16.
        const auto address = ParseUnsigned(*a, 0xFFFF, 16);
        if (!address)
            return "write: ADDR must be a hexadecimal register address 0..FFFF, not " + Quoted(*a);
        TCtlWrite w;
        w.Address = static_cast<std::uint16_t>(*address);
        // The words run up to the next operation word or the end of the line. Anything else in
        // between, an option included, must read as a hexadecimal number or the whole command line
        // is refused.
        while (More() && !IsOperationWord(Peek())) {
            const std::string& t = FWords[FAt++];
            const auto word = ParseUnsigned(t, 0xFFFFFFFFu, 16);
            if (!word)
                return "write: WORD must be a hexadecimal 32-bit word 0..FFFFFFFF, not " + Quoted(t);
            w.Words.push_back(*word);
        }
        if (w.Words.empty())
            return "write: missing WORD after ADDR " + *a;
        // More would make a frame the processor can only count as too long: nothing of it
        // would take effect.
        if (w.Words.size() > MostWordsPerWrite)
            return "write: one block write carries at most " + std::to_string(MostWordsPerWrite) + " words (a frame holds " +
                   "65536 bytes), not " + std::to_string(w.Words.size()) + "; give the rest as another write";
        // The size test before this allows 16383 words: four bytes of header and 16383 times four
        // make exactly 65536.
        FPlan.Operations.emplace_back(std::move(w));
        return {};
    }

    std::string ReadSweep()
    {
        TCtlSweep sweep;
        std::string error;
        for (;;) {
            if (auto s = TakeOption("--seconds", error)) {
                if (!error.empty())
                    return "sweep: " + error;
                double seconds = 0;
                const char* end = s->data() + s->size();
                const auto r = std::from_chars(s->data(), end, seconds);
                // from_chars also reads "nan" and "inf". The form !(seconds > 0) refuses nan,
                // which seconds <= 0 would let through, and the upper limit refuses inf.
                if (s->empty() || r.ec != std::errc{} || r.ptr != end || !(seconds > 0) || seconds > LongestSweepSeconds)
                    return "sweep: --seconds wants a positive number of seconds, at most 10000000, not " + Quoted(*s);
                // A very short time still gives one tick: 0.001 s is 0.1 ticks, which rounds to 0
                // and is raised to 1.
                sweep.Ticks = std::max<std::int64_t>(1, std::llround(seconds * TicksPerSecond));
            } else if (auto f = TakeOption("--from", error)) {
                if (!error.empty())
                    return "sweep: " + error;
                const auto from = ParseDecimal(*f);
                if (!from || *from < SweepBottom || *from > SweepTop) // where it turns
                    return "sweep: --from wants a note from 10 to 110, where the sweep runs, not " + Quoted(*f);
                sweep.From = *from;
            } else {
                break;
            }
        }
        // DryRun is already known even when --dry-run stands after the sweep, because
        // ReadRunOptions has gone through the whole line before. The limit is required since a dry
        // run of an endless sweep would write output without end.
        if (FPlan.DryRun && !sweep.Ticks)
            return "sweep: a dry run needs --seconds (a sweep without it runs until interrupted)";
        FPlan.Operations.emplace_back(sweep);
        return {};
    }

    // "--wait S": how long to wait for the answer, as Wait.
    std::string ReadWait(const char* Operation, std::chrono::milliseconds& Wait, bool& Taken)
    {
        std::string error;
        // Taken tells ReadStatus whether to look for further options. When --wait is not the
        // current word, Wait keeps the value the caller's struct came with.
        Taken = false;
        const auto w = TakeOption("--wait", error);
        if (!w)
            return {};
        Taken = true;
        if (!error.empty())
            return std::string(Operation) + ": " + error;
        double seconds = 0;
        const char* end = w->data() + w->size();
        const auto r = std::from_chars(w->data(), end, seconds);
        if (w->empty() || r.ec != std::errc{} || r.ptr != end || !(seconds > 0) || seconds > LongestWaitSeconds)
            return std::string(Operation) + ": --wait wants a positive number of seconds, at most 3600, not " + Quoted(*w);
        // 1.5 s becomes 1500 ms; a time that would round to 0 ms, such as 0.0001 s, is raised to 1
        // ms.
        Wait = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
        return {};
    }

    std::string ReadStatus()
    {
        TCtlStatus status;
        // Each round takes one option, so --wait and --watch may come in either order, and the
        // last --wait counts. The loop ends at the first word that is neither.
        for (;;) {
            bool taken = false;
            if (std::string error = ReadWait("status", status.Wait, taken); !error.empty())
                return error;
            if (taken)
                continue;
            if (More() && Peek() == "--watch") {
                ++FAt;
                status.Watch = true;
                continue;
            }
            if (More() && Peek().starts_with("--watch=")) {
                // The 8 is the length of "--watch=", so the message quotes just the value.
                return "status: --watch takes no value, not " + Quoted(Peek().substr(8));
            }
            break;
        }
        FPlan.Operations.emplace_back(status);
        return {};
    }

    std::string ReadVerify()
    {
        TCtlVerify verify;
        bool taken = false;
        if (std::string error = ReadWait("verify", verify.Wait, taken); !error.empty())
            return error;
        // Tested here so that the message speaks of verify; left to ReadAll, the word would be
        // reported without naming the operation it was given to.
        if (More() && Peek().starts_with("--watch"))
            return "verify: --watch belongs to status";
        FPlan.Operations.emplace_back(verify);
        return {};
    }

    std::string ReadSend()
    {
        std::string error;
        const auto path = TakeArgument("send", "FILE", error);
        if (!path)
            return error;
        // The file's contents are taken into the plan now, so a file that cannot be read stops the
        // command line here, and later changes to the file do not alter what the plan holds.
        auto bytes = ReadCapture(*path, error);
        if (!bytes)
            return "send: " + error;
        FPlan.Operations.emplace_back(TCtlSend{*path, std::move(*bytes)});
        return {};
    }

    const std::vector<std::string>& FWords;
    TCtlPlan& FPlan;
    std::size_t FAt = 0;
};

std::span<const TOperationReader::TOperationWord> TOperationReader::OperationWords()
{
    // The table has static storage, so the span returned stays valid after the call.
    static constexpr TOperationWord Words[] = {
        {TCtlInit::Word, &TOperationReader::ReadInit},     {TCtlLoad::Word, &TOperationReader::ReadLoad},
        {TCtlMute::Word, &TOperationReader::ReadMute},     {TCtlReset::Word, &TOperationReader::ReadReset},
        {TCtlCodec::Word, &TOperationReader::ReadCodec},   {TCtlWrite::Word, &TOperationReader::ReadWrite},
        {TCtlSweep::Word, &TOperationReader::ReadSweep},   {TCtlSend::Word, &TOperationReader::ReadSend},
        {TCtlStatus::Word, &TOperationReader::ReadStatus}, {TCtlVerify::Word, &TOperationReader::ReadVerify},
        {"ports", &TOperationReader::ReadPorts},
    };
    // The one extra entry is "ports", which has no type in the variant: ten operations make eleven
    // words. An operation added to TCtlOperation without a row here does not build.
    static_assert(std::size(Words) == std::variant_size_v<TCtlOperation> + 1, "every operation has its word");
    return Words;
}

// Takes the options of the whole run out of Args wherever they stand, as getopt does, into
// Plan; the rest, in order, into Words (the operations, their arguments and their own
// options). "--" ends the options of the run: every word after it is an operation's. Empty on
// success, else the reason. --help and --version answer whatever else the line holds.
std::string ReadRunOptions(const std::vector<std::string>& Args, TCtlPlan& Plan, std::vector<std::string>& Words)
{
    // Only the first error is kept, and the scan goes on after it, because a later --help or
    // --version still has to win.
    std::string error;
    bool help = false;
    bool version = false;
    // Returns true when Word is this option, even in the wrong form "--hex=1", so that the caller
    // does not report it a second time as unknown; Value is left as it was in that case.
    const auto flag = [&](std::string_view Word, std::string_view Name, bool& Value) {
        if (Word == Name) {
            Value = true;
            return true;
        }
        if (Word.starts_with(Name) && Word.size() > Name.size() && Word[Name.size()] == '=') {
            if (error.empty())
                error = std::string(Name) + " takes no value, not " + Quoted(Word.substr(Name.size() + 1)) + " (try --help)";
            return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& word = Args[i];
        if (word == "--") {
            // What follows is copied without being looked at, so "-p" or "--help" after "--" is no
            // longer an option of the run.
            Words.insert(Words.end(), Args.begin() + static_cast<std::ptrdiff_t>(i) + 1, Args.end());
            break;
        }
        // Plain words, a lone "-" and negative numbers belong to the operations. Without the last
        // test the resonance -0.5 of a load would be refused as an unknown option.
        if (word.size() < 2 || word[0] != '-' || IsNegativeNumber(word)) {
            Words.push_back(word);
            continue;
        }
        if (OperationOfOption(word)) {
            Words.push_back(word);
            // The value is passed on together with its option, so that it is not examined here: in
            // "--slot --dry-run" the second word is the value of --slot and does not turn on a dry
            // run. When no word follows, TakeOption reports the missing value.
            if (word.find('=') == std::string::npos && !OptionTakesNoValue(word) && i + 1 < Args.size())
                Words.push_back(Args[++i]);
            continue;
        }
        std::optional<std::string> port;
        if (word == "-p" || word == "--port") {
            if (i + 1 == Args.size()) {
                if (error.empty())
                    error = word + " needs a value: COMn or a device path (try --help)";
                continue;
            }
            port = Args[++i];
        } else if (word.starts_with("--port=")) {
            // Four forms give the port: "-p COM1", "--port COM1", "--port=COM1" and "-pCOM1". The
            // 7 is the length of "--port=".
            port = word.substr(7);
        } else if (word.starts_with("-p") && !word.starts_with("--")) {
            port = word.substr(2);
        }
        if (port) {
            // A port already stored shows that this is the second one. It is tested before the
            // assignment, while the first name is still there for the message.
            if (!Plan.Port.empty() && error.empty())
                error = "-p given twice (" + Quoted(Plan.Port) + " and " + Quoted(*port) + "); a run uses one port";
            Plan.Port = *port;
            if (Plan.Port.empty() && error.empty())
                error = "-p needs a value: COMn or a device path (try --help)";
            continue;
        }
        // The chain stops at the first option that matches. These tests store their result
        // directly in the plan, apart from help and version, which are weighed after the loop.
        if (flag(word, "--help", help) || flag(word, "-h", help) || flag(word, "--version", version) ||
            flag(word, "--dry-run", Plan.DryRun) || flag(word, "--hex", Plan.Hex) || flag(word, "--all", Plan.AllPorts) ||
            flag(word, "--json", Plan.Json))
            continue;
        if (error.empty())
            error = "unknown option " + Quoted(word) + " (try --help)";
    }
    // Help comes before version, and both drop an error found earlier: "--bogus --help" shows the
    // help text. Only a run without either returns the error.
    if (help)
        Plan.Mode = TCtlPlan::TMode::Help;
    else if (version)
        Plan.Mode = TCtlPlan::TMode::Version;
    else
        return error;
    return {};
}

} // namespace

int CutoffPositionForNote(float Note, std::string_view Text, std::vector<std::string>& Notes)
{
    // Positions count down from note 120 in tenths: note 120 is 0, note 80 is 400 and note 57 is
    // 630. The note is widened to double first so that the arithmetic adds no float rounding of
    // its own.
    const double exact = (120.0 - static_cast<double>(Note)) * 10.0;
    return NearestPosition(exact, CutoffPositionMin, CutoffPositionMax, "note", Text, &NoteAtPosition, 1, Notes);
}

int ResonancePositionFor(float Resonance, std::string_view Text, std::vector<std::string>& Notes)
{
    // The slider runs against the value, a hundredth a step: resonance 0.2 is position -20 and -1
    // is position 100.
    const double exact = -static_cast<double>(Resonance) * 100.0;
    return NearestPosition(exact, ResonancePositionMin, ResonancePositionMax, "resonance", Text, &ResonanceAtPosition, 2,
                           Notes);
}

TCtlParseResult ParseCtlCommandLine(const std::vector<std::string>& Args)
{
    const auto fail = [](std::string message) { return TCtlParseResult{std::nullopt, std::move(message)}; };

    TCtlPlan plan;
    std::vector<std::string> words;
    if (std::string error = ReadRunOptions(Args, plan, words); !error.empty())
        return fail(std::move(error));

    // Help and version end here, before the checks that demand a port or an operation.
    if (plan.Mode != TCtlPlan::TMode::Run)
        return {plan, {}};
    // ports counts as a command only as the first word left after the run's options, so "--json
    // ports" works too. It is handled before the checks on --all and --json, which it alone or
    // together with status may use.
    if (!words.empty() && words.front() == "ports") {
        plan.Mode = TCtlPlan::TMode::Ports;
        if (words.size() > 1)
            return fail("ports: unexpected " + Quoted(words[1]) + " (ports takes --all and --json)");
        if (!plan.Port.empty() || plan.DryRun || plan.Hex)
            return fail("ports takes no -p, --dry-run or --hex");
        return {plan, {}};
    }
    if (plan.AllPorts)
        return fail("--all belongs to the ports command");
    if (plan.Hex && !plan.DryRun)
        return fail("--hex belongs to --dry-run");
    if (plan.DryRun && !plan.Port.empty())
        return fail("--dry-run sends nothing to a port; leave out -p");
    // An empty line is told that there is nothing to do; a line with operations is told that it
    // lacks a port.
    if (!plan.DryRun && plan.Port.empty())
        return fail(words.empty() ? "nothing to do (try --help)" : "missing -p PORT (COMn or a device path), or --dry-run");
    // Reached with a port or --dry-run given but no operation after it.
    if (words.empty())
        return fail("no operation given (try --help)");
    // The checks below need the operations, so the words are read before them; the reader's notes
    // and operations go straight into plan.
    if (const std::string error = TOperationReader(words, plan).ReadAll(); !error.empty())
        return fail(error);
    // The argument serves only for its type: is(TCtlStatus{}) asks whether some operation in the
    // plan is a TCtlStatus.
    const auto is = [&](auto Kind) {
        return std::any_of(plan.Operations.begin(), plan.Operations.end(),
                           [](const TCtlOperation& Op) { return std::holds_alternative<decltype(Kind)>(Op); });
    };
    if (plan.Json && !is(TCtlStatus{}))
        return fail("--json belongs to the ports and status commands");
    // With both in the run, the message names status.
    if (plan.DryRun && (is(TCtlStatus{}) || is(TCtlVerify{})))
        return fail(std::string(is(TCtlStatus{}) ? "status" : "verify") +
                    " reads the processor's answer, and a dry run has none; leave it out or give -p");
    return {plan, {}};
}

std::string CtlHelpText()
{
    std::string text = R"(Usage:
  zuv-ctl -p PORT OPERATION...
  zuv-ctl --dry-run [--hex] OPERATION...
  zuv-ctl [--all] [--json] ports
  zuv-ctl -p PORT [--json] status [--wait S] [--watch]
  zuv-ctl --help | --version

Drives the ZUV audio processor on a serial line from the shell: every operation
of the panel as one command, byte for byte as the panel sends it. The operations
run in the order given, on one port opened for the whole run, exclusively, at
115200 baud 8N1. What the processor sends back is read: status and verify print
and check its status reports; everything else it sends is discarded.

Options (anywhere on the line; after -- every word is an operation's):
  -p, --port PORT   COMn, numbered as the panel's port dialog numbers them, or a
                    device path such as /dev/ttyUSB0 or /dev/serial/by-id/...
  --dry-run         write the bytes to standard output instead of a port (not
                    raw to a terminal: see --hex)
  --hex             with --dry-run: as hexadecimal text, one line per operation
                    (per load in a sweep)
  --all             for ports: list numbers above 9 too
  --json            for ports and status: print JSON for scripts
  -h, --help        this text
  --version         the version

Operations:
  init              the panel's start-up after OK: both codec set-ups, the reset
                    block and four loads of the default filter (low pass, note
                    80, resonance 0.2); 1358 bytes
  load RESPONSE NOTE RESONANCE [--slot N]
                    the load the panel sends for that setting. RESPONSE is
                    {keys}. NOTE is the cutoff as a note number
                    (57 = 440 Hz), 0..120 in steps of 0.1; RESONANCE the base-10
                    logarithm of Q, -1..1 in steps of 0.01. A value beyond its
                    range or between the slider's steps is taken as the panel's
                    slider would have it, with a line on standard error.
  load --coeffs B0,B1,B2,A1,A2 [--slot N]
                    the given five signed 32-bit Q24 words (decimal, as
                    zuv-design prints them); the run's setting is left as it was
                    --slot N loads filter slot N (0..255) instead of slot 0, the
                    panel's
  mute on|off       one mute command
  reset             the panel's Reset button: the reset block, then one load of
                    the run's setting
  codec N REG VALUE one register write into codec N (0 or 1) as a codec stream
                    unit: REG 0..127, VALUE 0..511, decimal or hexadecimal after
                    0x
  write ADDR WORD...
                    one block write of the words to the registers from ADDR;
                    ADDR (16 bits) and the words (32 bits) in hexadecimal
  sweep [--seconds S] [--from NOTE]
                    the panel's sweep: the same loads at the same 10 ms pace,
                    from NOTE (10..110, default 70) upwards, with the run's
                    response and resonance; for S seconds, or until interrupted
                    (Ctrl-C), which ends the sweep between two loads and goes on
                    with the next operation
  send FILE         the bytes of FILE (a capture, as zuv-emulator --capture
                    writes one) at the line's pace, 11520 bytes a second
  status [--wait S] [--watch]
                    a status request, and the processor's answer printed: slot
                    0 (with the panel setting it was designed from, where one
                    matches), mute, its counters, the codec registers written,
                    the audio frames; as one line of JSON with --json. It waits
                    S seconds (default 1) for the answer. --watch then prints a
                    line for every report that comes, telling what changed,
                    until interrupted (Ctrl-C ends the watch and the run goes
                    on), and asks again whenever none came for S seconds
  verify [--wait S]
                    a status report before the run's first operation and one
                    now; checks that slot 0, mute and the counters show what
                    the run sent since (after send or write: only the bytes)

The run's setting starts as the panel's after start-up (low pass, note 80,
resonance 0.2); load RESPONSE NOTE RESONANCE changes it, and reset and sweep use
it.

ports lists the COM numbers 1..9 that the panel's dialog probes, with the device
behind each and whether it can be opened now, and why not when it cannot.

Nothing is sent before every argument has been checked.

SIGTERM and SIGHUP stop the run between two units, as Ctrl-C does outside a
sweep.

Exit status: 0 when every byte was written (and status got its answer, verify
found what was sent); 1 when a write failed, the port went away or the run was
stopped (a line names the operation and how many of its bytes went out), when
no report answered in time, or when verify found a field other than sent (a
line names the first); 2 for a bad command line or a port that cannot be
opened (a line names why).
)";
    // The keys come from ResponseKeyList, as in the messages of ReadLoadSetting, so help and
    // errors list the same ones. The marker must stay in the text: without it find gives npos and
    // replace throws std::out_of_range. Only its first occurrence is replaced.
    const std::string field = "{keys}";
    text.replace(text.find(field), field.size(), ResponseKeyList());
    return text + "\n" + cli::BugReportLine();
}

} // namespace zuv
