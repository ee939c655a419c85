/*
 * Tests a listener that turns key presses into scanned codes and decides which presses the focused
 * field still gets. init() builds a shown window with one page and one field, and the listener's
 * callback appends finished codes to m_scans. Some tests hand keys straight to the listener
 * through feed(). Others send them to a widget through press(), so that page visibility, dialogs
 * and the field's own text count too. Gaps between keys come from m_clock, which stands still
 * until a test or helper moves it, while held keys are released by a real timer that needs the
 * event loop.
 */
#include <chrono>
#include <memory>

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "fakeclock.h"
#include "ui/sale/barcodekeyboardlistener.h"

using namespace std::chrono_literals;

class TestBarcodeKeyboardListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keysToScans_data();
    void keysToScans();
    void onlyTheMainEnterEndsAScan_data();
    void onlyTheMainEnterEndsAScan();
    void keyUpAddsNothing();
    void typedFieldOfThePageIsScanned();
    void dialogOverThePageHearsNothing();
    void pageNotOnTopHearsNothing();
    void keysReachTheFocusedControl();
    void scannedKeysNeverReachTheFocusedControl();
    void handTypedKeysReachTheFieldInOrder();
    void scanAfterATypedQuantityLeavesTheField();
    void shiftInsideAScanKeepsItAScan();
    void quickKeysWithoutEnterAreTyping();
    void disposedListenerHearsNothing();

private:
    // An empty text stands for a key without a character, such as Shift or Backspace in the tests
    // below.
    void press(QWidget *target, Qt::Key key, const QString &text = {}, Qt::KeyboardModifiers modifiers = {});
    // Keys as a hand types them, far apart, or as a scanner does, a few milliseconds apart.
    void typeByHand(QWidget *target, const QString &text);
    void scanInto(QWidget *target, const QString &code);
    // Presses that go through the listener's own feed rather than the application.
    void feed(int key, const QString &text, Qt::KeyboardModifiers modifiers = {}, QEvent::Type type = QEvent::KeyPress);

    FakeClock m_clock;
    std::unique_ptr<QStackedWidget> m_window;
    // The page and the field are owned by m_window through Qt parenting, so they are gone once
    // cleanup() has run; init() sets these pointers anew for each test.
    QWidget *m_page = nullptr;
    QLineEdit *m_field = nullptr;
    BarcodeKeyboardListener *m_listener = nullptr;
    // Codes in the order they were reported. A list rather than the last code, so that a code
    // reported twice shows up in a comparison.
    QStringList m_scans;
};

