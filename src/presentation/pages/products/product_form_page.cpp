/*
 * Takes a product from the form's fields to storage and handles the category and photo choices on
 * the way. The constructor fills m_input, builds three sections whose boxes land in m_boxes, and
 * then applies the sale mode and photo to the finished widgets. Typed text lives in the widgets,
 * while sale mode, unit, sale type and photo path live in m_input; input() joins the two. save()
 * checks permission and input, writes through the products controller, updates the category pool
 * and reports the outcome. Flows that wait on a sheet, picker or write are coroutines that can
 * outlast the page, so they check guarded pointers before touching widgets again.
 */
#include "presentation/pages/products/product_form_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/barcode_standard.h"
#include "domain/services/category_pool.h"
#include "domain/services/permission_guard.h"
#include "domain/services/telemetry_service.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/diagnostics.h"
#include "presentation/pages/products/product_form_category_field.h"
#include "presentation/pages/products/product_form_category_picker.h"
#include "presentation/pages/products/product_form_category_pool.h"
#include "presentation/pages/products/product_form_field_box.h"
#include "presentation/pages/products/product_form_new_category_sheet.h"
#include "presentation/pages/products/product_form_photo_store.h"
#include "presentation/pages/sales/sale_scan_entry.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/desktop_file_picker.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_surface.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/product_image.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/settings/settings_providers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

const QColor kBasicsColour = AppColors::primary;
const QColor kPricingColour = AppColors::info;
const QColor kStockColour = AppColors::warning;

// A whole or decimal number field of the form, drawn with the kit's prefix: digits only, or
// digits with one "." or "," while `decimals` says so.
class NumberField final : public DecimalField
{
public:
    // The callback is asked each time text is filtered, so one field can switch between whole and
    // decimal input while it is in use. An empty function means whole numbers only.
    explicit NumberField(std::function<bool()> decimals, QWidget *parent = nullptr)
        : DecimalField(
                [decimals = std::move(decimals)](const QString &text) {
                    static const QRegularExpression whole(QStringLiteral("^\\d*"));
                    static const QRegularExpression decimal(QStringLiteral("^\\d*[.,]?\\d*"));
                    // Both patterns start at the beginning and may match nothing, so the filter
                    // keeps the longest valid start of the text. "12,5,3" becomes "12,5" with
                    // decimals and "12" without; "abc" becomes empty.
                    const QRegularExpression &rule = decimals && decimals() ? decimal : whole;
                    return rule.match(text).captured(0);
                },
                parent)
    { }
};

AppNotification notice(const QString &text, const QColor &colour)
{
    AppNotification n;
    n.text = text;
    n.backgroundColor = colour;
    n.duration = std::chrono::milliseconds(4000);
    return n;
}

QWidget *sectionHeader(const QColor &colour, const QString &icon, const QString &title)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(10);
    auto *badge = new QLabel;
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(KitIcon::pixmap(icon, colour, 18, badge->devicePixelRatioF()));
    // HexArgb keeps the alpha in the colour's name. The plain name() would drop it and paint the
    // badge in the same full colour as its icon.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                 .arg(AppColors::withOpacity(colour, 0.12).name(QColor::HexArgb)));
    layout->addWidget(badge);
    layout->addWidget(KitText::label(title, KitText::font(AppTextStyle::titleSmall, 700), colour),
                      1);
    return row;
}

// The white panel of one section, stacking `parts` with even spacing.
QWidget *section(const QList<QWidget *> &parts)
{
    auto *stack = new QWidget;
    auto *layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // A box layout skips hidden widgets along with their spacing, so the weighed-only parts of the
    // pricing section leave no gap while setSaleMode() hides them.
    for (QWidget *part : parts)
        layout->addWidget(part);
    return new KorvaneSurface(stack);
}

// Equal stretch gives both fields the same share of the width. The top alignment keeps their
// labels level when an error message makes one of them taller.
QWidget *sideBySide(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(left, 1, Qt::AlignTop);
    layout->addWidget(right, 1, Qt::AlignTop);
    return row;
}

// Compares with the same plain lower-casing as the category pool, so a name that differs only in
// case counts as known. "ISI" matches "isi" but not "ısı", because the plain mapping turns "I"
// into a dotted "i".
bool containsLower(const QStringList &names, const QString &name)
{
    const QString key = name.toLower();
    for (const QString &n : names) {
        if (n.toLower() == key)
            return true;
    }
    return false;
}

void logSaveFailure(const std::exception_ptr &failure)
{
    TelemetryService::instance().logError(ErrorInfo::from(failure),
                                          currentStackTrace(),
                                          QStringLiteral("product_form_save"),
                                          { .level = LogLevel::error });
}

// The change set names only the pool, so the result is a copy of `settings` that differs in that
// one value.
Settings withPool(const Settings &settings, const QString &pool)
{
    Settings::Changes changes;
    changes.vatCategories = pool;
    return settings.copyWith(changes);
}

} // namespace

