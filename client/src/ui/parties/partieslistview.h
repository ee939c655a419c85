#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/party.h"
#include "core/session/pinservice.h"

class PartyCubit;
class PartyListModel;
class PartyMenuDialog;
class PressListView;

// The parties of one tab of the parties page. A tap opens the party's ledger,
// a long press its menu ("Edit", "Delete", both behind the PIN). The lists are
// read again after a ledger or the form closes and after a delete.
class PartiesListView : public QWidget
{
    Q_OBJECT

public:
    // tabIndex: 0 for the customers, 1 for the suppliers.
    PartiesListView(QList<Party> parties, int tabIndex, PartyCubit *partyCubit, QWidget *parent = nullptr);

    void setParties(QList<Party> parties);
    int tabIndex() const { return m_tabIndex; }
    PartyListModel *model() const { return m_model; }
    PressListView *view() const { return m_view; }

private:
    QString partyType() const;
    QCoro::Task<> openLedger(Party party);
    void showModal(const Party &party);
    QCoro::Task<> onMenuRow(QPointer<PartyMenuDialog> menu, Party party, QString row);
    void reload();

    int m_tabIndex;
    QPointer<PartyCubit> m_partyCubit;
    PartyListModel *m_model;
    PressListView *m_view;
    PinService m_pinService;
    // A menu row waits for the PIN; further taps on the menu wait with it.
    bool m_menuBusy = false;
};
