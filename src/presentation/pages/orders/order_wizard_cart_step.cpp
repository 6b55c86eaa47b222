/*
 * Shows the wizard's cart: either an empty page, or line cards together with a summary of
 * customer, delivery date, note, discount and totals. Input goes to the shared
 * OrderCreationDialogState, and refresh, run on its changed signal, writes the state back into the
 * widgets, so the step keeps no cart of its own. A line card displays one line; its stepper and
 * remove button are wired to the step, which finds the line by product id. The same lines and
 * summary widgets are moved between a side-by-side and a one-column arrangement as the width
 * changes.
 */
#include "presentation/pages/orders/order_wizard_cart_step.h"

#include "domain/services/detached_task.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_line_stepper.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/discount_dialog.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

const QColor kCartGreen { 0x16, 0xA3, 0x4A };
const QColor kCartDarkGreen { 0x15, 0x80, 0x3D };
const QColor kCartRed { 0xDC, 0x26, 0x26 };
const QColor kCartMuted { 0x64, 0x74, 0x8B };
const QColor kCartInk { 0x0F, 0x17, 0x2A };

// Labels whose text depends on the state are created with an empty string here and filled later by
// setLine or refresh.
QLabel *cartText(const QString &text, AppTextStyle style, QColor ink, QWidget *parent)
{
    QLabel *label = KitText::label(text, style, parent);
    KitText::setColor(label, ink);
    return label;
}

QPushButton *cartChangeChip(QWidget *parent)
{
    auto *chip = new QPushButton(QStringLiteral("Değiştir"), parent);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral(
            "QPushButton { background: #DCFCE7; color: #15803D; border: none; border-radius: 8px;"
            " padding: 5px 10px; font-weight: 600; }"));
    return chip;
}

QFrame *cartBox(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("cartBox"));
    // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would
    // draw the border around the labels inside the box as well.
    box->setStyleSheet(QStringLiteral(
            "QFrame#cartBox { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    return box;
}

// A totals row: the label on the left, the value on the right.
QLabel *cartTotalsRow(QVBoxLayout *column, const QString &label, QWidget *parent,
                      QWidget **row = nullptr)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cartText(label, AppTextStyle::bodyMedium, kCartMuted, line));
    layout->addStretch(1);
    QLabel *value = cartText(QString(), AppTextStyle::titleSmall, kCartInk, line);
    layout->addWidget(value);
    column->addWidget(line);
    // Handed out for a caller that hides label and value together, as refresh does with the
    // discount row when there is no discount.
    if (row)
        *row = line;
    return value;
}

QScrollArea *cartScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar switched off as well,
    // whatever is placed inside has to fit that width, which is why the line cards can stack.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QString cartCategoryText(const QString &category)
{
    // The plain upper-casing ("i" becomes "I"), "GENEL" for a blank category.
    return category.trimmed().isEmpty() ? QStringLiteral("GENEL") : category.toUpper();
}

} // namespace

// --- one line ---------------------------------------------------------------------------------

OrderWizardCartLineCard::OrderWizardCartLineCard(OrderCreationDialogState &state,
                                                 const OrderCartLine &line, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cartLine"));
    setAttribute(Qt::WA_StyledBackground);
    // The side-by-side row is wider than a narrow column: the card takes the column's width and
    // stacks its row instead of holding the column open.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral(
            "QWidget#cartLine { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    m_info = new QWidget(this);
    auto *info = new QVBoxLayout(m_info);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(4);
    // The name is written here and not in setLine, which refreshes the category, price, quantity
    // and total.
    m_name = cartText(line.product.name, AppTextStyle::titleSmall, kCartInk, m_info);
    m_name->setWordWrap(true);
    // Caps a wrapped name at two lines plus 2 px of slack, so a long name cannot stretch the card:
    // with a line spacing of 18 the limit is 38 px.
    m_name->setMaximumHeight(2 * m_name->fontMetrics().lineSpacing() + 2);
    info->addWidget(m_name);
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    m_category = cartText(QString(), AppTextStyle::labelSmall, kCartDarkGreen, m_info);
    // Added to the label's present stylesheet, because assigning the chip's rules alone would drop
    // anything cartText has already put there.
    m_category->setStyleSheet(m_category->styleSheet()
                              + QStringLiteral("background: #F0FDF4; border-radius: 6px;"
                                               " padding: 2px 6px;"));
    chipRow->addWidget(m_category);
    m_unitPrice = cartText(QString(), AppTextStyle::bodySmall, kCartMuted, m_info);
    chipRow->addWidget(m_unitPrice);
    chipRow->addStretch(1);
    info->addLayout(chipRow);

    m_stepper = new OrderWizardLineStepper(state, line.quantity, this);
    m_stepper->setFixedWidth(130);
    m_total = cartText(QString(), AppTextStyle::titleMedium, kCartGreen, this);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Together with the stepper's fixed width this keeps the columns of neighbouring cards in
    // line, until a total needs more than 84 px.
    m_total->setMinimumWidth(84);
    m_remove = new QToolButton(this);
    m_remove->setIcon(KitIcon::icon(QStringLiteral("trash"), kCartRed, 20));
    m_remove->setToolTip(QStringLiteral("Ürünü Çıkar"));
    // The button has an icon and no text, so a screen reader gets its name from here.
    m_remove->setAccessibleName(QStringLiteral("Ürünü Çıkar"));
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(34, 34);

    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(14, 12, 10, 12);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(10);
    setLine(line);
    // Puts the widgets into the still empty grid. The one-row form is a starting point;
    // resizeEvent picks the right one once the width is known.
    arrange(false);
}

