/*
 * Drives the preferences page through a real shell window and checks both sides of it: what the
 * widgets show and what lands in the settings store. Each test starts from a cleared store with a
 * new test service and shell, opens the page by its route, then finds the toggles and drop-downs
 * by object name. Those names are also the store keys, so one string ties a widget to its saved
 * value. The helpers that look up widgets go through the page pointer set by openPage, so a test
 * has to open the page before it uses them. The tests cover texts, first-run defaults, immediate
 * saving, values surviving a reopen, widths and wheel handling.
 */
#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>

#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "isolatedsettings.h"
#include "ui/session/defaultpreferences.h"
#include "shellfixture.h"
#include "testservice.h"
#include "core/support/preferences.h"
#include "core/platform/settingsstore.h"
#include "ui/controls/customdropdownfield.h"

namespace {

// Each string is used both as the object name of a toggle and as the settings key it writes, so
// renaming one side alone breaks the lookups here.
const QStringList kSwitchKeys{
    "share-button-preference", "barcode-button-preference",         "pending-orders-preference",
    "ready-orders-preference", "refresh-pending-orders-preference", "in-stock-button-preference",
    "show-name-preference",    "buzzer-qr-order-preference",
};
// The order matters. One test matches this list by index with a table of options, and others slice
// it: the first entry alone has a default on screen, the first three are a quarter of the page
// wide, and the last two have a fixed width.
const QStringList kChoiceKeys{"discount-type-preference", "sale-gst-preference", "purchase-gst-preference",
                              "defaultBill", "default"};

// Reads through a newly opened store instead of asking the page, so a test sees what was really
// saved. A missing key gives an invalid QVariant whose toBool() is also false, which is why
// callers that care check the type or contains() as well.
QVariant stored(const QString &key)
{
    return openSettingsStore()->value(key);
}

} // namespace

class TestDefaultPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowsInOrderWithTheirTexts();
    void freshInstallSeedsTheEightSwitchesOnly();
    void storedValuesAreShownAndKept();
    void switchWritesAtOnce_data();
    void switchWritesAtOnce();
    void choiceWritesItsValue_data();
    void choiceWritesItsValue();
    void discountRowKeepsShowingThePick();
    void choiceWidths();
    void wheelScrollsPastAnUnfocusedChoice();

private:
    // Made once in initTestCase, before a test opens the store, and kept for the whole run. Being
    // declared first, it is destroyed after the service and the shell.
    std::unique_ptr<IsolatedSettings> m_settings;
    DefaultPreferences *openPage();
    QAbstractButton *toggle(const QString &key);
    QComboBox *combo(const QString &key);
    // The checks inside return from this helper alone. After a failed pick the calling test still
    // runs its next line, so further failures may follow from the first.
    void pick(const QString &key, const QString &option);

    std::unique_ptr<TestService> m_service; // the window's start-up requests go here
    std::unique_ptr<ShellFixture> m_shell;
    // Not owned here: it points at the shell's top page. It is null until openPage succeeds and
    // goes stale once that page is popped, so toggle and combo may be used only after a fresh
    // openPage.
    DefaultPreferences *m_page = nullptr;
};

void TestDefaultPreferences::initTestCase()
{
    m_settings = std::make_unique<IsolatedSettings>();
}

void TestDefaultPreferences::init()
{
    // The store is emptied before the shell is built, so nothing read at start-up can come from
    // the previous test. Tests that need stored values write them after this and before openPage.
    auto store = openSettingsStore();
    store->clear();
    store->sync();
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_shell = std::make_unique<ShellFixture>();
}

void TestDefaultPreferences::cleanup()
{
    // Tear-down runs against the order of init: the borrowed pointer is dropped first, then the
    // window goes, and the service it sends requests to goes last.
    m_page = nullptr;
    m_shell.reset();
    m_service.reset();
}

DefaultPreferences *TestDefaultPreferences::openPage()
{
    m_shell->open(QStringLiteral("default-preferences"));
    // The cast gives null when another page is on top, so QVERIFY(openPage()) fails both when
    // nothing opened and when the wrong page did.
    m_page = qobject_cast<DefaultPreferences *>(m_shell->topPage());
    return m_page;
}

QAbstractButton *TestDefaultPreferences::toggle(const QString &key)
{
    return m_page->findChild<QAbstractButton *>(key);
}

QComboBox *TestDefaultPreferences::combo(const QString &key)
{
    // The key names the surrounding field, not the combo box inside it, so the lookup takes two
    // steps. A missing field gives null for the caller to check.
    auto *field = m_page->findChild<CustomDropDownField *>(key);
    return field ? field->comboBox() : nullptr;
}

