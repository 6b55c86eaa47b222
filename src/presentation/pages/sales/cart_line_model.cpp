/*
 * Turns the cart's quantities and product records into list rows, with texts priced and formatted
 * on demand, and gives a line a short glow when it appears or its quantity changes. setCart() is
 * the only way in: it rebuilds the lines, picks between a model reset and row-by-row updates, then
 * starts the glows. A running glow reports its row through dataChanged, and data() answers with
 * the animation's current colour. Lines and animations are both tied to the product id, so a glow
 * follows its line when rows move.
 */
#include "presentation/pages/sales/cart_line_model.h"

#include "domain/utils/line_amount.h"
#include "domain/utils/number_formatting.h"

#include <QVariantAnimation>

#include <utility>

namespace korvane {

namespace {

QString cartLineLira(qint64 cents)
{
    return QStringLiteral("₺") + QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

// The unit of `quantity` depends on the product: grams for a weighed one, whose price is per
// kilogram, and pieces otherwise.
qint64 cartLineCents(const ProductEntity &product, qint64 quantity)
{
    return product.isWeighed() ? LineAmount::weighedCents(product.priceCents(), quantity)
                               : LineAmount::pieceCents(product.priceCents(), quantity);
}

// Everything data() reads of a line.
bool showsTheSame(const CartLineModel::Line &a, const CartLineModel::Line &b)
{
    // A record that differs elsewhere, say in its stock, is still stored by setCart() but
    // announces no change.
    return a.quantity == b.quantity && a.product.id == b.product.id
            && a.product.name == b.product.name && a.product.isWeighed() == b.product.isWeighed()
            && a.product.priceCents() == b.product.priceCents();
}

} // namespace

// The end colour is also the resting fill data() returns, so a glow that finishes does not jump.
const QColor CartLineModel::kHighlightStart(0xE9, 0xF6, 0xEF);
const QColor CartLineModel::kHighlightEnd(0xF5, 0xF7, 0xF5);

void CartLineModel::setCart(const CartQuantities &quantities, const CartProducts &products)
{
    // Walks the entries backwards for newest first, but find() gets the forward position: of 3
    // entries the first one visited has position 3 - 0 - 1 = 2.
    QList<Line> next;
    const auto &entries = quantities.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (const ProductEntity *product
            = products.find(it->first, static_cast<std::size_t>(entries.rend() - it - 1)))
            next.append({ *product, it->second });

    // The old quantities must be taken before m_lines is replaced; they decide at the end which
    // lines glow.
    QHash<QString, qint64> before;
    for (const Line &line : std::as_const(m_lines))
        before.insert(line.product.id, line.quantity);
    // Animations of surviving lines are moved over, still running; what remains in m_highlights
    // belongs to lines that are gone and is deleted.
    QHash<QString, QVariantAnimation *> kept;
    for (const Line &line : std::as_const(next))
        if (QVariantAnimation *animation = m_highlights.take(line.product.id))
            kept.insert(line.product.id, animation);
    qDeleteAll(m_highlights);
    m_highlights = std::move(kept);

    // Compares ids only, so a changed quantity, name or price keeps the rows in place.
    bool sameOrder = next.size() == m_lines.size();
    for (qsizetype i = 0; sameOrder && i < next.size(); ++i)
        sameOrder = next[i].product.id == m_lines[i].product.id;
    if (!sameOrder) {
        beginResetModel();
        m_lines = std::move(next);
        endResetModel();
    } else {
        // Only the lines that read differently are announced: one change over all rows repaints
        // the whole list, and a scan changes one line of a long cart.
        const QList<Line> previous = std::exchange(m_lines, std::move(next));
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (!showsTheSame(previous[i], m_lines[i]))
                Q_EMIT dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        }
    }
    // Runs after m_lines is replaced, because a starting animation can report its row at once and
    // rowOf() must find it in the new list.
    for (const Line &line : std::as_const(m_lines)) {
        const auto it = before.constFind(line.product.id);
        if (it == before.constEnd() || *it != line.quantity)
            highlight(line.product.id);
    }
}

void CartLineModel::highlight(const QString &id)
{
    // The reference is into the hash, so a new animation is stored by the assignment below. It
    // stays there after it finishes and is reused for the next glow.
    QVariantAnimation *&animation = m_highlights[id];
    if (!animation) {
        animation = new QVariantAnimation(this);
        animation->setDuration(800);
        animation->setStartValue(kHighlightStart);
        animation->setEndValue(kHighlightEnd);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, id] {
            emitRowChanged(id);
        });
    }
    // start() does nothing on a running animation; stopping first makes a second change glow from
    // the beginning.
    animation->stop();
    animation->start();
}

void CartLineModel::emitRowChanged(const QString &id)
{
    if (const int row = rowOf(id); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), { HighlightColorRole });
}

const CartLineModel::Line *CartLineModel::lineAt(int row) const
{
    // The pointer is into m_lines and holds only until the next setCart(). An invalid index has
    // row -1 and gets null.
    return row >= 0 && row < m_lines.size() ? &m_lines[row] : nullptr;
}

int CartLineModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].product.id == id)
            return static_cast<int>(i);
    return -1;
}

QString CartLineModel::unitPriceText(const ProductEntity &product)
{
    return cartLineLira(product.priceCents())
            + (product.isWeighed() ? QStringLiteral("/kg") : QString());
}

QString CartLineModel::quantityText(const ProductEntity &product, qint64 quantity)
{
    // Three decimals show single grams: 1005 becomes "1.005 kg". The point is a decimal one here,
    // but groups thousands in the piece text.
    if (product.isWeighed())
        return QString::number(static_cast<double>(quantity) / 1000.0, 'f', 3)
                + QStringLiteral(" kg");
    return NumberFormatting::toTurkishQuantity(static_cast<double>(quantity));
}

QString CartLineModel::lineTotalText(const ProductEntity &product, qint64 quantity)
{
    return cartLineLira(cartLineCents(product, quantity));
}

qint64 CartLineModel::itemCount(const CartQuantities &quantities, const CartProducts &products)
{
    qint64 count = 0;
    std::size_t at = 0;
    for (const auto &[id, quantity] : quantities.entries()) {
        // The position advances for entries without a product too, to stay in step. 250 g of a
        // weighed product, 3 pieces and 2 of a missing product count 1 + 3 + 2 = 6.
        const ProductEntity *product = products.find(id, at++);
        count += product && product->isWeighed() ? 1 : quantity;
    }
    return count;
}

int CartLineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant CartLineModel::data(const QModelIndex &index, int role) const
{
    const Line *line = lineAt(index.row());
    if (!line)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return line->product.name;
    case IdRole:
        return line->product.id;
    case QuantityRole:
        return line->quantity;
    case WeighedRole:
        return line->product.isWeighed();
    case UnitPriceTextRole:
        return unitPriceText(line->product);
    case QuantityTextRole:
        return quantityText(line->product, line->quantity);
    case LineTotalTextRole:
        return lineTotalText(line->product, line->quantity);
    case HighlightColorRole: {
        const QVariantAnimation *animation = m_highlights.value(line->product.id);
        return animation && animation->state() == QAbstractAnimation::Running
                ? animation->currentValue()
                : QVariant(kHighlightEnd);
    }
    case StepperTextRole:
        // The bare number without a unit; for a piece line it equals the quantity text.
        return NumberFormatting::toTurkishQuantity(static_cast<double>(line->quantity));
    default:
        return {};
    }
}

} // namespace korvane