// Brings an existing card up to date without rebuilding it, so refresh can call it on each change
// of the state.
void OrderWizardCartLineCard::setLine(const OrderCartLine &line)
{
    const bool weighed = line.product.saleType == QStringLiteral("weighed");
    m_category->setText(cartCategoryText(line.product.category));
    m_unitPrice->setText(NumberFormatting::plainLira(line.product.price) + QStringLiteral(" / ")
                         + (weighed ? QStringLiteral("kg") : QStringLiteral("adet")));
    m_stepper->setQuantity(line.quantity);
    // The line's amount before any discount, which applies to the whole order: a price of 40 and
    // 1.5 kg give 60.
    m_total->setText(NumberFormatting::plainLira(line.product.price * line.quantity));
}

void OrderWizardCartLineCard::arrange(bool stacked)
{
    // m_arranged lets the first call through even if m_stacked already equals the argument;
    // without it the grid could stay empty.
    if (m_arranged && stacked == m_stacked)
        return;
    m_arranged = true;
    m_stacked = stacked;
    // removeWidget takes a widget out of the grid but leaves it a visible child of the card, so it
    // can go straight into its new cell.
    for (QWidget *w : { m_info, static_cast<QWidget *>(m_stepper), static_cast<QWidget *>(m_total),
                        static_cast<QWidget *>(m_remove) })
        m_grid->removeWidget(w);
    // Stretch belongs to the grid's columns and outlives the widgets in them. Left alone, column 0
    // would keep its share from the one-row form and compete with column 1 when stacked. Four
    // columns is the most either form uses.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, 0);
    if (stacked) {
        // Stacked, the info and the remove button share the first row. The total below spans
        // columns 1 and 2, so its right-aligned text ends under the remove button.
        m_grid->addWidget(m_info, 0, 0, 1, 2);
        m_grid->addWidget(m_remove, 0, 2, Qt::AlignTop);
        m_grid->addWidget(m_stepper, 1, 0, Qt::AlignLeft);
        m_grid->addWidget(m_total, 1, 1, 1, 2);
        m_grid->setColumnStretch(1, 1);
    } else {
        m_grid->addWidget(m_info, 0, 0);
        m_grid->addWidget(m_stepper, 0, 1);
        m_grid->addWidget(m_total, 0, 2);
        m_grid->addWidget(m_remove, 0, 3);
        // On one row the spare width goes to the info, and the other three keep to the right.
        m_grid->setColumnStretch(0, 1);
    }
}

void OrderWizardCartLineCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width of exactly kStackBelow still gets one row. The width comes from the surrounding
    // column and not from the card's content, since its horizontal policy is Ignored, so the
    // choice does not rest on a width the arrangement asked for.
    arrange(event->size().width() < kStackBelow);
}

// --- the step ---------------------------------------------------------------------------------

