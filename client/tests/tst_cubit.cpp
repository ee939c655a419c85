/*
 * Checks how a StateCubit passes on its states, using a small variant of two states. Each emitted
 * state replaces the current one and raises changed(), even when it equals the last, until close()
 * freezes the state and silences the signal.
 */
#include <QSignalSpy>
#include <QTest>

#include <variant>

#include "core/support/cubit.h"

namespace {

struct Idle
{};
struct Counting
{
    int count = 0;
};
using CountState = std::variant<Idle, Counting>;

// A container of the same make as the features' ones.
class CountCubit : public StateCubit<CountState>
{
public:
    void count(int value) { emitState(Counting{value}); }
    void idle() { emitState(Idle{}); }
};

int countOf(const CountCubit &cubit)
{
    // Idle has no count and reads as -1, which keeps it apart from a Counting of 0.
    const auto *counting = std::get_if<Counting>(&cubit.state());
    return counting ? counting->count : -1;
}

} // namespace

class TestCubit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheFirstState()
    {
        const CountCubit cubit;
        QVERIFY(std::holds_alternative<Idle>(cubit.state()));
        QVERIFY(!cubit.isClosed());
    }

    void everyStateIsDeliveredEqualOrNot()
    {
        CountCubit cubit;
        QSignalSpy spy(&cubit, &Cubit::changed);
        QList<int> seen;
        // Reads the state inside the signal, so it has to be replaced before changed() is raised.
        connect(&cubit, &Cubit::changed, this, [&] { seen.append(countOf(cubit)); });
        cubit.count(1);
        cubit.count(1);
        cubit.idle();
        cubit.idle();
        cubit.count(2);
        QCOMPARE(spy.count(), 5);
        QCOMPARE(seen, QList<int>({1, 1, -1, -1, 2}));
    }

    void statesAfterCloseAreDropped()
    {
        CountCubit cubit;
        cubit.count(3);
        // Attached after count(3), so it can only catch signals raised from here on.
        QSignalSpy spy(&cubit, &Cubit::changed);
        cubit.close();
        QVERIFY(cubit.isClosed());
        cubit.count(4);
        cubit.idle();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(countOf(cubit), 3);
    }
};

QTEST_GUILESS_MAIN(TestCubit)
#include "tst_cubit.moc"
