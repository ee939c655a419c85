/*
 * Gathers written bytes in one buffer and passes it to the sink once it reaches kPieceBytes.
 */
#include "http/bodywriter.h"

namespace svc {

BodyWriter::BodyWriter(Sink sink)
    : m_sink(std::move(sink))
{
    m_piece.reserve(kPieceBytes + kPieceBytes / 4);
}

void BodyWriter::write(QByteArrayView bytes)
{
    m_piece.append(bytes);
    if (m_piece.size() >= kPieceBytes)
        handOn();
}

void BodyWriter::write(char byte)
{
    m_piece.append(byte);
    if (m_piece.size() >= kPieceBytes)
        handOn();
}

QByteArray BodyWriter::takeRest()
{
    QByteArray rest;
    rest.swap(m_piece);
    return rest;
}

void BodyWriter::handOn()
{
    // The buffer is swapped out and the flag set before the sink runs, so a throwing sink leaves
    // no piece behind.
    QByteArray piece;
    piece.swap(m_piece);
    m_piece.reserve(kPieceBytes + kPieceBytes / 4);
    m_handedOn = true;
    m_sink(std::move(piece));
}

} // namespace svc
