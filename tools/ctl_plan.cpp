/*
 * Finds an operation's command-line word through the Word of its variant alternative.
 */
#include "tools/ctl_plan.h"

#include <type_traits>

namespace zuv {

const char* OperationName(const TCtlOperation& Operation)
{
    return std::visit([](const auto& Op) { return std::decay_t<decltype(Op)>::Word; }, Operation);
}

} // namespace zuv
