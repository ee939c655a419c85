/*
 * Finds a row by name, checks the argument against it and runs its factory. The first matching row
 * wins, so a second row added under the same name is never reached.
 */
#include "ui/app/routetable.h"

#include <algorithm>

#include <QDebug>

#include "ui/session/splashscreen.h"

RouteError::RouteError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

void RouteTable::add(const QString &name, std::function<QWidget *()> make)
{
    // Wraps the plain factory to the common signature. The null type is never read, because
    // checkArgument returns early for ArgumentRule::None.
    addRow(Row{name, ArgumentRule::None, nullptr, [make = std::move(make)](const std::any &) { return make(); }});
}

void RouteTable::addRow(Row row)
{
    m_rows.push_back(std::move(row));
}

QWidget *RouteTable::build(const QString &name, const std::any &argument) const
{
    for (const Row &row : m_rows) {
        if (row.name != name)
            continue;
        // Checked before the factory runs: a typed factory dereferences the std::any_cast result,
        // which is null for a missing or different type.
        checkArgument(row, argument);
        if (!row.make)
            throw RouteError(QStringLiteral("route %1 has no screen").arg(name));
        return row.make(argument);
    }
    return new SplashScreen(SplashScreen::Opening::later);
}

bool RouteTable::contains(const QString &name) const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [&name](const Row &row) { return row.name == name; });
}

void RouteTable::checkArgument(const Row &row, const std::any &argument)
{
    if (row.rule == ArgumentRule::None)
        return;
    if (!argument.has_value()) {
        if (row.rule == ArgumentRule::MayBeAbsent)
            return;
        throw RouteError(
            QStringLiteral("route %1 needs an argument of type %2").arg(row.name, QLatin1String(row.type->name())));
    }
    // Types are compared exactly, without conversion: a string literal does not pass for a
    // QString.
    if (argument.type() != *row.type)
        throw RouteError(QStringLiteral("route %1 takes an argument of type %2, not %3")
                             .arg(row.name, QLatin1String(row.type->name()), QLatin1String(argument.type().name())));
}
