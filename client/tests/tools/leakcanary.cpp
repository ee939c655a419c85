// Not a test by itself: a program that loses memory on purpose from one of its
// own timer slots, the way a fault in a screen would. tst_leakcheck runs it and
// expects the sanitizer build's leak check to name it, so that a suppression
// too wide for our own code (a whole Qt library, say) fails the run.

#include <QCoreApplication>
#include <QTimer>

namespace {

// Kept out of line and by name so the report's stack shows it.
[[gnu::noinline]] void leakFromTimerSlot()
{
    static volatile char *lost = nullptr;
    lost = new char[400];
    lost[0] = 1;
    lost = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] {
        leakFromTimerSlot();
        QCoreApplication::quit();
    });
    return app.exec();
}
