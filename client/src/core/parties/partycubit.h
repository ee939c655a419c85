#pragma once

#include <QList>

#include <QCoro/QCoroTask>

#include "core/models/party.h"
#include "core/parties/partyinput.h"
#include "core/parties/partystate.h"
#include "core/support/cubit.h"

// The parties page's lists and the party form's save; each screen makes its own.
class PartyCubit : public StateCubit<PartyState>
{
    Q_OBJECT

public:
    explicit PartyCubit(QObject *parent = nullptr);

    // Loads the customers, then the suppliers, and shows both; a failure shows
    // "Error fetching parties" and keeps the lists. Never throws.
    QCoro::Task<> getInitialCreditParties();
    // PartyLoading, then PartySuccess or PartyError "Error creating party" (also
    // when the HTTP client refuses the request). Other errors reach the caller.
    QCoro::Task<> createParty(PartyInput input);
    // PartySuccess or PartyError "Error updating party"; a request the HTTP
    // client refuses reaches the caller and changes no state.
    QCoro::Task<> updateParty(PartyInput input);
    // Reloads the lists after the delete, or PartyError "Error deleting party";
    // a request the HTTP client refuses reaches the caller and changes no state.
    QCoro::Task<> deleteParty(Party party);

    const QList<Party> &saleParties() const { return m_saleParties; }
    const QList<Party> &purchaseParties() const { return m_purchaseParties; }

private:
    QList<Party> m_saleParties;
    QList<Party> m_purchaseParties;
};