// Edit mode needs a product: asking for it without one gives the form for a new product. From then
// on m_product has a value exactly when m_editMode is true, which is why other methods read
// m_product after testing m_editMode alone. The initialisers build on each other (m_product on
// m_editMode, m_input on m_product, m_decimalStock on m_input), and C++ runs them in the order the
// members are declared in the class, so that order has to stay.
ProductFormPage::ProductFormPage(Container &container,
                                 bool editMode,
                                 std::optional<ProductEntity> product,
                                 std::shared_ptr<FilePicker> picker,
                                 QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_editMode(editMode && product.has_value())
    , m_product(m_editMode ? std::move(product) : std::nullopt)
    , m_picker(picker ? std::move(picker) : std::make_shared<DesktopFilePicker>(this))
    , m_input(ProductFormValues::initial(m_product))
    , m_decimalStock(std::make_shared<bool>(m_input.isWeighed()))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top bar: close, title, and the save action or the progress of a running save.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("productFormBar"));
    // A plain QWidget needs this attribute to paint its style-sheet box. The sheet selects by
    // object name so that the border does not spread to the bar's children.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
            QStringLiteral("#productFormBar { background: %1; border-bottom: 1px solid %2; }")
                    .arg(AppColors::surface.name(), AppColors::border.name()));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 12, 8);
    barLayout->setSpacing(8);
    m_close = new QToolButton(bar);
    m_close->setIcon(KitIcon::icon(QStringLiteral("close"), AppColors::ink, 22));
    m_close->setIconSize(QSize(22, 22));
    m_close->setToolTip(QStringLiteral("Kapat"));
    barLayout->addWidget(m_close);
    m_title = KitText::label(m_editMode ? QStringLiteral("Ürün Düzenle")
                                        : QStringLiteral("Yeni Ürün"),
                             KitText::font(AppTextStyle::titleLarge, 700),
                             AppColors::ink);
    barLayout->addWidget(m_title, 1);
    m_topProgress = new CircularProgress(AppColors::primary, 20, bar);
    m_topProgress->hide();
    barLayout->addWidget(m_topProgress);
    m_topSave
            = new QPushButton(m_editMode ? QStringLiteral("Kaydet") : QStringLiteral("Ekle"), bar);
    m_topSave->setProperty("kind", "text");
    barLayout->addWidget(m_topSave);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    // The body takes the viewport's width and there is no horizontal scroll bar, so a field with a
    // wide minimum size would be cut off in a narrow window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("productFormBody"));
    body->setStyleSheet(QStringLiteral("#productFormBody { background: %1; }")
                                .arg(AppColors::pageBackground.name()));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 24);
    bodyLayout->setSpacing(12);
    bodyLayout->addWidget(
            sectionHeader(kBasicsColour, QStringLiteral("box"), QStringLiteral("Temel Bilgiler")));
    bodyLayout->addWidget(buildBasics());
    bodyLayout->addSpacing(8);
    bodyLayout->addWidget(sectionHeader(kPricingColour,
                                        QStringLiteral("price_tag"),
                                        QStringLiteral("Fiyatlandırma & Satış Birimi")));
    bodyLayout->addWidget(buildPricing());
    bodyLayout->addSpacing(8);
    bodyLayout->addWidget(
            sectionHeader(kStockColour, QStringLiteral("category"), QStringLiteral("Stok Takibi")));
    bodyLayout->addWidget(buildStock());
    bodyLayout->addSpacing(8);

    auto *saveRow = new QWidget(body);
    auto *saveLayout = new QHBoxLayout(saveRow);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    m_saveButton = new QPushButton(m_editMode ? QStringLiteral("Değişiklikleri Kaydet")
                                              : QStringLiteral("Ürünü Kaydet"),
                                   saveRow);
    m_saveButton->setIcon(KitIcon::icon(QStringLiteral("check"), AppColors::onPrimary, 20));
    m_saveButton->setFixedHeight(kSaveButtonHeight);
    // The layout sits inside the button, so the progress ring is drawn over its left side while
    // the text stays in place. setSaving() removes the check icon while the ring shows.
    auto *buttonLayout = new QHBoxLayout(m_saveButton);
    buttonLayout->setContentsMargins(18, 0, 0, 0);
    m_saveProgress = new CircularProgress(AppColors::hint, 20, m_saveButton);
    m_saveProgress->hide();
    buttonLayout->addWidget(m_saveProgress, 0, Qt::AlignLeft | Qt::AlignVCenter);
    saveLayout->addWidget(m_saveButton);
    bodyLayout->addWidget(saveRow);
    bodyLayout->addStretch();
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    connect(m_close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    connect(m_topSave, &QPushButton::clicked, this, [this] { save(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });

    // Has to come after the three build calls, since it reaches the mode list and the boxes they
    // create. It also sets m_input.unit to the mode's own unit, which the next statement replaces
    // with the product's.
    setSaleMode(m_input.saleMode);
    // A piece product with a unit of its own keeps it until the user picks a mode.
    m_input.unit = ProductFormValues::initial(m_product).unit;
    // The path itself does not change here. The call gives the photo button its text, shows or
    // hides the remove button and refreshes the preview.
    setImagePath(m_input.imagePath);
}

ProductFormPage::~ProductFormPage() = default;

OverlayDialogOptions ProductFormPage::overlayOptions()
{
    OverlayDialogOptions options;
    options.cardFromWidth = kCardFromWidth;
    options.maxCardSize = QSize(720, 860);
    options.margin = 24;
    options.backdropOpacity = 0.45;
    options.closeOnBackdropTap = true;
    return options;
}

// Waits until the overlay around the form closes. The close button and a successful save both
// arrive as closeRequested and both reject the dialog, so the returned code does not tell them
// apart; a saved product is announced by saved().
QCoro::Task<int> ProductFormPage::open(QWidget *host, ProductFormPage *page)
{
    auto *dialog = new OverlayDialog(host, page, overlayOptions());
    connect(page, &ProductFormPage::closeRequested, dialog, [dialog] { dialog->reject(); });
    QCoro::Task<int> opening = openOverlay(dialog);
    co_return co_await opening;
}

// Registers the box so that field(), fieldBox(), setSaleMode() and showErrors() can find it, and
// hands it back for use in a layout. Each field has one place in the map, so a second box for the
// same field would replace the first.
ProductFormFieldBox *ProductFormPage::addBox(ProductFormField which, ProductFormFieldBox *box)
{
    m_boxes.insert(which, box);
    return box;
}

QWidget *ProductFormPage::buildBasics()
{
    auto *photoRow = new QWidget;
    auto *photoLayout = new QHBoxLayout(photoRow);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->setSpacing(14);
    m_preview = new ProductImage(
            m_container, m_input.imagePath, m_input.barcode.trimmed(), 80, photoRow);
    photoLayout->addWidget(m_preview);
    auto *photoButtons = new QVBoxLayout;
    photoButtons->setSpacing(6);
    // Created without text; setImagePath() words it as adding or changing a photo.
    m_photo = new QPushButton(photoRow);
    m_photo->setProperty("kind", "outlined");
    m_photo->setIcon(KitIcon::icon(QStringLiteral("image"), AppColors::primary, 18));
    photoButtons->addWidget(m_photo, 0, Qt::AlignLeft);
    m_removePhoto = new QPushButton(QStringLiteral("Fotoğrafı Kaldır"), photoRow);
    m_removePhoto->setProperty("kind", "text");
    m_removePhoto->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }").arg(AppColors::error.name()));
    m_removePhoto->setIcon(KitIcon::icon(QStringLiteral("trash"), AppColors::error, 18));
    photoButtons->addWidget(m_removePhoto, 0, Qt::AlignLeft);
    photoLayout->addLayout(photoButtons, 1);
    connect(m_photo, &QPushButton::clicked, this, [this] { chooseProductImageSource(); });
    // Only the form's own state and preview change here. The product loses its photo when the form
    // is saved.
    connect(m_removePhoto, &QPushButton::clicked, this, [this] { setImagePath(std::nullopt); });

    auto *name
            = addBox(ProductFormField::name,
                     new ProductFormFieldBox(
                             QStringLiteral("Ürün Adı *"), QStringLiteral("box"), new QLineEdit));
    name->editor()->setText(m_input.name);

    m_category = new ProductFormCategoryField;
    m_category->setCategory(m_input.category);
    connect(m_category, &ProductFormCategoryField::clicked, this, [this] { openCategoryPicker(); });

    auto *barcodeRow = new QWidget;
    auto *barcodeLayout = new QHBoxLayout(barcodeRow);
    barcodeLayout->setContentsMargins(0, 0, 0, 0);
    barcodeLayout->setSpacing(8);
    m_barcode = new QLineEdit;
    m_barcode->setText(m_input.barcode);
    // This box is not added to m_boxes; the other methods read the barcode through m_barcode
    // instead.
    auto *barcodeBox = new ProductFormFieldBox(
            QStringLiteral("Barkod (Opsiyonel)"), QStringLiteral("barcode_scan"), m_barcode);
    barcodeLayout->addWidget(barcodeBox, 1);
    m_scan = new QToolButton;
    m_scan->setIcon(KitIcon::icon(QStringLiteral("barcode_scan"), AppColors::primary, 24));
    m_scan->setIconSize(QSize(24, 24));
    m_scan->setFixedSize(48, 48);
    m_scan->setToolTip(QStringLiteral("Kamerayla barkod okut"));
    m_scan->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 10px; }")
                                  .arg(AppColors::primaryContainer.name()));
    barcodeLayout->addWidget(m_scan, 0, Qt::AlignBottom);
    connect(m_scan, &QToolButton::clicked, this, [this] { scanBarcode(); });
    // A keyboard-wedge scanner types the code and Enter into the focused field: the code is
    // kept trimmed and the Enter does not save the form.
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] {
        m_barcode->setText(m_barcode->text().trimmed());
    });
    // Without a photo of its own the product's preview depends on the barcode, so it follows the
    // typing. Once a path is set, the barcode no longer affects the picture. The connection is
    // made after the field was filled, so the first text does not trigger it.
    connect(m_barcode, &QLineEdit::textChanged, this, [this] {
        if (!m_input.imagePath)
            m_preview->setPicture(std::nullopt, m_barcode->text().trimmed());
    });

    return section({ photoRow, name, m_category, barcodeRow });
}

