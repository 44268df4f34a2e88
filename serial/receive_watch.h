#pragma once
// A watch on an open port that tells when received bytes have come, so that the serial poll
// can rest while nothing arrives. The platform backend makes them (serial/serial_platform.h).

#include "serial/serial_ops.h"

namespace zuv {

class ReceiveWatch {
public:
    virtual ~ReceiveWatch() = default;
    // The port watched.
    virtual PortHandle Handle() const = 0;
    // From now on, the first time bytes are waiting (or the device hangs up), calls the
    // watch's callback once on the thread's event loop, then disarms itself.
    virtual void Arm() = 0;
};

} // namespace zuv
