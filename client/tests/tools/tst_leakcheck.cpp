// Built with the sanitizers only. The leak check must still see a leak of our own code
// whose stack runs through Qt (a timer slot): the suppressions name Qt's own
// process-lifetime allocations only, never a whole library.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class TestLeakCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leakFromOwnSlotIsReported()
    {
        QProcess canary;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The run's own suppressions, and a plain exit status instead of an abort.
        const QString suppressions = QStringLiteral("suppressions=" POS_LSAN_SUPPRESSIONS);
        environment.insert(QStringLiteral("LSAN_OPTIONS"), suppressions);
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:abort_on_error=0"));
        canary.setProcessEnvironment(environment);
        canary.start(QStringLiteral(POS_LEAK_CANARY), {});
        QVERIFY2(canary.waitForFinished(120000), "the leak canary did not end");
        const QString report = QString::fromLocal8Bit(canary.readAllStandardError());
        QVERIFY2(canary.exitCode() != 0, qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("detected memory leaks")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("leakFromTimerSlot")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("400 byte(s)")), qPrintable(report));
    }
};

QTEST_GUILESS_MAIN(TestLeakCheck)
#include "tst_leakcheck.moc"