QWidget *ProductFormPage::buildPricing()
{
    auto *modeLabel = KitText::label(QStringLiteral("Satış Birimi *"),
                                     KitText::font(AppTextStyle::labelLarge, 600),
                                     AppColors::muted);
    m_saleMode = new QComboBox;
    // The long labels of the weighed modes must not hold a narrow window open.
    m_saleMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_saleMode->setMinimumContentsLength(12);
    m_saleMode->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; }"
                           "QComboBox::drop-down { border: none; width: 36px; }"
                           "QComboBox::down-arrow { image: url(:/icons/chevron_down.svg); "
                           "width: 18px; height: 18px; }")
                    .arg(AppColors::pageBackground.name()));
    // Each row carries the mode's key as its data. setSaleMode() finds the row by that key and the
    // handler below reads it back, so labels and their order can change without touching the
    // logic.
    for (const ProductSaleMode &mode : ProductFormValues::saleModes())
        m_saleMode->addItem(
                KitIcon::icon(mode.isWeighed() ? QStringLiteral("scale") : QStringLiteral("box"),
                              AppColors::muted,
                              18),
                mode.label,
                mode.key);
    auto *modeBox = new QWidget;
    auto *modeLayout = new QVBoxLayout(modeBox);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(6);
    modeLayout->addWidget(modeLabel);
    modeLayout->addWidget(m_saleMode);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex().
    // setSaleMode() can therefore move the selection without calling itself again.
    connect(m_saleMode, &QComboBox::activated, this, [this](int index) {
        setSaleMode(m_saleMode->itemData(index).toString());
    });

    // Shown only for weighed modes; setSaleMode() switches it together with the minimum weight
    // box.
    m_weighedInfo = new QWidget;
    m_weighedInfo->setObjectName(QStringLiteral("weighedInfo"));
    m_weighedInfo->setAttribute(Qt::WA_StyledBackground);
    m_weighedInfo->setStyleSheet(
            QStringLiteral(
                    "#weighedInfo { background: %1; border: 1px solid %2; border-radius: 10px; }")
                    .arg(AppColors::withOpacity(AppColors::info, 0.08).name(QColor::HexArgb),
                         AppColors::withOpacity(AppColors::info, 0.3).name(QColor::HexArgb)));
    auto *infoLayout = new QHBoxLayout(m_weighedInfo);
    infoLayout->setContentsMargins(12, 12, 12, 12);
    infoLayout->setSpacing(10);
    auto *infoIcon = new QLabel;
    infoIcon->setPixmap(KitIcon::pixmap(
            QStringLiteral("scale"), AppColors::info, 22, infoIcon->devicePixelRatioF()));
    infoLayout->addWidget(infoIcon, 0, Qt::AlignTop);
    auto *infoText = new QVBoxLayout;
    infoText->setSpacing(4);
    infoText->addWidget(KitText::label(QStringLiteral("Terazili / Tartılı Ürün"),
                                       KitText::font(AppTextStyle::labelLarge, 700),
                                       AppColors::info));
    auto *infoBody = KitText::label(
            QStringLiteral("Kasa ekranında terazi ağırlığı okunur veya kilo elle yazılır. "
                           "Fiyat kilogram birim fiyatıdır."),
            AppTextStyle::bodySmall);
    infoBody->setWordWrap(true);
    infoText->addWidget(infoBody);
    infoLayout->addLayout(infoText, 1);

    // The null argument is the decimals callback, not a parent: the threshold is typed in whole
    // grams.
    auto *minimumWeight = new NumberField(nullptr);
    minimumWeight->setText(m_input.minimumWeight);
    addBox(ProductFormField::minimumWeight,
           new ProductFormFieldBox(QStringLiteral("Minimum Tartım Eşiği (gram)"),
                                   QStringLiteral("scale"),
                                   minimumWeight));

    auto *price = new MoneyField;
    price->setText(m_input.price);
    auto *purchase = new MoneyField;
    purchase->setText(m_input.purchasePrice);
    auto *priceBox
            = addBox(ProductFormField::price,
                     new ProductFormFieldBox(QStringLiteral("Satış Fiyatı *"), QString(), price));
    auto *purchaseBox = addBox(
            ProductFormField::purchasePrice,
            new ProductFormFieldBox(QStringLiteral("Alış / Maliyet Fiyatı"), QString(), purchase));
    // Whole numbers only here too, through the empty decimals callback.
    auto *vat = new NumberField(nullptr);
    vat->setPrefix(QStringLiteral("% "));
    vat->setText(m_input.vat);
    auto *vatBox
            = addBox(ProductFormField::vat,
                     new ProductFormFieldBox(QStringLiteral("KDV Oranı (%) *"), QString(), vat));

    // The weighed-only parts come right under the mode list, so they appear next to the choice
    // that brings them up.
    return section({ modeBox,
                     m_weighedInfo,
                     m_boxes[ProductFormField::minimumWeight],
                     sideBySide(priceBox, purchaseBox),
                     vatBox });
}

