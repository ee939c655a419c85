#pragma once

#include <optional>

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "core/products/pickrules.h"
#include "ui/app/productlistpageargs.h"

class ProductCardHorizontal;
class ProductCubit;
class ProductListModel;
class QDialog;
class QListView;
class QStackedWidget;
class TextController;

// "Product List": the catalogue (browsing) and the cart's product picker.
// Lists the shop's products twenty a page, searches them by keyword and by
// expiry, and in picking mode keeps a quantity per product under the stock
// rules of the asking cart (PickRules). "Continue" pops the screen with the
// picked products as a QList<Product>, each once, its quantityToBeSold the
// quantity picked in this visit; back pops with nothing.
class SearchProductListScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SearchProductListScreen(ProductListPageArgs args, QWidget *parent = nullptr);
    ~SearchProductListScreen() override;

    const ProductListPageArgs &args() const { return m_args; }
    ProductListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    const QList<Product> &pickedProducts() const { return m_products; }
    int page() const { return m_page; }
    bool isLoading() const { return m_isLoading; }
    // Lists shown so far (the first page, a search's or a filter's first page).
    int listsShown() const { return m_listsShown; }
    QString searchMode() const { return m_searchMode; }
    int expiryDays() const { return m_expiryDays; }

    double countNoOfQuatityInArray(const Product &product) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class ListSource { Catalogue, Keyword, Expiry };

    QWidget *buildBody();
    void layOutGrid();
    void updateEmptyState();

    const Product *listed(const QModelIndex &index) const;
    void showPicked(const QString &id, double quantity);
    PickRules::Stock stockOf(const Product &product) const;
    // Shows the step's messages and keeps the picked quantity it gives.
    void applyPick(const Product &product, const PickRules::Step &step);

    void onCardTapped(const QModelIndex &index);
    void onAddPressed(const QModelIndex &index);
    void onRemovePressed(const QModelIndex &index);
    void onQuantityTyped(const QModelIndex &index, double value);
    void onInStockToggled(const QModelIndex &index);
    void onMenuRequested(const QModelIndex &index, const QPoint &globalPosition);
    void onSearchChanged(const QString &text);
    void onProductStored(const std::optional<Product> &stored, bool created);
    // The catalogue again from its first page, in place of any search or filter.
    void showCatalogueFromStart();
    void onContinue();

    QCoro::Task<> fetchSearchedProducts();
    QCoro::Task<> scrollListener();
    // Drops the pages far from view and asks again for those scrolled back to.
    void keepPagesNearView();
    QCoro::Task<> fetchPageAgain(int key);
    QCoro::Task<> searchKeyword(QString text);
    QCoro::Task<> editProduct(QString id, bool isCopy);
    QCoro::Task<> deleteProduct(QString id);
    QCoro::Task<> openProductForm();

    void showFilterDialog();
    void showExpiryFilterDialog(QDialog *filterDialog);
    void onDaysSelected(int days);

    const ProductListPageArgs m_args;
    // Carries out deletions; made with the screen and closed with it.
    ProductCubit *m_productCubit;
    ProductListModel *m_model;
    ProductCardHorizontal *m_card = nullptr;
    QListView *m_view = nullptr;
    QStackedWidget *m_listOrEmpty = nullptr;
    TextController *m_searchController;

    QList<Product> m_products;
    int m_page = 1;
    bool m_isLoading = false;
    int m_listsShown = 0;
    bool m_retryAfterScrollAway = false;
    QString m_searchMode = QStringLiteral("normalSearch");
    int m_expiryDays = 7;
    bool m_showInStockSwitch = false;

    // What the list shows decides what the next page is: paging never mixes
    // the whole catalogue into a search result.
    ListSource m_source = ListSource::Catalogue;
    QString m_activeKeyword;
    int m_searchPage = 1;
    // Bumped whenever the list is replaced, so a page asked for before drops its answer.
    quint64 m_listGeneration = 0;
    // Only the answer for the latest keyword may replace the list.
    quint64 m_searchTicket = 0;

    // The card whose quantity field is open, and the card whose field a press
    // has just closed: the view drops the release of a press that closed an
    // editor, so the screen hands that release ("+", "-", a tap) to the card.
    QPersistentModelIndex m_editedCard;
    QPersistentModelIndex m_editorJustClosedOn;
    QPersistentModelIndex m_pressClosedEditorOn;

    // Products held around the view, in rows each way: three pages.
    static constexpr int kRowsKeptAroundView = 60;
    // Dropped rows this near the view are asked for again before they show.
    static constexpr int kRowsFetchedAhead = 20;
    // The model's keys of the dropped pages asked for again and not answered yet.
    QSet<int> m_pagesAskedAgain;
};
