#include "tools/ctl_plan.h"

namespace zuv {

const char* OperationName(const TCtlOperation& Operation)
{
    struct {
        const char* operator()(const TCtlInit&) const { return "init"; }
        const char* operator()(const TCtlLoad&) const { return "load"; }
        const char* operator()(const TCtlMute&) const { return "mute"; }
        const char* operator()(const TCtlReset&) const { return "reset"; }
        const char* operator()(const TCtlCodec&) const { return "codec"; }
        const char* operator()(const TCtlWrite&) const { return "write"; }
        const char* operator()(const TCtlSweep&) const { return "sweep"; }
        const char* operator()(const TCtlSend&) const { return "send"; }
        const char* operator()(const TCtlStatus&) const { return "status"; }
        const char* operator()(const TCtlVerify&) const { return "verify"; }
    } name;
    return std::visit(name, Operation);
}

} // namespace zuv
