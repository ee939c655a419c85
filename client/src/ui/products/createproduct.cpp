/*
 * Builds the form that creates, edits or copies a product, collects its values in m_formInput and
 * hands them to the product cubit. The constructor runs the build methods in page order; if an id
 * was given, fetchProductData then replaces the input and showLoadedInput copies it into the
 * fields. Changes of price, rate or mode go through calculate, which writes the computed prices
 * back. m_load and m_saving keep onSave from starting during a load, after a failed one or during
 * its own lookups. The save itself is a free coroutine with its own share of the cubit, so the
 * page can close at once.
 */
#include "ui/products/createproduct.h"

#include <exception>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/products/productformrules.h"
#include "core/products/productservice.h"
#include "core/products/searchproductservices.h"
#include "core/support/asynctask.h"
#include "core/platform/camerascanner.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customdatepicker.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/fielddecoration.h"
#include "ui/controls/icons.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/snackbarhost.h"
#include "ui/controls/textcontroller.h"
#include "ui/controls/uistyle.h"
#include "ui/products/productpicture.h"
#include "ui/products/subproductnamefield.h"

namespace {

constexpr int kFormWidth = 820;
constexpr qint64 kExpiryRangeDays = 1095;

GlobalServices &services()
{
    return locator().globalServices();
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(14);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The text is dereferenced whenever isNullText says no, so this relies on isNullText being true
// for a missing value.
QString nullAsEmpty(const std::optional<QString> &text)
{
    return isNullText(text) ? QString() : *text;
}

// The picture box: a tap tells that pictures are added elsewhere.
class PictureBox : public QWidget
{
public:
    explicit PictureBox(QWidget *parent)
        : QWidget(parent)
        , m_picture(new ProductPicture(this, 140))
    {
        setObjectName(QStringLiteral("pictureBox"));
        setFixedSize(160, 150);
        m_picture->setGeometry(10, 10, 140, 140);
        // Lets clicks on the picture fall through to the box, whose mousePressEvent answers them.
        m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *badge = new QToolButton(this);
        badge->setObjectName(QStringLiteral("editBadge"));
        badge->setIcon(Icons::coloured(Icons::edit, Qt::white));
        badge->setIconSize(QSize(16, 16));
        badge->setFixedSize(28, 28);
        badge->setStyleSheet(QStringLiteral("QToolButton { background: #0047FF; border-radius: 14px; border: none; }"));
        badge->move(0, 0);
        // The badge handles its own clicks, which therefore do not reach the box's
        // mousePressEvent; it needs this connection to give the same answer.
        connect(badge, &QToolButton::clicked, this, [] { tapped(); });
        setCursor(Qt::PointingHandCursor);
    }

    ProductPicture *picture() const { return m_picture; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            tapped();
    }

private:
    static void tapped() { services().infoSnackBar(QStringLiteral("Please use mobile version to add image")); }

    ProductPicture *m_picture;
};

// Reports how a save that outlived its form ended.
QCoro::Task<> saveAndReport(std::shared_ptr<ProductCubit> cubit, ProductFormInput input)
{
    // The cubit comes in by value, so the coroutine holds a share of it until the save has ended,
    // even after the form has released its own.
    QCoro::Task<ProductSaveOutcome> save = cubit->createProduct(std::move(input));
    const ProductSaveOutcome outcome = co_await std::move(save);
    const QString done = outcome.updated ? QStringLiteral("Product updated") : QStringLiteral("Product created");
    // A product that was stored only in part is reported as an error, with the missing parts named
    // after the words "Product updated" or "Product created".
    if (outcome.stored && !outcome.notStored.isEmpty()) {
        services().errorSnackBar(done + QStringLiteral(", but the service did not store: ")
                                 + outcome.notStored.join(QStringLiteral(", ")));
        co_return;
    }
    if (outcome.stored) {
        services().successSnackBar(done);
        co_return;
    }
    // A failed save with an empty unshownReason ends without a message from here.
    if (!outcome.unshownReason.isEmpty())
        services().errorSnackBar(QStringLiteral("Could not save the product: ") + outcome.unshownReason);
}

// Finds the words for a failed load. A 404 is tested first, so its fixed text wins over a message
// sent by the service. alreadyShown becomes true only when the service's own message is returned,
// and the caller then leaves out its snack bar.
QString loadFailureText(const std::exception &error, bool *alreadyShown)
{
    *alreadyShown = false;
    if (const auto *api = dynamic_cast<const ApiError *>(&error)) {
        if (api->statusCode() == 404)
            return QStringLiteral("the product was not found; it may have been deleted");
        if (api->serviceMessage()) {
            *alreadyShown = true;
            return *api->serviceMessage();
        }
        return api->description();
    }
    return QString::fromUtf8(error.what());
}

} // namespace

// The cubit is shared by the form and a running save, and whichever ends last releases it;
// deleteLater then removes it from the event loop, not inside the coroutine that let go. The text
// controllers belong to the page and not to the GST block, so their texts survive when that block
// is deleted.
CreateProduct::CreateProduct(CreateProductArgs args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_productCubit(new ProductCubit, [](ProductCubit *cubit) { cubit->deleteLater(); })
    , m_sellingPriceController(new TextController(this))
    , m_purchasePriceController(new TextController(this))
    , m_gstRateController(new TextController(this))
    , m_baseSellingPriceController(new TextController(this))
{
    setObjectName(QStringLiteral("createProduct"));
    // A new product starts with an empty list of sub-products, not a missing one. A loaded product
    // replaces the whole input, this list included.
    m_formInput.subProducts = QList<SubProduct>{};

    // buildPage must come first, since it creates m_form, the parent of what follows. The other
    // builders append to the layout it returns, so the order of the calls is the order on the
    // page.
    QVBoxLayout *form = buildPage();
    buildHeader(form);
    buildNameFields(form);
    buildPriceFields(form);
    buildGstSection(form);
    buildStockFields(form);
    buildBarcodeRow(form);
    buildSubProductSection(form);
    m_save = new CustomButton(
        QStringLiteral("Save"), [this] { fireAndForget(onSave(), QStringLiteral("Product save")); }, m_form);
    m_save->setObjectName(QStringLiteral("saveButton"));
    form->addWidget(m_save, 0, Qt::AlignHCenter);
    form->addStretch(1);

    m_productCubit->gst();
    // Comes last because the coroutine runs up to its first wait before it returns, and by then
    // setLoad already needs the status line and the save button.
    fireAndForget(fetchProductData(), QStringLiteral("Loading the product"));
}

QVBoxLayout *CreateProduct::buildPage()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *appBar = new AppBar(QStringLiteral("Create Product"), this);
    appBar->setObjectName(QStringLiteral("appBar"));
    appBar->setTitleCentred(true);
    appBar->setBackButtonVisible(true);
    layout->addWidget(appBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("formScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(m_scroll);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->addStretch(1);
    m_form = new QWidget(page);
    m_form->setObjectName(QStringLiteral("productForm"));
    // Between the two stretches the form gets four parts in six of the width, held between 600 and
    // 820 pixels: about 800 on a page 1200 wide, and 820 on one 1500 wide.
    m_form->setMaximumWidth(kFormWidth);
    m_form->setMinimumWidth(qMin(kFormWidth, 600));
    pageLayout->addWidget(m_form, 4);
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);
    layout->addWidget(m_scroll, 1);

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(20, 16, 20, 24);
    form->setSpacing(14);
    return form;
}

void CreateProduct::buildHeader(QVBoxLayout *form)
{
    // Stays hidden for a new product; setLoad gives it its text and colour when a product is being
    // loaded.
    m_loadStatus = plainLabel(QString(), m_form);
    m_loadStatus->setObjectName(QStringLiteral("loadStatus"));
    m_loadStatus->setWordWrap(true);
    m_loadStatus->hide();
    form->addWidget(m_loadStatus);

    form->addWidget(heading(QStringLiteral("Add Image"), m_form));
    auto *pictureBox = new PictureBox(m_form);
    // Kept so that showLoadedInput can set the picture's URL without going through the box.
    m_picture = pictureBox->picture();
    form->addWidget(pictureBox);
}

// The change handlers write straight into m_formInput, as in the other builders. What is saved
// comes from there and not from the widgets, so a new field needs such a handler too.
void CreateProduct::buildNameFields(QVBoxLayout *form)
{
    m_name = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Name"),
                                 .value = QString(),
                                 .inputFormatters = {InputFormatter::lengthLimit(ProductFormRules::kMaxNameLength)},
                                 .onChanged = [this](const QString &text) { m_formInput.name = text; },
                                 .validator = ProductFormRules::nameValidator},
        m_form);
    m_name->setObjectName(QStringLiteral("nameField"));
    form->addWidget(m_name);

