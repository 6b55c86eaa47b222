/*
 * Shows the category pool as a list of cards and writes edits back to the settings. The settings
 * and product-category providers drive rebuild(), which recomputes m_entries and recreates the
 * cards from it. A card or the add button starts editCategory(), which waits for the dialog and
 * passes its texts to save(). That moves products first when the name changed, then stores the
 * whole pool, refreshes the product providers and writes an audit event. Names are matched by
 * their lower-cased form throughout, and m_entries is both what is shown and the base of the next
 * stored pool.
 */
#include "presentation/pages/products/catalog_settings_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/category_pool.h"
#include "domain/services/telemetry_service.h"
#include "platform/errors/diagnostics.h"
#include "presentation/pages/products/catalog_settings_category_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/settings_page_ui_helpers.h"
#include "providers/auth/audit_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/settings/settings_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {
namespace {

QString nameOf(const Json &entry)
{
    return json::text(entry, "name");
}

QString lowerName(const Json &entry)
{
    return nameOf(entry).toLower();
}

// A missing, null or non-numeric rate gives no value, which differs from a rate of 0. A fractional
// number is cut, so 18.5 reads as 18.
std::optional<int> rateOf(const Json &entry)
{
    const auto rate = entry.find("rate");
    if (rate == entry.end() || !rate->is_number())
        return std::nullopt;
    return static_cast<int>(rate->get<double>());
}

// A card that runs `onTap` when clicked anywhere.
class TappableRow : public QWidget
{
public:
    explicit TappableRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The release must happen inside the card, so pressing, dragging off and letting go does
    // nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Shared base for error notifications: save() also takes it and replaces the text, keeping the
// colour and duration.
AppNotification refusal()
{
    AppNotification n;
    n.text = QStringLiteral(
            "Lütfen geçerli bir kategori adı ve 0-100 arasında bir KDV oranı girin.");
    n.backgroundColor = AppColors::error;
    n.duration = std::chrono::milliseconds(4000);
    return n;
}

} // namespace

CatalogSettingsPage::CatalogSettingsPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(12);
    m_add = new QToolButton;
    m_add->setIcon(KitIcon::icon(QStringLiteral("plus"), AppColors::primary, 24));
    m_add->setIconSize(QSize(24, 24));
    m_add->setToolTip(QStringLiteral("Kategori ekle"));
    m_frame = new FullScreenSettingsPage(QStringLiteral("Ürün Kataloğu"), m_body, { m_add }, true);
    layout->addWidget(m_frame);
    connect(m_frame, &FullScreenSettingsPage::closeRequested, this, [this] {
        Q_EMIT closeRequested();
    });
    connect(m_add, &QToolButton::clicked, this, [this] { editCategory(std::nullopt); });

    // The products' categories are loaded by the products list holder.
    m_container.read(productsControllerProvider);
    // Either source can change the list, so both lead to the same full rebuild; the direct call
    // below fills the page for the first time.
    m_container.listen(settingsNotifierProvider, this, [this] { rebuild(); });
    m_container.listen(productCategoriesProvider, this, [this] { rebuild(); });
    rebuild();
}

// The pool comes first, so its spelling and rate win over a product's. With a pool of "Drinks" at
// 20 and product categories "drinks" and "Snacks", the result is "Drinks" at 20 and an inferred
// "Snacks" without a rate.
QList<Json> CatalogSettingsPage::shownEntries(const std::optional<QString> &poolText,
                                              const QStringList &productCategories)
{
    QList<Json> entries = CategoryPool::decode(poolText);
    for (const QString &category : productCategories) {
        const QString key = category.toLower();
        // The search covers entries appended in earlier rounds too, so "Snacks" and "SNACKS" from
        // products yield one inferred entry.
        const bool pooled = std::any_of(entries.cbegin(), entries.cend(), [&](const Json &e) {
            return lowerName(e) == key;
        });
        if (pooled)
            continue;
        Json inferred = Json::object();
        inferred["name"] = category;
        inferred["rate"] = nullptr;
        inferred["inferred"] = true;
        entries.append(inferred);
    }
    // Stable, so pool entries whose names differ only in case keep their stored order.
    std::stable_sort(entries.begin(), entries.end(), [](const Json &a, const Json &b) {
        return lowerName(a) < lowerName(b);
    });
    return entries;
}