void TestBarcodeKeyboardListener::init()
{
    m_scans.clear();
    // Back to the start time before the listener gets its clock, so no test inherits the time of
    // the one before.
    m_clock = {};
    m_window = std::make_unique<QStackedWidget>();
    m_page = new QWidget(m_window.get());
    m_field = new QLineEdit(m_page);
    m_field->setObjectName(QStringLiteral("quantityField"));
    (new QVBoxLayout(m_page))->addWidget(m_field);
    m_window->addWidget(m_page);
    // A code survives gaps of up to 4 s between its keys, while only keys within 30 ms of each
    // other count as scanner speed. The tests rely on both limits: hand typing at 200 ms lies
    // between them, scanning at 5 ms below both.
    m_listener = new BarcodeKeyboardListener(
        m_page, [this](const QString &code) { m_scans << code; },
        ScanTiming{.bufferDuration = 4s, .scannerKeyGap = 30ms, .clock = m_clock.clock()});
    m_window->show();
    // Keys sent to the page count only while it is showing, so the window has to be up first. If
    // this check fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestBarcodeKeyboardListener::cleanup()
{
    m_window.reset();
}

void TestBarcodeKeyboardListener::press(QWidget *target, Qt::Key key, const QString &text,
                                        Qt::KeyboardModifiers modifiers)
{
    // Sent through the application, so event filters see the key and an unaccepted press climbs to
    // the parent widgets. sendEvent() returns after delivery, which lets a test check the effect
    // on the next line unless the listener holds the key back.
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

void TestBarcodeKeyboardListener::feed(int key, const QString &text, Qt::KeyboardModifiers modifiers, QEvent::Type type)
{
    // No widget is involved here, so focus and the current page play no part. The type can be set
    // in order to feed a key release.
    m_listener->keyPressed(QKeyEvent(type, key, modifiers, text));
}

void TestBarcodeKeyboardListener::keysToScans_data()
{
    // Each key: its code, its text, and the seconds since the key before.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<double>>("gaps");
    QTest::addColumn<QStringList>("scans");
    const int enter = Qt::Key_Return;
    // The gaps add up to 0.3 s, far below the limit, and the Enter's own "\r" does not become part
    // of the code.
    QTest::newRow("code and Enter") << QList<int>{Qt::Key_8, Qt::Key_9, Qt::Key_0, enter}
                                    << QStringList{"8", "9", "0", "\r"} << QList<double>{0, 0.1, 0.1, 0.1}
                                    << QStringList{"890"};
    // The 5 s pause before the 3 drops "12", so Enter finds only "34".
    QTest::newRow("gap above 4 s starts again")
        << QList<int>{Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, enter} << QStringList{"1", "2", "3", "4", "\r"}
        << QList<double>{0, 0.1, 5, 0.1, 0.1} << QStringList{"34"};
    // The limit is inclusive and runs from the key before, not from the first key: Enter comes 8 s
    // after the 1 but 4 s after the 2, and the code is still whole.
    QTest::newRow("exactly 4 s keeps the code")
        << QList<int>{Qt::Key_1, Qt::Key_2, enter} << QStringList{"1", "2", "\r"} << QList<double>{0, 4, 4}
        << QStringList{"12"};
    // One millisecond past the limit is enough: at 4.001 s the code is dropped, and an Enter with
    // nothing before it reports nothing.
    QTest::newRow("Enter long after the code is no scan")
        << QList<int>{Qt::Key_1, Qt::Key_2, enter} << QStringList{"1", "2", "\r"} << QList<double>{0, 0.1, 4.001}
        << QStringList{};
    QTest::newRow("Enter alone is no scan")
        << QList<int>{enter} << QStringList{"\r"} << QList<double>{0} << QStringList{};
    // The code is built from the text of a key, not its key code: Key_B with the text "b" gives a
    // small b. Shift has no text and leaves no trace.
    QTest::newRow("case and punctuation as typed")
        << QList<int>{Qt::Key_Shift, Qt::Key_A,     Qt::Key_B, Qt::Key_Minus,
                      Qt::Key_Slash, Qt::Key_Space, Qt::Key_7, enter}
        << QStringList{"", "A", "b", "-", "/", " ", "7", "\r"} << QList<double>{0, 0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}
        << QStringList{"Ab-/ 7"};
    // Tab and Backspace do carry a text, but a control character is not added. Backspace does not
    // take back the 5 either, so the result is "56".
    QTest::newRow("keys without a character add nothing")
        << QList<int>{Qt::Key_5,  Qt::Key_Tab,     Qt::Key_Backspace, Qt::Key_Left,
                      Qt::Key_F2, Qt::Key_Control, Qt::Key_6,         enter}
        << QStringList{"5", "\t", "\b", "", "", "", "6", "\r"} << QList<double>{0, 0, 0, 0, 0, 0, 0, 0}
        << QStringList{"56"};
    // Enter empties the code. If it did not, the second scan would read "12" instead of "2".
    QTest::newRow("two scans in a row") << QList<int>{Qt::Key_1, enter, Qt::Key_2, enter}
                                        << QStringList{"1", "\r", "2", "\r"} << QList<double>{0, 0.1, 0.1, 0.1}
                                        << QStringList{"1", "2"};
    // The euro sign lies above U+00FF, so it is skipped without breaking the code around it.
    QTest::newRow("beyond Latin-1 adds nothing")
        << QList<int>{Qt::Key_1, Qt::Key_unknown, enter} << QStringList{"1", QString::fromUtf8("€"), "\r"}
        << QList<double>{0, 0.1, 0.1} << QStringList{"1"};
}

void TestBarcodeKeyboardListener::keysToScans()
{
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, texts);
    QFETCH(QList<double>, gaps);
    for (int i = 0; i < keys.size(); ++i) {
        // Fractional seconds do not convert to the clock's integer ticks by themselves, hence the
        // cast. Whole seconds such as the 4 of the boundary row convert exactly; a rounding error
        // there would turn the row into a different case.
        m_clock.now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(gaps.at(i)));
        feed(keys.at(i), texts.at(i));
    }
    QTEST(m_scans, "scans");
}

