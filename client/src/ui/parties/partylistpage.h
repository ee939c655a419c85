#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/party.h"

class LoadingPages;
class PartiesListView;
class PartyCubit;
class PartySearchField;
class PartyTabBar;
class QStackedWidget;
class QToolButton;

// "/party_list": the customers and the suppliers with their balances in two
// tabs, the search, and the "+" that adds a party of the shown tab.
class PartyListPage : public QWidget
{
    Q_OBJECT

public:
    explicit PartyListPage(QWidget *parent = nullptr);
    ~PartyListPage() override;

    PartyCubit *partyCubit() const { return m_partyCubit; }
    PartyTabBar *tabBar() const { return m_tabController; }
    PartySearchField *searchField() const { return m_typeAheadController; }
    PartiesListView *listView(int tabIndex) const;
    // The type the "+" and the search work with: "customer" on the first tab.
    QString currentType() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onState();
    void showTab(int index);
    QCoro::Task<> addParty();
    QCoro::Task<> openSearched(Party party);
    void placeAddButton();

    PartyCubit *m_partyCubit;
    PartyTabBar *m_tabController = nullptr;
    PartySearchField *m_typeAheadController = nullptr;
    LoadingPages *m_body = nullptr;
    QWidget *m_tabs = nullptr;
    QStackedWidget *m_tabViews = nullptr;
    PartiesListView *m_customers = nullptr;
    PartiesListView *m_suppliers = nullptr;
    QToolButton *m_addButton = nullptr;
};
