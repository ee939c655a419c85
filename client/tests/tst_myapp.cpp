/*
 * Checks how the main window is placed: first the pure calculation, by feeding placementFor() free
 * screen areas and comparing geometry, maximised flag and minimum size, then a real window shown
 * on the current screen. The rows cover areas that hold the preferred 1280x800, and areas too
 * small in one or both directions.
 */
#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "ui/app/myapp.h"

class TestMyApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void placementFitsTheFreeArea_data();
    void placementFitsTheFreeArea();
    void windowOpensInsideTheScreen();
};

void TestMyApp::placementFitsTheFreeArea_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QSize>("minimum");

    // A 1366x768 laptop less a 40 px panel: too short for 1280x800.
    QTest::newRow("laptop 1366x768") << QRect(0, 0, 1366, 728) << QRect(0, 0, 1366, 728) << true << QSize(960, 600);
    QTest::newRow("laptop, panel at the top")
        << QRect(0, 27, 1366, 741) << QRect(0, 27, 1366, 741) << true << QSize(960, 600);
    // The window is centred in the free area: (1920 - 1280) / 2 = 320 and (1040 - 800) / 2 = 120.
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QRect(320, 120, 1280, 800) << false << QSize(960, 600);
    // The area's own origin counts: x is 1920 + 320 = 2240, and y is (1080 - 800) / 2 = 140.
    QTest::newRow("second full HD screen")
        << QRect(1920, 0, 1920, 1080) << QRect(2240, 140, 1280, 800) << false << QSize(960, 600);
    // The boundary case: an exact fit is still a normal window, not a maximised one.
    QTest::newRow("exactly the preferred size")
        << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800) << false << QSize(960, 600);
    // One short side is enough to maximise: the height would do, but 1024 is less than 1280.
    QTest::newRow("narrow but tall") << QRect(0, 0, 1024, 1200) << QRect(0, 0, 1024, 1200) << true << QSize(960, 600);
    // Smaller than the usual minimum: the minimum gives way, the window stays on screen.
    QTest::newRow("800x600") << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << true << QSize(800, 600);
}

void TestMyApp::placementFitsTheFreeArea()
{
    QFETCH(QRect, available);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximised);
    QFETCH(QSize, minimum);

    const MyApp::Placement placement = MyApp::placementFor(available);
    QCOMPARE(placement.geometry, geometry);
    QCOMPARE(placement.maximised, maximised);
    QCOMPARE(placement.minimumSize, minimum);
    QVERIFY(available.contains(placement.geometry));
}

void TestMyApp::windowOpensInsideTheScreen()
{
    MyApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The free area leaves out panels, and frameGeometry() includes the title bar and borders, so
    // the whole decorated window has to fit.
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    QVERIFY(window.minimumWidth() <= available.width());
    QVERIFY(window.minimumHeight() <= available.height());
}

QTEST_MAIN(TestMyApp)
#include "tst_myapp.moc"
