#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/orders/alarmplayer.h"

class BillingCubit;
class QWidget;

// The app's waiting QR orders: one dialog per waiting order, stacked over the
// pending-orders board that is on screen, with one alarm while any is open.
// Every open board hands the QR orders it fetches here; a board covered by
// later pages shows none, and the open dialogs move to whichever board comes
// on screen. "Accept" gives the order a kotId, creates its kitchen ticket and
// then accepts it on the service; "Reject" rejects it. Each dialog is answered
// once and closed by its own handle, and an order that already has a dialog
// gets no second one, so the count of open dialogs and the alarm stay true
// however the fetches of the boards overlap.
class QrOrderDialogs : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<bool()> buzzerOn; // the "Notification" preference, as the board read it
        std::function<void()> onArrival; // dialogs open on the board: it stops its auto-refresh
        std::function<void()> onAllAnswered; // the last open dialog was answered: the board refreshes again
    };

    using PlayerFactory = std::function<std::unique_ptr<AlarmPlayer>()>;

    // The one for the app, made on first use.
    static QrOrderDialogs &instance();

    // A board opens and goes; `cubit` is the board's own, which reloads its
    // list once an answer is stored.
    void attach(QWidget *board, BillingCubit *cubit, Hooks hooks);
    void detach(QWidget *board);
    // The board came on screen: the open dialogs move onto it.
    void boardShown(QWidget *board);

    // Opens a dialog for each order that has none, on the board on screen;
    // the last one ends on top. With no board on screen nothing opens: the
    // next fetch of a board on screen lists the orders again.
    void show(const QList<Order> &orders);
    // Dialogs not answered yet.
    int dialogCount() const { return m_dialogCount; }
    bool alarmRunning() const { return m_buzzerTimer.isActive(); }
    // The board the dialogs are shown on; none while no board is on screen.
    QWidget *host() const;

    // The alarm's replay period, 10 s; tests make it short.
    static void setAlarmInterval(std::chrono::milliseconds interval);
    // Makes the alarm's player; the default plays through Qt Multimedia.
    static void setAlarmPlayerFactory(PlayerFactory factory);

private:
    struct Board
    {
        QPointer<QWidget> page;
        QPointer<BillingCubit> cubit;
        Hooks hooks;
    };
    struct OpenDialog;

    QrOrderDialogs();

    const Board *boardOf(const QWidget *page) const;
    BillingCubit *cubitFor(const QWidget *page);
    void moveDialogsTo(QWidget *page);
    void dropDialogsOf(const QWidget *page);
    void stopAlarm();
    void startBuzzer();
    void playAlarm();
    void showQrDialog(const std::shared_ptr<OpenDialog> &open, QWidget *page);
    void answer(OpenDialog &open);
    QCoro::Task<> accept(std::shared_ptr<OpenDialog> open);
    void reject(const std::shared_ptr<OpenDialog> &open);

    QList<Board> m_boards; // in the order they opened
    int m_dialogCount = 0;
    int m_nextArrival = 0;
    QTimer m_buzzerTimer;
    std::unique_ptr<AlarmPlayer> m_player;
    // Answers whose board has gone are sent through this one.
    BillingCubit *m_ownCubit;
    QHash<QString, std::shared_ptr<OpenDialog>> m_open; // by the QR order's id
};
