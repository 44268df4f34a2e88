#pragma once
// A shared library loaded when a file first needs it instead of at every start: libsndfile
// (sndfile_library.h) and libsoxr (resampler.cpp). It stays in the process once loaded.

#include <string>

namespace zuv::emu {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads Name (a soname) once per object. False with a one-line Error otherwise.
    bool Open(const char* Name, std::string& Error);
    bool IsOpen() const { return FHandle != nullptr; }
    // Points Into at the function Symbol; false (Missing names it, if still empty) when the
    // library has none.
    template <class Function> bool Bind(const char* Symbol, Function& Into, std::string& Missing) const
    {
        Into = reinterpret_cast<Function>(Find(Symbol));
        if (Into == nullptr && Missing.empty())
            Missing = Symbol;
        return Into != nullptr;
    }
    void Close();

private:
    void* Find(const char* Symbol) const;
    void* FHandle = nullptr;
};

} // namespace zuv::emu
