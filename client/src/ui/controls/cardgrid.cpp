/*
 * Turns a list view into a wrapping grid of cards.
 */
#include "ui/controls/cardgrid.h"

#include <QListView>

void setUpCardGrid(QListView *view)
{
    view->setViewMode(QListView::IconMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    // Lays the items out again when the view is resized, so the number of cards in a row follows
    // the width.
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    // The view may measure one item for all, so the delegate must give every row the same size.
    view->setUniformItemSizes(true);
    view->setSpacing(0);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
}
