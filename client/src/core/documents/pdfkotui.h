#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include <QCoro/QCoroTask>

#include "core/documents/rollformat.h"
#include "core/models/user.h"
#include "core/support/json.h"

// What a kitchen ticket prints, in the order of the builders' arguments.
struct KotInput
{
    QDateTime moment;
    QStringList header; // the heading pair, "Item" and "Qty"
    std::vector<Json> rows; // maps with "name" and "qty", printed in their text form
    QString tableNo;
    User user;
};

// The kitchen ticket on one page as tall as its content.
QByteArray kotPdf(const KotInput &input, RollWidth width, const QString &fontFamily);

// The kitchen order tickets for thermal rolls. Each writes "KOT.pdf" in the
// documents folder and asks the desktop to open it; font, folder and write
// failures throw DocumentError, so the caller does not record the print.
class PdfKotUI
{
public:
    static QCoro::Task<> generate80mmKot(QDateTime moment, QStringList header, std::vector<Json> rows, QString tableNo,
                                         User user);
    static QCoro::Task<> generate57mmKot(QDateTime moment, QStringList header, std::vector<Json> rows, QString tableNo,
                                         User user);

private:
    static QCoro::Task<> generate(KotInput input, RollWidth width);
};
