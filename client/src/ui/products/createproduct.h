#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "core/products/gstcalculation.h"
#include "core/products/productcubit.h"
#include "core/products/productforminput.h"
#include "core/products/subproduct.h"
#include "ui/app/createproductargs.h"

class CustomButton;
class CustomDatePicker;
class CustomTextField;
class CustomTextField2;
class ProductPicture;
class QAbstractButton;
class QLabel;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class SubProductNameField;
class TextController;

// "Create Product": the one form on which a product is created, edited or
// copied. Prices and their GST parts stay in step while the owner types;
// sub-products are found by their exact names when the form is saved. Save
// closes the form at once; the outcome arrives later as a snack bar.
class CreateProduct : public QWidget
{
    Q_OBJECT

public:
    explicit CreateProduct(CreateProductArgs args, QWidget *parent = nullptr);
    ~CreateProduct() override;

    const CreateProductArgs &args() const { return m_args; }
    const ProductFormInput &formInput() const { return m_formInput; }
    GstMode gstMode() const { return m_gstMode; }
    bool gstSwitch() const { return m_gstSwitch; }
    const QList<SubProduct> &resolvedSubProducts() const { return m_resolvedSubProducts; }
    int subProductRowCount() const { return int(m_subNameControllers.size()); }
    // The product to edit or copy is still loading, or could not be loaded.
    bool isLoading() const { return m_load == Load::running; }
    bool loadFailed() const { return m_load == Load::failed; }

    // Brings the prices and GST parts in step with the rate and the mode.
    void calculate();
    // The suggestions of a sub-product's name field: none for an empty text.
    static QCoro::Task<QList<Product>> searchSubProducts(QString text);

private:
    enum class Load { none, running, done, failed };

    // The form's sections, top to bottom; each adds its fields to `form`.
    QVBoxLayout *buildPage();
    void buildHeader(QVBoxLayout *form);
    void buildNameFields(QVBoxLayout *form);
    void buildPriceFields(QVBoxLayout *form);
    void buildGstSection(QVBoxLayout *form);
    void buildStockFields(QVBoxLayout *form);
    void buildBarcodeRow(QVBoxLayout *form);
    void buildSubProductSection(QVBoxLayout *form);

    QCoro::Task<> fetchProductData();
    QCoro::Task<> scanBarcode();
    QCoro::Task<> onSave();
    void showLoadedInput();
    void setLoad(Load load, const QString &failure = {});

    void setGstSwitch(bool on);
    void showGstToggle();
    void chooseMode(GstMode mode);
    void buildGstBlock();
    void showBasePurchasePrice();
    // Excluded mode with the GST block shown takes the selling price from the base.
    bool sellingPriceIsComputed() const;

    void addSubProductField();
    void appendSubProductRow(const QString &name, const QString &quantity);
    void removeSubProductField(int index);
    void rebuildSubProductRows();
    void scrollToEndOf(int end);
    void closePage();

    const CreateProductArgs m_args;
    // Outlives the form while a save started from it runs on.
    std::shared_ptr<ProductCubit> m_productCubit;
    ProductFormInput m_formInput;
    bool m_gstSwitch = false;
    // The loaded product had GST details: turning them off must clear them.
    bool m_hadGstDetails = false;
    // The loaded product had a batch number: emptying the field must clear it.
    bool m_hadBatchNumber = false;
    // The stock of the product being edited, when it has one: an emptied
    // Quantity is refused rather than sent as no stock.
    std::optional<QString> m_storedStock;
    QList<SubProduct> m_resolvedSubProducts;
    TextController *m_sellingPriceController;
    TextController *m_purchasePriceController;
    TextController *m_gstRateController;
    TextController *m_baseSellingPriceController;
    QList<TextController *> m_subNameControllers;
    QList<TextController *> m_subQuantityControllers;
    QList<int> m_subRowKeys;
    int m_nextRowKey = 0;
    GstMode m_gstMode = GstMode::Included;
    Load m_load = Load::none;
    bool m_saving = false;

    QScrollArea *m_scroll;
    QWidget *m_form;
    QLabel *m_loadStatus;
    ProductPicture *m_picture;
    CustomTextField *m_name;
    CustomTextField *m_batch;
    CustomTextField2 *m_sellingPrice;
    CustomTextField2 *m_purchasePrice;
    QAbstractButton *m_gstToggle;
    QVBoxLayout *m_gstBlockSlot;
    QWidget *m_gstBlock = nullptr;
    QRadioButton *m_included = nullptr;
    QRadioButton *m_excluded = nullptr;
    CustomTextField2 *m_baseSellingPrice = nullptr;
    CustomTextField *m_basePurchasePrice = nullptr;
    CustomDatePicker *m_expiry;
    CustomTextField *m_hsn;
    CustomTextField *m_mrp;
    CustomTextField *m_quantity;
    CustomTextField *m_unit;
    CustomTextField *m_barcode;
    QWidget *m_subRows;
    QVBoxLayout *m_subRowsLayout;
    QList<SubProductNameField *> m_subNameFields;
    CustomButton *m_save;
};