OrderWizardCartStep::OrderWizardCartStep(OrderCreationDialogState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    // The empty page must be added first: refresh and isEmptyShown rely on index 0 for it and
    // index 1 for the content.
    m_pages->addWidget(buildEmpty());

    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    // Lines, summary and divider are built once without a parent and get one in arrange. The build
    // functions also create the labels and layouts that refresh writes to, so they have to run
    // before it.
    m_lines = buildLines();
    m_summary = buildSummary();
    m_divider = new QFrame;
    m_divider->setFixedHeight(1);
    m_divider->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    m_linesScroll = cartScroll(m_content);
    m_summaryScroll = cartScroll(m_content);
    m_columnScroll = cartScroll(m_content);
    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    m_columnScroll->setWidget(m_column);
    auto *wide = new QHBoxLayout;
    wide->setContentsMargins(0, 0, 0, 0);
    wide->setSpacing(0);
    // The stretch factors share the width 6 to 4: of 1000 px the lines get about 600 and the
    // summary 400.
    wide->addWidget(m_linesScroll, 6);
    wide->addWidget(m_summaryScroll, 4);
    m_contentLayout->addLayout(wide);
    m_contentLayout->addWidget(m_columnScroll);
    m_pages->addWidget(m_content);
    // Needs the three scroll areas and m_column's layout to exist. The side-by-side form is
    // provisional until the first resizeEvent.
    arrange(true);

    connect(&m_state, &OrderCreationDialogState::changed, this, &OrderWizardCartStep::refresh);
    refresh();
}

OrderWizardCartStep::~OrderWizardCartStep() = default;

// How much one press of plus or minus changes: 0.1 for goods sold by weight, a whole unit for any
// other sale type.
double OrderWizardCartStep::stepOf(const QString &saleType)
{
    return saleType == QStringLiteral("weighed") ? 0.1 : 1.0;
}

// For example, 0.1 + 0.2 is stored as slightly more than 0.3; it is written as "0.300" and read
// back as plain 0.3. minusLine depends on this when it compares a quantity with the step.
double OrderWizardCartStep::roundedQuantity(double quantity)
{
    // Written with three decimals and read back, so the sum carries no binary remainder.
    return QString::number(quantity, 'f', 3).toDouble();
}

QWidget *OrderWizardCartStep::buildEmpty()
{
    auto *empty = new QWidget;
    auto *box = new QVBoxLayout(empty);
    box->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("cart"), kCartMuted, 80, devicePixelRatioF()));
    box->addWidget(icon);
    QLabel *title = cartText(QStringLiteral("Sepetiniz Boş"), AppTextStyle::titleLarge, kCartInk,
                             empty);
    title->setAlignment(Qt::AlignCenter);
    box->addWidget(title);
    QLabel *hint = cartText(QStringLiteral("Siparişe eklemek istediğiniz ürünleri seçmek için "
                                           "ürünler sekmesine gidin."),
                            AppTextStyle::bodyMedium, kCartMuted, empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    box->addWidget(hint);
    box->addSpacing(12);
    m_startAdding = new QPushButton(QStringLiteral("Ürün Eklemeye Başla"), empty);
    m_startAdding->setIcon(KitIcon::icon(QStringLiteral("add"), Qt::white, 18));
    m_startAdding->setStyleSheet(QStringLiteral(
            "QPushButton { background: #16A34A; color: white; border: none; border-radius: 10px;"
            " padding: 10px 18px; font-weight: 600; }"));
    // Jumps to step 1, the product selection, through the state, so the wizard follows as with any
    // other change of step.
    connect(m_startAdding, &QPushButton::clicked, this, [this] { m_state.setCurrentStep(1); });
    box->addWidget(m_startAdding, 0, Qt::AlignCenter);
    box->addStretch(1);
    return empty;
}

QWidget *OrderWizardCartStep::buildLines()
{
    auto *lines = new QWidget;
    auto *column = new QVBoxLayout(lines);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(cartText(QStringLiteral("Sepetteki Ürünler"), AppTextStyle::titleMedium,
                               kCartInk, lines));
    m_badge = cartText(QString(), AppTextStyle::labelMedium, kCartDarkGreen, lines);
    m_badge->setStyleSheet(m_badge->styleSheet()
                           + QStringLiteral("background: #DCFCE7; border-radius: 8px;"
                                            " padding: 3px 8px;"));
    header->addWidget(m_badge);
    header->addStretch(1);
    m_emptyCart = new QPushButton(QStringLiteral("Sepeti Boşalt"), lines);
    m_emptyCart->setIcon(KitIcon::icon(QStringLiteral("trash"), kCartRed, 16));
    m_emptyCart->setProperty("kind", QStringLiteral("text"));
    m_emptyCart->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; }"));
    connect(m_emptyCart, &QPushButton::clicked, this, [this] {
        // The click handler returns at once, while the detached coroutine waits for the answer to
        // the dialog.
        runDetached(askToEmptyCart(), QStringLiteral("OrderWizardCartStep.emptyCart"));
    });
    header->addWidget(m_emptyCart);
    column->addLayout(header);
    // Holds nothing but line cards; the header and the closing stretch stay in the outer column.
    // That lets refresh use a line's index in the cart as the card's index here.
    m_linesLayout = new QVBoxLayout;
    m_linesLayout->setSpacing(10);
    column->addLayout(m_linesLayout);
    column->addStretch(1);
    return lines;
}

