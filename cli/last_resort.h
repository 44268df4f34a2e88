#pragma once
// The last word of every program: a main routine run so that whatever it throws (out of memory
// under ulimit -v, no thread or descriptor to be had under ulimit -n) ends the program with one
// line on standard error and status 1, after everything the routine built has been destroyed,
// so that the owners remove what they published (a temporary output file, a port's link and
// lock). An exception that left main instead would end the process where it stood.

#include <cstddef>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

namespace zuv::cli {

// The status of a program that gave up.
inline constexpr int GaveUpStatus = 1;

// Writes "Program: Why\n" to standard error without allocating; returns GaveUpStatus.
int GiveUp(std::string_view Program, const char* Why) noexcept;

// Makes a fatal error of the toolkit end the process with GaveUpStatus: GLib traps (SIGTRAP)
// after one line of its own when it cannot have a descriptor its event loop needs.
void ToolkitTrapGivesUp() noexcept;

// How many more descriptors this process may open: its soft limit (ulimit -n) less those it
// has open. A toolkit that finds too few while it starts fails in lines of its own, so a program
// looks before it starts one.
std::size_t SpareDescriptors() noexcept;

// Main's result, or GaveUpStatus after one line: "Program: out of memory" for std::bad_alloc,
// "Program: <what()>" for another std::exception, "Program: unexpected failure" otherwise.
template <class Main> int RunToTheEnd(std::string_view Program, Main&& Body) noexcept
{
    try {
        return std::forward<Main>(Body)();
    } catch (const std::bad_alloc&) {
        return GiveUp(Program, "out of memory");
    } catch (const std::exception& e) {
        return GiveUp(Program, e.what());
    } catch (...) {
        return GiveUp(Program, "unexpected failure");
    }
}

} // namespace zuv::cli
