/*
 * Turns user and order fields into the plain text that documents print. The address is cut at its
 * commas and cleaned piece by piece; the A4 form starts from the receipt's lines and trims them
 * further. Missing values become empty text or an empty list, so callers need no checks of their
 * own.
 */
#include "core/documents/documenttexts.h"

#include "core/support/numbertext.h"

namespace {

QStringList addressPieces(const User &user)
{
    if (user.address.is_null())
        return {};
    // mid() accepts fewer than four pieces; later ones are dropped. A comma inside a value splits
    // it as well.
    return user.addressText().split(QLatin1Char(',')).mid(0, 4);
}

QString withoutAll(QString text, const QStringList &removed)
{
    for (const QString &piece : removed)
        text.remove(piece);
    return text;
}

} // namespace

QStringList receiptAddressLines(const User &user)
{
    // Removed wherever they occur in a piece, in this order: "{city: Pune" loses the brace, then
    // the label, and becomes " Pune" with its blank.
    static const QStringList removed = {
        QStringLiteral("{"),     QStringLiteral("}"),      QStringLiteral("["),
        QStringLiteral("]"),     QStringLiteral(","),      QStringLiteral("locality:"),
        QStringLiteral("city:"), QStringLiteral("state:"), QStringLiteral("country:"),
    };
    QStringList lines = addressPieces(user);
    for (QString &line : lines)
        line = withoutAll(line, removed);
    return lines;
}

QStringList a4AddressLines(const User &user)
{
    // A piece is a place name: "New Delhi" and "Maharashtra 411001" keep their blanks.
    QStringList lines;
    for (const QString &piece : receiptAddressLines(user)) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QString paddedTo30(const QString &text)
{
    // Thirty blanks are enough for an empty text, so the result has exactly 30 characters: "Tea"
    // gets 27 blanks, and a longer text loses its end.
    return QString(text + QString(30, QLatin1Char(' '))).left(30);
}

QString phoneText(const User &user)
{
    return user.phoneNumber ? integerText(*user.phoneNumber) : QString();
}

QString textOrEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}
