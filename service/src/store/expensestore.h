#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// One expense as stored: its business, the instant of its "date" in UTC
// milliseconds (what lists and reports sort and select by), when the service
// first stored it, and the whole record as the tills read it back.
struct ExpenseRow
{
    QString id;
    QString businessId;
    qint64 dateMs = 0;
    qint64 createdMs = 0;
    Json record;
};

// Expenses of one business at a time: every call takes the business id and
// never reaches another business's rows. Writes run inside the caller's
// WriteTransaction.
class ExpenseStore
{
public:
    explicit ExpenseStore(Store &store);

    QSqlDatabase database() const;

    std::optional<Json> find(const QString &businessId, const QString &id) const;
    // Every expense of the business, the latest date first; of two with one
    // date, the one stored later first.
    QList<Json> newestFirst(const QString &businessId) const;
    // The expenses dated from fromMs to toMs, both included, the earliest date
    // first (then in the order they were stored). One indexed range read.
    QList<Json> inRange(const QString &businessId, qint64 fromMs, qint64 toMs) const;
    // The same records as their stored compact texts, one by one, to be passed on
    // as they are; a broken record throws StoreError.
    void eachTextNewestFirst(const QString &businessId, const std::function<void(QByteArray)> &each) const;
    void eachTextInRange(const QString &businessId, qint64 fromMs, qint64 toMs,
                         const std::function<void(QByteArray)> &each) const;

    void insert(const ExpenseRow &row);
    // False when the business has no expense under the row's id.
    bool replace(const ExpenseRow &row);
    bool remove(const QString &businessId, const QString &id);

    // After the business's newest expense, whichever service stored it (see nextCreatedMs); inside a WriteTransaction.
    qint64 nextCreatedMs(const QString &businessId, qint64 nowMs) const;

private:
    Store &m_store;
};

} // namespace svc
