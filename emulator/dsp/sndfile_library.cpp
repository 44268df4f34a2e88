/*
 * Loads libsndfile through SharedLibrary and fills a table of function pointers, all or nothing.
 * Load has to succeed before any of the pointers is called; further calls then return at once.
 */
#include "emulator/dsp/sndfile_library.h"

namespace zuv::emu {

bool SndfileLibrary::Load(std::string& Error)
{
    if (FLibrary.IsOpen())
        return true;
    // The name of Debian's libsndfile1, the library the headers came from.
    std::string why;
    if (!FLibrary.Open("libsndfile.so.1", why)) {
        Error = why;
        return false;
    }
    std::string missing;
    FLibrary.Bind("sf_open_fd", OpenFd, missing);
    FLibrary.Bind("sf_close", Close, missing);
    FLibrary.Bind("sf_command", Command, missing);
    FLibrary.Bind("sf_strerror", StrError, missing);
    FLibrary.Bind("sf_error", ErrorOf, missing);
    FLibrary.Bind("sf_error_number", ErrorNumber, missing);
    FLibrary.Bind("sf_read_raw", ReadRaw, missing);
    FLibrary.Bind("sf_readf_int", ReadFramesInt, missing);
    FLibrary.Bind("sf_readf_double", ReadFramesDouble, missing);
    FLibrary.Bind("sf_writef_int", WriteFramesInt, missing);
    FLibrary.Bind("sf_write_sync", WriteSync, missing);
    FLibrary.Bind("sf_seek", Seek, missing);
    if (!missing.empty()) {
        // Closing makes IsOpen false again. Otherwise the next Load would report success with a
        // null pointer still in the table.
        FLibrary.Close();
        Error = "libsndfile.so.1 lacks " + missing;
        return false;
    }
    return true;
}

} // namespace zuv::emu
