#pragma once

// The yardstick for the client's readers: simdjson's on-demand API alone
// reading the same fields of the same bytes into the same types (QString,
// double, QDateTime), with none of the client's reading rules (text forms,
// key order, refusals). What a reader costs beyond it is the rules' price.
#include <string_view>

#include <QByteArray>
#include <QList>
#include <QString>

#include <simdjson.h>

#include "core/models/order.h"
#include "core/models/product.h"
#include "core/support/datetimetext.h"

namespace bench {

class OnDemandFloor
{
public:
    explicit OnDemandFloor(const QByteArray &bytes)
        : m_padded(bytes.constData(), std::size_t(bytes.size()))
    {}

    std::size_t size() const { return m_padded.size(); }

    // The products of the list under `key`.
    QList<Product> products(std::string_view key) { return listUnder<Product>(key, &OnDemandFloor::product); }

    // The orders, each with its lines and their products, of the list under `key`.
    QList<Order> orders(std::string_view key) { return listUnder<Order>(key, &OnDemandFloor::order); }

    // DOM parse alone: the work every reader starts with.
    bool domParse()
    {
        simdjson::dom::element root;
        return m_domParser.parse(m_padded).get(root) == simdjson::SUCCESS;
    }

private:
    using Value = simdjson::ondemand::value;

    template<typename Model>
    QList<Model> listUnder(std::string_view key, Model (*read)(simdjson::ondemand::object))
    {
        QList<Model> list;
        auto document = m_parser.iterate(m_padded);
        for (auto field : document.get_object()) {
            if (field.unescaped_key().value() != key)
                continue;
            for (auto item : field.value().get_array())
                list.append(read(item.get_object().value()));
        }
        return list;
    }

    static std::optional<QString> text(Value value)
    {
        if (value.is_null())
            return std::nullopt;
        const std::string_view view = value.get_string().value();
        return QString::fromUtf8(view.data(), qsizetype(view.size()));
    }

    static std::optional<double> number(Value value)
    {
        switch (value.type().value()) {
        case simdjson::ondemand::json_type::string:
            return value.get_double_in_string().value();
        case simdjson::ondemand::json_type::number:
            return value.get_double().value();
        default:
            return std::nullopt;
        }
    }

    static Product product(simdjson::ondemand::object object)
    {
        Product p;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key().value();
            Value value = field.value().value();
            if (key == "name")
                p.name = text(value);
            else if (key == "sellingPrice")
                p.sellingPrice = number(value).value_or(0);
            else if (key == "barCode")
                p.barCode = text(value);
            else if (key == "quantity")
                p.quantity = number(value);
            else if (key == "purchasePrice")
                p.purchasePrice = number(value).value_or(0);
            else if (key == "user")
                p.user = text(value);
            else if (key == "image")
                p.image = text(value);
            else if (key == "_id")
                p.id = text(value);
            else if (key == "hsn")
                p.hsn = text(value);
            else if (key == "mrp")
                p.mrp = number(value);
            else if (key == "createdAt")
                p.createdAt = parseIsoDateTime(*text(value));
            else if (key == "__v")
                p.v = value.get_int64().value();
            else if (key == "GSTRate")
                p.gstRate = text(value);
            else if (key == "saleSGST")
                p.saleSGST = text(value);
            else if (key == "saleCGST")
                p.saleCGST = text(value);
            else if (key == "saleIGST")
                p.saleIGST = text(value);
            else if (key == "baseSellingPrice")
                p.baseSellingPrice = text(value);
            else if (key == "purchaseSGST")
                p.purchaseSGST = text(value);
            else if (key == "purchaseCGST")
                p.purchaseCGST = text(value);
            else if (key == "purchaseIGST")
                p.purchaseIGST = text(value);
            else if (key == "basePurchasePrice")
                p.basePurchasePrice = text(value);
            else if (key == "sellerName")
                p.sellerName = text(value);
            else if (key == "batchNumber")
                p.batchNumber = text(value);
            else if (key == "available")
                p.available = value.get_bool().value();
            else if (key == "quantityToBeSold")
                p.quantityToBeSold = number(value);
            else if (key == "expiryDate") {
                if (const auto date = text(value))
                    p.expiryDate = parseLocalDate(date->left(10));
            }
        }
        return p;
    }

    static OrderItemInput line(simdjson::ondemand::object object)
    {
        OrderItemInput l;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key().value();
            Value value = field.value().value();
            if (key == "price")
                l.price = number(value).value_or(0);
            else if (key == "quantity")
                l.quantity = number(value).value_or(0);
            else if (key == "product") {
                if (!value.is_null())
                    l.product = product(value.get_object().value());
            } else if (key == "saleCGST")
                l.saleCGST = text(value).value_or(QString());
            else if (key == "saleSGST")
                l.saleSGST = text(value).value_or(QString());
            else if (key == "baseSellingPrice")
                l.baseSellingPrice = text(value).value_or(QString());
            else if (key == "saleIGST")
                l.saleIGST = text(value).value_or(QString());
            else if (key == "discountAmt")
                l.discountAmt = text(value);
        }
        return l;
    }

    static Order order(simdjson::ondemand::object object)
    {
        Order o;
        for (auto field : object) {
            const std::string_view key = field.unescaped_key().value();
            Value value = field.value().value();
            if (key == "userName")
                o.userName = text(value);
            else if (key == "subUserName")
                o.subUserName = text(value);
            else if (key == "orderReady")
                o.orderReady = value.is_null() ? std::nullopt : std::optional<bool>(value.get_bool().value());
            else if (key == "id")
                o.id = text(value);
            else if (key == "kotId")
                o.kotId = text(value);
            else if (key == "_id")
                o.objectId = text(value);
            else if (key == "orderItems") {
                for (auto item : value.get_array())
                    o.orderItems.append(line(item.get_object().value()));
            } else if (key == "reciverName")
                o.reciverName = text(value);
            else if (key == "businessName")
                o.businessName = text(value);
            else if (key == "businessAddress")
                o.businessAddress = text(value);
            else if (key == "gst")
                o.gst = text(value);
            else if (key == "tableNo")
                o.tableNo = text(value);
            else if (key == "createdAt")
                o.createdAt = parseIsoDateTime(*text(value));
        }
        return o;
    }

    simdjson::padded_string m_padded;
    simdjson::ondemand::parser m_parser;
    simdjson::dom::parser m_domParser;
};

} // namespace bench
