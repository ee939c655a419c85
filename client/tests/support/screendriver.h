#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <QFrame>
#include <QtTest/qtestsystem.h>

class QAbstractButton;

// What a test does on a page the way a user would, and what it reads back.
namespace ScreenDriver {

// The widget of that name below `root`; null when there is none.
template<typename T = QWidget>
T *named(const QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

// The dialog of type T below `root` once it is shown and past its grow-in,
// so that a click lands where its rows and buttons end up; null when none
// shows by the bound.
template<typename T>
T *shownDialog(const QWidget *root)
{
    T *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = named<T>(root, QString())) && dialog->isVisible(); }, kTryMs))
        return nullptr;
    if (!QTest::qWaitFor([&] { return dialog->panel()->maximumWidth() == QWIDGETSIZE_MAX; }, kTryMs))
        return nullptr;
    return dialog;
}

// Types into the line edit of a text field (a CustomTextField or CustomTextField2).
void type(QWidget *field, const QString &text);
// Clicks the middle of a button with the mouse.
void click(QAbstractButton *button);
// A keyboard-wedge scanner's code and its Enter, typed into whatever has the
// focus; `betweenKeys` runs before each key (a test's clock moving on).
void wedgeScan(const QString &code, const std::function<void()> &betweenKeys = {});

// The controls below `root` that the Tab key stops at (shown and enabled)
// whose look does not change when they take the focus: a keyboard user
// cannot tell where the focus is. Each is named by its object name or class
// and its text. The window must be shown; it is made active.
QStringList focusNotShown(QWidget *root);

// Names of the cookies the jar holds for the service's root URL.
QStringList jarCookieNames();

// A machine nobody signed in on: no cookie, an empty HTTP chain and
// key-value store, an empty in-memory credential store, no held bills.
void resetLocalState();

} // namespace ScreenDriver