QWidget *ProductFormPage::buildStock()
{
    // Both stock fields hold the same shared flag, so one write in setSaleMode() changes what both
    // accept, without rebuilding them. With the flag false "2.5" is filtered to "2"; with it true
    // the text stays whole. The constructor sets the flag from the product before the fields are
    // filled, so a weighed product's stock meets the decimal rule from the start.
    const std::shared_ptr<bool> decimals = m_decimalStock;
    auto *quantity = new NumberField([decimals] { return *decimals; });
    quantity->setText(m_input.quantity);
    auto *minStock = new NumberField([decimals] { return *decimals; });
    minStock->setText(m_input.minStock);
    auto *quantityBox = addBox(
            ProductFormField::quantity,
            new ProductFormFieldBox(QStringLiteral("Mevcut Stok Miktarı *"), QString(), quantity));
    auto *minStockBox
            = addBox(ProductFormField::minStock,
                     new ProductFormFieldBox(
                             QStringLiteral("Kritik Stok Uyarısı (Min)"), QString(), minStock));
    return section({ sideBySide(quantityBox, minStockBox) });
}

// Gives null for a field without a registered box. input() uses the result without a test, so
// every field it reads has to go through addBox().
QLineEdit *ProductFormPage::field(ProductFormField which) const
{
    ProductFormFieldBox *box = m_boxes.value(which);
    return box ? box->editor() : nullptr;
}

