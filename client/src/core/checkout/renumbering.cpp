/*
 * Works out how long to wait between tries and when they are over. start() has to come first,
 * since lastTry() and pauseAfterRefusal() both measure from the moment it stores;
 * pauseAfterRefusal() turns the refusal count, the elapsed time and a random draw into a sleep.
 */
#include "core/checkout/renumbering.h"

#include <algorithm>
#include <utility>

#include <QRandomGenerator>

#include <QCoro/QCoroTimer>

std::chrono::milliseconds Renumbering::window(int pauses)
{
    std::chrono::milliseconds window = kFirstWindow;
    // Pause 1 gives 10 ms, pause 3 gives 40 and pause 7 reaches 640; stopping there keeps a high
    // count from overflowing.
    for (int i = 1; i < pauses && window < kWidestWindow; ++i)
        window *= 2;
    return std::min(window, kWidestWindow);
}

std::chrono::milliseconds Renumbering::pause(int refusals, std::chrono::steady_clock::duration elapsed, double unit)
{
    // The try after a pause meets a counter that has moved on meanwhile; its
    // refusal, read in the refused write, is the fresh news the next try goes on.
    if (refusals % 2 == 1)
        return std::chrono::milliseconds(0);
    // Refusals 2, 4 and 6 are pauses 1, 2 and 3. A draw of 0.5 at refusal 4 gives 10 ms, or 20 ms
    // once 4 s have passed.
    const auto widest = elapsed < kBudget / 2 ? window(refusals / 2) : kLateWindow;
    return std::chrono::milliseconds(qint64(double(widest.count()) * std::clamp(unit, 0.0, 1.0)));
}

bool Renumbering::anotherTryFits(std::chrono::steady_clock::duration elapsed)
{
    return elapsed < kBudget;
}

Renumbering::Renumbering()
    : Renumbering([] { return std::chrono::steady_clock::now(); },
                  [](std::chrono::milliseconds pause) -> QCoro::Task<> { co_await QCoro::sleepFor(pause); },
                  [] { return QRandomGenerator::global()->generateDouble(); })
{}

Renumbering::Renumbering(Clock clock, Pause pause, Random random)
    : m_clock(std::move(clock))
    , m_pause(std::move(pause))
    , m_random(std::move(random))
{}

void Renumbering::start()
{
    m_started = m_clock();
    m_refusals = 0;
}

bool Renumbering::lastTry() const
{
    return !anotherTryFits(m_clock() - m_started);
}

QCoro::Task<> Renumbering::pauseAfterRefusal()
{
    // Counted before the length is worked out, so the first refusal is odd and has no pause.
    ++m_refusals;
    const auto length = pause(m_refusals, m_clock() - m_started, m_random());
    if (length.count() > 0)
        co_await m_pause(length);
}
