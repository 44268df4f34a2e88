#pragma once
// libsndfile, loaded only when a file needs it: an input that is not plain PCM or float WAV
// (wav_reader.h reads those itself), and FLAC output. Loading it loads its codec libraries
// too (FLAC, Vorbis, Opus, MPEG), which a render of a WAV file does not pay for.

#include "emulator/dsp/shared_library.h"

#include <sndfile.h>

#include <memory>
#include <string>

namespace zuv::emu {

class SndfileLibrary {
public:
    // Loads the library (once per object; it stays in the process). False with a one-line
    // Error when it cannot be loaded or lacks a function used here.
    bool Load(std::string& Error);
    bool Loaded() const { return FLibrary.IsOpen(); }

    decltype(&sf_open_fd) OpenFd = nullptr;
    decltype(&sf_close) Close = nullptr;
    decltype(&sf_command) Command = nullptr;
    decltype(&sf_strerror) StrError = nullptr;
    decltype(&sf_error) ErrorOf = nullptr;
    decltype(&sf_error_number) ErrorNumber = nullptr;
    decltype(&sf_read_raw) ReadRaw = nullptr;
    decltype(&sf_readf_int) ReadFramesInt = nullptr;
    decltype(&sf_readf_double) ReadFramesDouble = nullptr;
    decltype(&sf_writef_int) WriteFramesInt = nullptr;
    decltype(&sf_write_sync) WriteSync = nullptr;
    decltype(&sf_seek) Seek = nullptr;

private:
    SharedLibrary FLibrary;
};

// An open file of the library, closed through it.
struct SndfileCloser {
    decltype(&sf_close) Close = nullptr;
    void operator()(SNDFILE* File) const { Close(File); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

} // namespace zuv::emu