    m_batch = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Batch number"),
                                 .value = QString(),
                                 .inputFormatters = {InputFormatter::lengthLimit(ProductFormRules::kMaxCodeLength)},
                                 .onChanged = [this](const QString &text) { m_formInput.batchNumber = text; }},
        m_form);
    m_batch->setObjectName(QStringLiteral("batchField"));
    form->addWidget(m_batch);
}

void CreateProduct::buildPriceFields(QVBoxLayout *form)
{
    auto *prices = new QHBoxLayout;
    prices->setSpacing(16);
    m_sellingPrice = new CustomTextField2(
        m_sellingPriceController,
        [this](const QString &text) {
            // With GST on and mode Excluded this price is a result of calculate, so its text must
            // not be stored as if it had been typed. Empty text is passed over as well, and
            // m_formInput then keeps the price it had.
            if (text.isEmpty() || sellingPriceIsComputed())
                return;
            m_formInput.sellingPrice = text;
            calculate();
        },
        CustomTextField2::Options{.label = QStringLiteral("Selling Price"),
                                  .inputType = KeyboardType::number,
                                  .validator = ProductFormRules::sellingPriceValidator},
        m_form);
    m_sellingPrice->setObjectName(QStringLiteral("sellingPriceField"));
    m_purchasePrice = new CustomTextField2(
        m_purchasePriceController,
        [this](const QString &text) {
            // The purchase price is typed in both modes, so each change is stored here, empty text
            // included.
            m_formInput.purchasePrice = text;
            calculate();
        },
        CustomTextField2::Options{.label = QStringLiteral("Purchase Price"),
                                  .inputType = KeyboardType::number,
                                  .validator = ProductFormRules::purchasePriceValidator},
        m_form);
    m_purchasePrice->setObjectName(QStringLiteral("purchasePriceField"));
    // Top-aligned, so a message under one field leaves its neighbour in place.
    prices->addWidget(m_sellingPrice, 1, Qt::AlignTop);
    prices->addWidget(m_purchasePrice, 1, Qt::AlignTop);
    form->addLayout(prices);
}

