#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/kot/kot.h"
#include "core/support/json.h"

// The two kitchen-ticket rolls.
enum class KotSize { mm57, mm80 };

// The stored ticket size ("57mm" or "80mm"); none for any other text or none.
std::optional<KotSize> kotSizeFromText(const std::optional<QString> &text);
QString kotSizeText(KotSize size);

// The name of the entry that marks a print.
inline const QString kPrintedEntryName = QStringLiteral("Printed");

// The ticket rows {"name", "qty"} of the entries after the last print: the
// entries walked from the newest back to the last "Printed", summed by name
// with the service's number types kept (whole stays whole), rows in the order
// the walk first meets their names, every row of 0 or less left out. Throws
// ModelReadError when `items` is no list of objects with a numeric "quantity".
std::vector<Json> netKotEntries(const Json &items);

// netKotEntries over the stored ticket of `kotId`. The ticket must read as a
// whole; a failed request throws ApiError, a ticket that does not read
// ModelReadError.
QCoro::Task<std::vector<Json>> getKotData(QString kotId);

// Prints the ticket of the entries since the last print on the roll of
// `size`, with `tableNo` as its table and the shop profile of "/me" (the
// empty profile when that cannot be read), then records the print with one
// "Printed" entry, placed right after the entries printed: what another till
// appended while the ticket was laid out comes after it, for the next print.
// A ticket that cannot be read or built throws and records nothing, so the
// next print covers the same entries; a failed record throws KotRecordError
// once the ticket was printed.
QCoro::Task<> printKot(QString kotId, KotSize size, QString tableNo);

// The ticket was printed but its "Printed" entry could not be appended.
class KotRecordError : public std::runtime_error
{
public:
    explicit KotRecordError(const QString &reason);
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// A history row's text: " KOT Printed at" for a print, else
// "name x quantity" with the quantity as a decimal ("Naan x -1.0").
QString kotEntryText(const Item &entry);
bool isPrintedEntry(const Item &entry);

// The date-time label of a history row on the shop's clock (a UTC time is
// shown in local time): "5.3.2024 | 2:07 PM", "14.12.2026 | 12:05 AM".
QString currentdate(const QDateTime &dateTime);
