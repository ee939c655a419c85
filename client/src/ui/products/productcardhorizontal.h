#pragma once

#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

#include <memory>

#include "core/models/product.h"

class QSvgRenderer;

// Paints one product card of the picker's grid and turns presses on its
// parts into signals: the card itself, "+", "-", the quantity field (an
// editor opened on request), the menu button and the in-stock switch. The
// card decides nothing: the screen applies the stock rules and the model
// gives back the quantity to show, so the card always shows what was kept.
class ProductCardHorizontal : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kCellHeight = 250;

    struct Geometry
    {
        QRect card;
        QRect picture;
        QRect menuButton;
        QRect badge;
        QRect plus;
        QRect field;
        QRect minus;
        QRect inStockSwitch;
        QRect text;
    };

    ProductCardHorizontal(bool isSelecting, bool showInStockSwitch, QObject *parent = nullptr);
    ~ProductCardHorizontal() override;

    // Where the parts of the card in `cell` lie; tests press them there.
    static Geometry geometry(const QRect &cell);
    // "Unlimited" without a stock figure or above 9999, else three decimals.
    static QString stockText(const Product &product);
    // The rows under the name, label and value: "Available", then with a GST
    // rate "Price" and "GST @<rate>%", then "Net Price"; amounts in rupees
    // with two decimals.
    static QList<QPair<QString, QString>> textRows(const Product &product);

    bool isSelecting() const { return m_isSelecting; }
    bool showsInStockSwitch() const { return m_showInStockSwitch; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

Q_SIGNALS:
    void tapped(const QModelIndex &index);
    void increaseClicked(const QModelIndex &index);
    void decreaseClicked(const QModelIndex &index);
    void quantityFieldClicked(const QModelIndex &index);
    // A typed quantity, negative ones included; the field only warns about those.
    void quantityTyped(const QModelIndex &index, double value);
    void menuRequested(const QModelIndex &index, const QPoint &globalPosition);
    void inStockToggled(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintLoadingCell(QPainter *painter, const QRect &cell) const;
    void paintPicture(QPainter *painter, const QRect &box, const Product &product) const;
    void paintQuantityRow(QPainter *painter, const Geometry &g, double quantity, const QFont &font) const;
    void paintSwitch(QPainter *painter, const QRect &box, bool on) const;

    bool m_isSelecting;
    bool m_showInStockSwitch;
    std::unique_ptr<QSvgRenderer> m_placeholder;
};
