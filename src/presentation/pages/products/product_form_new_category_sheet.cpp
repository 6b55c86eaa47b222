/*
 * Asks for a category name and an optional tax rate, and sends the pair out through one checked
 * path. The button and Enter in either field all lead to submit(), which returns without a signal
 * when the input is unusable. The sheet does not close itself: whoever receives submitted() does
 * that.
 */
#include "presentation/pages/products/product_form_new_category_sheet.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/products/product_form_field_box.h"
#include "presentation/pages/products/product_form_values.h"
#include "presentation/widgets/kit_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

ProductFormNewCategorySheet::ProductFormNewCategorySheet(QWidget *parent)
    : QWidget(parent)
    , m_name(new ProductFormFieldBox(
              QStringLiteral("Kategori Adı *"), QStringLiteral("category"), new QLineEdit, this))
    , m_vat(new ProductFormFieldBox(QStringLiteral("Varsayılan KDV (%) (İsteğe bağlı)"),
                                    QStringLiteral("price_tag"),
                                    new QLineEdit,
                                    this))
    , m_add(new QPushButton(QStringLiteral("Kategori Ekle"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(KitText::label(QStringLiteral("Yeni Kategori"),
                                     KitText::font(AppTextStyle::titleMedium, 700),
                                     AppColors::ink));
    m_name->editor()->setPlaceholderText(QStringLiteral("Örn: Hizmet, Kremalar, Kuruyemiş"));
    layout->addWidget(m_name);
    m_vat->editor()->setPlaceholderText(QStringLiteral("Örn: 20 veya 1"));
    // The pattern limits typing but not the range: "250" or "-5" can be entered and is turned down
    // in submit(). It also accepts empty text, which matters because QLineEdit holds back
    // returnPressed while its validator does not accept the text.
    m_vat->editor()->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?\\d{0,3}")), m_vat->editor()));
    layout->addWidget(m_vat);
    m_add->setFixedHeight(48);
    layout->addWidget(m_add);
    connect(m_add, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_name->editor(), &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_vat->editor(), &QLineEdit::returnPressed, this, [this] { submit(); });
}

QLineEdit *ProductFormNewCategorySheet::nameField() const
{
    return m_name->editor();
}

QLineEdit *ProductFormNewCategorySheet::vatField() const
{
    return m_vat->editor();
}

void ProductFormNewCategorySheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The zero timer sets the focus after the show event has been handled. With the editor as
    // context, the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, m_name->editor(), [field = m_name->editor()] { field->setFocus(); });
}

void ProductFormNewCategorySheet::submit()
{
    const QString name = m_name->editor()->text().trimmed();
    if (name.isEmpty())
        return;
    const QString vatText = m_vat->editor()->text().trimmed();
    // Stays unset for an empty field, which is not the same as a typed "0".
    std::optional<int> vat;
    if (!vatText.isEmpty()) {
        vat = ProductFormValues::parseWhole(vatText);
        // Both ends are allowed: 0 and 100 pass, 101 does not.
        if (!vat || *vat < 0 || *vat > 100)
            return;
    }
    Q_EMIT submitted(name, vat);
}

} // namespace korvane
