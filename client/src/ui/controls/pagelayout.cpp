/*
 * Puts a bar above a scrolling body on a page, through a layout it installs on the page itself, so
 * the page must not have a layout yet.
 */
#include "ui/controls/pagelayout.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

QScrollArea *setBarOverScrolledBody(QWidget *page, QWidget *bar, QWidget *body, const QString &scrollName)
{
    auto *scroll = new QScrollArea(page);
    if (!scrollName.isEmpty())
        scroll->setObjectName(scrollName);
    // The body takes the viewport's width, which matters because the horizontal bar is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
    return scroll;
}