ProductFormFieldBox *ProductFormPage::fieldBox(ProductFormField which) const
{
    return m_boxes.value(which);
}

// Applies a mode in one place: first the mode, unit and sale type in m_input, then the shared
// decimals flag, then the widgets that depend on it. Call it only once the pricing and stock
// sections exist. It sets labels and visibility but does not rewrite the numbers already typed.
void ProductFormPage::setSaleMode(const QString &key)
{
    const ProductSaleMode &mode = ProductFormValues::saleMode(key);
    m_input.saleMode = mode.key;
    m_input.unit = mode.unit;
    m_input.saleType = mode.saleType;
    *m_decimalStock = mode.isWeighed();
    m_saleMode->setCurrentIndex(m_saleMode->findData(mode.key));
    m_weighedInfo->setVisible(mode.isWeighed());
    m_boxes[ProductFormField::minimumWeight]->setVisible(mode.isWeighed());
    m_boxes[ProductFormField::price]->setLabelText(mode.isWeighed()
                                                           ? QStringLiteral("Kg Satış Fiyatı *")
                                                           : QStringLiteral("Satış Fiyatı *"));
    m_boxes[ProductFormField::quantity]->setLabelText(
            mode.isWeighed() ? QStringLiteral("Mevcut Stok (Kg) *")
                             : QStringLiteral("Mevcut Stok Miktarı *"));
    // The weight box is hidden now, so a message left on it would mark a field the user cannot
    // see.
    if (!mode.isWeighed())
        m_boxes[ProductFormField::minimumWeight]->setError(QString());
}

// Starts from a copy of m_input, which supplies what no text field holds: sale mode, unit, sale
// type and photo path. Everything else is overwritten from the widgets, exactly as typed. The
// texts in m_input itself serve only to fill the fields at the start, so reading them later would
// give old values.
ProductFormInput ProductFormPage::input() const
{
    ProductFormInput in = m_input;
    in.name = field(ProductFormField::name)->text();
    in.price = field(ProductFormField::price)->text();
    in.purchasePrice = field(ProductFormField::purchasePrice)->text();
    in.quantity = field(ProductFormField::quantity)->text();
    in.minStock = field(ProductFormField::minStock)->text();
    in.vat = field(ProductFormField::vat)->text();
    in.minimumWeight = field(ProductFormField::minimumWeight)->text();
    in.barcode = m_barcode->text();
    in.category = m_category->category();
    return in;
}

// The flag stops a second save() while one is running, and the buttons show the same state. The
// fields and the close button stay usable during the write, so the running save has to work on its
// own copy of the product.
void ProductFormPage::setSaving(bool saving)
{
    m_saving = saving;
    m_topSave->setVisible(!saving);
    m_topProgress->setVisible(saving);
    m_saveButton->setEnabled(!saving);
    m_saveProgress->setVisible(saving);
    m_saveButton->setIcon(
            saving ? QIcon() : KitIcon::icon(QStringLiteral("check"), AppColors::onPrimary, 20));
}

// With no path the preview falls back to what it can show for the barcode. The path stays in the
// form until build() puts it into a product, so closing without saving leaves the record as it
// was.
void ProductFormPage::setImagePath(const std::optional<QString> &path)
{
    m_input.imagePath = path;
    m_photo->setText(path ? QStringLiteral("Fotoğrafı Değiştir") : QStringLiteral("Fotoğraf Ekle"));
    m_removePhoto->setVisible(path.has_value());
    m_preview->setPicture(path, m_barcode->text().trimmed());
}

// Replaces all messages, so an empty list simply clears the form. Since every box is emptied
// first, a box that already has a message got it in this call, and the first error of a field is
// the one that stays. Two errors for the price, for example, show only the first. Errors for a
// field without a box are passed over.
void ProductFormPage::showErrors(const QList<ProductFormError> &errors)
{
    for (ProductFormFieldBox *box : std::as_const(m_boxes))
        box->setError(QString());
    m_category->setError(QString());
    for (const ProductFormError &error : errors) {
        // The category is not a text box and is not in m_boxes, so it is handled apart.
        if (error.field == ProductFormField::category)
            m_category->setError(error.message);
        else if (ProductFormFieldBox *box = m_boxes.value(error.field);
                 box && box->error().isEmpty())
            box->setError(error.message);
    }
}