void TestBarcodeKeyboardListener::onlyTheMainEnterEndsAScan_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("endsTheScan");
    QTest::newRow("Return") << int(Qt::Key_Return) << false << true;
    // Key code and keypad flag are varied separately: a scan ends only with Key_Return and no
    // keypad flag, so each of the other three combinations must fail.
    QTest::newRow("Return from the keypad") << int(Qt::Key_Return) << true << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << false;
    QTest::newRow("Enter without the keypad flag") << int(Qt::Key_Enter) << false << false;
}

void TestBarcodeKeyboardListener::onlyTheMainEnterEndsAScan()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(bool, endsTheScan);
    // The clock is not moved in this test, so the gaps are 0 and no time limit can explain a
    // missing scan.
    feed(Qt::Key_4, QStringLiteral("4"));
    feed(Qt::Key_2, QStringLiteral("2"));
    feed(key, QStringLiteral("\r"), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(m_scans, endsTheScan ? QStringList{QStringLiteral("42")} : QStringList{});
    // A key that ended nothing added nothing either: the main Enter gets the code whole.
    feed(Qt::Key_Return, QStringLiteral("\r"));
    // In the Return row the code was already used up, so this second Enter finds nothing and the
    // list keeps its single entry.
    QCOMPARE(m_scans, QStringList{QStringLiteral("42")});
}

void TestBarcodeKeyboardListener::keyUpAddsNothing()
{
    // Only the release of the 1 is fed, without a press; a listener that counted releases would
    // report "122".
    feed(Qt::Key_1, QStringLiteral("1"), {}, QEvent::KeyRelease);
    feed(Qt::Key_2, QStringLiteral("2"));
    feed(Qt::Key_2, QStringLiteral("2")); // held down: one character for each key-down
    // A keypad digit is left out of the code even though it has a text.
    feed(Qt::Key_3, QStringLiteral("3"), Qt::KeypadModifier);
    feed(Qt::Key_Return, QStringLiteral("\r"));
    QCOMPARE(m_scans, QStringList{QStringLiteral("22")});
}

void TestBarcodeKeyboardListener::typedFieldOfThePageIsScanned()
{
    m_field->setFocus();
    press(m_field, Qt::Key_7, QStringLiteral("7"));
    // The capital comes from the text; the Shift modifier does not keep the key out of the code.
    press(m_field, Qt::Key_X, QStringLiteral("X"), Qt::ShiftModifier);
    press(m_field, Qt::Key_Return, QStringLiteral("\r"));
    // Seen once, though the key climbs from the field to the page and the window.
    QCOMPARE(m_scans, QStringList{QStringLiteral("7X")});
}

void TestBarcodeKeyboardListener::dialogOverThePageHearsNothing()
{
    auto *dialog = new QDialog(m_window.get());
    auto *pin = new QLineEdit(dialog);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    press(pin, Qt::Key_1, QStringLiteral("1"));
    press(pin, Qt::Key_2, QStringLiteral("2"));
    press(pin, Qt::Key_Return, QStringLiteral("\r"));
    QVERIFY(m_scans.isEmpty());
    // Checked without waiting: keys for the dialog are not held back as those for the page may be.
    QCOMPARE(pin->text(), QStringLiteral("12"));
    dialog->close();
    delete dialog;
    // Nothing typed in the dialog is left over for the next scan.
    press(m_field, Qt::Key_9, QStringLiteral("9"));
    press(m_field, Qt::Key_Return, QStringLiteral("\r"));
    // The clock has not moved since the dialog's keys, so a leftover "12" would still be within 4
    // s and turn this into "129".
    QCOMPARE(m_scans, QStringList{QStringLiteral("9")});
}