// Builds the summary with blank values and wires its inputs to the state. Texts, the discount
// row's visibility and the discount button's enablement are left to refresh.
QWidget *OrderWizardCartStep::buildSummary()
{
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("cartSummary"));
    summary->setAttribute(Qt::WA_StyledBackground);
    summary->setStyleSheet(QStringLiteral("QWidget#cartSummary { background: #F8FAFC; }"));
    auto *column = new QVBoxLayout(summary);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_customerBox = cartBox(summary);
    {
        auto *row = new QHBoxLayout(m_customerBox);
        row->setContentsMargins(14, 12, 12, 12);
        auto *icon = new QLabel(m_customerBox);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("person"), kCartGreen, 24,
                                        devicePixelRatioF()));
        row->addWidget(icon);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        m_customerName = cartText(QString(), AppTextStyle::titleSmall, kCartInk, m_customerBox);
        text->addWidget(m_customerName);
        m_customerPhone = cartText(QString(), AppTextStyle::bodySmall, kCartMuted, m_customerBox);
        text->addWidget(m_customerPhone);
        row->addLayout(text, 1);
        m_changeCustomer = cartChangeChip(m_customerBox);
        connect(m_changeCustomer, &QPushButton::clicked, this,
                [this] { m_state.setCurrentStep(0); });
        row->addWidget(m_changeCustomer);
    }
    column->addWidget(m_customerBox);

    m_deliveryBox = cartBox(summary);
    m_deliveryBox->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so eventFilter watches for the mouse release to make the
    // whole box open the date picker. The chip inside is a button that keeps its own mouse events,
    // so a click on it does not open the picker a second time through the box.
    m_deliveryBox->installEventFilter(this);
    {
        auto *row = new QHBoxLayout(m_deliveryBox);
        row->setContentsMargins(14, 12, 12, 12);
        auto *icon = new QLabel(m_deliveryBox);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("calendar"), kCartGreen, 24,
                                        devicePixelRatioF()));
        row->addWidget(icon);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(cartText(QStringLiteral("Teslimat Tarihi"), AppTextStyle::bodySmall,
                                 kCartMuted, m_deliveryBox));
        m_deliveryDate = cartText(QString(), AppTextStyle::titleSmall, kCartInk, m_deliveryBox);
        text->addWidget(m_deliveryDate);
        row->addLayout(text, 1);
        m_changeDelivery = cartChangeChip(m_deliveryBox);
        connect(m_changeDelivery, &QPushButton::clicked, this, [this] {
            runDetached(m_state._pickDeliveryDate(), QStringLiteral("OrderWizardCartStep.date"));
        });
        row->addWidget(m_changeDelivery);
    }
    column->addWidget(m_deliveryBox);

    column->addWidget(cartText(QStringLiteral("Sipariş Notu"), AppTextStyle::labelLarge, kCartInk,
                               summary));
    m_note = new QPlainTextEdit(summary);
    m_note->setPlaceholderText(QStringLiteral("Sipariş veya teslimat ile ilgili notlar..."));
    m_note->setFixedHeight(3 * m_note->fontMetrics().lineSpacing() + 18);
    // Each edit goes to the state at once, so the note survives a change of step. refresh compares
    // the texts before writing back, which keeps this from looping.
    connect(m_note, &QPlainTextEdit::textChanged, this,
            [this] { m_state.setNotesController(m_note->toPlainText()); });
    column->addWidget(m_note);

    QFrame *totals = cartBox(summary);
    {
        auto *box = new QVBoxLayout(totals);
        box->setContentsMargins(14, 12, 14, 14);
        box->setSpacing(8);
        m_lineCount = cartTotalsRow(box, QStringLiteral("Çeşit Sayısı"), totals);
        m_totalQuantity = cartTotalsRow(box, QStringLiteral("Toplam Miktar"), totals);
        m_subtotal = cartTotalsRow(box, QStringLiteral("Ara Toplam"), totals);
        // Also fetches the row widget, because refresh shows and hides this one row as a whole.
        m_discountValue = cartTotalsRow(box, QStringLiteral("İskonto / İndirim"), totals,
                                        &m_discountRow);
        KitText::setColor(m_discountValue, kCartRed);
        m_discountButton = new QPushButton(totals);
        m_discountButton->setStyleSheet(QStringLiteral(
                "QPushButton { background: white; color: #15803D; border: 1px solid #BBF7D0;"
                " border-radius: 10px; padding: 8px 12px; font-weight: 600; }"
                "QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }"));
        connect(m_discountButton, &QPushButton::clicked, this, [this] {
            runDetached(editDiscount(), QStringLiteral("OrderWizardCartStep.discount"));
        });
        box->addWidget(m_discountButton);
        auto *divider = new QFrame(totals);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
        box->addWidget(divider);
        auto *grand = new QHBoxLayout;
        grand->addWidget(cartText(QStringLiteral("TOPLAM TUTAR"), AppTextStyle::titleSmall,
                                  kCartInk, totals));
        grand->addStretch(1);
        m_total = cartText(QString(), AppTextStyle::headlineSmall, kCartGreen, totals);
        grand->addWidget(m_total);
        box->addLayout(grand);
    }
    column->addWidget(totals);
    column->addStretch(1);
    return summary;
}

