#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A bare HTTP peer on 127.0.0.1 for what the real service never does: once a
// request's headers are in, it writes `answer` as given and then closes the
// connection, or keeps it open and silent.
class RawHttpServer : public QObject
{
    Q_OBJECT

public:
    enum class Then { Close, StaySilent };

    RawHttpServer(QByteArray answer, Then then, QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    QUrl origin() const;
    // The request heads received so far, each up to its blank line.
    QList<QByteArray> requestHeads() const { return m_heads; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QByteArray m_answer;
    Then m_then;
    QList<QByteArray> m_heads;
};
