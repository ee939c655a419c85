#pragma once

#include <QString>

#include <optional>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

// The signed-in business or sub-user, or the owner embedded in a document.
// An embedded owner carries its business name in `name`, never in
// `businessName`.
struct User
{
    std::optional<QString> email{};
    Json address{}; // as sent (text, object or null); documents print its text form
    std::optional<QString> businessName{};
    std::optional<qint64> phoneNumber{};
    std::optional<QString> id{};
    std::optional<QString> taxFile{};
    std::optional<QString> gstIN{};
    std::optional<QString> dlNum{};
    std::optional<QString> name{};

    // The "user" or "subUser" object of the sign-in and current-user replies.
    static User fromMap(const Json &map);
    static User fromElement(const simdjson::dom::element &map);

    // The owner embedded in a document.
    static User fromMMap(const Json &map);
    static User fromOwnerElement(const simdjson::dom::element &map);

    // The address as documents print it; "null" when none was sent.
    QString addressText() const;
};