// As the user does: open the list and click the option.
void TestDefaultPreferences::pick(const QString &key, const QString &option)
{
    QComboBox *box = combo(key);
    QVERIFY2(box, qPrintable(key));
    // findText returns -1 for an unknown option. Without the check that follows, the index would
    // lead to an empty rectangle and a click on no item.
    const int index = box->findText(option);
    QVERIFY2(index >= 0, qPrintable(option));
    box->showPopup();
    QAbstractItemView *list = box->view();
    // The item's rectangle is meaningful only once the list has been laid out and shown, so the
    // click waits for the popup.
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kTryMs);
    const QRect item = list->visualRect(list->model()->index(index, 0));
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // view itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    // The choice counts as made when the popup has closed. Returning earlier would let callers
    // read the store before the click had taken effect.
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), kTryMs);
}

void TestDefaultPreferences::rowsInOrderWithTheirTexts()
{
    QVERIFY(openPage());
    auto *bar = m_page->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    QCOMPARE(bar->text(), QStringLiteral("Preferences"));
    QVERIFY(bar->alignment() & Qt::AlignHCenter);

    QStringList titles;
    QStringList subtitles;
    // The titles are compared as an ordered list, which works because findChildren walks the
    // object tree in child order. Rows created in a different order fail here even if the same
    // texts are present.
    for (auto *label : m_page->findChildren<QLabel *>(QStringLiteral("rowTitle")))
        titles.append(label->text());
    for (auto *label : m_page->findChildren<QLabel *>(QStringLiteral("rowSubtitle")))
        subtitles.append(label->text());
    QCOMPARE(titles,
             (QStringList{"Share invoice before sale", "Barcode button", "Skip pending orders", "Order Ready",
                          "Auto refresh pending orders", "In stock", "Save Name", "Notification",
                          "Choose a discounting method", "Sale GST Report", "Purchase GST Report", "Default bill size",
                          "Default kot bill size"}));
    QCOMPARE(
        subtitles,
        (QStringList{
            "You can share invoice before saving order at checkout",
            "You will get a barcode button which will open your camera and you can scan product barcode to fetch them",
            "You will be redirected to checkout after swiping in Sale page",
            "Kitchen staff can mark an order ready to notify the staff",
            "Pending orders page will be refreshed in the interval of 30 seconds",
            "You can mark items in/out of stock\n",
            "Save name of user who has created the order",
            "Turn this on to get notification when you receive a new order",
            "Select which type of discounting you want(percent or amount)",
            "Select which type of report you want",
            "Select which type of report you want",
            "Select which type of bill you want to print in checkout",
            "Select which type of bill you want to print in kot",
        }));
    for (const auto &key : kSwitchKeys)
        QVERIFY2(toggle(key), qPrintable(key));
    // Matched by index with kChoiceKeys: options[3] holds the three sizes of "defaultBill", while
    // options[4], for "default", has no "A4". A key added to one list needs its entry at the same
    // place in the other.
    const QList<QStringList> options{
        {"percent", "amount"}, {"GST", "Simple"}, {"GST", "Simple"}, {"57mm", "80mm", "A4"}, {"57mm", "80mm"}};
    for (qsizetype i = 0; i < kChoiceKeys.size(); ++i) {
        QComboBox *box = combo(kChoiceKeys[i]);
        QVERIFY2(box, qPrintable(kChoiceKeys[i]));
        QStringList items;
        for (int j = 0; j < box->count(); ++j)
            items.append(box->itemText(j));
        QCOMPARE(items, options[i]);
        QCOMPARE(box->placeholderText(), QStringLiteral("select"));
    }
    auto *scroll = m_page->findChild<QScrollArea *>(QStringLiteral("preferencesScroll"));
    // The content may not be wider than the visible area, or the rows would be cut off or need
    // sideways scrolling.
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
}

void TestDefaultPreferences::freshInstallSeedsTheEightSwitchesOnly()
{
    QVERIFY(openPage());
    for (const auto &key : kSwitchKeys) {
        // The barcode switch is the single one expected to start on; the other seven start off.
        const bool expected = key == QStringLiteral("barcode-button-preference");
        // The type check tells a written false from a missing key, since toBool() gives false for
        // both.
        QCOMPARE(stored(key).typeId(), QMetaType::Bool);
        QCOMPARE(stored(key).toBool(), expected);
        QCOMPARE(toggle(key)->isChecked(), expected);
    }
    // Opening the page must not save a choice the user has not made. The discount row shows
    // "amount" below although its key is still absent, so that default exists on screen only.
    for (const auto &key : kChoiceKeys)
        QVERIFY2(!openSettingsStore()->contains(key), qPrintable(key));
    QCOMPARE(combo("discount-type-preference")->currentText(), QStringLiteral("amount"));
    for (const auto &key : kChoiceKeys.mid(1)) {
        QCOMPARE(combo(key)->currentIndex(), -1); // the hint "select" shows
        QCOMPARE(combo(key)->currentText(), QString());
    }
}

