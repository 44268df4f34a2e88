#pragma once
// A private ports folder for measurements: <tmp>/zuv, owned by us and mode 0700, removed with
// everything in it when the object goes. Its runtime dir can be handed to a child process as
// XDG_RUNTIME_DIR; InstallInProcess makes this process's COM mapping read it and see no
// hardware ports, so no measurement ever reaches a serial device of the machine.

#include <string>

namespace zuv::bench {

class TPrivatePorts {
public:
    // Throws std::runtime_error when the folder cannot be made.
    TPrivatePorts();
    ~TPrivatePorts();
    TPrivatePorts(const TPrivatePorts&) = delete;
    TPrivatePorts& operator=(const TPrivatePorts&) = delete;

    const std::string& RuntimeDir() const { return FRuntimeDir; }
    const std::string& Path() const { return FPath; }

    // Points COMn at Target. Throws std::runtime_error when the link cannot be made.
    void Pin(int Number, const std::string& Target);
    // Pins every number in First..Last not pinned yet to a target that does not exist.
    void PinMissing(int First, int Last);
    void InstallInProcess() const;

private:
    std::string FRuntimeDir;
    std::string FPath;
};

} // namespace zuv::bench
