// The shared pieces pages are built from: labels that show text as written,
// the loading / content / failure body, and dialogs docked as bottom sheets.
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include "screendriver.h"
#include "ui/app/myapp.h"
#include "ui/controls/loadingpages.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/progressindicator.h"

// Checks the shared page pieces on bare widgets, with no service behind them: how a label treats
// markup, which part of a loading body is on show, and where a dialog's panel stands. Qt Test runs
// a slot ending in _data first and then its namesake once per row, so the column names there must
// match the QFETCH names. Visibility and geometry are read after the window is exposed, since
// before that a child does not count as visible.
class TestPageControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points the standard locations at separate test directories, so a run leaves
        // the user's own settings and data alone.
        QStandardPaths::setTestModeEnabled(true);
        MyApp::applyLightTheme();
    }

    void plainLabelShowsMarkupAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold tags") << QStringLiteral("<b>Ram & Sons</b>");
        QTest::newRow("an open tag") << QStringLiteral("Sai <i>Traders");
        QTest::newRow("an entity") << QStringLiteral("Tea &amp; Snacks");
    }

    void plainLabelShowsMarkupAsWritten()
    {
        QFETCH(QString, text);
        QWidget page;
        QLabel *label = plainLabel(text, &page);
        QCOMPARE(label->parent(), &page);
        // text() gives back the string as it was set whatever the format, so this line is the one
        // that proves the tags are not rendered.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);
    }

    void loadingPagesShowOneStateAtATime()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *pages = new LoadingPages(&page);
        layout->addWidget(pages);
        auto *content = plainLabel(QStringLiteral("the list"), pages);
        pages->setContent(content);
        int retries = 0;
        auto *retry = new QPushButton(QStringLiteral("Retry"), pages);
        connect(retry, &QPushButton::clicked, this, [&retries] { ++retries; });
        pages->setFailure(retry);
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // A page starts loading: the spinner alone.
        QVERIFY(pages->isLoading());
        QVERIFY(pages->spinner()->isVisible());
        QVERIFY(!content->isVisible());
        QVERIFY(!retry->isVisible());

        // A failure says what the service said, as written, with the button under it.
        const QString message = QStringLiteral("Database <b>busy</b>");
        pages->showFailure(message);
        QVERIFY(!pages->isLoading());
        QVERIFY(!pages->spinner()->isVisible());
        QVERIFY(pages->failureText()->isVisible());
        QCOMPARE(pages->failureText()->text(), message);
        QCOMPARE(pages->failureText()->textFormat(), Qt::PlainText);
        QVERIFY(retry->isVisible());
        // The button was made as a child of pages, so finding it under failurePage() shows that
        // setFailure() moved it there.
        QVERIFY(pages->failurePage()->isAncestorOf(retry));
        ScreenDriver::click(retry);
        QCOMPARE(retries, 1);

        // The way back from a failure, as a retry would take it: the spinner returns and the old
        // message goes.
        pages->showLoading();
        QVERIFY(pages->spinner()->isVisible());
        QVERIFY(!pages->failureText()->isVisible());

        pages->showContent();
        QVERIFY(content->isVisible());
        QVERIFY(!pages->spinner()->isVisible());
        QVERIFY(!retry->isVisible());
    }

    void dockedDialogSpansTheBottomOfItsPage_data()
    {
        QTest::addColumn<bool>("docked");
        QTest::newRow("docked at the bottom") << true;
        QTest::newRow("centred") << false;
    }

    void dockedDialogSpansTheBottomOfItsPage()
    {
        QFETCH(bool, docked);
        QWidget window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *dialog = new ModalDialog(&window);
        // The dialog is freed when it closes; the window is its parent and would free it
        // otherwise.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (docked)
            dialog->dockAtBottom();
        auto *column = new QVBoxLayout(dialog->panel());
        column->addWidget(plainLabel(QStringLiteral("Add Amount"), dialog->panel()));
        dialog->open();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kTryMs);
        // The dialog itself covers the whole window in both rows. What differs is the panel inside
        // it, which is measured below in the dialog's own coordinates.
        QCOMPARE(dialog->geometry(), window.rect());

        QWidget *panel = dialog->panel();
        if (docked) {
            // Across the whole page, on its bottom edge, room above it.
            QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().bottom(), dialog->rect().bottom(), kTryMs);
            QCOMPARE(panel->geometry().left(), 0);
            QCOMPARE(panel->width(), dialog->width());
            QVERIFY(panel->geometry().top() > 0);
        } else {
            // Polled, because the layout may place the panel a little after the dialog is visible.
            QTRY_VERIFY_WITH_TIMEOUT(panel->geometry().bottom() < dialog->rect().bottom(), kTryMs);
            QVERIFY(panel->width() < dialog->width());
        }
        dialog->reject();
    }
};

QTEST_MAIN(TestPageControls)
#include "tst_pagecontrols.moc"