// Moves the same widgets between the two forms instead of building a second set, so the note, the
// cards and their connections carry over. Calls that ask for the present form return early, which
// makes it cheap to run on each resize.
void OrderWizardCartStep::arrange(bool sideBySide)
{
    if (m_arranged && sideBySide == m_sideBySide)
        return;
    m_arranged = true;
    m_sideBySide = sideBySide;
    // The cast holds because the constructor gives m_column a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    if (sideBySide) {
        // On the first call the column is still empty and these removals do nothing.
        column->removeWidget(m_lines);
        column->removeWidget(m_divider);
        column->removeWidget(m_summary);
        // The divider has no place between two columns. It stays a hidden child of m_column, so it
        // has an owner while it is outside the layout.
        m_divider->setParent(m_column);
        m_divider->hide();
        // QScrollArea takes ownership of the widget and would delete one it already held. There is
        // none at this point: either this is the first call, or the one-column branch has taken it
        // out.
        m_linesScroll->setWidget(m_lines);
        m_summaryScroll->setWidget(m_summary);
    } else {
        // The scroll areas give their content back before it moves into the one column.
        m_linesScroll->takeWidget();
        m_summaryScroll->takeWidget();
        column->addWidget(m_lines);
        column->addWidget(m_divider);
        column->addWidget(m_summary);
        // Qt hides a widget when its parent changes, so the three have to be shown again after the
        // move.
        m_divider->show();
        m_lines->show();
        m_summary->show();
    }
    // The scroll areas not in use are hidden, so the layout gives their room to the others.
    m_linesScroll->setVisible(sideBySide);
    m_summaryScroll->setVisible(sideBySide);
    m_columnScroll->setVisible(!sideBySide);
}

void OrderWizardCartStep::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width of exactly kSideBySideFrom already gets the two columns.
    arrange(event->size().width() >= kSideBySideFrom);
}

