#pragma once

#include <QString>

class QScrollArea;
class QWidget;

// The layout of a form or text page: the bar on top and the body under it in a
// frameless area that scrolls up and down only, both edge to edge. Returns the
// scroll area, named `scrollName` when one is given.
QScrollArea *setBarOverScrolledBody(QWidget *page, QWidget *bar, QWidget *body, const QString &scrollName = {});