void CreateProduct::buildGstSection(QVBoxLayout *form)
{
    auto *toggle = new QCheckBox(QStringLiteral("GST Details"), m_form);
    toggle->setObjectName(QStringLiteral("gstSwitch"));
    m_gstToggle = toggle;
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) { setGstSwitch(on); });
    showGstToggle();
    form->addWidget(toggle);
    // Only a slot is laid out here. The GST fields come and go with the switch, and the slot keeps
    // their place between the switch and the expiry date.
    m_gstBlockSlot = new QVBoxLayout;
    m_gstBlockSlot->setContentsMargins(0, 0, 0, 0);
    form->addLayout(m_gstBlockSlot);
}

void CreateProduct::buildStockFields(QVBoxLayout *form)
{
    // Read once, so that both ends of the range start from the same moment and lie exactly
    // kExpiryRangeDays apart. The range does not move while the form stays open.
    const QDateTime drawn = QDateTime::currentDateTime();
    m_expiry = new CustomDatePicker(CustomDatePicker::Options{.label = QStringLiteral("Expiry Date"),
                                                              .hint = QStringLiteral("Select expiry date"),
                                                              .firstDate = drawn,
                                                              .lastDate = drawn.addDays(kExpiryRangeDays),
                                                              .onChanged =
                                                                  [this](const QDateTime &picked) {
                                                                      // m_expiry is reached through this when a date is
                                                                      // picked, and by then the assignment around this
                                                                      // lambda has been done.
                                                                      m_formInput.expiryDate = picked;
                                                                      m_expiry->setValue(picked);
                                                                  }},
                                    m_form);
    m_expiry->setObjectName(QStringLiteral("expiryField"));
    form->addWidget(m_expiry);

    m_hsn = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("HSN"),
                                 .value = QString(),
                                 .inputFormatters = {InputFormatter::lengthLimit(ProductFormRules::kMaxCodeLength)},
                                 .onChanged = [this](const QString &text) { m_formInput.hsn = text; }},
        m_form);
    m_hsn->setObjectName(QStringLiteral("hsnField"));
    form->addWidget(m_hsn);

    m_mrp = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("MRP"),
                                 .value = QString(),
                                 .keyboardType = KeyboardType::numberDecimal,
                                 .onChanged = [this](const QString &text) { m_formInput.mrp = text; },
                                 .validator = ProductFormRules::mrpValidator},
        m_form);
    m_mrp->setObjectName(QStringLiteral("mrpField"));
    form->addWidget(m_mrp);

    // The validator reads m_storedStock each time it runs, not when the field is built. That
    // matters because fetchProductData sets it later, and only for an existing product that came
    // with a quantity.
    m_quantity = new CustomTextField(
        CustomTextField::Options{
            .label = QStringLiteral("Quantity"),
            .value = QString(),
            .keyboardType = KeyboardType::number,
            .onChanged = [this](const QString &text) { m_formInput.quantity = text; },
            .validator =
                [this](const QString &text) { return ProductFormRules::quantityValidator(text, m_storedStock); }},
        m_form);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    form->addWidget(m_quantity);

    m_unit = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Unit"),
                                 .value = QString(),
                                 .onChanged = [this](const QString &text) { m_formInput.unit = text; }},
        m_form);
    m_unit->setObjectName(QStringLiteral("unitField"));
    form->addWidget(m_unit);
}

void CreateProduct::buildBarcodeRow(QVBoxLayout *form)
{
    auto *barcodeRow = new QHBoxLayout;
    m_barcode = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Barcode"),
                                 .value = QString(),
                                 .inputFormatters = {InputFormatter::lengthLimit(ProductFormRules::kMaxCodeLength)},
                                 .onChanged = [this](const QString &text) { m_formInput.barCode = text; }},
        m_form);
    m_barcode->setObjectName(QStringLiteral("barcodeField"));
    auto *scan = new QToolButton(m_form);
    scan->setObjectName(QStringLiteral("scanBarcodeButton"));
    scan->setToolTip(QStringLiteral("Scan with the barcode scanner"));
    scan->setIcon(AppBar::blackIcon(Icons::qrCodeScanner));
    scan->setIconSize(QSize(30, 30));
    scan->setAutoRaise(true);
    connect(scan, &QToolButton::clicked, this,
            [this] { fireAndForget(scanBarcode(), QStringLiteral("Camera barcode scan")); });
    barcodeRow->addWidget(m_barcode, 1);
    barcodeRow->addWidget(scan, 0, Qt::AlignBottom);
    barcodeRow->addStretch(1);
    form->addLayout(barcodeRow);
}

