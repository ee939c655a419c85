#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <QCoro/QCoroTask>

#include "core/kot/kot.h"
#include "ui/controls/modaldialog.h"

class QListView;

// An icon of the line-icon set drawn in one colour.
QPixmap tintedIcon(const QString &svgPath, const QColor &colour, int size);

// The entries of a kitchen order ticket, oldest first, as history rows.
class KotHistoryModel : public QAbstractListModel
{
public:
    enum Role {
        DateRole = Qt::UserRole + 1, // the entry's date-time label
        PrintedRole, // the entry marks a print
    };

    explicit KotHistoryModel(QList<Item> entries, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Item> m_entries;
};

// Draws a history row centred: the entry's text (a print icon before a
// print), then its date-time label in grey.
class KotHistoryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// "KOT History": a sheet docked at the bottom of the page that grows with the
// ticket's entries up to most of the page, then scrolls. A tap outside closes it.
class KotHistorySheet : public ModalDialog
{
    Q_OBJECT

public:
    KotHistorySheet(const Kot &kot, QWidget *parent);

    KotHistoryModel *model() const { return m_model; }
    QListView *view() const { return m_view; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitList();

    KotHistoryModel *m_model;
    QListView *m_view;
};

// Awaits the ticket's read and shows its "KOT History" over `owner` until the
// sheet closes. A refused request was shown by the client's interceptor and
// shows nothing more; a reply that cannot be read is said in an error snack bar.
QCoro::Task<> showKotHistory(QWidget *owner, QCoro::Task<Kot> ticket);
