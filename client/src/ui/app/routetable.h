#pragma once

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <QString>

class QWidget;

// A route that cannot be opened: its argument is missing or of another type,
// or the name is known but has no screen yet.
class RouteError : public std::runtime_error
{
public:
    explicit RouteError(const QString &message);
};

enum class ArgumentRule {
    None, // the argument is ignored
    Required, // present and of the row's type exactly
    MayBeAbsent, // absent, or of the row's type exactly
};

// Route names to page factories. Names are compared exactly, in the order the
// rows were added; a name that matches no row opens the start page.
class RouteTable
{
public:
    void add(const QString &name, std::function<QWidget *()> make);

    // A Required row's factory takes `const T &`; a MayBeAbsent row's takes
    // `std::optional<T>`.
    template<typename T, typename Make>
    void add(const QString &name, ArgumentRule rule, Make make);

    // A name the application knows but cannot show: opening it fails after its
    // argument has been checked.
    template<typename T = void>
    void addReserved(const QString &name, ArgumentRule rule = ArgumentRule::None);

    // The page for `name`, not yet parented. Throws RouteError.
    QWidget *build(const QString &name, const std::any &argument) const;
    // Whether a row has exactly this name.
    bool contains(const QString &name) const;

private:
    struct Row
    {
        QString name;
        ArgumentRule rule = ArgumentRule::None;
        const std::type_info *type = nullptr;
        std::function<QWidget *(const std::any &)> make; // empty for a reserved name
    };

    void addRow(Row row);
    static void checkArgument(const Row &row, const std::any &argument);

    std::vector<Row> m_rows;
};

template<typename T, typename Make>
void RouteTable::add(const QString &name, ArgumentRule rule, Make make)
{
    constexpr bool takesOptional = std::is_invocable_r_v<QWidget *, Make, std::optional<T>>;
    static_assert(takesOptional || std::is_invocable_r_v<QWidget *, Make, const T &>,
                  "a route factory takes the argument record or an optional of it");
    if (rule == ArgumentRule::None)
        throw std::logic_error("a typed route row needs ArgumentRule::Required or MayBeAbsent");
    if (rule == ArgumentRule::MayBeAbsent && !takesOptional)
        throw std::logic_error("a route whose argument may be absent takes std::optional");

    Row row{name, rule, &typeid(T), {}};
    row.make = [make = std::move(make)](const std::any &argument) -> QWidget * {
        const T *value = std::any_cast<T>(&argument);
        if constexpr (takesOptional)
            return make(value ? std::optional<T>(*value) : std::nullopt);
        else
            return make(*value);
    };
    addRow(std::move(row));
}

template<typename T>
void RouteTable::addReserved(const QString &name, ArgumentRule rule)
{
    if constexpr (std::is_void_v<T>)
        addRow(Row{name, ArgumentRule::None, nullptr, {}});
    else
        addRow(Row{name, rule, &typeid(T), {}});
}
