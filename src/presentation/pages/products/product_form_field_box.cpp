/*
 * Stacks a label, an editor and a message in one column and keeps room for the message as its text
 * or the box's width changes. setError() and resizeEvent() both end in fitError(), so the reserved
 * height follows either change. The message label is the only store of the error state: error()
 * reads its text back, and empty text means the field has no error.
 */
#include "presentation/pages/products/product_form_field_box.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace korvane {

ProductFormFieldBox::ProductFormFieldBox(const QString &label,
                                         const QString &icon,
                                         QLineEdit *editor,
                                         QWidget *parent)
    : QWidget(parent)
    , m_label(KitText::label(label, KitText::font(AppTextStyle::labelLarge, 600), AppColors::muted))
    , m_editor(editor)
    , m_error(KitText::label(QString(), AppTextStyle::bodySmall))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_label);
    m_editor->setParent(this);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty icon name leaves the editor without a leading icon, as the price, tax and stock
    // boxes ask for.
    if (!icon.isEmpty())
        m_editor->addAction(KitIcon::icon(icon, AppColors::muted, 18), QLineEdit::LeadingPosition);
    // The filled look of the form's fields: the page grey inside the theme's outline.
    m_editor->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; }").arg(AppColors::pageBackground.name()));
    layout->addWidget(m_editor);
    KitText::setColor(m_error, AppColors::error);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    // Never taller than its contents: beside a taller field it stays at the top of the row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void ProductFormFieldBox::setLabelText(const QString &text)
{
    m_label->setText(text);
}

void ProductFormFieldBox::setError(const QString &message)
{
    // The text goes in first, because fitError() measures the label's current text.
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    KitForm::setInvalid(m_editor, !message.isEmpty());
    fitError();
}

void ProductFormFieldBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitError();
}

void ProductFormFieldBox::fitError()
{
    // The layout has no side margins, so the box's width is the width the message wraps at.
    // Without a message the height drops to 0.
    const int height = m_error->text().isEmpty() ? 0 : m_error->heightForWidth(width());
    // Setting the height only on a change keeps a plain resize from asking for another layout
    // pass.
    if (m_error->minimumHeight() != height)
        m_error->setMinimumHeight(height);
}

QString ProductFormFieldBox::error() const
{
    return m_error->text();
}

} // namespace korvane
