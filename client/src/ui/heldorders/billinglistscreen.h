#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/kot/kotprint.h"
#include "core/session/pinservice.h"

class BillingCubit;
class CustomTextField;
class HeldOrderDelegate;
class HeldOrderListModel;
class LoadingPages;
class QLabel;
class QListView;
class QrOrderDialogs;
class QDialog;
class QHideEvent;
class QShowEvent;
class QStackedWidget;
class TextController;

// "Pending orders": the board of held table orders. Lists them with their
// totals, finds them by table number, marks them ready, reopens one in the
// sale cart, deletes one behind the PIN and refreshes itself when asked to.
// Each card prints its kitchen ticket and shows the ticket's history. The
// list stays on screen while it is loaded again and under the QR-order
// dialogs; a load that fails with no list to show says so, with Retry.
class BillingListScreen : public QWidget
{
    Q_OBJECT

public:
    explicit BillingListScreen(OrderType orderType, QWidget *parent = nullptr);
    ~BillingListScreen() override;

    OrderType orderType() const { return m_orderType; }
    HeldOrderListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    bool refreshTimerRunning() const { return m_refreshTimer.isActive(); }
    // The app's waiting QR orders, shown on the board that is on screen, and their alarm.
    QrOrderDialogs *qrOrderDialogs() const;
    // The table number of the print dialog.
    TextController *tableNoController() const { return m_tableNoController; }

    // The auto-refresh period, 30 s; tests make it short.
    static void setRefreshInterval(std::chrono::milliseconds interval);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitCards();
    void startTimer();
    void stopTimer();
    void refreshPage();
    void fetchQrOrders();
    // Gives whether the list came; a failure with no list on screen shows the failure page.
    QCoro::Task<bool> loadBills();
    void reloadBills();
    void render();
    void showBills();
    void onPart(int row, int part);
    void onSearchChanged(const QString &text);
    void editBill(const Order &order);
    QCoro::Task<> editAfterLeftHold(Order order);
    // Finishes the holds carts left unfinished, and reloads when one is.
    void finishLeftHolds();
    void leave();
    QCoro::Task<> refreshBills();
    QCoro::Task<> markReady(Order order);
    QCoro::Task<> deleteBill(Order order);
    QCoro::Task<> deleteHeld(QString kotId);
    QCoro::Task<bool> showDialog();
    QCoro::Task<> showNewDialog(std::shared_ptr<Order> order);
    QCoro::Task<> confirmPrint(std::shared_ptr<Order> order, std::optional<KotSize> choice, QPointer<QDialog> dialog,
                               std::shared_ptr<bool> busy);
    QCoro::Task<> showKotHistory(QString kotId);

    OrderType m_orderType;
    BillingCubit *m_billingCubit;
    PinService m_pinService;
    QTimer m_refreshTimer;
    // The refresh timer runs while the board is on screen and this is set.
    bool m_refreshWanted = false;
    bool m_covered = false;
    bool m_autoRefresh = false;
    bool m_showReady = false;
    bool m_showName = false;
    bool m_buzzerOn = false;
    bool m_showingList = false;
    QList<std::shared_ptr<Order>> m_bills; // the last list the container rendered
    QList<QString> m_hiddenKotIds; // cards taken out while their delete is asked

    LoadingPages *m_body;
    QWidget *m_listPage;
    CustomTextField *m_search;
    QStackedWidget *m_listOrEmpty;
    QListView *m_view;
    QLabel *m_empty;
    HeldOrderListModel *m_model;
    HeldOrderDelegate *m_delegate;
    TextController *m_tableNoController;
};
