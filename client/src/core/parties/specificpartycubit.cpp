/*
 * Loads the ledger of one customer or supplier and changes its entries through the service. The
 * public methods come in pairs that differ only in the supplier flag they pass to a shared private
 * method. After a change the service accepted, reload fetches the entries and the party again and
 * emits them as one state, so the list shown is never patched locally. A QPointer taken before the
 * waits tells whether the cubit still exists afterwards.
 */
#include "core/parties/specificpartycubit.h"

#include <algorithm>
#include <exception>

#include <QDebug>
#include <QPointer>

#include "core/net/apierror.h"
#include "core/support/jsontext.h"
#include "core/support/nulltext.h"

namespace {

const QString kFetchError = QStringLiteral("Error fetching parties");
const QString kUpdateError = QStringLiteral("Error updating party");

// The "message" text of a reply's body, "null" when it has none.
QString messageOf(const ApiResponse &reply)
{
    if (reply.data.is_object() && reply.data.contains("message"))
        return jsonTextForm(reply.data.at("message"));
    return nullText();
}

} // namespace

SpecificPartyCubit::SpecificPartyCubit(QObject *parent)
    : StateCubit(parent)
{}

// Puts the newest entry first. One without a date counts as 0, the start of 1970, and so sinks
// below those dated later; entries with equal times keep the order they came in, because the sort
// is stable.
void SpecificPartyCubit::sort(QList<Order> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Order &a, const Order &b) {
        const qint64 first = a.createdAt ? a.createdAt->toMSecsSinceEpoch() : 0;
        const qint64 second = b.createdAt ? b.createdAt->toMSecsSinceEpoch() : 0;
        return first > second;
    });
}

QCoro::Task<> SpecificPartyCubit::getInitialCreditHistory(QString partyId)
{
    co_await firstLoad(std::move(partyId), false);
}

QCoro::Task<> SpecificPartyCubit::getInitialpurchasedHistory(QString partyId)
{
    co_await firstLoad(std::move(partyId), true);
}

QCoro::Task<> SpecificPartyCubit::firstLoad(QString partyId, bool supplier)
{
    if (m_firstLoadStarted)
        co_return;
    // Set before any wait, so a second call made while the first is still running returns without
    // a request or a new state.
    m_firstLoadStarted = true;
    emitState(SpecificPartyLoading{});
    QPointer guard(this);
    co_await reload(std::move(partyId), supplier);
    // reload returns nothing, so its outcome is read back from the state: a rendered list supplies
    // the party, an error leaves m_partyDetails empty. Once set, the details are not replaced by
    // later reloads.
    if (guard && !m_partyDetails) {
        if (const auto *render = std::get_if<SpecificPartyListRender>(&state()))
            m_partyDetails = render->party;
    }
}

// Fetches the entries first, then the party, and emits only when both are in. If the second
// request fails, the entries already fetched are dropped and listeners get the error.
QCoro::Task<> SpecificPartyCubit::reload(QString partyId, bool supplier)
{
    QPointer guard(this);
    QList<Order> entries;
    Party party;
    try {
        // Two plain awaits: GCC 12 miscompiles co_await inside a conditional expression.
        if (supplier)
            entries = co_await m_service.getpurchaseCreditHistory(partyId);
        else
            entries = co_await m_service.getSalesCreditHistory(partyId);
        // Checked between the requests as well, because m_service is a member and must not be used
        // once the cubit is gone.
        if (!guard)
            co_return;
        if (supplier)
            party = co_await m_service.getCreditPurchaseParty(partyId);
        else
            party = co_await m_service.getCreditSaleParty(partyId);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Loading the ledger failed:" << error.what();
        if (guard)
            emitState(SpecificPartyError{kFetchError});
        co_return;
    }
    if (!guard)
        co_return;
    sort(entries);
    emitState(SpecificPartyListRender{std::move(entries), std::move(party)});
}

QCoro::Task<bool> SpecificPartyCubit::updateCreditHistory(Party entry)
{
    co_return co_await addEntry(std::move(entry), false);
}

QCoro::Task<bool> SpecificPartyCubit::updatepurchaseHistory(Party entry)
{
    co_return co_await addEntry(std::move(entry), true);
}

QCoro::Task<bool> SpecificPartyCubit::addEntry(Party entry, bool supplier)
{
    QPointer guard(this);
    // Copied out before entry is moved into the request, as the reload still needs the id.
    const QString partyId = entry.id.value_or(QString());
    ApiResponse reply;
    if (supplier)
        reply = co_await m_service.updatepurchasedCredit(std::move(entry));
    else
        reply = co_await m_service.updateSalesCredit(std::move(entry));
    // With the cubit gone there is no state to update, but the caller still learns whether the
    // service took the change.
    if (!guard)
        co_return reply.succeeded();
    if (!reply.succeeded()) {
        emitState(SpecificPartyError{kUpdateError});
        co_return false;
    }
    // The result speaks for the change alone: if this reload fails, the state becomes
    // SpecificPartyError and the caller still gets true.
    co_await reload(partyId, supplier);
    co_return true;
}

QCoro::Task<bool> SpecificPartyCubit::updateAmountCustomer(QString entryId, double amount, QString partyId)
{
    co_return co_await changeAmount(std::move(entryId), amount, std::move(partyId), false);
}

QCoro::Task<bool> SpecificPartyCubit::updateAmountSupplier(QString entryId, double amount, QString partyId)
{
    co_return co_await changeAmount(std::move(entryId), amount, std::move(partyId), true);
}

// The entryId picks the entry to change; partyId is not sent with it and serves only the reload.
// An exception from the request is not caught here and reaches the caller with the state
// unchanged.
QCoro::Task<bool> SpecificPartyCubit::changeAmount(QString entryId, double amount, QString partyId, bool supplier)
{
    QPointer guard(this);
    ApiResponse reply;
    if (supplier)
        reply = co_await m_service.updatepurchasedAmount(entryId, amount);
    else
        reply = co_await m_service.updateSaleAmount(entryId, amount);
    if (!guard)
        co_return reply.succeeded();
    if (!reply.succeeded()) {
        emitState(SpecificPartyError{kUpdateError});
        co_return false;
    }
    co_await reload(partyId, supplier);
    co_return true;
}

QCoro::Task<> SpecificPartyCubit::deleteCustomerExpense(QString entryId, QString partyId)
{
    co_await deleteEntry(std::move(entryId), std::move(partyId), false);
}

QCoro::Task<> SpecificPartyCubit::deleteSupplierExpense(QString entryId, QString partyId)
{
    co_await deleteEntry(std::move(entryId), std::move(partyId), true);
}

// Differs from addEntry and changeAmount in two ways: a failure shows the service's own message
// instead of a fixed text, and an ApiError is caught here. The caller gets no result and has to
// follow the state.
QCoro::Task<> SpecificPartyCubit::deleteEntry(QString entryId, QString partyId, bool supplier)
{
    QPointer guard(this);
    try {
        ApiResponse reply;
        if (supplier)
            reply = co_await m_service.deletepurchaseAmount(entryId);
        else
            reply = co_await m_service.deletesaleAmount(entryId);
        if (!guard)
            co_return;
        if (!reply.succeeded()) {
            // Returning without a reload keeps this message as the last state.
            emitState(SpecificPartyError{messageOf(reply)});
            co_return;
        }
    } catch (const ApiError &error) {
        if (!guard)
            co_return;
        // Control runs on past this handler, so listeners see this message first and then whatever
        // the reload emits.
        emitState(SpecificPartyError{textOrNull(error.serviceMessage())});
    }
    co_await reload(partyId, supplier);
}
