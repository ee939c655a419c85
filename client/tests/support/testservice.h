#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

#include "core/models/product.h"
#include "faultproxy.h"
#include "isolatedsettings.h"
#include "service.h"
#include "store/accountstore.h"

class RecordingNavigatorContext;

// A request as the service received it.
struct RecordedRequest
{
    QByteArray method;
    QString path; // below "/api/v1", e.g. "/me"
    QByteArray rawPath; // the whole path as sent, still percent-encoded
    QByteArray query; // raw, without '?'
    bool hasQuery = false;
    QList<QByteArray> cookieHeaders;
    QByteArray contentType;
    QByteArray idempotencyKey; // the "Idempotency-Key" header, empty without one
    QByteArray body;
};

// Makes chosen paths answer a chosen status and body, or hang, and records
// every request that reaches the service.
class FaultLayer
{
public:
    // `path` is below "/api/v1"; an empty method matches any.
    void respond(const QString &path, int status, const QByteArray &body, const QByteArray &method = {},
                 const QByteArray &contentType = "application/json");
    // Like respond(), for the next `times` matching requests only; later ones go on as before.
    void respondTimes(const QString &path, int times, int status, const QByteArray &body, const QByteArray &method = {},
                      const QByteArray &contentType = "application/json");
    void hang(const QString &path, const QByteArray &method = {});
    // The next `times` matching requests reach the service, which stores what
    // they ask for, but their replies are lost: the client waits until its
    // receive timeout as if the connection had died.
    void storeThenDrop(const QString &path, const QByteArray &method, int times = 1);
    // The next `times` matching requests reach the service, which stores what
    // they ask for and answers; the connection is closed before any byte of the
    // answer comes back, as a kept-alive connection breaks. The client's network
    // layer then sends the same request again on a new connection.
    void dropReply(const QString &path, const QByteArray &method, int times = 1);
    // Runs `action` on the test's thread when the next matching request
    // arrives, before it is answered: a test can act while the client waits.
    void whenRequested(const QString &path, const QByteArray &method, std::function<void()> action);
    // How many requests storeThenDrop() has handed on and the service has answered.
    int droppedReplies() const { return m_droppedReplies; }
    void clearFaults();
    void clearRecorded();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QString &path) const;

    svctest::FaultReply handle(const svc::IncomingRequest &request);
    void setServiceOrigin(const QUrl &origin) { m_origin = origin; }

    FaultLayer();
    ~FaultLayer();

private:
    struct Fault
    {
        QString path;
        QByteArray method;
        svctest::FaultReply reply;
        int remaining = -1; // -1: for every matching request
        bool handOn = false; // storeThenDrop: the service still answers, to nobody
    };
    void handOn(const svc::IncomingRequest &request);

    struct Watch
    {
        QString path;
        QByteArray method;
        std::function<void()> action;
    };

    QList<Fault> m_faults;
    QList<Watch> m_watches;
    QList<RecordedRequest> m_requests;
    QUrl m_origin;
    std::unique_ptr<QNetworkAccessManager> m_network;
    int m_droppedReplies = 0;
};

// The service's store as suites reach it: accounts looked up and changed through
// the service's account store, and the store itself where a seeder takes one.
class TestStoreAccess
{
public:
    explicit TestStoreAccess(svc::Store &store)
        : m_store(store)
    {}

    std::optional<svc::Account> accountByEmail(const QString &email) const;
    void updatePassword(const QString &accountId, const QString &newPassword);
    operator svc::Store &() const { return m_store; }

private:
    svc::Store &m_store;
};

// The service in the test process, as suites reach into it.
class TestServiceAccess
{
public:
    explicit TestServiceAccess(svc::Service &service)
        : m_service(service)
    {}

    svc::Service &service() const { return m_service; }
    TestStoreAccess store() const { return TestStoreAccess(m_service.store()); }

private:
    svc::Service &m_service;
};

// The real service inside the test process, on 127.0.0.1 with a fresh
// in-memory database, and the client's HTTP session pointed at it with a
// cookie jar of its own.
class TestService
{
public:
    TestService();
    // A shop in the given time zone (the service's --time-zone).
    explicit TestService(const QTimeZone &shopZone);
    ~TestService();

    bool isRunning() const { return m_port != 0; }
    QString errorText() const { return m_error; }
    QUrl origin() const;
    TestServiceAccess service() { return TestServiceAccess(*m_service); }
    FaultLayer &faults() { return m_faults; }
    QString cookieDirectory() const { return m_cookieDir; }

    // A business account made through the service's own store; gives its id.
    QString createAccount(const QString &email, const QString &password,
                          const QString &businessName = QStringLiteral("Test Store"),
                          const QString &name = QStringLiteral("Test Owner"), const QString &subUserOf = {});

    // A product of the business in the service's catalogue, under the product's
    // own id, as the product form would have stored it: for a held line or a
    // document that names a product the test made up.
    void addProduct(const QString &businessId, const Product &product);

    // Resets the client's process-wide session: empty chain, a fresh jar folder.
    void resetClientSession();

    // Waits until the service has seen what the client sent so far: a request of
    // its own goes through the client after them and comes back (the fault layer
    // answers it and does not record it), the event loop running meanwhile. For a
    // check that nothing was sent or nothing more happened, in place of waiting
    // for a while.
    void settle();

private:
    // Suites run side by side: each gets a key-value store of its own.
    IsolatedSettings m_settings;
    std::unique_ptr<svc::Service> m_service;
    FaultLayer m_faults;
    // In front of the service: the client talks to the service through it.
    std::unique_ptr<svctest::FaultProxy> m_proxy;
    // Not made until the client's jar makes it; kept until the process ends.
    QString m_cookieDir;
    quint16 m_port = 0; // the proxy's
    QString m_error;
};