void CreateProduct::buildSubProductSection(QVBoxLayout *form)
{
    // The rows have a container of their own, so rebuildSubProductRows can empty its layout
    // without touching the rest of the form.
    m_subRows = new QWidget(m_form);
    m_subRows->setObjectName(QStringLiteral("subProductRows"));
    m_subRowsLayout = new QVBoxLayout(m_subRows);
    m_subRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_subRowsLayout->setSpacing(10);
    form->addWidget(m_subRows);

    auto *addSub = new QToolButton(m_form);
    addSub->setObjectName(QStringLiteral("addSubProductButton"));
    addSub->setText(QStringLiteral("Sub Products"));
    addSub->setIcon(Icons::coloured(Icons::add, UiStyle::kAccent));
    addSub->setIconSize(QSize(22, 22));
    addSub->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addSub->setStyleSheet(QStringLiteral(
        "QToolButton { color: #0047FF; font-size: 16px; font-weight: bold; border: none; padding: 6px; }"));
    connect(addSub, &QToolButton::clicked, this, [this] {
        // Read before the row is added, so the scroll goes to the end the form had without the new
        // row.
        const int end = m_scroll->verticalScrollBar()->maximum();
        addSubProductField();
        scrollToEndOf(end);
    });
    form->addWidget(addSub, 0, Qt::AlignLeft);
}

CreateProduct::~CreateProduct()
{
    // A save still running finishes on the container; its states go nowhere.
    m_productCubit->close();
}

// Tells which way the prices are worked out. With GST on and mode Excluded the base price is typed
// and the selling price follows from it; otherwise the selling price is typed, even if m_gstMode
// is still Excluded behind a switch that is off.
bool CreateProduct::sellingPriceIsComputed() const
{
    return m_gstSwitch && m_gstMode == GstMode::Excluded;
}

// Runs calculateGst and shows only the texts it returns; one that is not set leaves its controller
// as it is. The base purchase price is not among them and is shown afterwards from m_formInput.
void CreateProduct::calculate()
{
    const GstFieldTexts fields = calculateGst(m_formInput, m_gstMode);
    if (fields.baseSellingPrice)
        m_baseSellingPriceController->setText(*fields.baseSellingPrice);
    if (fields.sellingPrice)
        m_sellingPriceController->setText(*fields.sellingPrice);
    showBasePurchasePrice();
}

void CreateProduct::showBasePurchasePrice()
{
    // The field exists only while the GST block does. buildGstBlock calls this method again, so a
    // value skipped here appears once the block is back.
    if (!m_basePurchasePrice)
        return;
    const auto &base = m_formInput.basePurchasePrice;
    // Three cases: no value gives an empty field, a value that is null text gives "0", and
    // anything else is shown as it stands.
    m_basePurchasePrice->setValue(!base ? QString() : isNullText(*base) ? QStringLiteral("0") : *base);
}

// Called by the toggled signal and by fetchProductData. In the second case setChecked emits
// toggled and so calls this method again from within; m_gstSwitch already has the new value by
// then, so the inner call returns early and the block is built once.
void CreateProduct::setGstSwitch(bool on)
{
    if (m_gstSwitch == on) {
        m_gstToggle->setChecked(on);
        return;
    }
    m_gstSwitch = on;
    // While off, the product is saved without GST details.
    m_formInput.condition = on;
    m_gstToggle->setChecked(on);
    showGstToggle();
    if (on) {
        buildGstBlock();
    } else if (m_gstBlock) {
        // Hidden fields are not part of the form: the block goes until shown again.
        delete m_gstBlock;
        // These widgets were children of the block and went with it. The pointers must be cleared,
        // because showBasePurchasePrice and chooseMode test them for null before use.
        m_gstBlock = nullptr;
        m_included = nullptr;
        m_excluded = nullptr;
        m_baseSellingPrice = nullptr;
        m_basePurchasePrice = nullptr;
    }
    // Needed in both directions: turning the switch off makes the selling price a typed one again,
    // although m_gstMode may still be Excluded.
    m_sellingPrice->setReadOnly(sellingPriceIsComputed());
}

void CreateProduct::showGstToggle()
{
    // Full black while on, faint while off.
    m_gstToggle->setStyleSheet(QStringLiteral("QCheckBox { font-size: 17px; font-weight: bold; color: %1; }"
                                              "QCheckBox::indicator { width: 20px; height: 20px; }")
                                   .arg(m_gstSwitch ? QStringLiteral("black") : QStringLiteral("#9E9E9E")));
}

