#pragma once

#include <QPointer>
#include <QString>

// What the shell offers to code that has no screen of its own: the snack-bar
// host above the navigator and the bottom-sheet loader. The application shell
// attaches its navigator here once it is built; before that there is no
// current context and messages are dropped.
// Plain is the neutral dark bar for confirmations that carry no colour.
enum class SnackBarKind { Info, Error, Success, Plain };

class NavigatorContext
{
public:
    virtual ~NavigatorContext() = default;
    virtual void showSnackBar(SnackBarKind kind, const QString &text) = 0;
    virtual void showBottomSheetLoader() = 0;
    // Takes the loader away again when it is the top of the stack.
    virtual void closeBottomSheetLoader() {}
};

class NavigatorKey
{
public:
    NavigatorContext *currentContext() const { return m_context; }
    void attach(NavigatorContext *context) { m_context = context; }
    void detach(NavigatorContext *context)
    {
        if (m_context == context)
            m_context = nullptr;
    }

private:
    NavigatorContext *m_context = nullptr;
};
