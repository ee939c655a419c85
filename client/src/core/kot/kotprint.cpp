#include "core/kot/kotprint.h"

#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <cstdint>

#include "core/documents/documenterror.h"
#include "core/documents/pdfkotui.h"
#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/models/user.h"
#include "core/net/apierror.h"
#include "core/kot/kotservice.h"
#include "core/session/userservice.h"
#include "core/support/numbertext.h"

namespace {

// Sums two service numbers: two whole numbers stay whole, anything else is a decimal.
Json addQuantities(const Json &sum, const Json &quantity)
{
    if (sum.is_number_integer() && quantity.is_number_integer())
        return sum.get<std::int64_t>() + quantity.get<std::int64_t>();
    return sum.get<double>() + quantity.get<double>();
}

bool isPositive(const Json &quantity)
{
    return quantity.is_number_integer() ? quantity.get<std::int64_t>() > 0 : quantity.get<double>() > 0;
}

// The shop profile of the ticket; a profile that cannot be read leaves it empty.
QCoro::Task<User> shopProfile()
{
    try {
        const ApiResponse reply = co_await UserService::me();
        if (reply.statusOrBadRequest() < 300 && reply.data.is_object() && reply.data.contains("user"))
            co_return User::fromMap(reply.data.at("user"));
        qInfo() << "Kitchen ticket: no profile in the reply of /me, status" << reply.statusOrBadRequest();
    } catch (const ApiError &error) {
        qInfo().noquote() << "Kitchen ticket: the profile could not be read:" << error.description();
    } catch (const ModelReadError &error) {
        qWarning().noquote() << "Kitchen ticket: the profile does not read:" << error.what();
    }
    co_return User{};
}

} // namespace

std::optional<KotSize> kotSizeFromText(const std::optional<QString> &text)
{
    if (text == QLatin1String("57mm"))
        return KotSize::mm57;
    if (text == QLatin1String("80mm"))
        return KotSize::mm80;
    return std::nullopt;
}

QString kotSizeText(KotSize size)
{
    return size == KotSize::mm57 ? QStringLiteral("57mm") : QStringLiteral("80mm");
}

std::vector<Json> netKotEntries(const Json &items)
{
    if (!items.is_array())
        throw ModelReadError(QStringLiteral("item"), QStringLiteral("a list is required"));
    std::vector<Json> rows;
    for (auto entry = items.rbegin(); entry != items.rend(); ++entry) {
        const auto index = static_cast<std::size_t>(std::distance(entry, items.rend()) - 1);
        const QString key = QStringLiteral("item[%1]").arg(index);
        if (!entry->is_object())
            throw ModelReadError(key, QStringLiteral("an object is required"));
        if (!entry->contains("quantity") || !entry->at("quantity").is_number())
            throw ModelReadError(key + QStringLiteral(".quantity"), QStringLiteral("a number is required"));
        // The raw name, as the service keeps it; rows are matched on it.
        const Json name = entry->value("name", Json());
        // The marker is known by its name alone; it and everything before it are printed already.
        if (name.is_string() && name.get_ref<const std::string &>() == toStdString(kPrintedEntryName))
            break;
        const Json &quantity = entry->at("quantity");
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Json &r) { return r.at("name") == name; });
        if (row != rows.end())
            (*row)["qty"] = addQuantities(row->at("qty"), quantity);
        else
            rows.push_back(Json{{"name", name}, {"qty", quantity}});
    }
    // Decreases only cancel earlier additions of the same product; they are never printed as such.
    std::erase_if(rows, [](const Json &row) { return !isPositive(row.at("qty")); });
    return rows;
}

namespace {

// The rows since the last print and the ticket's revision they were read at.
struct KotRows
{
    std::vector<Json> rows;
    std::optional<qint64> revision;
};

QCoro::Task<KotRows> readKotRows(QString kotId)
{
    const KotRead read = co_await KOTService::readKot(std::move(kotId));
    if (!read.body.contains("kot"))
        throw ModelReadError(QStringLiteral("kot"), QStringLiteral("missing"));
    const Json &ticket = read.body.at("kot");
    // The whole ticket must read before any of it is printed.
    ReadFields::nested(QStringLiteral("kot"), [&] { return Kot::fromMap(ticket); });
    co_return KotRows{netKotEntries(ticket.at("item")), read.revision};
}

} // namespace

QCoro::Task<std::vector<Json>> getKotData(QString kotId)
{
    KotRows read = co_await readKotRows(std::move(kotId));
    co_return std::move(read.rows);
}

KotRecordError::KotRecordError(const QString &reason)
    : std::runtime_error(reason.toStdString())
    , m_reason(reason)
{}

QCoro::Task<> printKot(QString kotId, KotSize size, QString tableNo)
{
    User profile = co_await shopProfile();
    KotRows read = co_await readKotRows(kotId);
    std::vector<Json> rows = std::move(read.rows);
    const QStringList header{QStringLiteral("Item"), QStringLiteral("Qty")};
    // Kept out of the co_await expression: GCC 12 destroys such temporaries twice.
    QCoro::Task<> build = size == KotSize::mm57
        ? PdfKotUI::generate57mmKot(QDateTime::currentDateTime(), header, std::move(rows), tableNo, std::move(profile))
        : PdfKotUI::generate80mmKot(QDateTime::currentDateTime(), header, std::move(rows), tableNo, std::move(profile));
    co_await std::move(build);

    Kot marker{.kotId = kotId,
               .item = {Item{.name = kPrintedEntryName, .quantity = 0.0, .createdAt = QDateTime::currentDateTime()}}};
    // The marker stands right after the entries just printed, not after those
    // another till appended meanwhile: the next print takes those.
    const KotBatch batch{.key = KOTService::newBatchKey(), .after = read.revision};
    try {
        QCoro::Task<ApiResponse> record = KOTService::updateKot(std::move(marker), batch);
        co_await std::move(record);
    } catch (const ApiError &error) {
        throw KotRecordError(error.serviceMessage().value_or(error.description()));
    }
}

bool isPrintedEntry(const Item &entry)
{
    return entry.name == kPrintedEntryName;
}

QString kotEntryText(const Item &entry)
{
    if (isPrintedEntry(entry))
        return QStringLiteral(" KOT Printed at");
    return entry.name + QStringLiteral(" x ") + plainNumberText(entry.quantity);
}

QString currentdate(const QDateTime &dateTime)
{
    // On the shop's clock, whichever zone the time was written in.
    const QDateTime local = dateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1.%2.%3 | %4:%5 %6")
        .arg(date.day())
        .arg(date.month())
        .arg(date.year())
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}
