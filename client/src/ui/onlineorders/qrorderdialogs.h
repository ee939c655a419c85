#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/onlineorders/alarmplayer.h"
#include "core/kot/kot.h"

class BillingCubit;
class QWidget;

// The app's waiting QR orders: one dialog per waiting order, stacked over the
// pending-orders board that is on screen, with one alarm while any is open.
// Every open board hands the QR orders it fetches here; a board covered by
// later pages shows none, and the open dialogs move to whichever board comes
// on screen. "Accept" gives the order a kotId, creates its kitchen ticket and
// then accepts it on the service, and closes the dialog once the service
// holds the order; a failure keeps the dialog with the service's message, and
// the next press goes on with the same ticket, so an order never gets two.
// "Reject" rejects it. Each dialog is answered once and closed by its own
// handle, and an order that already has a dialog gets no second one, so the
// count of open dialogs and the alarm stay true however the fetches of the
// boards overlap. While a board is on screen the QR orders are fetched every
// 30 s, whatever the board's auto refresh says.
class QrOrderDialogs : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<bool()> buzzerOn; // the "Notification" preference, as the board read it
        std::function<void()> onArrival; // dialogs open on the board: it stops its auto-refresh
        std::function<void()> onAllAnswered; // the last open dialog was answered: the board refreshes again
        std::function<void()> fetchQrOrders; // the board on screen asks for the waiting QR orders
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
    // The period of the QR-order fetch, 30 s; tests make it short or long.
    static void setWatchInterval(std::chrono::milliseconds interval);
    // A board fetched the QR orders itself: the next fetch is a whole period away.
    void fetchedNow();
    bool watching() const { return m_watchTimer.isActive(); }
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
    // What an accept has done on the service, kept by the QR order's id for
    // the next press, in this dialog or one opened for the same order later.
    struct AcceptProgress
    {
        Kot kot; // built once: a resend after a lost answer is the same ticket
        bool ticketMade = false;
        bool acceptUnanswered = false; // sent, and no answer came
        bool refusedAsTaken = false; // the last accept was refused, its kotId taken
    };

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
    // Gives why the service does not hold the order, or nothing once it does.
    QCoro::Task<std::optional<QString>> acceptOnService(std::shared_ptr<OpenDialog> open,
                                                        std::shared_ptr<AcceptProgress> progress);
    void forget(const QString &key, const std::shared_ptr<AcceptProgress> &progress);
    void showMessage(OpenDialog &open, const QString &text);
    void watch();
    void reject(const std::shared_ptr<OpenDialog> &open);

    QList<Board> m_boards; // in the order they opened
    int m_dialogCount = 0;
    int m_nextArrival = 0;
    QTimer m_buzzerTimer;
    QTimer m_watchTimer;
    std::unique_ptr<AlarmPlayer> m_player;
    // Answers whose board has gone are sent through this one.
    BillingCubit *m_ownCubit;
    QHash<QString, std::shared_ptr<OpenDialog>> m_open; // by the QR order's id
    QHash<QString, std::shared_ptr<AcceptProgress>> m_accepts; // by the QR order's id
};
