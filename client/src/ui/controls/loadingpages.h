#pragma once

#include <QColor>
#include <QStackedWidget>

#include "ui/controls/uistyle.h"

class ProgressIndicator;
class QAbstractButton;
class QLabel;

// The body of a page that reads what it shows from the service: a centred
// spinner while it loads, the content once it is there and, where the page
// offers it, a failure page that says what went wrong above a button that
// asks again.
class LoadingPages : public QStackedWidget
{
    Q_OBJECT

public:
    explicit LoadingPages(QWidget *parent, const QColor &spinnerColour = UiStyle::kAccent);

    // The page shown once the content is there; it becomes a page of this stack.
    void setContent(QWidget *content);
    // Adds the failure page: a centred, wrapping text with `retry` under it.
    // What the button does is the caller's.
    void setFailure(QAbstractButton *retry);

    void showLoading();
    void showContent();
    void showFailure(const QString &text);
    bool isLoading() const { return currentWidget() == m_loading; }

    ProgressIndicator *spinner() const { return m_spinner; }
    QWidget *content() const { return m_content; }
    QWidget *failurePage() const { return m_failure; }
    QLabel *failureText() const { return m_failureText; }

private:
    QWidget *m_loading;
    ProgressIndicator *m_spinner;
    QWidget *m_content = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
};
