/*
 * Builds the form for one category and hands its outcome to whoever opened it. Typed names pass
 * through capitaliseWords as they change, while the two buttons are relayed as signals. Nothing is
 * checked or stored here: the owner reads the fields itself and closes the surrounding overlay.
 */
#include "presentation/pages/products/catalog_settings_category_dialog.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/products/product_form_field_box.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

CatalogSettingsCategoryDialog::CatalogSettingsCategoryDialog(bool editing,
                                                             const QString &name,
                                                             const QString &rate,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_name(new QLineEdit)
    , m_rate(new QLineEdit)
    , m_cancel(new QPushButton(QStringLiteral("Vazgeç")))
    , m_save(new QPushButton(QStringLiteral("Kaydet")))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(KitText::label(editing ? QStringLiteral("Kategoriyi düzenle")
                                             : QStringLiteral("Kategori ekle"),
                                     KitText::font(AppTextStyle::titleLarge, 700),
                                     AppColors::ink));
    m_name->setText(name);
    layout->addWidget(new ProductFormFieldBox(
            QStringLiteral("Kategori adı"), QStringLiteral("category"), m_name));
    m_rate->setText(rate);
    m_rate->setPlaceholderText(QStringLiteral("Örn: 20"));
    // A hint for on-screen keyboards that restricts nothing typed on a physical one, so the rate
    // still has to be checked when it is saved.
    m_rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(new ProductFormFieldBox(QStringLiteral("Varsayılan KDV (%) (İsteğe bağlı)"),
                                              QStringLiteral("price_tag"),
                                              m_rate));
    layout->addStretch();
    // Both buttons are created without a parent and get this widget as theirs when the row is
    // added to the main layout.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel->setProperty("kind", "text");
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // textEdited fires for user edits and not for setText, so writing the text back cannot
    // re-enter this handler, and a stored name keeps its spelling until it is edited. setText
    // moves the cursor to the end, hence the restore; the position still fits because the length
    // is unchanged.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString capitalised = capitaliseWords(text);
        if (capitalised != text) {
            const int cursor = m_name->cursorPosition();
            m_name->setText(capitalised);
            m_name->setCursorPosition(cursor);
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelRequested(); });
    connect(m_save, &QPushButton::clicked, this, [this] { Q_EMIT saveRequested(); });
}

// Whitespace alone starts a new word: "hot dRINKS" becomes "Hot DRINKS", and "ice-cream" becomes
// "Ice-cream".
QString CatalogSettingsCategoryDialog::capitaliseWords(const QString &text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

} // namespace korvane
