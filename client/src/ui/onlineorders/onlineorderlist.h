#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/onlineorders/onlineorder.h"
#include "core/onlineorders/orderservices.h"

class LoadingPages;
class OnlineOrderDelegate;
class OnlineOrderListModel;
class QComboBox;
class QFrame;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// "Order Lists": the orders consumers placed online with the shop, newest
// first, as cards. A status filter and a range of creation dates narrow the
// list (each filters all loaded orders); with "PENDING" chosen every card
// offers "Accept" and "Reject". Reached by its route name only.
class OnlineOrderList : public QWidget
{
    Q_OBJECT

public:
    explicit OnlineOrderList(QWidget *parent = nullptr);
    ~OnlineOrderList() override;

    OnlineOrderListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    bool isLoading() const { return m_isLoading; }
    QString selectedStatus() const { return m_selectedStatus; }
    QString startDate() const { return m_startDate; }
    QString endDate() const { return m_endDate; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> getOrderHistory();
    void onStatusChosen(const QString &status);
    void filterData();
    void dateFilterData();
    QCoro::Task<> pickDate(bool start);
    // Accept or reject the order `id`, shown at `position`.
    QCoro::Task<> settle(QString id, int position, bool accept);
    void onPart(int row, int part);
    void render();
    void fitLayout();

    QString m_selectedStatus;
    QString m_startDate;
    QString m_endDate;
    bool m_isLoading = false;
    bool m_showDateFilter = true;
    QList<OnlineOrder> m_allOrders;
    QList<OnlineOrder> m_shownOrders;
    const OrderStatus m_orderStatus{};

    LoadingPages *m_body;
    QWidget *m_contentPage;
    QFrame *m_filterBox;
    QComboBox *m_statusBox;
    QWidget *m_dateRow;
    QPushButton *m_startBox;
    QPushButton *m_endBox;
    QStackedWidget *m_listOrEmpty;
    QListView *m_view;
    QLabel *m_empty;
    OnlineOrderListModel *m_model;
    OnlineOrderDelegate *m_delegate;
};
