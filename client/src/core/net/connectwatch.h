#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class QNetworkReply;

// The connect timeout the network manager lacks. A request waits in the
// manager's queue until a connection to its origin takes it: one of the (at
// most six) open ones coming free, or one being opened coming up. While fewer
// than six of the origin's requests are on the wire, the manager is opening a
// connection for the queue, and each waiting request's connect time runs;
// while six are, the queue waits for a busy connection that works, and the
// time stands (it starts again once one of them ends). A request that has not
// gone on the wire within its connect time fails, and with it every request
// of the origin still waiting: they wait behind the same attempts. A request
// on the wire is the receive timeout's.
class ConnectWatch : public QObject
{
public:
    explicit ConnectWatch(QObject *parent = nullptr);
    ~ConnectWatch() override;

    // Follows `reply`, just handed to the manager, until it ends. The flag
    // turns true when the watch aborts the reply for its connect time.
    std::shared_ptr<const bool> watch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout);

private:
    struct Request;
    struct Origin
    {
        int onWire = 0;
        QList<std::shared_ptr<Request>> waiting; // in the order sent
    };

    void wentOnWire(const std::shared_ptr<Request> &request);
    void ended(const std::shared_ptr<Request> &request);
    void expire();
    void rearm();

    QHash<QString, Origin> m_origins;
    QTimer m_timer;
};
