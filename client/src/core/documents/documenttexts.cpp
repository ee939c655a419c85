#include "core/documents/documenttexts.h"

#include "core/support/numbertext.h"

namespace {

QStringList addressPieces(const User &user)
{
    if (user.address.is_null())
        return {};
    return user.addressText().split(QLatin1Char(',')).mid(0, 4);
}

QString withoutAll(QString text, const QStringList &removed)
{
    for (const QString &piece : removed)
        text.remove(piece);
    return text;
}

} // namespace

QStringList a4AddressLines(const User &user)
{
    QStringList lines = addressPieces(user);
    const QString blank = QStringLiteral(" ");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0)
            lines[i] = withoutAll(lines[i], {QStringLiteral("{")});
        else if (i < 3)
            lines[i] = withoutAll(lines[i], {blank});
        else
            lines[i] = withoutAll(lines[i], {QStringLiteral("}"), blank});
    }
    return lines;
}

QStringList receiptAddressLines(const User &user)
{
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

QString paddedTo30(const QString &text)
{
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
