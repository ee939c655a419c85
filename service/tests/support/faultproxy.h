#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include "http/incomingrequest.h"
#include "http/requestframe.h"

namespace svctest {

// What the fault proxy does with one request.
struct FaultReply
{
    // DropReply: the request reaches the service, which answers it, and the
    // connection is closed before any byte of that answer goes back.
    enum class Kind { Pass, Respond, Hang, DropReply };
    Kind kind = Kind::Pass;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

using FaultRule = std::function<FaultReply(const svc::IncomingRequest &)>;

// A loopback proxy in front of a service, on the thread that makes it (which runs
// a Qt event loop): each request is read with the service's own framing and shown
// to the rule, which passes it on, answers it in the service's place, leaves
// it unanswered with its connection open until the client gives up, or passes it
// on and closes the connection once the service answers, the answer lost. Replies of
// the service go back byte for byte as they come.
class FaultProxy : public QObject
{
    Q_OBJECT

public:
    FaultProxy(quint16 servicePort, svc::FrameLimits limits, QObject *parent = nullptr);
    ~FaultProxy() override;

    // The port listened on (127.0.0.1), or 0 when none could be had.
    quint16 port() const;
    // No rule: every request is passed on.
    void setRule(FaultRule rule);

private:
    class Connection;
    friend class Connection;

    void accept();

    quint16 m_servicePort;
    svc::FrameLimits m_limits;
    QTcpServer m_server;
    std::shared_ptr<FaultRule> m_rule;
};

} // namespace svctest