// Recreates the body from scratch, so pointers to cards obtained earlier are invalid after it
// runs.
void CatalogSettingsPage::rebuild()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. For a stretch,
    // widget() is null and that delete does nothing.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The cards were deleted with the container that held them, so the list must not keep their
    // pointers.
    m_cards.clear();
    const Settings *settings = m_container.read(settingsNotifierProvider)->state().valueOrNull();
    // Adding stays disabled until settings exist, matching the early return in editCategory().
    m_add->setEnabled(settings != nullptr);
    if (!settings) {
        // Keeps entries() and cards() both empty while the spinner is shown.
        m_entries.clear();
        m_bodyLayout->addWidget(new CircularProgress(AppColors::primary, 28), 0, Qt::AlignCenter);
        return;
    }
    m_entries = shownEntries(settings->vatCategories, *m_container.read(productCategoriesProvider));

    auto *info = new QWidget;
    info->setObjectName(QStringLiteral("catalogInfo"));
    info->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and background on this box; a bare rule would also apply to
    // the labels inside it.
    info->setStyleSheet(
            QStringLiteral("#catalogInfo { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                    .arg(AppColors::primaryContainer.name(),
                         AppColors::withOpacity(AppColors::primary, 0.25).name(QColor::HexArgb)));
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(14, 12, 14, 12);
    infoLayout->setSpacing(10);
    auto *infoIcon = new QLabel;
    infoIcon->setPixmap(KitIcon::pixmap(
            QStringLiteral("info"), AppColors::primary, 20, infoIcon->devicePixelRatioF()));
    infoLayout->addWidget(infoIcon, 0, Qt::AlignTop);
    auto *infoText = KitText::label(
            QStringLiteral("Kategori adı ve varsayılan KDV oranını buradan yönetin. Bir kategoriyi "
                           "mevcut başka bir kategoriyle aynı ada çevirirseniz ürünler otomatik "
                           "olarak aynı kategori altında toplanır."),
            AppTextStyle::bodyMedium);
    KitText::setColor(infoText, AppColors::onPrimaryContainer);
    infoText->setWordWrap(true);
    infoLayout->addWidget(infoText, 1);
    m_bodyLayout->addWidget(info);

    if (m_entries.isEmpty()) {
        auto *none = KitText::label(QStringLiteral("Henüz kategori tanımlanmamış."),
                                    AppTextStyle::bodyMedium);
        KitText::setColor(none, AppColors::muted);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 24, 0, 24);
        m_bodyLayout->addWidget(none);
        m_bodyLayout->addStretch();
        return;
    }
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Json &entry = m_entries[i];
        // Captures the position and not the entry. It stays right because cards and m_entries are
        // replaced together in each rebuild.
        auto *row = new TappableRow([this, i] { editCategory(i); });
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 12, 14, 12);
        rowLayout->setSpacing(12);
        rowLayout->addWidget(SettingsPageUiHelpers::iOSIconBadge(QStringLiteral("category")));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString name = nameOf(entry);
        // The fallback is for display; the dialog still receives the empty name.
        texts->addWidget(KitText::label(name.isEmpty() ? QStringLiteral("Kategori") : name,
                                        KitText::font(AppTextStyle::titleSmall, 600),
                                        AppColors::ink));
        const std::optional<int> rate = rateOf(entry);
        auto *subtitle = KitText::label(rate ? QStringLiteral("KDV %") + QString::number(*rate)
                                             : QStringLiteral("KDV tanımlanmamış"),
                                        AppTextStyle::bodySmall);
        KitText::setColor(subtitle, AppColors::muted);
        texts->addWidget(subtitle);
        rowLayout->addLayout(texts, 1);
        auto *edit = new QLabel;
        edit->setPixmap(KitIcon::pixmap(
                QStringLiteral("edit"), AppColors::muted, 18, edit->devicePixelRatioF()));
        rowLayout->addWidget(edit);
        rows.append(row);
        m_cards.append(row);
    }
    m_bodyLayout->addWidget(SettingsPageUiHelpers::buildRoundedCard(rows));
    m_bodyLayout->addStretch();
}

// Searches the whole window because the overlay is parented there and not to this page. Null when
// no dialog is open.
CatalogSettingsCategoryDialog *CatalogSettingsPage::openDialog() const
{
    const QList<CatalogSettingsCategoryDialog *> open
            = window()->findChildren<CatalogSettingsCategoryDialog *>();
    return open.isEmpty() ? nullptr : open.back();
}

QCoro::Task<> CatalogSettingsPage::editCategory(std::optional<qsizetype> index)
{
    if (!m_container.read(settingsNotifierProvider)->state().valueOrNull())
        co_return;
    // The page can be destroyed while the dialog is open; the guard is tested after the wait,
    // before any member is touched.
    const QPointer<CatalogSettingsPage> self(this);
    std::optional<Json> edited;
    // Copies the entry, since a rebuild during the wait may replace m_entries and make the index
    // point elsewhere. An index out of range leaves it unset, which opens the dialog for adding.
    if (index && *index >= 0 && *index < m_entries.size())
        edited = m_entries[*index];
    const std::optional<int> rate = edited ? rateOf(*edited) : std::nullopt;
    auto *content = new CatalogSettingsCategoryDialog(edited.has_value(),
                                                      edited ? nameOf(*edited) : QString(),
                                                      rate ? QString::number(*rate) : QString());
    OverlayDialogOptions options;
    options.maxCardSize = QSize(440, 320);
    auto *dialog = new OverlayDialog(window(), content, options);
    connect(content, &CatalogSettingsCategoryDialog::saveRequested, dialog, [dialog] {
        dialog->accept();
    });
    connect(content, &CatalogSettingsCategoryDialog::cancelRequested, dialog, [dialog] {
        dialog->reject();
    });
    // The texts are taken as the dialog closes; it deletes itself afterwards.
    const auto texts = std::make_shared<std::pair<QString, QString>>();
    // Reads the fields while the content is alive. The shared pair outlives the dialog, so the
    // texts are still there after the wait.
    connect(dialog, &HostOverlay::finished, content, [content, texts] {
        *texts = { content->nameField()->text(), content->rateField()->text() };
    });
    QCoro::Task<int> asking = openOverlay(dialog);
    const int result = co_await asking;
    if (!self || result != HostOverlay::Accepted)
        co_return;
    self->save(texts->first, texts->second, edited);
}

