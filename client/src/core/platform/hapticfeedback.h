#pragma once

#include <functional>

// A long press's vibration. A desktop has no vibration motor, so by default it
// does nothing; tests put a recorder in its place to see that it was asked.
class HapticFeedback
{
public:
    static void vibrate();
    // An empty handler restores the desktop's (none).
    static void setHandler(std::function<void()> handler);
};
