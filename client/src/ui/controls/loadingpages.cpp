/*
 * Stacks a spinner page, a content page and an optional failure page and switches between them on
 * request. The constructor adds the spinner page first, which makes it the current one, so a new
 * object shows loading. setContent must come before showContent, and setFailure before
 * showFailure.
 */
#include "ui/controls/loadingpages.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/controls/plainlabel.h"
#include "ui/controls/progressindicator.h"

LoadingPages::LoadingPages(QWidget *parent, const QColor &spinnerColour)
    : QStackedWidget(parent)
    , m_loading(new QWidget(this))
    , m_spinner(new ProgressIndicator(spinnerColour, m_loading))
{
    m_spinner->setObjectName(QStringLiteral("loadingIndicator"));
    auto *layout = new QVBoxLayout(m_loading);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    addWidget(m_loading);
}

void LoadingPages::setContent(QWidget *content)
{
    // May be called once; the stack becomes the owner of the page.
    Q_ASSERT(!m_content);
    m_content = content;
    addWidget(content);
}

void LoadingPages::setFailure(QAbstractButton *retry)
{
    Q_ASSERT(!m_failure);
    m_failure = new QWidget(this);
    m_failureText = plainLabel(QString(), m_failure);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    auto *layout = new QVBoxLayout(m_failure);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(m_failureText);
    // The layout moves the button into the failure page, which then owns it.
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch(1);
    addWidget(m_failure);
}

void LoadingPages::showLoading()
{
    setCurrentWidget(m_loading);
}

void LoadingPages::showContent()
{
    Q_ASSERT(m_content);
    setCurrentWidget(m_content);
}

void LoadingPages::showFailure(const QString &text)
{
    Q_ASSERT(m_failure);
    m_failureText->setText(text);
    setCurrentWidget(m_failure);
}
