/*
 * Wraps one dlopen handle, which doubles as the open flag: Open does nothing while it is set, and
 * Close clears it so that a later Open loads again.
 */
#include "emulator/dsp/shared_library.h"

#include <dlfcn.h>

namespace zuv::emu {

SharedLibrary::~SharedLibrary() { Close(); }

void SharedLibrary::Close()
{
    if (FHandle != nullptr)
        ::dlclose(FHandle); // loaded with RTLD_NODELETE: the library itself stays
    FHandle = nullptr;
}

bool SharedLibrary::Open(const char* Name, std::string& Error)
{
    if (FHandle != nullptr)
        return true;
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call.
    FHandle = ::dlopen(Name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (FHandle == nullptr) {
        const char* why = ::dlerror();
        Error = std::string("cannot load ") + Name + ": " + (why ? why : "not found");
        return false;
    }
    return true;
}

void* SharedLibrary::Find(const char* Symbol) const { return FHandle ? ::dlsym(FHandle, Symbol) : nullptr; }

} // namespace zuv::emu