void TestBarcodeKeyboardListener::pageNotOnTopHearsNothing()
{
    auto *later = new QWidget(m_window.get());
    auto *field = new QLineEdit(later);
    m_window->addWidget(later);
    // The stacked widget shows one page at a time, so this hides m_page and its field.
    m_window->setCurrentWidget(later);
    press(field, Qt::Key_5, QStringLiteral("5"));
    press(field, Qt::Key_Return, QStringLiteral("\r"));
    QVERIFY(m_scans.isEmpty());
    m_window->setCurrentWidget(m_page);
    press(m_field, Qt::Key_6, QStringLiteral("6"));
    press(m_field, Qt::Key_Return, QStringLiteral("\r"));
    // As no time has passed, a 5 kept from the other page would show up here as "56".
    QCOMPARE(m_scans, QStringList{QStringLiteral("6")});
}

void TestBarcodeKeyboardListener::typeByHand(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        // 200 ms is too slow for a scanner but well within the 4 s a code may pause. Typed keys
        // therefore reach the field and still collect into a code for Enter.
        m_clock.now += 200ms;
        if (c == QLatin1Char('\n'))
            press(target, Qt::Key_Return, QStringLiteral("\r"));
        else
            press(target, Qt::Key(c.toUpper().unicode()), c);
    }
}

void TestBarcodeKeyboardListener::scanInto(QWidget *target, const QString &code)
{
    // A pause longer than the scanner gap, so the first character does not look like a
    // continuation of keys typed before. It is shorter than 4 s, so characters typed without an
    // Enter would still be part of the code.
    m_clock.now += 2s;
    for (const QChar c : code) {
        press(target, Qt::Key(c.toUpper().unicode()), c);
        // Moved after each character, so Enter too comes 5 ms after the last one, as part of the
        // same quick run.
        m_clock.now += 5ms;
    }
    press(target, Qt::Key_Return, QStringLiteral("\r"));
}

void TestBarcodeKeyboardListener::keysReachTheFocusedControl()
{
    m_field->setFocus();
    press(m_field, Qt::Key_4, QStringLiteral("4"));
    // Held back for one scanner gap, in case a scan follows.
    QTRY_COMPARE_WITH_TIMEOUT(m_field->text(), QStringLiteral("4"), kTryMs);
}

void TestBarcodeKeyboardListener::scannedKeysNeverReachTheFocusedControl()
{
    // Text set beforehand shows both kinds of damage: a digit added by the scan and a value
    // replaced by it.
    m_field->setText(QStringLiteral("2.0"));
    m_field->setFocus();
    QSignalSpy entered(m_field, &QLineEdit::returnPressed);
    scanInto(m_field, QStringLiteral("8901234"));
    QCOMPARE(m_scans, QStringList{QStringLiteral("8901234")});
    // Whatever was held back is out once the release wait has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!m_listener->findChild<QTimer *>()->isActive(), kTryMs);
    // Meaningful only after the wait above: before it, a key still held back would look the same
    // as one that was swallowed. The wait needs the listener to have a QTimer among its children.
    QCOMPARE(m_field->text(), QStringLiteral("2.0"));
    QCOMPARE(entered.count(), 0);
}

