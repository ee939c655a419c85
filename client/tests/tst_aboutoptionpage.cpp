/*
 * Drives the about screen and the two texts it opens inside a running shell, with mouse clicks on
 * widgets found by object name. Qt Test calls init() before each test function and each data row,
 * so every run gets a fresh service and shell with the about page already on top. The settings
 * object is made once and serves the whole run. Outcomes are read back from the top page, the
 * route names and the label texts, polled where a test waits for a page change or a layout.
 */
#include <memory>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "isolatedsettings.h"
#include "ui/session/aboutoptionpage.h"
#include "ui/session/privacypolicypage.h"
#include "ui/session/termsandconditionspage.h"
#include "shellfixture.h"
#include "core/support/appconfig.h"
#include "testservice.h"

namespace {

// Gives an empty string for a null page or a missing title label, so a polled comparison simply
// tries again while no titled page is on top.
QString barTitle(QWidget *page)
{
    auto *title = page ? page->findChild<QLabel *>(QStringLiteral("appBarTitle")) : nullptr;
    return title ? title->text() : QString();
}

// The page must not be null. A missing button is recorded as a failure, but QVERIFY2 returns from
// this helper only, so the caller carries on with its next line.
void click(QWidget *page, const QString &name)
{
    auto *button = page->findChild<QAbstractButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

class TestAboutOptionPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void aboutShowsTwoRows();
    void rowsOpenTheirTexts_data();
    void rowsOpenTheirTexts();
    void backArrowReturnsToTheOpener();
    void privacyHeadingsInOrderAndStyle();
    void termsSectionsAndContact();
    void textsScrollInAShortWindow_data();
    void textsScrollInAShortWindow();

private:
    // Declared first and so destroyed last, after the shell and the service.
    std::unique_ptr<IsolatedSettings> m_settings;
    std::unique_ptr<TestService> m_service; // the window's start-up requests go here
    std::unique_ptr<ShellFixture> m_shell;
};

void TestAboutOptionPage::initTestCase()
{
    m_settings = std::make_unique<IsolatedSettings>();
}

void TestAboutOptionPage::init()
{
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_shell = std::make_unique<ShellFixture>();
    m_shell->open(QStringLiteral("about"));
    QVERIFY(qobject_cast<AboutOptionPage *>(m_shell->topPage()));
}

void TestAboutOptionPage::cleanup()
{
    // The shell goes first because its window sends requests to the service.
    m_shell.reset();
    m_service.reset();
}

void TestAboutOptionPage::aboutShowsTwoRows()
{
    QWidget *about = m_shell->topPage();
    QCOMPARE(barTitle(about), QStringLiteral("About"));
    // The unchecked findChild is covered by the comparison above: without the label barTitle() is
    // empty and the test has already returned.
    QVERIFY(about->findChild<QLabel *>(QStringLiteral("appBarTitle"))->alignment() & Qt::AlignHCenter);
    QStringList rows;
    for (auto *label : about->findChildren<QLabel *>(QStringLiteral("rowTitle"))) {
        rows.append(label->text());
        QVERIFY(label->font().bold());
        // pointSize() is -1 for a font sized in pixels, so the size has to be set in points.
        QCOMPARE(label->font().pointSize(), 17);
    }
    // findChildren follows the object tree, not screen positions, so this order is that of the
    // widgets in their parents.
    QCOMPARE(rows, (QStringList{"Terms of Service", "Privacy Policy"}));
    QVERIFY(about->findChild<QAbstractButton *>(QStringLiteral("backButton"))->isVisible());
}

void TestAboutOptionPage::rowsOpenTheirTexts_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("title");
    // The opened page's bar title differs from the row's own label, "Terms of Service".
    QTest::newRow("terms") << "termsRow"
                           << "Terms And Conditions";
    QTest::newRow("privacy") << "privacyRow"
                             << "Privacy Policy";
}

void TestAboutOptionPage::rowsOpenTheirTexts()
{
    QFETCH(QString, row);
    QFETCH(QString, title);
    QWidget *about = m_shell->topPage();
    click(about, row);
    QTRY_COMPARE_WITH_TIMEOUT(barTitle(m_shell->topPage()), title, kTryMs);
    // Three routes: the base, about and the text.
    QCOMPARE(m_shell->navigator().depth(), 3);
    // Back from the text returns to the about screen.
    click(m_shell->topPage(), QStringLiteral("backButton"));
    // Compares pointers: the same about widget must come back, not a rebuilt one.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->topPage(), about, kTryMs);
    QCOMPARE(m_shell->routeNames(), (QStringList{ShellFixture::kBaseRoute, QStringLiteral("about")}));
}

