/*
 * Sends finished documents to the services and turns each result into a checkout state. A store
 * method emits CheckoutLoading and passes its request to store(), which awaits it, sorts the
 * failures and settles, or leaves a taken number to the caller. Counter reads go through
 * readCounter() and settle only when they fail. The last refusal and stored number are kept in
 * members that the next store clears, so a caller must read them before it stores again. The
 * container may be destroyed during an await, so members are touched afterwards only behind a
 * QPointer check.
 */
#include "core/checkout/checkoutcubit.h"

#include <cmath>
#include <exception>
#include <limits>

#include <QDebug>
#include <QPointer>

#include "core/checkout/documentservices.h"
#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"

namespace {

const QString kNotSaved = QStringLiteral("Could not save the order: %1.");

// Picks the request, the reply key and the failure message together; a new value needs a case in
// all three switches below.
enum class Counter { Sales, Purchases, Estimates };

const char *counterKey(Counter counter)
{
    switch (counter) {
    case Counter::Sales:
        return "numSales";
    case Counter::Purchases:
        return "numPurchases";
    case Counter::Estimates:
        return "numEstimates";
    }
    return "";
}

QString counterMissingMessage(Counter counter)
{
    switch (counter) {
    case Counter::Sales:
        return QStringLiteral("The service sent no invoice number. Try again.");
    case Counter::Purchases:
        return QStringLiteral("The service sent no purchase number. Try again.");
    case Counter::Estimates:
        return QStringLiteral("The service sent no estimate number. Try again.");
    }
    return {};
}

// Catches nothing: a failed request throws through to readCounter().
QCoro::Task<Json> counterBody(Counter counter)
{
    switch (counter) {
    case Counter::Sales:
        co_return co_await SalesService::getNumberOfSales();
    case Counter::Purchases:
        co_return co_await PurchaseService::getNumberOfPurchases();
    case Counter::Estimates:
        co_return co_await EstimateService::getNumberOfEstimates();
    }
    co_return Json();
}

// The counter as a whole number; the next document takes it plus one, so
// the largest value has no successor and counts as none.
std::optional<qint64> wholeCounter(const Json &body, const char *key)
{
    // A body that is not an object also gives end() here, so it counts as having no counter.
    const auto member = body.find(key);
    if (member == body.end())
        return std::nullopt;
    if (member->is_number_integer()) {
        // Checked while still unsigned: 9223372036854775808 would turn negative as a qint64 and
        // pass for a counter.
        if (member->is_number_unsigned() && member->get<quint64>() >= quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        const qint64 value = member->get<qint64>();
        // Covers a number held as signed, which skips the check above.
        if (value == std::numeric_limits<qint64>::max())
            return std::nullopt;
        return value;
    }
    if (member->is_number_float()) {
        // 41.0 is still the whole number 41; 41.5 is no counter.
        const double value = member->get<double>();
        // Below this each whole number has its own double. 9007199254740993 would be read as
        // 9007199254740992, so the limit itself is refused as well.
        constexpr double kLargestExact = 9007199254740992.0; // 2^53
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < kLargestExact)
            return qint64(value);
    }
    return std::nullopt;
}

// Holds a value, or a message to show, or neither when the request failed and the service's
// message is already on screen.
struct CounterReading
{
    std::optional<qint64> value;
    std::optional<QString> message; // for a failure the service did not report
};

// Turns failures into a reading without a value, so the callers need no try block of their own.
QCoro::Task<CounterReading> readCounter(Counter counter)
{
    CounterReading reading;
    try {
        const Json body = co_await counterBody(counter);
        reading.value = wholeCounter(body, counterKey(counter));
        if (!reading.value) {
            qWarning().noquote() << "checkout: the counter reply holds no whole number under" << counterKey(counter);
            reading.message = counterMissingMessage(counter);
        }
    } catch (const ApiError &error) {
        // The error interceptor has shown the service's message already.
        qInfo().noquote() << "checkout: the counter was not read:" << error.what();
    } catch (const std::exception &error) {
        qWarning().noquote() << "checkout: the counter reply could not be read:" << error.what();
        reading.message = counterMissingMessage(counter);
    }
    co_return reading;
}

// The service's reply to a document whose number another till stored first:
// 409 naming the number's key.
bool isNumberTaken(const ApiError &error)
{
    // An error may come without a reply, so that is tested before the body is read. A 409 whose
    // numberTaken is missing or is not a string, such as 7, stays an ordinary refusal.
    if (error.statusCode() != 409 || !error.reply() || !error.reply()->isJson)
        return false;
    const Json &body = error.reply()->data;
    return body.is_object() && body.contains("numberTaken") && body.at("numberTaken").is_string();
}

// The conversion sends no lines: the estimate must hold the current ones first.
QCoro::Task<ApiResponse> updateThenConvert(Order order, QString invoiceNum, DocumentKey key)
{
    // The update gets a copy because the order is moved into the conversion next. If the update
    // throws, the conversion is never sent.
    co_await EstimateService::updateEstimateOrder(order);
    co_return co_await EstimateService::convertEstimateToSales(std::move(order), std::move(invoiceNum), std::move(key));
}

// The number of the document a store's reply carries: the sale a conversion
// made, or the document itself.
std::optional<QString> storedNumberOf(const ApiResponse &reply)
{
    if (!reply.isJson || !reply.data.is_object())
        return std::nullopt;
    // The order matters: a reply with both a salesOrder numbered "42" and an estimate numbered "7"
    // gives "42", the sale that the conversion made.
    for (const char *kind : {"salesOrder", "salesReturn", "purchaseOrder", "estimate"}) {
        const auto document = reply.data.find(kind);
        if (document == reply.data.end() || !document->is_object())
            continue;
        for (const char *key : {"invoiceNum", "estimateNum"}) {
            const auto number = document->find(key);
            // An empty or non-text number does not end the search; the next key, then the next
            // kind, is tried.
            if (number != document->end() && number->is_string() && !number->get<std::string>().empty())
                return QString::fromStdString(number->get<std::string>());
        }
    }
    return std::nullopt;
}

} // namespace

