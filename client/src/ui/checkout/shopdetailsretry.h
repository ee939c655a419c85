#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/user.h"

class QLabel;
class QPushButton;

// A line for a dialog that opened without the shop's details ("/me" did not
// answer): it says so and asks again on Retry, until the details come.
class ShopDetailsRetry : public QWidget
{
    Q_OBJECT

public:
    using Fetch = std::function<QCoro::Task<std::optional<User>>()>;

    explicit ShopDetailsRetry(Fetch fetch, QWidget *parent = nullptr);

Q_SIGNALS:
    void fetched(const User &user);

private:
    QCoro::Task<> retry();

    Fetch m_fetch;
    QLabel *m_text;
    QPushButton *m_retry;
};
