/*
 * Keeps one process-wide table of serial operations, filled from the platform on first use;
 * installing moves another table in, and the scoped installer saves the old one and restores it.
 */
#include "serial/serial_ops.h"

#include "serial/serial_platform.h"

#include <utility>

namespace zuv {

namespace {

SerialOps& InstalledOps()
{
    static SerialOps ops = PlatformSerialOps();
    return ops;
}

} // namespace

const SerialOps& CurrentSerialOps()
{
    return InstalledOps();
}

void InstallSerialOps(SerialOps Ops)
{
    InstalledOps() = std::move(Ops);
}

ScopedSerialOps::ScopedSerialOps(SerialOps Ops) : FSaved(CurrentSerialOps())
{
    InstallSerialOps(std::move(Ops));
}

ScopedSerialOps::~ScopedSerialOps()
{
    InstallSerialOps(std::move(FSaved));
}

} // namespace zuv