void TestBarcodeKeyboardListener::handTypedKeysReachTheFieldInOrder()
{
    m_field->setFocus();
    QSignalSpy entered(m_field, &QLineEdit::returnPressed);
    typeByHand(m_field, QStringLiteral("2.5"));
    // Sent without moving the clock, so Backspace follows the 5 at once. It still has to act after
    // it: "2.5" becomes "2.", and "75" then makes "2.75".
    press(m_field, Qt::Key_Backspace);
    typeByHand(m_field, QStringLiteral("75\n"));
    // Each held key reaches the field before the next one.
    QCOMPARE(m_field->text(), QStringLiteral("2.75"));
    QCOMPARE(entered.count(), 1);
    // Enter in a field of the page still ends a scan with what was typed.
    QCOMPARE(m_scans, QStringList{QStringLiteral("2.575")});
}

void TestBarcodeKeyboardListener::scanAfterATypedQuantityLeavesTheField()
{
    m_field->setFocus();
    // Ends with Enter, which closes the typed code; the scan that follows is therefore "890" and
    // not "3890".
    typeByHand(m_field, QStringLiteral("3\n"));
    scanInto(m_field, QStringLiteral("890"));
    // Whatever was held back is out once the release wait has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!m_listener->findChild<QTimer *>()->isActive(), kTryMs);
    QCOMPARE(m_field->text(), QStringLiteral("3"));
    QCOMPARE(m_scans, (QStringList{QStringLiteral("3"), QStringLiteral("890")}));
}

void TestBarcodeKeyboardListener::shiftInsideAScanKeepsItAScan()
{
    m_field->setFocus();
    m_clock.now += 2s;
    press(m_field, Qt::Key_G, QStringLiteral("g"));
    m_clock.now += 5ms;
    // Shift comes as a key of its own between the two letters. If it ended the quick run, the held
    // "g" would be released into the field.
    press(m_field, Qt::Key_Shift);
    m_clock.now += 5ms;
    press(m_field, Qt::Key_H, QStringLiteral("H"), Qt::ShiftModifier);
    m_clock.now += 5ms;
    press(m_field, Qt::Key_Return, QStringLiteral("\r"));
    // Whatever was held back is out once the release wait has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!m_listener->findChild<QTimer *>()->isActive(), kTryMs);
    QCOMPARE(m_field->text(), QString());
    QCOMPARE(m_scans, QStringList{QStringLiteral("gH")});
}

void TestBarcodeKeyboardListener::disposedListenerHearsNothing()
{
    // Deleted while the page lives on, so the presses below also show that nothing still calls
    // into the old listener. m_listener is not valid again until the next init().
    delete m_listener;
    press(m_field, Qt::Key_1, QStringLiteral("1"));
    press(m_field, Qt::Key_Return, QStringLiteral("\r"));
    QVERIFY(m_scans.isEmpty());
}

void TestBarcodeKeyboardListener::quickKeysWithoutEnterAreTyping()
{
    m_field->setFocus();
    m_clock.now += 2s;
    // Two keys pressed together by a hand, then a pause.
    press(m_field, Qt::Key_1, QStringLiteral("1"));
    m_clock.now += 10ms;
    press(m_field, Qt::Key_2, QStringLiteral("2"));
    // No Enter follows and the fake clock stands still, so it is the real timer that lets both
    // keys go.
    QTRY_COMPARE_WITH_TIMEOUT(m_field->text(), QStringLiteral("12"), kTryMs);
    // A quick run broken by a slower key reaches the field too, in order.
    m_clock.now += 1s;
    press(m_field, Qt::Key_3, QStringLiteral("3"));
    m_clock.now += 10ms;
    press(m_field, Qt::Key_4, QStringLiteral("4"));
    m_clock.now += 200ms;
    // The 200 ms gap shows that 3 and 4 were no scan, so both are released the moment this key
    // arrives. The 5 itself is now held, which is why the field reads "1234" first and "12345"
    // only after a wait.
    press(m_field, Qt::Key_5, QStringLiteral("5"));
    QCOMPARE(m_field->text(), QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(m_field->text(), QStringLiteral("12345"), kTryMs);
    QVERIFY(m_scans.isEmpty());
}

// Widgets need a full QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBarcodeKeyboardListener)
#include "tst_barcodekeyboardlistener.moc"