// Builds the block from m_gstMode and the page's controllers, so one that is shown again has the
// mode, rate and base price it had before it was deleted.
void CreateProduct::buildGstBlock()
{
    m_gstBlock = new QWidget(m_form);
    m_gstBlock->setObjectName(QStringLiteral("gstBlock"));
    auto *block = new QVBoxLayout(m_gstBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);

    auto *modes = new QHBoxLayout;
    modes->setSpacing(24);
    m_included = new QRadioButton(QStringLiteral("Included"), m_gstBlock);
    m_included->setObjectName(QStringLiteral("includedRadio"));
    m_excluded = new QRadioButton(QStringLiteral("Excluded"), m_gstBlock);
    m_excluded->setObjectName(QStringLiteral("excludedRadio"));
    auto *group = new QButtonGroup(m_gstBlock);
    group->addButton(m_included, int(GstMode::Included));
    group->addButton(m_excluded, int(GstMode::Excluded));
    (m_gstMode == GstMode::Included ? m_included : m_excluded)->setChecked(true);
    // Connected after the first setChecked, so building the block moves no prices. A change of
    // mode emits this twice, for the radio going off and for the one going on, and only the second
    // counts. A radio set to match m_gstMode, as fetchProductData does, is passed over too.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id != int(m_gstMode))
            chooseMode(GstMode(id));
    });
    for (QRadioButton *radio : {m_included, m_excluded}) {
        radio->setStyleSheet(QStringLiteral("QRadioButton { font-size: 16px; }"
                                            "QRadioButton::indicator { width: 18px; height: 18px; }"));
        modes->addWidget(radio);
    }
    modes->addStretch(1);
    block->addLayout(modes);

    auto *rate = new CustomTextField2(
        m_gstRateController,
        [this](const QString &text) {
            m_formInput.gstRate = text;
            calculate();
        },
        CustomTextField2::Options{.label = QStringLiteral("GST Rate (%)"),
                                  .inputType = KeyboardType::number,
                                  .validator = ProductFormRules::gstRateValidator},
        m_gstBlock);
    rate->setObjectName(QStringLiteral("gstRateField"));
    rate->setMaximumWidth(CustomTextField::kMaximumWidth);
    block->addWidget(rate);

    auto *bases = new QHBoxLayout;
    bases->setSpacing(16);
    m_baseSellingPrice = new CustomTextField2(
        m_baseSellingPriceController,
        [this](const QString &text) {
            // In mode Included this field shows a computed value, which must not be stored as a
            // typed one.
            if (m_gstMode != GstMode::Excluded)
                return;
            m_formInput.baseSellingPrice = text;
            calculate();
        },
        CustomTextField2::Options{.label = QStringLiteral("Base Selling Price"),
                                  .readonly = m_gstMode == GstMode::Included,
                                  .validator =
                                      [this](const QString &text) {
                                          // The switch and the mode are read when the field is
                                          // validated, so the rule follows a change of mode made
                                          // after the block was built.
                                          return ProductFormRules::basePriceValidator(
                                              text, m_gstSwitch && m_gstMode == GstMode::Excluded);
                                      }},
        m_gstBlock);
    m_baseSellingPrice->setObjectName(QStringLiteral("baseSellingPriceField"));
    m_basePurchasePrice = new CustomTextField(
        CustomTextField::Options{.label = QStringLiteral("Base Purchase Price"), .value = QString(), .readOnly = true},
        m_gstBlock);
    m_basePurchasePrice->setObjectName(QStringLiteral("basePurchasePriceField"));
    bases->addWidget(m_baseSellingPrice, 1, Qt::AlignTop);
    bases->addWidget(m_basePurchasePrice, 1, Qt::AlignTop);
    block->addLayout(bases);

    m_gstBlockSlot->addWidget(m_gstBlock);
    // The new field starts empty, so the value worked out earlier is put into it now.
    showBasePurchasePrice();
}

// Carries the visible price over to the other mode. Going to Excluded with a selling price of 118
// makes 118 the base price, and calculate then starts from that base. Going back to Included makes
// the base price the new selling price.
void CreateProduct::chooseMode(GstMode mode)
{
    if (mode == GstMode::Included) {
        m_formInput.gstIncluded = true;
        const QString base = m_baseSellingPriceController->text();
        m_sellingPriceController->setText(base);
        m_formInput.sellingPrice = base;
        // Emptied before calculate runs, so the old base does not stay on screen if calculate
        // returns no new one.
        m_baseSellingPriceController->clear();
    } else {
        m_formInput.gstIncluded = false;
        const QString selling = m_sellingPriceController->text();
        m_baseSellingPriceController->setText(selling);
        m_formInput.baseSellingPrice = selling;
    }
    // Must be set before the lines below, because sellingPriceIsComputed and calculate both read
    // it.
    m_gstMode = mode;
    if (m_baseSellingPrice)
        m_baseSellingPrice->setReadOnly(mode == GstMode::Included);
    m_sellingPrice->setReadOnly(sellingPriceIsComputed());
    calculate();
}

// Keeps the save button and the status line in step with the load. A new product does not come
// through here, as fetchProductData returns before its first call, and so its save button stays
// enabled.
void CreateProduct::setLoad(Load load, const QString &failure)
{
    m_load = load;
    m_save->setEnabled(load != Load::running && load != Load::failed);
    switch (load) {
    case Load::running:
        m_loadStatus->setStyleSheet(QStringLiteral("color: #616161;"));
        m_loadStatus->setText(QStringLiteral("Loading the product…"));
        m_loadStatus->show();
        break;
    case Load::failed:
        m_loadStatus->setStyleSheet(QStringLiteral("color: #B00020; font-weight: bold;"));
        m_loadStatus->setText(
            QStringLiteral("Could not load the product: %1. Go back and open it again.").arg(failure));
        m_loadStatus->show();
        break;
    default:
        m_loadStatus->hide();
        break;
    }
}

