#pragma once

class QListView;

// A list view that lays its cards out in rows, as many to a row as fit, all
// of one size, scrolled by pixel, without selection or editing: the card
// grids of the product list and the expenses. The cards are drawn by the
// view's delegate.
void setUpCardGrid(QListView *view);