// Reads the current user at the moment of the call, so a change of user while the form is open
// counts at the next save. Nobody signed in is passed on as null. The pointer leads to a local
// copy and is good only during the call.
bool ProductFormPage::mayWrite() const
{
    const std::optional<AuthUser> user = *m_container.read(currentUserProvider);
    return PermissionGuard::allowsPermission(user ? &*user : nullptr, Permission::inventoryAdjust);
}

// The typed barcode becomes the id, also when editing, so a new barcode gives the product a new
// id. With an empty barcode an edited product keeps its id, while a new one gets a random UUID.
// For a product with id "123", typing "456" leads to an id made from "456", and clearing the field
// leads back to "123". A new product without a barcode gets a different id on each call, so take
// it once per save.
QString ProductFormPage::productId() const
{
    const QString typed = m_barcode->text().trimmed();
    QString id = typed;
    if (id.isEmpty())
        id = m_editMode ? m_product->id : crypto::uuidV4();
    return BarcodeStandard::normalize(id);
}

// Checks in two stages: the typed texts first, and only when they raise no error is a product
// built and compared with the original. Gives the product when both pass. Otherwise it shows the
// messages, brings the first invalid field into view and returns none.
std::optional<ProductEntity> ProductFormPage::checkedProduct()
{
    const ProductFormInput in = input();
    QList<ProductFormError> errors = ProductFormValues::validate(in);
    if (errors.isEmpty()) {
        const ProductEntity product = ProductFormValues::build(in, productId(), m_product);
        // An edit checks only what it changes, so an old record with an odd value stays editable.
        if (const std::optional<ProductFormError> problem
            = ProductFormValues::problemOf(product, m_product)) {
            errors.append(*problem);
        } else {
            // Clears messages left from an earlier attempt.
            showErrors({});
            return product;
        }
    }
    showErrors(errors);
    KitForm::revealFirstInvalid(this);
    // Comes on top of the message at the category field, whatever other errors there are.
    if (!in.category)
        AppNotificationHost::show(
                notice(QStringLiteral("Lütfen bir kategori seçiniz."), AppColors::error));
    return std::nullopt;
}

// Runs one save from check to report. Everything needed after the first wait is either local to
// the coroutine or reached through `self`, because the user may close the form while the write is
// running.
QCoro::Task<> ProductFormPage::save()
{
    if (m_saving)
        co_return;
    if (!mayWrite()) {
        AppNotificationHost::show(
                notice(PermissionGuard::denialMessage(QString::fromUtf8("Ürün Ekleme / Düzenleme")),
                       AppColors::error));
        co_return;
    }
    // Shows its own messages on failure, so there is nothing left to report here.
    const std::optional<ProductEntity> checked = checkedProduct();
    if (!checked)
        co_return;
    // A copy in the coroutine's own frame, unaffected by typing or by the page going away during
    // the write.
    const ProductEntity product = *checked;
    const QPointer<ProductFormPage> self(this);
    setSaving(true);
    bool ok = false;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProductsController> controller
                = m_container.read(productsControllerProvider);
        if (m_editMode) {
            // The original id goes along because the product may carry a new one from the barcode
            // field; without it the stored record could not be found under its old id.
            const std::optional<QString> oldId = m_product->id;
            QCoro::Task<> writing = controller->updateProduct(product, oldId, m_product);
            co_await writing;
        } else {
            QCoro::Task<> writing = controller->addProduct(product);
            co_await writing;
        }
        // Reached only when the write finished without throwing.
        ok = true;
    } catch (...) {
        // The failure is kept for later: C++ does not allow co_await inside a catch handler, and
        // the steps after it may wait.
        failure = std::current_exception();
    }
    // Needs the page as well as a successful write, so a form closed during the write leaves the
    // pool as it was.
    if (ok && self) {
        // The pool follows the saved product's rate; its failures never undo the save.
        QCoro::Task<> pooling = self->updateCategoryPool(product.category, product.vat);
        co_await pooling;
    }
    // Does not depend on the page, so a failure is logged even when the form has been closed.
    if (failure)
        logSaveFailure(failure);
    // A form closed meanwhile has nobody left to tell.
    if (self)
        self->finishSave(product, ok);
}

// Ends the saving state and tells the user. After a success saved() goes out before
// closeRequested(), so listeners get the product before the form is asked to close. After a
// failure the form stays open with everything typed and the buttons active again, ready for
// another try.
void ProductFormPage::finishSave(const ProductEntity &product, bool ok)
{
    setSaving(false);
    const QString name = product.name;
    if (ok) {
        Q_EMIT saved(product);
        Q_EMIT closeRequested();
        AppNotificationHost::show(notice(
                name + (m_editMode ? QStringLiteral(" güncellendi.") : QStringLiteral(" eklendi.")),
                AppColors::primary));
        return;
    }
    // An edit names the product, or says "Ürün" when its name is empty. For a new product the
    // message points to the barcode, since that becomes the id.
    AppNotificationHost::show(notice(
            m_editMode ? (name.isEmpty() ? QStringLiteral("Ürün") : name)
                            + QStringLiteral(" güncellenemedi. Bilgileri kontrol edin.")
                       : QStringLiteral("Ürün eklenemedi. Barkod başka bir ürüne ait olabilir."),
            AppColors::error));
}