// Fills the form with the product named by the page's arguments. Without an id it returns at once
// and leaves the form empty for a new product.
QCoro::Task<> CreateProduct::fetchProductData()
{
    if (!m_args.id)
        co_return;
    setLoad(Load::running);
    // Only locals until the guard is checked: the form may be gone by then.
    const QString id = *m_args.id;
    QPointer guard(this);
    std::optional<ProductFormInput> loaded;
    QString failure;
    bool failureShown = false;
    try {
        QCoro::Task<ApiResponse> request = ProductService().getProduct(id);
        const ApiResponse reply = co_await std::move(request);
        // A reply without a product is thrown as an error, and so takes the same way as a failed
        // request or an input that cannot be read: a log entry, the failed status and no saving.
        const bool hasProduct = reply.data.is_object() && reply.data.contains("inventory");
        if (!hasProduct)
            throw ModelReadError(QStringLiteral("inventory"), QStringLiteral("missing from the reply"));
        loaded = ProductFormInput::fromMap(reply.data["inventory"]);
    } catch (const std::exception &error) {
        failure = loadFailureText(error, &failureShown);
        qWarning().noquote() << "Loading product" << id << "failed:" << error.what();
    }
    if (!guard)
        co_return;
    if (!loaded) {
        // Saving now would store a new product in place of the one asked for.
        setLoad(Load::failed, failure);
        if (!failureShown)
            services().errorSnackBar(QStringLiteral("Could not load the product: ") + failure);
        co_return;
    }

    // Replaces the whole input, so values typed into the fields while the load was running are
    // lost.
    m_formInput = std::move(*loaded);
    if (m_args.isCopy.value_or(false)) {
        // Without the id the input no longer points at the original product, and m_storedStock
        // below stays unset. The barcode and the picture are not carried over either, and "Soap"
        // becomes "Soap (copy)".
        m_formInput.id.reset();
        m_formInput.name = m_formInput.name.value_or(QString()) + QStringLiteral(" (copy)");
        m_formInput.barCode.reset();
        m_formInput.image.reset();
    }
    // A product that was stored without this choice leaves m_gstMode as it is.
    if (m_formInput.gstIncluded)
        m_gstMode = *m_formInput.gstIncluded ? GstMode::Included : GstMode::Excluded;
    // Noted now, from the product as it was loaded, because prepareForSave is given these two
    // facts after the user may have emptied the fields.
    m_hadGstDetails = !isEmptyOrNullText(m_formInput.gstRate);
    m_hadBatchNumber = !isEmptyOrNullText(m_formInput.batchNumber);
    if (m_formInput.id && !isEmptyOrNullText(m_formInput.quantity))
        m_storedStock = m_formInput.quantity;
    if (m_hadGstDetails) {
        // setGstSwitch returns early when the switch was already turned on during the load, and
        // the loaded input has meanwhile replaced the condition set then. It is therefore set here
        // first.
        m_formInput.condition = true;
        setGstSwitch(true);
        // The block may already show, from a switch turned on while loading.
        (m_gstMode == GstMode::Included ? m_included : m_excluded)->setChecked(true);
        m_baseSellingPrice->setReadOnly(m_gstMode == GstMode::Included);
        m_sellingPrice->setReadOnly(sellingPriceIsComputed());
    }
    // The stored values are shown first and calculate runs on them afterwards, so the computed
    // prices on screen are its results.
    showLoadedInput();
    setLoad(Load::done);
    calculate();
}

void CreateProduct::showLoadedInput()
{
    // A reference to m_formInput and not a copy, so the purchase price filled in below changes it
    // too.
    const ProductFormInput &input = m_formInput;
    m_sellingPriceController->setText(nullAsEmpty(input.sellingPrice));
    m_gstRateController->setText(nullAsEmpty(input.gstRate));
    // Without a stored base, mode Excluded shows an empty base to be typed:
    // a "0" shown there would not be the base the stored parts came from.
    const bool typedBase = input.gstIncluded == false;
    // A stored base is shown as it is. Without one the field is empty when gstIncluded is stored
    // as false, and "0" when it is true or missing, since a missing value does not compare equal
    // to false.
    m_baseSellingPriceController->setText(isEmptyOrNullText(input.baseSellingPrice)
                                              ? (typedBase ? QString() : QStringLiteral("0"))
                                              : *input.baseSellingPrice);
    // The "0" goes into the input and not only onto the screen, so it is also what calculate and a
    // save work with, and the dereference below has a value.
    if (isEmptyOrNullText(m_formInput.purchasePrice))
        m_formInput.purchasePrice = QStringLiteral("0");
    m_purchasePriceController->setText(*m_formInput.purchasePrice);

    m_name->setValue(input.name.value_or(QString()));
    m_batch->setValue(input.batchNumber.value_or(QString()));
    m_hsn->setValue(isNullText(input.hsn) ? QStringLiteral(" ") : *input.hsn);
    m_mrp->setValue(isNullText(input.mrp) ? QStringLiteral(" ") : *input.mrp);
    m_quantity->setValue(nullAsEmpty(input.quantity));
    m_unit->setValue(input.unit.value_or(QString()));
    m_barcode->setValue(nullAsEmpty(input.barCode));
    m_expiry->setValue(input.expiryDate);
    m_picture->setUrl(isEmptyOrNullText(input.image) ? QString() : input.image->trimmed());

    // The rows are only appended in the loop and drawn once after it, instead of being built again
    // for each sub-product.
    if (input.subProducts) {
        for (const SubProduct &sub : *input.subProducts)
            appendSubProductRow(sub.name.value_or(QString()),
                                sub.quantity ? plainNumberText(*sub.quantity) : QString());
        rebuildSubProductRows();
    }
}

