#pragma once

#include "core/support/json.h"
#include "core/support/jsondocument.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

// One reply of the service: status, decoded body and headers. A body that is
// JSON is decoded into `data`; any other body is kept as text in `data` with
// `isJson` false; an empty body is JSON null. A successful reply asked for as
// a document keeps its JSON body in `document` instead, `data` left null, for
// the readers of long lists.
struct ApiResponse
{
    int statusCode = 0;
    Json data;
    bool isJson = false;
    std::shared_ptr<const JsonDocument> document;
    QByteArray rawBody;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const;

    // For callers that judge a reply's status themselves: a reply without a
    // status counts as 400, and a status of at most 300 is a success.
    int statusOrBadRequest() const;
    bool succeeded() const;
};
