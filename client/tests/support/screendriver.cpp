/*
 * Drives widgets with QTest key and mouse events and reads back what a test checks: which controls
 * show their focus and which cookies are held. Typing and clicking act on the widget passed in,
 * while the scanner's keys go to whatever has the focus at that moment. The reset works on stores
 * and singletons shared by the whole process, so it belongs before a test signs in or opens its
 * window.
 */
#include "screendriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/net/persistcookiejar.h"
#include "core/heldorders/billing.h"
#include "core/session/authservice.h"
#include "core/platform/credentialstore.h"
#include "core/platform/settingsstore.h"

namespace ScreenDriver {

void type(QWidget *field, const QString &text)
{
    auto *edit = field->findChild<QLineEdit *>(QStringLiteral("field"));
    // A failed check returns from this helper only; the body of the calling test runs on.
    QVERIFY2(edit, "a text field has a line edit named \"field\"");
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

void click(QAbstractButton *button)
{
    QVERIFY2(button, "the button exists");
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void wedgeScan(const QString &code, const std::function<void()> &betweenKeys)
{
    // Looked up anew for each key, because a key or betweenKeys() may move the focus or open
    // another window.
    const auto target = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : QApplication::activeWindow();
    };
    for (const QChar c : code) {
        if (betweenKeys)
            betweenKeys();
        QTest::keyClick(target(), c.toLatin1());
    }
    // The Enter counts as a key too: a code of 3 characters runs betweenKeys() 4 times.
    if (betweenKeys)
        betweenKeys();
    QTest::keyClick(target(), Qt::Key_Return);
}

QStringList jarCookieNames()
{
    const auto jar = awaitTask(ApiV1Service::getCookieJar());
    QStringList names;
    for (const auto &cookie : jar->loadForRequest(HttpClient::instance().serviceRootUrl()))
        names.append(QString::fromUtf8(cookie.name()));
    // Sorted, so a test can compare the list whatever order the jar gives.
    names.sort();
    return names;
}

void resetLocalState()
{
    awaitTask(AuthService().clearCookies());
    HttpClient::instance().clearInterceptors();
    openSettingsStore()->clear();
    setCredentialStore(std::make_unique<InMemoryCredentialStore>());
    Billing::instance().removeAll();
}

namespace {

QString describe(const QWidget *widget)
{
    // The class name stands in for a missing object name, and a button's text for a missing
    // accessible name, as in: saveButton "Save".
    QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                  : widget->objectName();
    QString text = widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && text.isEmpty())
        text = button->text();
    return text.isEmpty() ? name : name + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// The control with a little room around it, as the window paints it: a ring
// its parent draws counts as much as one of its own.
QImage surroundings(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(area.adjusted(-4, -4, 4, 4)).toImage();
}

} // namespace

QStringList focusNotShown(QWidget *root)
{
    QWidget *window = root->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("the window did not become active")};
    QList<QWidget *> stops;
    // The focus chain is a ring, so the walk ends when it is back at the window.
    for (QWidget *widget = window->nextInFocusChain(); widget && widget != window;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window) && widget->isEnabled()
            && root->isAncestorOf(widget) && !stops.contains(widget))
            stops.append(widget);
    }
    QStringList unseen;
    for (QWidget *widget : stops) {
        // The focus is dropped first: a control that already had it would look the same in both
        // pictures and be listed wrongly.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QCoreApplication::processEvents();
        // As Tab does: a control inside a scrolled column is scrolled into view.
        for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(parent))
                scroll->ensureWidgetVisible(widget);
        }
        QCoreApplication::processEvents();
        // Taken after the scrolling, which would otherwise count as a change of look.
        const QImage before = surroundings(widget);
        widget->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (!widget->hasFocus()) {
            unseen.append(describe(widget) + QStringLiteral(" (takes no focus)"));
            continue;
        }
        if (surroundings(widget) == before)
            unseen.append(describe(widget));
    }
    return unseen;
}

} // namespace ScreenDriver
