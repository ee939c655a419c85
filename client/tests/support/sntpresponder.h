#pragma once

#include <chrono>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUdpSocket>

// A network-time server on loopback for tests: answers each request with
// the local clock moved by a chosen offset, or stays silent, or answers
// with a packet a client must not take.
class SntpResponder : public QObject
{
public:
    enum class Reply {
        Answer,
        Silent,
        Short, // fewer than 48 bytes
        WrongOriginate, // does not echo the request's transmit time
        ClientMode, // mode 3 instead of 4
        ZeroStratum, // a kiss-of-death packet
        Unsynchronised, // leap indicator 3
        ForgedThenAnswer, // a wrong-originate packet, then the true answer
    };

    explicit SntpResponder(const QHostAddress &address = QHostAddress::LocalHost);

    bool isListening() const { return m_socket.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return m_socket.localPort(); }
    // The setting's form: "127.0.0.1:<port>" or "[::1]:<port>".
    QString server() const;

    void setReply(Reply reply) { m_reply = reply; }
    void setOffset(std::chrono::milliseconds offset) { m_offset = offset; }

    QList<QByteArray> requests() const { return m_requests; }

private:
    void answer();
    QByteArray packetFor(const QByteArray &request, bool forged) const;

    QUdpSocket m_socket;
    Reply m_reply = Reply::Answer;
    std::chrono::milliseconds m_offset{0};
    QList<QByteArray> m_requests;
};

// "127.0.0.1:<port>" of a port nobody answers on, so nothing in a test asks
// a server on the internet for the time.
QString unansweredNetworkTimeServer();

// Points the process's network-time setting at such a port.
void keepNetworkTimeOffline();