void TestAboutOptionPage::backArrowReturnsToTheOpener()
{
    click(m_shell->topPage(), QStringLiteral("backButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
}

void TestAboutOptionPage::privacyHeadingsInOrderAndStyle()
{
    click(m_shell->topPage(), QStringLiteral("privacyRow"));
    // Nothing is polled here, so the page must be on top as soon as the click returns.
    auto *privacy = qobject_cast<PrivacyPolicyPage *>(m_shell->topPage());
    QVERIFY(privacy);
    QStringList headings;
    for (auto *label : privacy->findChildren<QLabel *>(QStringLiteral("sectionHeading"))) {
        headings.append(label->text());
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSize(), 17);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(headings,
             (QStringList{"1. Information Collection:", "2. Use of Collected Information:", "3. Data Sharing:",
                          "4. Data Security:", "5. Data Retention:", "6. User Rights:", "7. California Privacy Rights:",
                          "8. Changes to the Privacy Policy:"}));
    // Takes every label of the page, the app bar's included, in tree order.
    QStringList paragraphs;
    for (auto *label : privacy->findChildren<QLabel *>())
        paragraphs.append(label->text());
    const QString all = paragraphs.join(QLatin1Char('\n'));
    QVERIFY(all.contains(QStringLiteral("Halvorine Solutions Private Limited (\"we,\" \"us,\" or \"our\")")));
    QVERIFY(all.contains(QStringLiteral("VASK mobile application")));
    // The contact address must be in the last label of the tree, so a label added after it breaks
    // this check.
    QVERIFY(paragraphs.last().contains(AppConfig::current().contactEmail));
}

void TestAboutOptionPage::termsSectionsAndContact()
{
    click(m_shell->topPage(), QStringLiteral("termsRow"));
    QVERIFY(qobject_cast<TermsAndConditionsPage *>(m_shell->topPage()));
    auto *text = m_shell->topPage()->findChild<QLabel *>(QStringLiteral("termsText"));
    QVERIFY(text);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // The text begins and ends with a line break, which split() turns into empty first and last
    // entries: "\na\nb\n" gives "", "a", "b", "", and the last written line is at size - 2.
    const QStringList lines = text->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QString());
    QCOMPARE(lines.last(), QString());
    QVERIFY(lines.at(lines.size() - 2).contains(AppConfig::current().contactEmail));
    QVERIFY(lines.at(1).contains(QStringLiteral("Halvorine Solutions Private Limited")));

    const QStringList sections{"App Usage:",
                               "Intellectual Property:",
                               "Limitation of Liability:",
                               "User Responsibilities:",
                               "Modification of Terms:",
                               "Termination:",
                               "Governing Law and Jurisdiction:"};
    // Number of lettered points under the heading at the same index in sections; both lists must
    // change together.
    const QList<int> points{3, 2, 2, 3, 1, 1, 1};
    qsizetype at = 0;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        // Each search starts from the previous heading, so the headings must also come in this
        // order. The whole line has to match.
        at = lines.indexOf(sections[s], at);
        // Rules out -1 for not found, and 0, which would leave no line before the heading to read.
        QVERIFY2(at > 0, qPrintable(sections[s]));
        QCOMPARE(lines.at(at - 1), QString()); // an empty line before each heading
        // With 3 points, the lines at + 1 to at + 3 must start with "a. ", "b. " and "c. ", and at
        // + 4 must be empty.
        for (int p = 0; p < points[s]; ++p)
            QVERIFY(lines.at(at + 1 + p).startsWith(QStringLiteral("%1. ").arg(QChar(u'a' + p))));
        QCOMPARE(lines.at(at + 1 + points[s]), QString());
    }
}

void TestAboutOptionPage::textsScrollInAShortWindow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("scroll");
    QTest::newRow("terms") << "termsRow"
                           << "termsScroll";
    QTest::newRow("privacy") << "privacyRow"
                             << "privacyScroll";
}

void TestAboutOptionPage::textsScrollInAShortWindow()
{
    QFETCH(QString, row);
    QFETCH(QString, scroll);
    m_shell->app().resize(MyApp::kMinimumSize);
    click(m_shell->topPage(), row);
    auto *area = m_shell->topPage()->findChild<QScrollArea *>(scroll);
    QVERIFY(area);
    // The maximum stays 0 while the content fits, and is only known once the layout has run, hence
    // the polling.
    QTRY_VERIFY_WITH_TIMEOUT(area->verticalScrollBar()->maximum() > 0, kTryMs);
    // The end of the text starts below the window and is brought into view.
    QWidget *text = area->widget();
    // Bottom edge of the text in viewport coordinates, worked out anew on each call so it follows
    // the scrolling. A text 1000 high in a viewport of 400 gives 1000 at the top and 400 when
    // scrolled by the maximum of 600.
    const auto textBottom = [&] { return text->mapTo(area->viewport(), QPoint(0, text->height())).y(); };
    QVERIFY(textBottom() > area->viewport()->height());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(textBottom() <= area->viewport()->height(), kTryMs);
    // The top edge has moved above the viewport, so the end came into view by scrolling and not
    // because the text shrank to fit.
    QVERIFY(text->mapTo(area->viewport(), QPoint(0, 0)).y() < 0);
}

// Widgets need the QApplication that this macro creates. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestAboutOptionPage)
#include "tst_aboutoptionpage.moc"