void TestDefaultPreferences::storedValuesAreShownAndKept()
{
    // Written before the page opens, as it would find them on a later start. Several values differ
    // from the first-run defaults, so a page that ignored the store would fail: share is on and
    // barcode is off.
    Preferences::setBool(PreferenceKeys::shareButton, true);
    Preferences::setBool(PreferenceKeys::barcodeButton, false);
    Preferences::setBool(PreferenceKeys::buzzerQrOrder, true);
    // The two-way choices are stored as bools: true reads as "percent" for the discount and as
    // "GST" for the reports, false as "amount" and "Simple". The two bill sizes are stored as the
    // option text itself.
    Preferences::setBool(PreferenceKeys::discountType, true);
    Preferences::setBool(PreferenceKeys::saleGst, true);
    Preferences::setBool(PreferenceKeys::purchaseGst, false);
    Preferences::setText(PreferenceKeys::defaultBill, QStringLiteral("A4"));
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("57mm"));

    QVERIFY(openPage());
    QVERIFY(toggle("share-button-preference")->isChecked());
    QVERIFY(!toggle("barcode-button-preference")->isChecked());
    QVERIFY(toggle("buzzer-qr-order-preference")->isChecked());
    QVERIFY(!toggle("ready-orders-preference")->isChecked());
    // A stored false is never replaced by the default true.
    QCOMPARE(stored("barcode-button-preference").toBool(), false);
    QCOMPARE(combo("discount-type-preference")->currentText(), QStringLiteral("percent"));
    QCOMPARE(combo("sale-gst-preference")->currentText(), QStringLiteral("GST"));
    QCOMPARE(combo("purchase-gst-preference")->currentText(), QStringLiteral("Simple"));
    QCOMPARE(combo("defaultBill")->currentText(), QStringLiteral("A4"));
    QCOMPARE(combo("default")->currentText(), QStringLiteral("57mm"));
}

void TestDefaultPreferences::switchWritesAtOnce_data()
{
    QTest::addColumn<QString>("key");
    for (const auto &key : kSwitchKeys)
        QTest::newRow(qPrintable(key)) << key;
}

void TestDefaultPreferences::switchWritesAtOnce()
{
    QFETCH(QString, key);
    QVERIFY(openPage());
    // Read after opening, so it is the seeded default. For the barcode switch it is true, the
    // click must store false, and the second click at the end must bring back true.
    const bool before = stored(key).toBool();
    QAbstractButton *button = toggle(key);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(button->isChecked(), !before);
    QCOMPARE(stored(key).toBool(), !before);
    // Leaving at once keeps it; the next opening shows it.
    m_shell->navigator().pop();
    // Waits until only the base route is left. Opening again while the old page was still listed
    // could leave the test looking at that page instead of a newly built one.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    QVERIFY(openPage());
    QCOMPARE(toggle(key)->isChecked(), !before);
    QTest::mouseClick(toggle(key), Qt::LeftButton, {}, toggle(key)->rect().center());
    QCOMPARE(stored(key).toBool(), before);
}

void TestDefaultPreferences::choiceWritesItsValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("option");
    // Held as a QVariant so that one column can carry both the bools and the texts, and so that
    // the stored type can be compared along with the value.
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("discount percent") << "discount-type-preference"
                                      << "percent" << QVariant(true);
    QTest::newRow("discount amount") << "discount-type-preference"
                                     << "amount" << QVariant(false);
    QTest::newRow("sale GST as true") << "sale-gst-preference"
                                      << "GST" << QVariant(true);
    QTest::newRow("sale Simple as false") << "sale-gst-preference"
                                          << "Simple" << QVariant(false);
    QTest::newRow("purchase GST as true") << "purchase-gst-preference"
                                          << "GST" << QVariant(true);
    QTest::newRow("bill 80mm as text") << "defaultBill"
                                       << "80mm" << QVariant(QStringLiteral("80mm"));
    QTest::newRow("bill A4 as text") << "defaultBill"
                                     << "A4" << QVariant(QStringLiteral("A4"));
    QTest::newRow("kot 57mm as text") << "default"
                                      << "57mm" << QVariant(QStringLiteral("57mm"));
}

