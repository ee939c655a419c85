#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "servicefixture.h"

namespace svctest {

// A shop with one of every record, for feeding the service raw request bytes the
// way a connection hands them over (framing, JSON, each endpoint's body rules).
//
// Seed requests name the shop's records by stand-ins that a request can carry
// as they are: "@TOKEN@" (the owner's), "@CASHIERTOKEN@" and
// "@SUBTOKEN@" (a cashier's) in the Cookie header, "@ORDERINGKEY@"
// in X-Ordering-Key, and fixed 24-digit ids ("feedfeedfeedfeedfeed0001" the
// first product, ...0002 a customer, ...0003 a supplier, ...0004 an expense,
// ...0005 the business, ...0006 an estimate, ...0007 a QR order, ...0008 an
// online order, ...0009 a ledger entry, ...000a a second product), which are as
// long as the real ids so a body's Content-Length stays right.
class FuzzShop
{
public:
    FuzzShop();

    bool isReady() const { return m_ready; }
    ServiceFixture &fixture() { return *m_fixture; }

    // The request with the stand-ins replaced by this shop's own values.
    QByteArray withShopValues(QByteArray request) const;

    struct Outcome
    {
        bool complete = false; // false: the bytes end before the request does
        int status = 0;
        QByteArray body;
    };
    Outcome feed(const QByteArray &request) const;

    // What is wrong with the service's answer to a request, if anything: an
    // internal error, a status out of range, a reply that is not a JSON object,
    // or a refusal without a "message".
    static std::optional<QString> problemWith(const Outcome &outcome);

private:
    bool setUp();
    QString created(const QByteArray &path, const Json &body, const char *key = nullptr);

    std::unique_ptr<ServiceFixture> m_fixture;
    Credentials m_owner;
    Credentials m_cashier;
    QByteArray m_orderingKey;
    QList<QPair<QByteArray, QByteArray>> m_ids; // stand-in, real id
    bool m_ready = false;
};

// The seed requests of service/tests/fuzz/corpus, by file name.
QList<QPair<QString, QByteArray>> fuzzCorpus();

} // namespace svctest
