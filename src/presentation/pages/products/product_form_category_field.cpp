/*
 * Shows an optional category in a clickable box, with an error message below it when there is one.
 * The field watches the box through an event filter and turns a left-button release into
 * clicked(); it opens no picker itself, so the owner has to answer the signal and pass the choice
 * to setCategory(). setError() keeps the message and the box's invalid mark in step, and the box
 * reads that mark when it paints.
 */
#include "presentation/pages/products/product_form_category_field.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {
namespace {

// The outlined box, painted so the error border can be 1.5 wide.
class CategoryBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool failed = KitForm::isInvalid(this);
        const qreal width = failed ? 1.5 : 1.0;
        painter.setPen(QPen(failed ? AppColors::error : AppColors::border, width));
        painter.setBrush(AppColors::pageBackground);
        // A pen is centred on its path, so the outline is moved in by half its width; at 1.5 that
        // is 0.75 a side, and the widget's edge does not cut the stroke.
        painter.drawRoundedRect(
                QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 8, 8);
    }
};

} // namespace

ProductFormCategoryField::ProductFormCategoryField(QWidget *parent)
    : QWidget(parent)
    , m_box(new CategoryBox(this))
    , m_text(KitText::label(QString(), AppTextStyle::bodyLarge))
    , m_error(KitText::label(QString(), AppTextStyle::bodySmall))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(14, 13, 12, 13);
    row->setSpacing(12);
    auto *icon = new QLabel(m_box);
    icon->setPixmap(
            KitIcon::pixmap(QStringLiteral("category"), AppColors::muted, 18, devicePixelRatioF()));
    row->addWidget(icon);
    // The label was created without a parent and becomes the box's child here.
    m_text->setParent(m_box);
    row->addWidget(m_text, 1);
    auto *arrow = new QLabel(m_box);
    arrow->setPixmap(KitIcon::pixmap(
            QStringLiteral("chevron_down"), AppColors::muted, 18, devicePixelRatioF()));
    row->addWidget(arrow);
    m_box->setCursor(Qt::PointingHandCursor);
    m_box->installEventFilter(this);
    layout->addWidget(m_box);
    KitText::setColor(m_error, AppColors::error);
    // Hidden before it joins the layout, so an empty message takes no room.
    m_error->hide();
    layout->addWidget(m_error);
    setCategory(std::nullopt);
}

// A category clears the error, while nullopt brings back the placeholder and leaves a shown error
// in place.
void ProductFormCategoryField::setCategory(const std::optional<QString> &category)
{
    m_category = category;
    m_text->setText(category ? *category : QStringLiteral("Kategori Seç *"));
    KitText::setColor(m_text, category ? AppColors::ink : AppColors::hint);
    if (category)
        setError(QString());
}

// An empty message is the way to clear the error: it hides the label and removes the mark.
void ProductFormCategoryField::setError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    KitForm::setInvalid(m_box, !message.isEmpty());
}

QString ProductFormCategoryField::error() const
{
    return m_error->text();
}

bool ProductFormCategoryField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT clicked();
        // The release ends here and does not reach the box; everything else takes the usual path.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvane
