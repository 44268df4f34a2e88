// The floor under zuv-ctl's start-up: a program that loads the shared libraries zuv-ctl loads
// (Qt Core and Qt Serial Port with theirs, the C++ runtime) and does nothing else. zuv-ctl's
// time over this one is its own work: the command line, the design, the port and the writes.
#include <QSerialPortInfo>

int main(int argc, char**)
{
    // Never true when run as the benchmark runs it; it keeps both libraries linked and loaded.
    if (argc > 99)
        return static_cast<int>(QSerialPortInfo::availablePorts().size());
    return 0;
}