// Takes its arguments by value, so they stay valid while the coroutine waits. It changes nothing
// while the settings have no value, or when afterSave() has nothing to change.
QCoro::Task<> ProductFormPage::updateCategoryPool(QString category, std::optional<int> vat)
{
    const std::shared_ptr<SettingsNotifier> notifier = m_container.read(settingsNotifierProvider);
    const Settings *settings = notifier->state().valueOrNull();
    if (!settings)
        co_return;
    const std::optional<QString> next
            = ProductFormCategoryPool::afterSave(settings->vatCategories, category, vat);
    if (!next)
        co_return;
    // The changed copy is complete before the write starts, and nothing reads `settings` after the
    // wait.
    Settings changed = withPool(*settings, *next);
    QCoro::Task<> writing = notifier->updateSettings(std::move(changed));
    co_await writing;
}

// Settings that are not loaded look like an empty pool. Choosing a category then leaves the tax
// field alone.
QList<Json> ProductFormPage::categoryEntries() const
{
    const Settings *settings = m_container.read(settingsNotifierProvider)->state().valueOrNull();
    return settings ? ProductFormCategoryPool::entries(settings->vatCategories) : QList<Json>();
}

// The names come from a provider of their own and the rates from categoryEntries(), so a name in
// this list need not have a rate.
QStringList ProductFormPage::categoryNames() const
{
    return *m_container.read(categoryPoolProvider);
}

// Sheets go over the whole window rather than just the form, and openSheet() searches in the same
// place.
QWidget *ProductFormPage::sheetHost() const
{
    return window();
}

// Searches from the back of the child list, where later children stand, so a newer sheet is met
// before an older one. Sheets that are already closing are passed over; null means none is open.
BottomSheet *ProductFormPage::openSheet() const
{
    const QList<BottomSheet *> sheets = sheetHost()->findChildren<BottomSheet *>();
    for (auto it = sheets.crbegin(); it != sheets.crend(); ++it) {
        if (!(*it)->isFinishing())
            return *it;
    }
    return nullptr;
}

// Builds the picker's sheet without opening it. `result` is the shared slot for the answer: it is
// written before the sheet is accepted, so it is ready when openCategoryPicker() goes on, and it
// stays empty when the sheet is dismissed.
BottomSheet *ProductFormPage::pickerSheet(const QStringList &names,
                                          std::shared_ptr<std::optional<QString>> result)
{
    auto *picker = new ProductFormCategoryPicker(names, m_category->category());
    auto *sheet = new BottomSheet(sheetHost(), picker);
    sheet->setMaxHeightFraction(0.7);
    connect(picker,
            &ProductFormCategoryPicker::chosen,
            sheet,
            [sheet, result](const QString &name) {
                *result = name;
                sheet->accept();
            });
    // The picker sheet stays open beneath the new-category sheet. newCategoryFlow() writes to the
    // same slot and closes the picker itself.
    connect(picker, &ProductFormCategoryPicker::newCategoryRequested, this, [this, sheet, result] {
        newCategoryFlow(sheet, result);
    });
    return sheet;
}

// Names and rates are read before the sheet opens and used after it closes. A category made on the
// way is therefore missing from `entries`, and the rate typed for it survives. Take a new "Hizmet"
// at 20: newCategoryFlow() puts 20 into the tax field, the name is not in `names`, so it is added
// with the 20 read from that field, and setCategory() finds no older rate to put in its place.
QCoro::Task<> ProductFormPage::openCategoryPicker()
{
    const QPointer<ProductFormPage> self(this);
    const QStringList names = categoryNames();
    const QList<Json> entries = categoryEntries();
    const auto result = std::make_shared<std::optional<QString>>();
    BottomSheet *sheet = pickerSheet(names, result);
    QCoro::Task<int> picking = openOverlay(sheet);
    co_await picking;
    // The form may have closed while the sheet was open, and a dismissed sheet leaves no name. In
    // both cases the category stays as it was.
    if (!self || !*result || (*result)->trimmed().isEmpty())
        co_return;
    const QString name = CategoryPool::canonicalName(**result);
    if (!containsLower(names, name)) {
        // The tax field is the source of the rate for a new category. Text that is not a whole
        // number gives none, and the category is added without a rate.
        const std::optional<int> rate
                = ProductFormValues::parseWhole(self->field(ProductFormField::vat)->text());
        QCoro::Task<> adding = self->addNewCategoryToSettings(name, rate);
        co_await adding;
        // The settings write was a second wait, so the page has to be checked again.
        if (!self)
            co_return;
    }
    self->setCategory(name, entries);
}

// A rate from the pool replaces whatever the tax field holds. With no rate for the name, the typed
// one stays.
void ProductFormPage::setCategory(const QString &name, const QList<Json> &entries)
{
    m_category->setCategory(name);
    if (const std::optional<int> rate = ProductFormCategoryPool::rateOf(entries, name))
        field(ProductFormField::vat)->setText(QString::number(*rate));
}

