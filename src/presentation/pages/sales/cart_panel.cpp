/*
 * Builds the cart column and turns clicks, swipes and dialog answers into calls of the actions it
 * was given. Data comes in through setCart(), which feeds the model and keeps the product records;
 * the delegate's signals bring back only an id, which is looked up in those records before an
 * action is called. An event filter on the list's viewport follows a leftward drag and, past a
 * threshold, asks for the line's removal. Nothing here changes the cart itself: the display
 * changes when setCart() is called again.
 */
#include "presentation/pages/sales/cart_panel.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/sales/cart_line_delegate.h"
#include "presentation/pages/sales/cart_line_model.h"
#include "presentation/pages/sales/cart_quantity_dialog.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvane {

CartPanel::CartPanel(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    // A plain widget paints no ground of its own; with auto-fill it is filled with the palette's
    // Window colour, set to white here.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 12, 8);
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(
            KitIcon::pixmap(QStringLiteral("cart"), AppColors::primary, 20, devicePixelRatioF()));
    header->addWidget(icon);
    m_count = KitText::label(QString(),
                             KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                             AppColors::primary,
                             this);
    m_count->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 2px 10px;")
                                   .arg(AppColors::primaryContainer.name()));
    header->addWidget(m_count);
    header->addStretch(1);
    m_clear = new QPushButton(KitIcon::icon(QStringLiteral("cleaning"), AppColors::error, 18),
                              QStringLiteral("Temizle"),
                              this);
    m_clear->setProperty("kind", QStringLiteral("text"));
    m_clear->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::error.name()));
    header->addWidget(m_clear);
    m_column->addLayout(header);

    m_model = new CartLineModel(this);
    m_delegate = new CartLineDelegate(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view measures one row and reuses its size for the rest, so the delegate must give all
    // lines the same height.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    // Mouse events of a scroll area go to its viewport, so a filter on the list itself would miss
    // the drag.
    m_list->viewport()->installEventFilter(this);

    auto *empty = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto *basket = new QLabel(empty);
    basket->setFixedSize(72, 72);
    basket->setAlignment(Qt::AlignCenter);
    basket->setPixmap(KitIcon::pixmap(
            QStringLiteral("shopping_bag"), AppColors::muted, 34, devicePixelRatioF()));
    basket->setStyleSheet(QStringLiteral("background: #EEF1EF; border-radius: 36px;"));
    emptyColumn->addWidget(basket, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(KitText::label(QStringLiteral("Sepet boş"),
                                          KitText::font(AppTextStyle::titleMedium, QFont::DemiBold),
                                          AppColors::ink,
                                          empty),
                           0,
                           Qt::AlignHCenter);
    emptyColumn->addWidget(KitText::label(QStringLiteral("Sol panelden ürün ekleyin"),
                                          AppTextStyle::bodyMedium,
                                          empty),
                           0,
                           Qt::AlignHCenter);
    emptyColumn->addStretch(1);

    // The order matters: page 0 is the empty state and page 1 the list, and setCart() and
    // showsEmptyState() use these numbers.
    m_body = new QStackedWidget(this);
    m_body->addWidget(empty);
    m_body->addWidget(m_list);
    m_column->addWidget(m_body, 1);

    connect(m_clear, &QPushButton::clicked, this, [this] { confirmClearCart(); });
    connect(m_delegate, &CartLineDelegate::incrementClicked, this, [this](const QString &id) {
        callWithProduct(id, m_actions.increment);
    });
    connect(m_delegate, &CartLineDelegate::decrementClicked, this, [this](const QString &id) {
        callWithProduct(id, m_actions.decrement);
    });
    connect(m_delegate, &CartLineDelegate::quantityClicked, this, [this](const QString &id) {
        editQuantity(id);
    });
    // Brings header and body into the empty state; it touches the model, labels and stack, so it
    // has to come after they are made.
    setCart({}, {});
}

void CartPanel::setCart(const CartQuantities &quantities, const CartProducts &products)
{
    // The records are kept because the delegate reports ids, while the actions take whole
    // products.
    m_products = products;
    m_model->setCart(quantities, products);
    // The header goes by the entries and the body by the rows. Entries without a product record
    // have no row but still count, so a cart of only such entries shows its count and "Temizle"
    // above the empty state.
    const bool hasLines = !quantities.isEmpty();
    m_count->setText(hasLines ? QString::number(CartLineModel::itemCount(quantities, products))
                                     + QStringLiteral(" ürün")
                              : QString());
    m_count->setVisible(hasLines);
    m_clear->setVisible(hasLines);
    m_body->setCurrentIndex(m_model->rowCount() > 0 ? 1 : 0);
}

// A press is noted but passed on, so the controls on the card still get it. Once a drag counts as
// a swipe, the moves that change its offset and the final release are consumed, and the release
// does not reach the list as a click.
bool CartPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        m_swipeFrom = mouse->position().toPoint();
        // The id is kept, not the row: a cart update during the drag may move the line to another
        // row. A press beside the lines leaves it empty, which turns the swipe off.
        m_swipeId = index.isValid() ? index.data(CartLineModel::IdRole).toString() : QString();
        m_swipeOffset = 0;
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Mouse tracking also delivers moves with no button held; those must not drag a line.
        if (m_swipeId.isEmpty() || !(mouse->buttons() & Qt::LeftButton))
            break;
        // Only from the end towards the start; a tap that trembles a little stays a tap.
        const int travel = m_swipeFrom.x() - mouse->position().toPoint().x();
        // With a start distance of 10, a travel of 9 or any move to the right gives 0, and a
        // travel of 10 gives 10. Dragging back under the distance puts the line in place again.
        const int offset = travel >= QApplication::startDragDistance() ? travel : 0;
        if (offset == m_swipeOffset)
            break;
        m_swipeOffset = offset;
        m_delegate->setSwipe(m_swipeId, offset);
        m_list->viewport()->update();
        return offset > 0;
    }
    case QEvent::MouseButtonRelease:
        if (m_swipeOffset > 0) {
            // Two fifths of the width complete the swipe: in a viewport 400 wide, 160 removes the
            // line and 159 lets it return.
            endSwipe(m_swipeOffset >= m_list->viewport()->width() * 2 / 5);
            return true;
        }
        m_swipeId.clear();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CartPanel::endSwipe(bool completed)
{
    // The swipe state is cleared before the action runs, since the action may lead straight back
    // into setCart().
    const QString id = std::exchange(m_swipeId, QString());
    m_swipeOffset = 0;
    // The line is drawn in place again at once: when the screen's guard refuses the removal the
    // line is still in the cart and shows as before.
    m_delegate->setSwipe(QString(), 0);
    m_list->viewport()->update();
    if (!completed)
        return;
    callWithProduct(id, m_actions.remove);
}