// The field stays as it is in three cases: the scanner is unavailable, which the user is told, the
// scan fails in another way, which is only logged, or the code comes back empty.
QCoro::Task<> CreateProduct::scanBarcode()
{
    QPointer guard(this);
    QString code;
    try {
        QCoro::Task<QString> scan = CameraScanner::instance().scanBarcode(ScanOptions{});
        code = co_await std::move(scan);
    } catch (const ScannerUnavailable &error) {
        if (guard)
            services().infoSnackBar(QString::fromUtf8(error.what()));
        co_return;
    } catch (const std::exception &error) {
        qWarning().noquote() << "Camera scan failed:" << error.what();
        co_return;
    }
    // A cancelled scan changes nothing.
    if (!guard || code.isEmpty())
        co_return;
    Haptics::lightImpact();
    // Both are set: the input is what gets saved, the field is what the user sees.
    m_formInput.barCode = code;
    m_barcode->setValue(code);
}

void CreateProduct::addSubProductField()
{
    appendSubProductRow(QString(), QString());
    rebuildSubProductRows();
}

// The three lists run in parallel, entry i of each belonging to row i, so they must grow and
// shrink together. Keys are counted up and not used again, which lets a row be found after rows
// before it have gone.
void CreateProduct::appendSubProductRow(const QString &name, const QString &quantity)
{
    m_subNameControllers.append(new TextController(name, this));
    m_subQuantityControllers.append(new TextController(quantity, this));
    m_subRowKeys.append(m_nextRowKey++);
}

void CreateProduct::removeSubProductField(int index)
{
    // The remove button looks its row up by key and passes -1 if that row has already gone; such
    // an index is turned away here.
    if (index < 0 || index >= m_subNameControllers.size())
        return;
    // The fields of the old row still hold these controllers until the rebuild below, so they are
    // not deleted on the spot.
    m_subNameControllers.takeAt(index)->deleteLater();
    m_subQuantityControllers.takeAt(index)->deleteLater();
    m_subRowKeys.removeAt(index);
    rebuildSubProductRows();
}

void CreateProduct::rebuildSubProductRows()
{
    // Rows are drawn again from their texts, which the controllers keep.
    while (QLayoutItem *item = m_subRowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Its remove button may be the one being pressed: the row goes once that is over.
            widget->hide();
            // Takes the row out of the form at once. While it waits for its deletion it is no
            // longer under m_form, which onSave passes to validateAll.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete the widget it
        // managed, so the two are removed separately.
        delete item;
    }
    // Emptied with the rows, because entry i must again be the name field of row i; onSave relies
    // on that when it places its messages.
    m_subNameFields.clear();
    for (int i = 0; i < m_subNameControllers.size(); ++i) {
        auto *row = new QWidget(m_subRows);
        row->setObjectName(QStringLiteral("subProductRow%1").arg(i));
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);

        auto *title = new QHBoxLayout;
        // Titles count from 1 and object names from 0, so the row named subProductRow0 is headed
        // "Sub Product 1".
        title->addWidget(heading(QStringLiteral("Sub Product ") + QString::number(i + 1), row));
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeSubProductButton"));
        remove->setIcon(Icons::coloured(Icons::deleteBin, Qt::red));
        remove->setIconSize(QSize(22, 22));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove"));
        // The button remembers the key and not the index, which can go stale. With keys 0, 1 and
        // 2, removing the middle row leaves 0 and 2, and the button with key 2 then finds its row
        // at index 1.
        const int key = m_subRowKeys.at(i);
        connect(remove, &QToolButton::clicked, this,
                [this, key] { removeSubProductField(int(m_subRowKeys.indexOf(key))); });
        title->addWidget(remove);
        title->addStretch(1);
        rowLayout->addLayout(title);

        auto *fields = new QHBoxLayout;
        fields->setSpacing(16);
        TextController *name = m_subNameControllers.at(i);
        auto *nameField = new SubProductNameField(name, &CreateProduct::searchSubProducts, row);
        nameField->setObjectName(QStringLiteral("subProductName"));
        connect(nameField, &SubProductNameField::wantsVisible, this,
                [this, nameField] { m_scroll->ensureWidgetVisible(nameField); });
        // Has no change handler, since onSave reads the quantities from the controllers. The
        // validator looks at the name when it runs, so a quantity is judged by whether its row has
        // a name at that moment.
        auto *quantity = new CustomTextField2(
            m_subQuantityControllers.at(i), nullptr,
            CustomTextField2::Options{.label = QStringLiteral("Quantity"),
                                      .inputType = KeyboardType::numberDecimal,
                                      .validator =
                                          [name](const QString &text) {
                                              const bool named = name && !name->text().trimmed().isEmpty();
                                              return ProductFormRules::subProductQuantityValidator(text, named);
                                          }},
            row);
        quantity->setObjectName(QStringLiteral("subProductQuantity"));
        fields->addWidget(nameField, 3, Qt::AlignTop);
        fields->addWidget(quantity, 2, Qt::AlignTop);
        rowLayout->addLayout(fields);
        m_subRowsLayout->addWidget(row);
        m_subNameFields.append(nameField);
    }
}

