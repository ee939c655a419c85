/*
 * Runs the installed handler for each vibration asked for, and does nothing while none is set.
 */
#include "core/platform/hapticfeedback.h"

namespace {

std::function<void()> &handler()
{
    static std::function<void()> current;
    return current;
}

} // namespace

void HapticFeedback::vibrate()
{
    if (handler())
        handler()();
}

// The parameter hides the function of the same name, hence the `::` below.
void HapticFeedback::setHandler(std::function<void()> handler)
{
    ::handler() = std::move(handler);
}