// Asks for a new category above the open picker and, once a name is submitted, answers the picker
// with it. The local `pickerSheet` is a guarded pointer to the picker's sheet, not the method of
// that name.
QCoro::Task<> ProductFormPage::newCategoryFlow(BottomSheet *picker,
                                               std::shared_ptr<std::optional<QString>> result)
{
    const QPointer<ProductFormPage> self(this);
    const QPointer<BottomSheet> pickerSheet(picker);
    auto *content = new ProductFormNewCategorySheet;
    auto *sheet = new BottomSheet(sheetHost(), content);
    const auto name = std::make_shared<QString>();
    // The rate goes straight into the form's tax field, where openCategoryPicker() reads it again
    // when it stores the category. With no rate typed the field keeps its value. The name is set
    // before accept(), so it is in place when the wait below ends.
    connect(content,
            &ProductFormNewCategorySheet::submitted,
            sheet,
            [this, self, sheet, name](const QString &typed, std::optional<int> vat) {
                if (self && vat)
                    field(ProductFormField::vat)->setText(QString::number(*vat));
                *name = typed;
                sheet->accept();
            });
    QCoro::Task<int> asking = openOverlay(sheet);
    co_await asking;
    // An empty name means the sheet was dismissed: the picker stays open for another choice. If
    // the picker is itself gone or closing, there is nothing to answer and the name is dropped.
    if (name->isEmpty() || !pickerSheet || pickerSheet->isFinishing())
        co_return;
    *result = *name;
    // Closes the picker as though the name had been chosen from its list, which lets
    // openCategoryPicker() continue. The slot has to be filled before this.
    pickerSheet->accept();
}

QCoro::Task<> ProductFormPage::addNewCategoryToSettings(QString name, std::optional<int> rate)
{
    // The container outlives every screen; the form itself may close while the settings save.
    Container &container = m_container;
    const std::shared_ptr<SettingsNotifier> notifier = container.read(settingsNotifierProvider);
    if (const Settings *settings = notifier->state().valueOrNull()) {
        // Gives none when the pool already has the name or is damaged, and then the settings are
        // not written.
        const std::optional<QString> next
                = ProductFormCategoryPool::withCategory(settings->vatCategories, name, rate);
        if (next) {
            Settings changed = withPool(*settings, *next);
            QCoro::Task<> writing = notifier->updateSettings(std::move(changed));
            co_await writing;
        }
    }
    // Done in either case, so the category lists are worked out again even when the pool stayed
    // the same.
    container.invalidate(productCategoriesProvider);
    container.invalidate(productCategoriesStateProvider);
}

// Offers the photo source in a sheet and goes on to the file picker only after the button was
// pressed.
QCoro::Task<> ProductFormPage::chooseProductImageSource()
{
    const QPointer<ProductFormPage> self(this);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 0, 12, 16);
    auto *gallery = new QPushButton(QString::fromUtf8("Galeriden veya dosyadan seç"), content);
    gallery->setProperty("kind", "text");
    gallery->setIcon(KitIcon::icon(QString::fromLatin1("image"), AppColors::primary, 22));
    layout->addWidget(gallery);
    auto *sheet = new BottomSheet(sheetHost(), content);
    connect(gallery, &QPushButton::clicked, sheet, [sheet] { sheet->accept(); });
    QCoro::Task<int> asking = openOverlay(sheet);
    const int chosen = co_await asking;
    // Any way of closing the sheet other than the button gives a different code and ends here.
    if (!self || chosen != HostOverlay::Accepted)
        co_return;
    QCoro::Task<> picking = self->pickProductImage();
    co_await picking;
}

// Lets the user pick a picture, stores it under a name of its own and shows it in the form.
// Cancelling or a failed store leaves the current photo in place.
QCoro::Task<> ProductFormPage::pickProductImage()
{
    const QPointer<ProductFormPage> self(this);
    const std::shared_ptr<FilePicker> picker = m_picker;
    // Named after the product as it was handed to the form, so a barcode typed meanwhile does
    // not change which file the product's photo is; a new product gets a new name each time.
    const QString stem = m_editMode ? m_product->id : crypto::uuidV4();
    ImagePickOptions options;
    options.maxWidth = 1600;
    options.quality = 85;
    QCoro::Task<std::optional<QString>> picking = picker->pickImage(options);
    const std::optional<QString> picked = co_await picking;
    if (!picked)
        co_return;
    const std::optional<QString> stored = ProductFormPhotoStore::store(*picked, stem);
    // An edited product uses the same stem each time, so a new photo may take the place of an
    // older one. The cache is emptied before setImagePath() refreshes the preview, so that it does
    // not show the old picture, and this happens even when the form has closed.
    ProductImage::clearCache();
    if (!self)
        co_return;
    // The message is shown only while the form is still there, since the check above comes first.
    if (!stored) {
        AppNotificationHost::show(notice(
                QString::fromUtf8("Fotoğraf eklenemedi. Lütfen geçerli bir resim dosyası seçin."),
                AppColors::error));
        co_return;
    }
    // Sets the photo in the form only; the product gets it at the next save.
    self->setImagePath(*stored);
}

// Moves the focus to the barcode field so that a code typed by a keyboard-like scanner lands
// there, where the Enter that follows only trims it.
void ProductFormPage::scanBarcode()
{
    BarcodeScannerDialog::show();
    m_barcode->setFocus();
}

} // namespace korvane
