/*
 * Narrows a set of names as the user types and reports the one picked. Each change of the search
 * text runs filter(), which rebuilds the list and shows either the list or the empty panel; the
 * constructor runs it once at the end for the first state. A click on a name sends it as it
 * stands, while the add button sends the canonical form of the search text. The widget neither
 * closes its sheet nor adds a category to its names, so the owner has to act on the signals.
 */
#include "presentation/pages/products/product_form_category_picker.h"

#include "config/theme/app_colors.h"
#include "domain/services/category_pool.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

ProductFormCategoryPicker::ProductFormCategoryPicker(QStringList names,
                                                     std::optional<QString> selected,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_names(std::move(names))
    , m_selected(std::move(selected))
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this))
    , m_empty(new QWidget(this))
    , m_emptyText(KitText::label(QString(), AppTextStyle::bodyMedium))
    , m_add(new QPushButton(this))
    , m_new(new QPushButton(QStringLiteral("Yeni Kategori"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 16);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(KitText::label(QStringLiteral("Kategori Seç"),
                                       KitText::font(AppTextStyle::titleMedium, 700),
                                       AppColors::ink),
                        1);
    m_new->setProperty("kind", "text");
    m_new->setIcon(KitIcon::icon(QStringLiteral("plus"), AppColors::primary, 18));
    titleRow->addWidget(m_new);
    layout->addLayout(titleRow);

    m_search->setPlaceholderText(QStringLiteral("Kategori ara..."));
    m_search->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::muted, 18),
                        QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);

    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(20, 20));
    m_list->setLayoutDirection(Qt::LeftToRight);
    // The placeholders are filled in a single call, and %2 serves two rules so that the text
    // colour does not change under the pointer.
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: none; }"
                                         "QListWidget::item { padding: 12px 4px; border-bottom: "
                                         "1px solid %1; color: %2; }"
                                         "QListWidget::item:selected, QListWidget::item:hover { "
                                         "background: %3; color: %2; }")
                                  .arg(AppColors::border.name(),
                                       AppColors::ink.name(),
                                       AppColors::primaryContainer.name()));
    layout->addWidget(m_list, 1);

    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 24, 0, 24);
    emptyLayout->setSpacing(12);
    auto *emptyIcon = new QLabel(m_empty);
    emptyIcon->setPixmap(KitIcon::pixmap(
            QStringLiteral("search_off"), AppColors::hint, 40, devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(emptyIcon);
    // The label has no parent until this point; from here the empty panel owns it.
    m_emptyText->setParent(m_empty);
    KitText::setColor(m_emptyText, AppColors::muted);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_emptyText->setWordWrap(true);
    emptyLayout->addWidget(m_emptyText);
    m_add->setProperty("kind", "outlined");
    m_add->setIcon(KitIcon::icon(QStringLiteral("plus"), AppColors::primary, 18));
    emptyLayout->addWidget(m_add, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    // The list and this panel have the same stretch and filter() shows just one of them, so the
    // visible one gets the free height.
    layout->addWidget(m_empty, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        Q_EMIT chosen(item->text());
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        Q_EMIT chosen(CategoryPool::canonicalName(m_search->text()));
    });
    connect(m_new, &QPushButton::clicked, this, [this] { Q_EMIT newCategoryRequested(); });
    // Has to come after the widgets and layouts are set up, since it fills the list and decides
    // what is visible.
    filter();
}

// Reads the names back from the list widget, so they reflect the last filter() run and keep the
// order of m_names.
QStringList ProductFormCategoryPicker::shownNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names.append(m_list->item(i)->text());
    return names;
}

void ProductFormCategoryPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The count is of all names, not the filtered ones: 5 names leave the focus alone, 6 move it.
    // The zero timer delays setFocus() until control is back in the event loop, after this show
    // event, and with m_search as its context the call is dropped if the field is destroyed first.
    if (m_names.size() > kFocusSearchAbove)
        QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(); });
}

void ProductFormCategoryPicker::filter()
{
    // Blanks around the text and letter case do not matter: " Bar " finds "Barkod". A search of
    // blanks alone becomes empty and lists every name.
    const QString needle = m_search->text().trimmed().toLower();
    // This deletes the items, so a pointer to one must not be kept across a change of the search
    // text.
    m_list->clear();
    for (const QString &name : std::as_const(m_names)) {
        if (!needle.isEmpty() && !name.toLower().contains(needle))
            continue;
        // Passing the list to the constructor both appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(name, m_list);
        // Unlike the search, this comparison is exact, so a selected name that differs in case
        // gets no check mark.
        if (m_selected && *m_selected == name) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setForeground(AppColors::primary);
            item->setIcon(KitIcon::icon(QStringLiteral("check"), AppColors::primary, 20));
        } else {
            item->setIcon(KitIcon::icon(QStringLiteral("category"), AppColors::hint, 20));
        }
    }
    const bool none = m_list->count() == 0;
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    // The messages quote the text as typed, blanks included; only the matching uses the trimmed
    // form.
    const QString typed = m_search->text();
    m_emptyText->setText(u'"' + typed + QStringLiteral("\" kategorisi bulunamadı"));
    m_add->setText(u'"' + typed + QStringLiteral("\" olarak ekle"));
    // With no names and no search text the empty panel is shown too, but there is nothing to add,
    // so the button stays hidden.
    m_add->setVisible(none && !typed.trimmed().isEmpty());
}

} // namespace korvane