CheckoutCubit::CheckoutCubit(QObject *parent)
    : StateCubit(parent)
{}

void CheckoutCubit::loading()
{
    // Nothing here ends the loading state, nor does a counter read that succeeds; it lasts until a
    // store settles or a read fails.
    emitState(CheckoutLoading{});
}

void CheckoutCubit::settle(bool succeeded, const std::optional<QString> &message)
{
    // Both branches are wrapped in CheckoutState because the conditional operator needs one common
    // type.
    emitState(succeeded ? CheckoutState(CheckoutSuccess{}) : CheckoutState(CheckoutError{}));
    // A closed container's screen is gone: its message would land on another page.
    if (message && !isClosed())
        Q_EMIT failureMessage(*message);
}

// Starts as NotStored, so a handler that sets only a message, or nothing, still settles as a
// failure.
struct CheckoutCubit::Outcome
{
    StoreResult result = StoreResult::NotStored;
    std::optional<QString> message; // to show when settling
};

QCoro::Task<StoreResult> CheckoutCubit::store(QCoro::Task<ApiResponse> request, TakenNumber onTaken)
{
    // Becomes null if the container is destroyed during the await. The result is still returned
    // then, but no member is touched.
    QPointer guard(this);
    // Cleared before the await, so that refusedCounter() and storedNumber() cannot answer for an
    // earlier document.
    m_refusal = Json();
    m_storedNumber.reset();
    Outcome outcome;
    try {
        const ApiResponse reply = co_await std::move(request);
        // Set before the number is looked for: a reply that names no number still means the
        // document was stored.
        outcome.result = StoreResult::Stored;
        if (guard)
            m_storedNumber = storedNumberOf(reply);
    } catch (const ApiError &error) {
        qInfo().noquote() << "checkout: the service refused the document:" << error.what();
        // The error interceptor leaves a taken number to the checkout, which may number it again.
        if (isNumberTaken(error)) {
            // Returns without settling, so the state stays CheckoutLoading until the caller stores
            // again or ends it another way.
            if (onTaken == TakenNumber::LeaveToCaller) {
                if (guard)
                    m_refusal = error.reply()->data;
                co_return StoreResult::NumberTaken;
            }
            // Nobody has shown this message yet, unlike that of other service errors, which
            // therefore settle without one.
            outcome.message = error.serviceMessage();
        }
    } catch (const ModelReadError &error) {
        qWarning().noquote() << "checkout: the service's reply could not be read:" << error.what();
        outcome.message = kNotSaved.arg(QStringLiteral("the service's reply could not be read"));
    } catch (const std::exception &error) {
        const QString reason = QString::fromUtf8(error.what());
        qWarning().noquote() << "checkout: the document was not stored:" << reason;
        outcome.message = kNotSaved.arg(reason);
    }
    if (guard)
        settle(outcome.result == StoreResult::Stored, outcome.message);
    co_return outcome.result;
}

