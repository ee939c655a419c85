#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

// One expense entry.
struct Expense
{
    std::optional<QString> header{};
    double amount = 0;
    std::optional<QString> description{};
    std::optional<QString> modeOfPayment{}; // "Cash" or "Bank Transfer"
    std::optional<QString> id{};
    QDateTime date{};

    // Throws ModelReadError when the object cannot be read as a whole.
    static Expense fromMap(const Json &map);
    // The same from a value of a reply's document, read in place; fromMap
    // reads a tree held in memory from the document of its wire text.
    static Expense fromElement(const simdjson::dom::element &map);
};
