/*
 * Runs the party requests and turns their outcomes into states for the listening screens. Each
 * request method holds a QPointer to the cubit, which may be destroyed during a wait, and touches
 * members afterwards only once that pointer is checked. Loading and creating announce PartyLoading
 * first, while updating and deleting emit nothing until the reply is in.
 */
#include "core/parties/partycubit.h"

#include <exception>

#include <QDebug>
#include <QPointer>

#include "core/net/apierror.h"
#include "core/parties/partyservice.h"

PartyCubit::PartyCubit(QObject *parent)
    : StateCubit(parent)
{}

QCoro::Task<> PartyCubit::getInitialCreditParties()
{
    emitState(PartyLoading{});
    QPointer guard(this);
    QList<Party> customers;
    QList<Party> suppliers;
    try {
        // The answers go into locals, one request after the other, so a failure of the second
        // leaves both members as they were.
        customers = co_await PartyService::getCreditSaleParties();
        suppliers = co_await PartyService::getCreditPurchaseParties();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Loading the parties failed:" << error.what();
        if (guard)
            emitState(PartyError{QStringLiteral("Error fetching parties")});
        co_return;
    }
    if (!guard)
        co_return;
    // Both lists change in one step, after both answers: the later load wins.
    m_saleParties = std::move(customers);
    m_purchaseParties = std::move(suppliers);
    emitState(CreditPartiesListRender{m_saleParties, m_purchaseParties});
}

QCoro::Task<> PartyCubit::createParty(PartyInput input)
{
    emitState(PartyLoading{});
    QPointer guard(this);
    // Stays false for a reply that reports failure and for a thrown ApiError alike, so both end in
    // the same PartyError.
    bool created = false;
    try {
        const ApiResponse reply = co_await PartyService::createParty(std::move(input));
        created = reply.succeeded();
    } catch (const ApiError &error) {
        qWarning().noquote() << "Creating the party failed:" << error.what();
    }
    if (!guard)
        co_return;
    if (created)
        emitState(PartySuccess{});
    else
        emitState(PartyError{QStringLiteral("Error creating party")});
}

QCoro::Task<> PartyCubit::updateParty(PartyInput input)
{
    QPointer guard(this);
    const ApiResponse reply = co_await PartyService::updateParty(std::move(input));
    if (!guard)
        co_return;
    if (reply.succeeded())
        emitState(PartySuccess{});
    else
        emitState(PartyError{QStringLiteral("Error updating party")});
}

QCoro::Task<> PartyCubit::deleteParty(Party party)
{
    QPointer guard(this);
    const ApiResponse reply = co_await PartyService::deleteParty(std::move(party));
    if (!guard)
        co_return;
    if (!reply.succeeded()) {
        emitState(PartyError{QStringLiteral("Error deleting party")});
        co_return;
    }
    // A successful delete has no state of its own: listeners see PartyLoading, then the fresh
    // lists or the load's error.
    co_await getInitialCreditParties();
}