QCoro::Task<StoreResult> CheckoutCubit::createSalesOrder(Order order, QString invoiceNum, TakenNumber onTaken,
                                                         DocumentKey key)
{
    // Emitted before the request is made, so the screen is already loading when the request
    // starts.
    emitState(CheckoutLoading{});
    co_return co_await store(SalesService::createSalesOrder(std::move(order), std::move(invoiceNum), std::move(key)),
                             onTaken);
}

// Has no TakenNumber choice: a taken number settles as an error, and the caller never gets
// NumberTaken.
QCoro::Task<StoreResult> CheckoutCubit::createSalesReturn(Order order, QString invoiceNum, QString grandTotal,
                                                          DocumentKey key)
{
    emitState(CheckoutLoading{});
    auto request = SalesReturnService::createSalesReturnOrder(std::move(order), std::move(invoiceNum),
                                                              std::move(grandTotal), std::move(key));
    co_return co_await store(std::move(request), TakenNumber::Settle);
}

QCoro::Task<StoreResult> CheckoutCubit::createPurchaseOrder(Order order, QString invoiceNum, TakenNumber onTaken,
                                                            DocumentKey key)
{
    emitState(CheckoutLoading{});
    co_return co_await store(
        PurchaseService::createPurchaseOrder(std::move(order), std::move(invoiceNum), std::move(key)), onTaken);
}

QCoro::Task<StoreResult> CheckoutCubit::createEstimateOrder(Order order, QString estimateNum, TakenNumber onTaken,
                                                            DocumentKey key)
{
    emitState(CheckoutLoading{});
    co_return co_await store(
        EstimateService::createEstimateOrder(std::move(order), std::move(estimateNum), std::move(key)), onTaken);
}

// Takes no number or key, as the estimate already exists.
QCoro::Task<StoreResult> CheckoutCubit::updateEstimateOrder(Order order)
{
    emitState(CheckoutLoading{});
    co_return co_await store(EstimateService::updateEstimateOrder(std::move(order)), TakenNumber::Settle);
}

// Update and conversion run as one request with one outcome, so a failed update settles just like
// a failed conversion. A caller that retries with a new number sends the update again too.
QCoro::Task<StoreResult> CheckoutCubit::convertEstimateToSales(Order order, QString invoiceNum, TakenNumber onTaken,
                                                               DocumentKey key)
{
    emitState(CheckoutLoading{});
    co_return co_await store(updateThenConvert(std::move(order), std::move(invoiceNum), std::move(key)), onTaken);
}

QCoro::Task<std::optional<qint64>> CheckoutCubit::getSalesNum()
{
    QPointer guard(this);
    const CounterReading reading = co_await readCounter(Counter::Sales);
    // None can also mean that the container is gone, in which case no state was emitted.
    if (!guard)
        co_return std::nullopt;
    // The message is empty when the service's own was already shown; CheckoutError is emitted
    // either way.
    if (!reading.value)
        settle(false, reading.message);
    co_return reading.value;
}

QCoro::Task<std::optional<qint64>> CheckoutCubit::getPurchasesNum()
{
    QPointer guard(this);
    const CounterReading reading = co_await readCounter(Counter::Purchases);
    if (!guard)
        co_return std::nullopt;
    // As for sales, success leaves the state alone, so the store that follows carries the loading
    // on.
    if (!reading.value)
        settle(false, reading.message);
    co_return reading.value;
}

QCoro::Task<std::optional<qint64>> CheckoutCubit::getEstimateNum()
{
    QPointer guard(this);
    const CounterReading reading = co_await readCounter(Counter::Estimates);
    if (!guard)
        co_return std::nullopt;
    if (!reading.value)
        settle(false, reading.message);
    co_return reading.value;
}

// Follows the same whole-number rules as a counter reply: a refusal with "numSales": 41 gives 41,
// so the next number to try is 42. After any other outcome m_refusal is null and the result is
// none.
std::optional<qint64> CheckoutCubit::refusedCounter(const char *key) const
{
    return m_refusal.is_object() ? wholeCounter(m_refusal, key) : std::nullopt;
}
