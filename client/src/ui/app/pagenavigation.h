#pragma once

#include <any>

#include <QString>

class Navigator;

// Opening routes from a page's handlers without awaiting the pushed page. A
// route that cannot be opened is logged, never thrown into the event loop.
namespace PageNavigation {

Navigator *navigator();
void open(const QString &name, std::any argument = {});
// Replaces every route of the stack with `name`.
void replaceAll(const QString &name, std::any argument = {});

} // namespace PageNavigation