bool CatalogSettingsPage::save(const QString &nameText,
                               const QString &rateText,
                               std::optional<Json> edited)
{
    const QString name = CategoryPool::canonicalName(nameText);
    const QString rateTrimmed = rateText.trimmed();
    std::optional<int> rate;
    // Empty text means no default rate and is accepted. Otherwise it must be a whole number from 0
    // to 100: "20" and "+5" pass, "12.5", "150" and "abc" are refused.
    if (!rateTrimmed.isEmpty()) {
        static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
        bool ok = false;
        const int value = rateTrimmed.toInt(&ok);
        if (whole.match(rateTrimmed).hasMatch() && ok && value >= 0 && value <= 100)
            rate = value;
        else
            ok = false;
        if (!ok) {
            AppNotificationHost::show(refusal());
            return false;
        }
    }
    if (name.isEmpty()) {
        AppNotificationHost::show(refusal());
        return false;
    }

    // Built anew, so editing an inferred entry drops its "inferred" mark and turns it into an
    // ordinary pool entry.
    Json entry = Json::object();
    entry["name"] = name;
    entry["rate"] = rate ? Json(*rate) : Json();
    // Starts from the shown entries without the edited one, so a rename does not leave the old
    // name behind. Inferred entries come along and are stored as well.
    QList<Json> next;
    for (const Json &shown : std::as_const(m_entries)) {
        if (!edited || shown != *edited)
            next.append(shown);
    }
    // An entry already holding the new name is replaced, not doubled. With A at 10 and B at 20,
    // editing A to "b" at 8 drops A and overwrites B, leaving a single "b" at 8. Adding an
    // existing name overwrites it in the same way.
    const auto same = std::find_if(next.begin(), next.end(), [&](const Json &e) {
        return lowerName(e) == name.toLower();
    });
    if (same != next.end())
        *same = entry;
    else
        next.append(entry);

    // Runs before the pool is written, so a failure here can return with the settings untouched.
    try {
        const QString oldName = edited ? nameOf(*edited).trimmed() : QString();
        // A change of case or rate alone skips the product update, as does a new category, whose
        // old name is empty.
        if (!oldName.isEmpty() && oldName.toLower() != name.toLower())
            m_container.read(productsControllerProvider)
                    ->updateCategoryProducts(name, oldName, rate);
    } catch (const std::exception &error) {
        // The products keep their category and the pool stays as it was.
        TelemetryService::instance().logError(
                ErrorInfo(error), currentStackTrace(), QStringLiteral("catalog_settings_save"));
        AppNotification n = refusal();
        n.text = QStringLiteral("Kategori kaydedilemedi.");
        AppNotificationHost::show(n);
        return false;
    }

    const std::shared_ptr<SettingsNotifier> notifier = m_container.read(settingsNotifierProvider);
    if (const Settings *settings = notifier->state().valueOrNull()) {
        Json list = Json::array();
        for (const Json &e : next)
            list.push_back(e);
        // The pool is stored as JSON text in vatCategories, the form shownEntries() receives on
        // the next rebuild.
        Settings::Changes changes;
        changes.vatCategories = QString::fromStdString(list.dump());
        notifier->updateSettings(settings->copyWith(changes));
    }
    m_container.invalidate(productsControllerProvider);
    m_container.invalidate(productCategoriesProvider);
    m_container.invalidate(productInventorySummaryProvider);
    // The list holder loads the products' categories again, so a moved category is not shown
    // as an inferred entry of its old name.
    m_container.read(productsControllerProvider);

    // The change is already applied here, so a failed audit entry is logged and save() still
    // reports success. The event carries the new entry, plus the former one for an edit; `edited`
    // is a copy, so rebuilds in between do not alter it.
    try {
        m_container.read(auditControllerProvider)
                ->logEvent(name,
                           QStringLiteral("product_category"),
                           edited ? QStringLiteral("category_updated")
                                  : QStringLiteral("category_created"),
                           QString::fromStdString(entry.dump()),
                           QStringLiteral("Kategori ve varsayılan KDV ayarı değiştirildi."),
                           edited ? std::optional(QString::fromStdString(edited->dump()))
                                  : std::nullopt);
    } catch (const std::exception &error) {
        TelemetryService::instance().logError(
                ErrorInfo(error), currentStackTrace(), QStringLiteral("catalog_settings_audit"));
    }
    return true;
}

} // namespace korvane
