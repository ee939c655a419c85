#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/orders/alarmplayer.h"

class BillingCubit;
class QWidget;

// The pending-orders board's QR orders: one dialog per waiting order, stacked
// over the board, with the alarm while any is open. "Accept" gives the order a
// kotId, creates its kitchen ticket and then accepts it on the service;
// "Reject" rejects it. Each dialog is answered once and closed by its own
// handle, and an order that already has a dialog gets no second one, so the
// count of open dialogs and the alarm stay true however the fetches overlap.
class QrOrderDialogs : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<bool()> buzzerOn;       // the "Notification" preference, as the board read it
        std::function<void()> onArrival;      // new dialogs open: the board stops its auto-refresh
        std::function<void()> onAllAnswered;  // the last open dialog was answered: the board refreshes again
    };

    using PlayerFactory = std::function<std::unique_ptr<AlarmPlayer>()>;

    QrOrderDialogs(BillingCubit *cubit, QWidget *host, Hooks hooks);
    ~QrOrderDialogs() override;

    // Opens a dialog for each order that has none; the last one ends on top.
    void show(const QList<Order> &orders);
    // Dialogs not answered yet.
    int dialogCount() const { return m_dialogCount; }
    bool alarmRunning() const { return m_buzzerTimer.isActive(); }
    // The board is closing: silence.
    void stopAlarm();

    // The alarm's replay period, 10 s; tests make it short.
    static void setAlarmInterval(std::chrono::milliseconds interval);
    // Makes the alarm's player; the default plays through Qt Multimedia.
    static void setAlarmPlayerFactory(PlayerFactory factory);

private:
    struct OpenDialog;

    void startBuzzer();
    void playAlarm();
    void showQrDialog(const std::shared_ptr<OpenDialog> &open);
    void answer(OpenDialog &open);
    QCoro::Task<> accept(std::shared_ptr<OpenDialog> open);
    void reject(const std::shared_ptr<OpenDialog> &open);

    QPointer<BillingCubit> m_cubit;
    QPointer<QWidget> m_host;
    Hooks m_hooks;
    int m_dialogCount = 0;
    QTimer m_buzzerTimer;
    std::unique_ptr<AlarmPlayer> m_player;
    QHash<QString, std::shared_ptr<OpenDialog>> m_open; // by the QR order's id
};
