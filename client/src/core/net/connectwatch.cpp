#include "core/net/connectwatch.h"

#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The manager's HTTP/1.1 connections to one origin (Qt 6.4 has no public
// setting for them).
constexpr int kConnectionsPerOrigin = 6;

// The manager shares connections by scheme, host and port.
QString originOf(const QUrl &url)
{
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(defaultPort));
}

} // namespace

struct ConnectWatch::Request
{
    enum class State { Waiting, OnWire, TimedOut, Ended };

    QPointer<QNetworkReply> reply;
    QString origin;
    std::chrono::milliseconds connectTimeout{0};
    // When its connect time last started to run.
    Clock::time_point since;
    State state = State::Waiting;
    std::shared_ptr<bool> timedOut = std::make_shared<bool>(false);

    Clock::time_point deadline() const { return since + connectTimeout; }
};

ConnectWatch::ConnectWatch(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Queued: what the network's thread has already told of the replies
    // (a request sent while this thread was busy) is heard first.
    connect(&m_timer, &QTimer::timeout, this, &ConnectWatch::expire, Qt::QueuedConnection);
}

ConnectWatch::~ConnectWatch() = default;

std::shared_ptr<const bool> ConnectWatch::watch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout)
{
    auto request = std::make_shared<Request>();
    if (reply->isFinished())
        return request->timedOut;
    request->reply = reply;
    request->origin = originOf(reply->url());
    request->connectTimeout = connectTimeout;
    request->since = Clock::now();
    m_origins[request->origin].waiting.append(request);

    // On the wire once the request is out, or the reply has begun.
    const auto onWire = [this, request] { wentOnWire(request); };
    connect(reply, &QNetworkReply::requestSent, this, onWire);
    connect(reply, &QNetworkReply::metaDataChanged, this, onWire);
    connect(reply, &QNetworkReply::uploadProgress, this, [this, request](qint64 sent, qint64) {
        if (sent > 0)
            wentOnWire(request);
    });
    const auto gone = [this, request] { ended(request); };
    connect(reply, &QNetworkReply::finished, this, gone);
    connect(reply, &QObject::destroyed, this, gone);
    rearm();
    return request->timedOut;
}

void ConnectWatch::wentOnWire(const std::shared_ptr<Request> &request)
{
    switch (request->state) {
    case Request::State::Waiting:
        m_origins[request->origin].waiting.removeOne(request);
        break;
    case Request::State::TimedOut:
        // Its connection came up before the abort ran: no connect failure then.
        *request->timedOut = false;
        break;
    case Request::State::OnWire:
    case Request::State::Ended:
        return;
    }
    request->state = Request::State::OnWire;
    ++m_origins[request->origin].onWire;
    rearm();
}

void ConnectWatch::ended(const std::shared_ptr<Request> &request)
{
    const auto state = std::exchange(request->state, Request::State::Ended);
    const auto found = m_origins.find(request->origin);
    if (found == m_origins.end() || state == Request::State::Ended)
        return;
    Origin &origin = *found;
    if (state == Request::State::Waiting) {
        origin.waiting.removeOne(request);
    } else if (state == Request::State::OnWire) {
        const bool wasFull = origin.onWire >= kConnectionsPerOrigin;
        --origin.onWire;
        // A busy connection came free, or is being opened anew: the time of
        // the requests waiting for it starts now.
        if (wasFull && origin.onWire < kConnectionsPerOrigin) {
            const auto now = Clock::now();
            for (const auto &waiting : std::as_const(origin.waiting))
                waiting->since = now;
        }
    }
    if (origin.onWire == 0 && origin.waiting.isEmpty())
        m_origins.erase(found);
    rearm();
}

void ConnectWatch::expire()
{
    const auto now = Clock::now();
    for (Origin &origin : m_origins) {
        if (origin.onWire >= kConnectionsPerOrigin)
            continue;
        const bool due = std::any_of(origin.waiting.cbegin(), origin.waiting.cend(),
                                     [now](const auto &request) { return request->deadline() <= now; });
        if (!due)
            continue;
        for (const auto &request : std::exchange(origin.waiting, {})) {
            request->state = Request::State::TimedOut;
            *request->timedOut = true;
            // Queued: a reply ends inside abort(), and its caller must not
            // resume inside this timer's signal.
            QMetaObject::invokeMethod(
                this,
                [request] {
                    if (request->state == Request::State::TimedOut && request->reply)
                        request->reply->abort();
                },
                Qt::QueuedConnection);
        }
    }
    rearm();
}

void ConnectWatch::rearm()
{
    std::optional<Clock::time_point> next;
    for (const Origin &origin : std::as_const(m_origins)) {
        if (origin.onWire >= kConnectionsPerOrigin)
            continue;
        for (const auto &request : origin.waiting)
            next = next ? std::min(*next, request->deadline()) : request->deadline();
    }
    if (!next) {
        m_timer.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    m_timer.start(std::max(left, std::chrono::milliseconds(0)));
}
