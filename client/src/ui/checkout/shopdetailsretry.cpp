/*
 * Shows a line with a Retry button that runs the given fetch and reports the user through
 * fetched(). A failed try restores the message and the button, so it can be repeated; a successful
 * one hides the line for good.
 */
#include "ui/checkout/shopdetailsretry.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/support/asynctask.h"
#include "ui/controls/plainlabel.h"

namespace {

const QString kMissing = QStringLiteral("The shop's details could not be loaded.");

} // namespace

ShopDetailsRetry::ShopDetailsRetry(Fetch fetch, QWidget *parent)
    : QWidget(parent)
    , m_fetch(std::move(fetch))
    , m_text(plainLabel(kMissing, this))
    , m_retry(new QPushButton(QStringLiteral("Retry"), this))
{
    setObjectName(QStringLiteral("shopDetailsRetry"));
    m_text->setObjectName(QStringLiteral("shopDetailsText"));
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_retry->setObjectName(QStringLiteral("shopDetailsRetryButton"));
    m_retry->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_retry);
    connect(m_retry, &QPushButton::clicked, this, [this] { fireAndForget(retry(), QStringLiteral("Shop details")); });
}

QCoro::Task<> ShopDetailsRetry::retry()
{
    // Stays disabled during the wait, so that only one fetch runs at a time.
    m_retry->setEnabled(false);
    m_text->setText(QStringLiteral("Loading the shop's details…"));
    // The dialog may close and delete this widget before the answer comes; without the check the
    // lines below would touch freed memory.
    QPointer guard(this);
    const std::optional<User> user = co_await m_fetch();
    if (!guard)
        co_return;
    m_retry->setEnabled(true);
    if (!user) {
        m_text->setText(kMissing);
        co_return;
    }
    hide();
    Q_EMIT fetched(*user);
}