QCoro::Task<QList<Product>> CreateProduct::searchSubProducts(QString text)
{
    // Nothing typed asks nothing.
    if (text.isEmpty())
        co_return QList<Product>{};
    QCoro::Task<QList<Product>> search = SearchProductServices().searchproduct(std::move(text));
    co_return co_await std::move(search);
}

void CreateProduct::scrollToEndOf(int end)
{
    // No start value is set, so the animation begins wherever the scroll bar stands. It deletes
    // itself once it has stopped.
    auto *animation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(end);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Works in three stages. The sub-product names are looked up with the form locked, then the input
// is completed and validated, and last the save is handed to saveAndReport and the page closes
// without waiting for it. A failure in the first two stages leaves the form open.
QCoro::Task<> CreateProduct::onSave()
{
    // Save is disabled while the product loads, its status line saying so, and after a failed load.
    if (m_saving || m_load == Load::running || m_load == Load::failed)
        co_return;
    // Stops a second save from starting while this one waits for the lookups.
    m_saving = true;
    m_save->setLoading(true);
    // Locked so that the rows cannot change during the lookups; the names and quantities read
    // below still belong to the same rows when the answers arrive.
    m_form->setEnabled(false);
    QPointer guard(this);

    if (isEmptyOrNullText(m_formInput.purchasePrice))
        m_formInput.purchasePrice = QStringLiteral("0");

    // Every row is found again by its exact name.
    m_resolvedSubProducts.clear();
    QStringList names;
    QStringList quantities;
    for (int i = 0; i < m_subNameControllers.size(); ++i) {
        names.append(m_subNameControllers.at(i)->text());
        quantities.append(m_subQuantityControllers.at(i)->text());
    }
    QList<QList<Product>> matches;
    QString searchFailure;
    try {
        // The names are looked up one after another, so matches gets entry i for row i. The first
        // error ends the loop and leaves the list shorter than the rows.
        for (const QString &name : names) {
            QCoro::Task<QList<Product>> lookup = ProductFormRules::productsNamedExactly(name);
            matches.append(co_await std::move(lookup));
            if (!guard)
                co_return;
        }
    } catch (const std::exception &error) {
        const auto *api = dynamic_cast<const ApiError *>(&error);
        searchFailure = api ? api->description() : QString::fromUtf8(error.what());
    }
    if (!guard)
        co_return;
    // Unlocked after success and failure alike, and before the validation, so the user can correct
    // a field if the save stops further down.
    m_saving = false;
    m_save->setLoading(false);
    m_form->setEnabled(true);
    // An empty text stands for success. After an error matches may be incomplete, so nothing below
    // may run on it.
    if (!searchFailure.isEmpty()) {
        services().errorSnackBar(QStringLiteral("Could not look up the sub-products: ") + searchFailure);
        co_return;
    }
    m_resolvedSubProducts = ProductFormRules::subProductsOf(matches, quantities);
    m_formInput.subProducts = m_resolvedSubProducts;

    // Prices and rate may have changed since the parts were last computed.
    if (m_gstSwitch)
        calculate();

    for (int i = 0; i < m_subNameFields.size() && i < matches.size(); ++i) {
        // Each row's message goes to its own name field, and a field without one loses the message
        // of an earlier attempt.
        const auto message = ProductFormRules::subProductNameMessage(names.at(i), !matches.at(i).isEmpty());
        if (message)
            m_subNameFields.at(i)->showError(*message);
        else
            m_subNameFields.at(i)->clearError();
    }
    // Covers the fields that are under m_form at this moment. With the switch off the GST block
    // has been deleted, so its rate and base price cannot hold up the save.
    if (!FormField::validateAll(m_form))
        co_return;

    // prepareForSave works on a copy, so m_formInput keeps the values the form shows.
    ProductFormInput input = m_formInput;
    ProductFormRules::prepareForSave(input, m_gstSwitch, m_hadGstDetails, m_hadBatchNumber);
    // Started before the page closes, and with its own share of the cubit, so the form may be
    // destroyed while the save is still waiting for its answer.
    fireAndForget(saveAndReport(m_productCubit, std::move(input)), QStringLiteral("Saving the product"));
    closePage();
}

// Pops only if this form is still the top page. The lookups took time, and a pop after the user
// has moved on would close some other page.
void CreateProduct::closePage()
{
    auto *navigator = Navigator::of(services());
    if (navigator && navigator->topPage() == this)
        navigator->pop();
}
