#pragma once

#include <chrono>

#include "ui/sale/barcodekeyboardlistener.h"

// A clock the test moves by hand, for the keyboard-wedge listener.
struct FakeClock
{
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

    BarcodeKeyboardListener::Clock clock()
    {
        return [this] { return now; };
    }
};