void CartPanel::setFooter(QWidget *footer)
{
    // Deleting the old footer also takes it out of the column. Null leaves the panel without a
    // footer.
    delete m_footer;
    m_footer = footer;
    if (footer)
        m_column->addWidget(footer);
}

QString CartPanel::countText() const
{
    // isVisibleTo() asks whether the label would show along with the panel, so the answer is right
    // even before the panel is on screen.
    return m_count->isVisibleTo(this) ? m_count->text() : QString();
}

bool CartPanel::showsEmptyState() const
{
    return m_body->currentIndex() == 0;
}

const ProductEntity *CartPanel::productOf(const QString &id) const
{
    // The pointer is into m_products and holds only until the next setCart(); null when there is
    // no record for the id.
    return m_products.find(id);
}

void CartPanel::callWithProduct(const QString &id,
                                const std::function<void(const ProductEntity &)> &action)
{
    // A copy: the action changes the cart, which replaces the records this panel holds.
    const ProductEntity *found = productOf(id);
    // An id that has left the records is ignored, and so is an action that was not set, as calling
    // an empty std::function throws.
    if (!found || !action)
        return;
    const ProductEntity product = *found;
    action(product);
}

void CartPanel::confirmClearCart()
{
    auto *dialog = new ConfirmDialog(
            this,
            { .title = QStringLiteral("Sepeti Temizle"),
              .message = QStringLiteral("Sepetteki tüm ürünler kaldırılacak. Emin misiniz?"),
              .confirmLabel = QStringLiteral("Evet, Temizle"),
              .cancelLabel = QStringLiteral("İptal"),
              .accent = AppColors::error });
    dialog->setObjectName(QStringLiteral("clearCartDialog"));
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension. The QPointer turns null if the panel is destroyed while the dialog is open,
    // hence the test after the wait.
    [](QPointer<CartPanel> self, ConfirmDialog *dialog) -> QCoro::Task<> {
        const int answer = co_await openOverlay(dialog);
        if (self && answer == HostOverlay::Accepted && self->m_actions.clearCart)
            self->m_actions.clearCart();
    }(this, dialog);
}

void CartPanel::editQuantity(const QString &id)
{
    const ProductEntity *product = productOf(id);
    const int row = m_model->rowOf(id);
    // Only piece lines can be typed; a weighed line's quantity is in grams and the dialog asks for
    // pieces.
    if (!product || row < 0 || product->isWeighed())
        return;
    const qint64 quantity = m_model->lineAt(row)->quantity;
    // The product is passed by value because setCart() may replace m_products while the dialog is
    // open. The answer is reported for the record and id as they were at the click. No value means
    // the dialog was cancelled or dismissed, and then no action is called.
    [](QPointer<CartPanel> self, ProductEntity product, qint64 quantity) -> QCoro::Task<> {
        const std::optional<qint64> typed
                = co_await CartQuantityDialog::ask(self->window(), product, quantity);
        if (self && typed && self->m_actions.setQuantity)
            self->m_actions.setQuantity(product, *typed);
    }(this, *product, quantity);
}

} // namespace korvane
