#include "emulator/dsp/sndfile_library.h"

#include <dlfcn.h>

namespace zuv::emu {

namespace {

// The name of Debian's libsndfile1, the library the headers came from.
constexpr const char* kLibrary = "libsndfile.so.1";

template <class Function>
bool Bind(void* Handle, const char* Name, Function& Into, std::string& Missing)
{
    Into = reinterpret_cast<Function>(::dlsym(Handle, Name));
    if (Into == nullptr && Missing.empty())
        Missing = Name;
    return Into != nullptr;
}

} // namespace

SndfileLibrary::~SndfileLibrary()
{
    if (FHandle != nullptr)
        ::dlclose(FHandle); // loaded with RTLD_NODELETE: the library itself stays
}

bool SndfileLibrary::Load(std::string& Error)
{
    if (FHandle != nullptr)
        return true;
    void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        Error = std::string("cannot load ") + kLibrary + " for this file: " + (why ? why : "not found");
        return false;
    }
    std::string missing;
    Bind(handle, "sf_open_fd", OpenFd, missing);
    Bind(handle, "sf_close", Close, missing);
    Bind(handle, "sf_command", Command, missing);
    Bind(handle, "sf_strerror", StrError, missing);
    Bind(handle, "sf_error", ErrorOf, missing);
    Bind(handle, "sf_error_number", ErrorNumber, missing);
    Bind(handle, "sf_read_raw", ReadRaw, missing);
    Bind(handle, "sf_readf_int", ReadFramesInt, missing);
    Bind(handle, "sf_readf_double", ReadFramesDouble, missing);
    Bind(handle, "sf_writef_int", WriteFramesInt, missing);
    Bind(handle, "sf_write_sync", WriteSync, missing);
    Bind(handle, "sf_seek", Seek, missing);
    if (!missing.empty()) {
        ::dlclose(handle);
        Error = std::string(kLibrary) + " lacks " + missing;
        return false;
    }
    FHandle = handle;
    return true;
}

} // namespace zuv::emu
