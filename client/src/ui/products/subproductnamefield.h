#pragma once

#include <chrono>
#include <functional>

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "ui/controls/formfield.h"

class QCompleter;
class QLabel;
class QLineEdit;
class TextController;

// What a sub-product name's suggestion list shows: a search under way, its
// products, that it found none, or that it failed.
class SubProductSuggestionModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Status { idle, loading, found, empty, failed };
    // The row's Status, as an int. A view may show the list through a proxy
    // (the completer's own), so its rows tell their status themselves.
    static constexpr int StatusRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setLoading();
    void setProducts(QList<Product> products);
    void setFailed(const QString &reason);
    void clear();

    Status status() const { return m_status; }
    const QList<Product> &products() const { return m_products; }
    // A product of the list, or none for the status rows.
    std::optional<Product> productAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the product's name, or the status text; StatusRole.
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void setStatus(Status status, QList<Product> products, QString text);

    Status m_status = Status::idle;
    QList<Product> m_products;
    QString m_statusText;
};

// One suggestion: a shopping-cart icon and the product's name; a status row
// (a spinner while searching) otherwise.
class SubProductSuggestionTile : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where a tile of `row` draws its icon.
    static QRect iconRect(const QRect &row);
};

// The "Name" field of a sub-product row over the row's name text: a while
// after the last keystroke it offers the products whose names hold the text,
// and choosing one writes that product's name into the field.
class SubProductNameField : public QWidget, public FormField
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce{300};

    using Search = std::function<QCoro::Task<QList<Product>>(QString)>;

    SubProductNameField(TextController *name, Search search, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QCompleter *completer() const { return m_completer; }
    SubProductSuggestionModel *suggestions() const { return m_model; }
    QString errorText() const;
    // A message from a check the field cannot make itself (the name names no product).
    void showError(const QString &message);
    void clearError();

    // The field's own checks are made at save, where the names are resolved.
    bool validate() override { return errorText().isEmpty(); }
    void save() override {}

Q_SIGNALS:
    // The field is about to offer suggestions and wants to be seen.
    void wantsVisible();

private:
    QCoro::Task<> searchFor(QString text, quint64 generation);
    void choose(const Product &product);

    QPointer<TextController> m_name;
    Search m_search;
    QLineEdit *m_edit;
    QLabel *m_error;
    SubProductSuggestionModel *m_model;
    QCompleter *m_completer;
    // A child, so that a test can watch it instead of the clock.
    QTimer m_debounce{this};
    // Only the answer for the latest text is shown.
    quint64 m_generation = 0;
};