bool OrderWizardCartStep::eventFilter(QObject *watched, QEvent *event)
{
    // Clicks on the box's labels arrive here too, since a plain label ignores the mouse and Qt
    // passes the event up to its parent.
    if (watched == m_deliveryBox && event->type() == QEvent::MouseButtonRelease)
        runDetached(m_state._pickDeliveryDate(), QStringLiteral("OrderWizardCartStep.date"));
    // The release is watched and not consumed, so the box still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

// Returns null when the product is not in the cart, which the callers treat as nothing to do. The
// pointer refers to an entry of the cart's list, so it must not be kept across a change of the
// cart.
const OrderCartLine *OrderWizardCartStep::lineOf(const QString &productId) const
{
    for (const OrderCartLine &line : m_state._cart()) {
        if (line.product.id == productId)
            return &line;
    }
    return nullptr;
}

void OrderWizardCartStep::plusLine(const QString &productId)
{
    if (const OrderCartLine *line = lineOf(productId)) {
        // A copy of the product remains valid while setQuantity changes the cart that line points
        // into.
        const ProductEntity product = line->product;
        m_state.setQuantity(product, roundedQuantity(line->quantity + stepOf(product.saleType)));
    }
}

// A press that would reach zero or less removes the line, so no empty line stays in the cart: 2
// pieces become 1, and the next press removes them. By weight, 0.35 becomes 0.25, while 0.1 or
// less is removed.
void OrderWizardCartStep::minusLine(const QString &productId)
{
    const OrderCartLine *line = lineOf(productId);
    if (!line)
        return;
    const ProductEntity product = line->product;
    const double step = stepOf(product.saleType);
    // The exact comparison works because quantities are rounded after each step. Without that,
    // repeated subtraction of 0.1 could end just above 0.1 and need one more press.
    if (line->quantity > step)
        m_state.setQuantity(product, roundedQuantity(line->quantity - step));
    else
        m_state.removeProduct(productId);
}

// Takes a typed amount as it is, without fitting it to the step. Anything up to 0.0001, including
// zero and negative values, removes the line; refresh uses this by passing 0 for the stepper's
// remove request.
void OrderWizardCartStep::typeLine(const QString &productId, double quantity)
{
    const OrderCartLine *line = lineOf(productId);
    if (!line)
        return;
    if (quantity > 0.0001)
        m_state.setQuantity(line->product, quantity);
    else
        m_state.removeProduct(productId);
}

QCoro::Task<> OrderWizardCartStep::askToEmptyCart()
{
    // The step can be destroyed while the dialog is open, and a QPointer then turns null. State is
    // fetched into a local before the wait, so nothing after it goes through this.
    QPointer self(this);
    OrderCreationDialogState *state = &m_state;
    auto *dialog = new ConfirmDialog(window(),
                                     { QStringLiteral("Sepeti Boşalt"),
                                       QStringLiteral("Sepetteki tüm ürünleri kaldırmak "
                                                      "istediğinizden emin misiniz?"),
                                       QStringLiteral("Sepeti Boşalt"), QStringLiteral("Vazgeç"),
                                       QStringLiteral("trash"), kCartRed });
    const int result = co_await openOverlay(dialog);
    // self is tested first, so the state is not touched once the step is gone. isOpen covers a
    // wizard that was closed while the question was still showing; any result but Accepted leaves
    // the cart as it is.
    if (self && state->isOpen() && result == HostOverlay::Accepted)
        state->clearCart();
}

QCoro::Task<> OrderWizardCartStep::editDiscount()
{
    QPointer self(this);
    OrderCreationDialogState *state = &m_state;
    // The dialog starts from the present discount and subtotal and reports the new value through
    // the callback. That runs at some later time, so it makes the same two checks as
    // askToEmptyCart before it writes to the state.
    co_await DiscountDialog::show(
            window(),
            [self, state](double discount) {
                if (self && state->isOpen())
                    state->setDiscount(discount);
            },
            m_state._discount(), m_state._subtotalAmount());
}

bool OrderWizardCartStep::isEmptyShown() const
{
    return m_pages->currentIndex() == 0;
}

// Gives null for a product without a card.
OrderWizardCartLineCard *OrderWizardCartStep::lineCard(const QString &productId) const
{
    return m_cards.value(productId);
}

// Brings all widgets in line with the state. It can run in the middle of a card's own signal, for
// example when a press of minus changes the cart, so it must not destroy cards on the spot.
void OrderWizardCartStep::refresh()
{
    const QList<OrderCartLine> &cart = m_state._cart();
    m_pages->setCurrentIndex(cart.isEmpty() ? 0 : 1);

    // Cards are rebuilt only when the lines themselves change, so a field being typed into keeps
    // its text and focus while the totals follow.
    QStringList order;
    for (const OrderCartLine &line : cart)
        order << line.product.id;
    // A line added, removed or moved makes the lists differ; a changed quantity does not, and the
    // cards then stay where they are.
    if (order != m_cardOrder) {
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            if (order.contains(it.key())) {
                ++it;
                continue;
            }
            // The card may be the sender of the signal being handled, so its deletion waits for
            // the event loop. Hiding it makes it disappear at once, and erasing it from m_cards
            // keeps later lookups from finding it.
            it.value()->deleteLater();
            it.value()->hide();
            it = m_cards.erase(it);
        }
        for (int i = 0; i < cart.size(); ++i) {
            // The handlers capture this copy of the id and not the line, whose place and content
            // change with the cart.
            const QString id = cart.at(i).product.id;
            OrderWizardCartLineCard *card = m_cards.value(id);
            if (!card) {
                card = new OrderWizardCartLineCard(m_state, cart.at(i), m_lines);
                OrderWizardLineStepper *stepper = card->stepper();
                connect(stepper, &OrderWizardLineStepper::plusClicked, this,
                        [this, id] { plusLine(id); });
                connect(stepper, &OrderWizardLineStepper::minusClicked, this,
                        [this, id] { minusLine(id); });
                connect(stepper, &OrderWizardLineStepper::quantityEntered, this,
                        [this, id](double quantity) { typeLine(id, quantity); });
                connect(stepper, &OrderWizardLineStepper::removeRequested, this,
                        [this, id] { typeLine(id, 0); });
                connect(card->removeButton(), &QToolButton::clicked, this,
                        [this, id] { m_state.removeProduct(id); });
                m_cards.insert(id, card);
            }
            // Reinserting the cards from the front puts them in cart order: with A, B, C shown and
            // C, A, B wanted, C moves to 0 and the other two land on 1 and 2. A card awaiting
            // deletion is pushed behind the live ones.
            m_linesLayout->removeWidget(card);
            m_linesLayout->insertWidget(i, card);
        }
        m_cardOrder = order;
    }
    double totalQuantity = 0;
    for (const OrderCartLine &line : cart) {
        // The lookup finds a card for each line, because the block above has just created the
        // missing ones or the ids have not changed since it last ran.
        m_cards.value(line.product.id)->setLine(line);
        // Pieces and kilograms are added as plain numbers: 2 pieces and 1.5 kg count as 3.5.
        totalQuantity += line.quantity;
    }
    m_badge->setText(QString::number(cart.size()) + QStringLiteral(" çeşit • ")
                     + OrderCreationDialogState::_formatQuantity(totalQuantity)
                     + QStringLiteral(" birim"));

    const auto &customer = m_state._selectedCustomer();
    m_customerName->setText(customer ? customer->name : QStringLiteral("Müşteri Seçilmedi"));
    const bool hasPhone = customer && !customer->phone.isEmpty();
    m_customerPhone->setText(hasPhone ? QStringLiteral("Tel: ") + customer->phone : QString());
    m_customerPhone->setVisible(hasPhone);
    m_deliveryDate->setText(m_state._deliveryDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Writing an equal text again would reset the cursor and the undo history on each keystroke.
    // When the texts do differ, setPlainText fires textChanged, and the comparison ends that round
    // trip.
    if (m_note->toPlainText() != m_state._notesController())
        m_note->setPlainText(m_state._notesController());

    m_lineCount->setText(QString::number(cart.size()));
    // A whole sum is shown without decimals and any other with two: 3 gives "3 birim", 3.5 gives
    // "3.50 birim".
    const bool whole = totalQuantity == std::floor(totalQuantity);
    m_totalQuantity->setText((whole ? QString::number(qint64(totalQuantity))
                                    : QString::number(totalQuantity, 'f', 2))
                             + QStringLiteral(" birim"));
    const double subtotal = m_state._subtotalAmount();
    const double discount = m_state._discount();
    m_subtotal->setText(NumberFormatting::plainLira(subtotal));
    m_discountRow->setVisible(discount > 0);
    m_discountValue->setText(QStringLiteral("-") + NumberFormatting::plainLira(discount));
    m_discountButton->setText(discount > 0 ? QStringLiteral("İndirimi Düzenle (-")
                                                     + NumberFormatting::plainLira(discount)
                                                     + u')'
                                           : QStringLiteral("İskonto / İndirim Ekle"));
    // Without a positive subtotal there is nothing to discount, so the dialog cannot be opened.
    m_discountButton->setEnabled(subtotal > 0);
    // Taken from the state instead of being worked out here, so it agrees with the amount in the
    // action bar's label, which reads the same value.
    m_total->setText(NumberFormatting::plainLira(m_state._totalAmount()));
}

} // namespace korvane
