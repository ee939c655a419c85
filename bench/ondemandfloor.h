#pragma once

// The yardstick for the client's readers, on the same bytes: simdjson's DOM
// parse alone, and its on-demand API walking every field of every listed item
// into plain values (a string's view, a double, a bool), with no model, no text
// built and no reading rule. What a reader costs beyond the DOM parse is its
// own price.
#include <cstdint>
#include <string_view>

#include <QByteArray>

#include <simdjson.h>

namespace bench {

class OnDemandFloor
{
public:
    explicit OnDemandFloor(const QByteArray &bytes)
        : m_padded(bytes.constData(), std::size_t(bytes.size()))
    {}

    std::size_t size() const { return m_padded.size(); }

    // Every field of every item of the list under `key`, into plain values; the
    // sum of what was read, so nothing is skipped unseen.
    double walkList(std::string_view key)
    {
        double sum = 0;
        auto document = m_parser.iterate(m_padded);
        for (auto field : document.get_object()) {
            if (field.unescaped_key().value() != key)
                continue;
            for (auto item : field.value().get_array())
                sum += walk(item.value());
        }
        return sum;
    }

    // DOM parse alone: the work every reader starts with.
    bool domParse()
    {
        simdjson::dom::element root;
        return m_domParser.parse(m_padded).get(root) == simdjson::SUCCESS;
    }

private:
    static double walk(simdjson::ondemand::value value)
    {
        switch (value.type().value()) {
        case simdjson::ondemand::json_type::object: {
            double sum = 0;
            for (auto field : value.get_object()) {
                sum += double(field.unescaped_key().value().size());
                sum += walk(field.value().value());
            }
            return sum;
        }
        case simdjson::ondemand::json_type::array: {
            double sum = 0;
            for (auto item : value.get_array())
                sum += walk(item.value());
            return sum;
        }
        case simdjson::ondemand::json_type::string:
            return double(value.get_string().value().size());
        case simdjson::ondemand::json_type::number:
            return value.get_double().value();
        case simdjson::ondemand::json_type::boolean:
            return value.get_bool().value() ? 1 : 0;
        case simdjson::ondemand::json_type::null:
            return value.is_null() ? 0 : 0;
        }
        return 0;
    }

    simdjson::padded_string m_padded;
    simdjson::ondemand::parser m_parser;
    simdjson::dom::parser m_domParser;
};

} // namespace bench
