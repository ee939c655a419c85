#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayView>

namespace svc {

// Where a handler writes a reply body that is sent while it is written (see
// Reply::streamBody): the bytes are gathered into pieces of about kPieceBytes,
// and each full piece is handed on, so the body is never held whole.
class BodyWriter
{
public:
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    // Takes each full piece; it may block until the piece is on its way, and
    // throws ReplyCut when the reply can no longer be sent.
    using Sink = std::function<void(QByteArray piece)>;

    explicit BodyWriter(Sink sink);

    void write(QByteArrayView bytes);
    void write(char byte);
    // What is written but not yet handed on.
    QByteArray takeRest();
    // Whether a piece has been handed on.
    bool handedOn() const { return m_handedOn; }

private:
    void handOn();

    Sink m_sink;
    QByteArray m_piece;
    bool m_handedOn = false;
};

// The reply cannot be sent any more: its connection is gone or too slow, or the
// service is stopping. Thrown through a handler's body writing to end it.
struct ReplyCut
{};

} // namespace svc