void TestDefaultPreferences::choiceWritesItsValue()
{
    QFETCH(QString, key);
    QFETCH(QString, option);
    QFETCH(QVariant, expected);

    QVERIFY(openPage());
    pick(key, option);
    // The type is compared on its own first, so that a choice saved as text where a bool belongs
    // is reported as such.
    QCOMPARE(stored(key).typeId(), expected.typeId());
    QCOMPARE(stored(key), expected);
    QCOMPARE(combo(key)->currentText(), option);
    // Only that key was written among the choices.
    for (const auto &other : kChoiceKeys) {
        // The store was cleared in init, so a key found here must have been written while the page
        // opened or the pick was made.
        if (other != key)
            QVERIFY2(!openSettingsStore()->contains(other), qPrintable(other));
    }
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    QVERIFY(openPage());
    QCOMPARE(combo(key)->currentText(), option);
}

void TestDefaultPreferences::discountRowKeepsShowingThePick()
{
    QVERIFY(openPage());
    pick("discount-type-preference", "percent");
    // A switch redraws the screen; the pick stays shown.
    QTest::mouseClick(toggle("show-name-preference"), Qt::LeftButton);
    // With nothing stored this row shows "amount", so a redraw that went back to the default would
    // be caught here.
    QCOMPARE(combo("discount-type-preference")->currentText(), QStringLiteral("percent"));
    pick("discount-type-preference", "amount");
    QCOMPARE(stored("discount-type-preference").toBool(), false);
    QCOMPARE(combo("discount-type-preference")->currentText(), QStringLiteral("amount"));
}

void TestDefaultPreferences::choiceWidths()
{
    QVERIFY(openPage());
    // Integer division, rounding down: a page 1366 wide gives 341. The first three fields must
    // have exactly this width, while the two bill sizes stay at 90 whatever the page width.
    const int quarter = m_page->width() / 4;
    for (const auto &key : kChoiceKeys.mid(0, 3))
        QCOMPARE(m_page->findChild<CustomDropDownField *>(key)->width(), quarter);
    for (const auto &key : kChoiceKeys.mid(3))
        QCOMPARE(m_page->findChild<CustomDropDownField *>(key)->width(), 90);
}

void TestDefaultPreferences::wheelScrollsPastAnUnfocusedChoice()
{
    // A laptop screen: the rows do not all fit, so the page scrolls.
    m_shell->app().showNormal();
    // The size is set before the page opens, so the page is laid out for the low window from the
    // start. The window leaves its maximised state first, since it would not keep a plain resize
    // otherwise.
    m_shell->app().resize(1366, 680);
    QVERIFY(openPage());
    auto *scroll = m_page->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    // The scroll range is 0 until the layout has run, and a wheel event sent before that could not
    // move the page.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, kTryMs);

    for (const QString &key : kChoiceKeys) {
        QComboBox *box = combo(key);
        QVERIFY2(box, qPrintable(key));
        const int before = box->currentIndex();
        const QVariant storedBefore = stored(key);
        // Back to the top for each key. Otherwise the offset left by the previous round would
        // satisfy the check for a value above 0 without any scrolling.
        bar->setValue(0);
        // An angle delta of -120 is one notch downwards. The event is sent straight to the box,
        // which must pass it on to the scroll area without changing its own index or the stored
        // value.
        QWheelEvent down(QPointF(box->width() / 2.0, box->height() / 2.0), box->mapToGlobal(QPointF(5, 5)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &down);
        QCOMPARE(box->currentIndex(), before);
        QCOMPARE(stored(key), storedBefore);
        QVERIFY2(bar->value() > 0, qPrintable(key));
    }

    // Once chosen to work with, the wheel changes its choice.
    QComboBox *box = combo(QStringLiteral("discount-type-preference"));
    box->setFocus();
    // Focus arrives only with an active window, which may take a few turns of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), kTryMs);
    const int before = box->currentIndex();
    const int start = bar->value();
    // The direction is picked so that there is an entry to move to. On a fresh store the row shows
    // "amount", index 1 of 2, so the delta is 120 and the choice moves up to index 0; from index 0
    // it would be -120.
    QWheelEvent wheel(QPointF(box->width() / 2.0, box->height() / 2.0), box->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, before == 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    QVERIFY(box->currentIndex() != before);
    // The focused box uses up the event, so the page must not scroll as well.
    QCOMPARE(bar->value(), start);
}

QTEST_MAIN(TestDefaultPreferences)
#include "tst_defaultpreferences.moc"
