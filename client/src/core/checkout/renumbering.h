#pragma once

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

// How a till paces numbering a document again while other tills take each
// number first. A refusal says where the counter stands, so the try after it
// goes at once; refused again, another till was as quick, and the till pauses
// for a random time within a window that doubles from one such pause to the
// next, up to a ceiling, so that tills that collided spread out instead of
// colliding again in step. From half its budget on its window is short again,
// so that tills that came later do not keep taking the numbers before it. Once
// the tries have run for the budget, the next refusal is the last and shows.
class Renumbering
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using Random = std::function<double()>; // uniform in [0, 1)

    static constexpr std::chrono::milliseconds kBudget{8000};
    static constexpr std::chrono::milliseconds kFirstWindow{10};
    static constexpr std::chrono::milliseconds kWidestWindow{640};
    static constexpr std::chrono::milliseconds kLateWindow{40}; // from half the budget on

    // The window of the `pauses`-th pause (1, 2, ...) in the first half of the budget.
    static std::chrono::milliseconds window(int pauses);
    // The pause after the `refusals`-th refusal, `elapsed` after the first try,
    // `unit` the random draw in [0, 1).
    static std::chrono::milliseconds pause(int refusals, std::chrono::steady_clock::duration elapsed, double unit);
    // Whether a try going out `elapsed` after the first one may still leave its
    // refusal to be numbered again.
    static bool anotherTryFits(std::chrono::steady_clock::duration elapsed);

    // The steady clock, a timer and the process's random generator.
    Renumbering();
    Renumbering(Clock clock, Pause pause, Random random);

    // The first try goes out now.
    void start();
    // Whether the try about to go out is the last one: the budget is spent.
    bool lastTry() const;
    // After a refusal: the pause before the next try.
    QCoro::Task<> pauseAfterRefusal();

private:
    Clock m_clock;
    Pause m_pause;
    Random m_random;
    std::chrono::steady_clock::time_point m_started;
    int m_refusals = 0;
};
