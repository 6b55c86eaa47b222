/*
 * Lets the user find a customer in a bottom sheet and opens that customer's collection route; it
 * records no payment itself. Construction, a change of the customers provider and a change of the
 * search text all lead to render(), which rebuilds the list from the controller's current state
 * and m_query. A click on a row runs pick(), which closes the sheet first and then pushes the
 * route.
 */
#include "presentation/pages/customers/fast_collection_bottom_sheet.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "config/turkish_normalization.h"
#include "domain/utils/number_formatting.h"
#include "platform/container/container.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "providers/app/router_providers.h"
#include "providers/customers/customer_providers.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

// An upper limit, not a fixed height: longer lists scroll inside it, so the sheet does not grow
// with the number of customers.
const int kFastCollectionResultsHeight = 300;

// One customer of the sheet's list; a click anywhere on it hands over.
class FastCollectionEntry final : public QWidget
{
public:
    // Everything shown is taken from the customer here and no reference is kept, so the row does
    // not depend on the list it was built from.
    FastCollectionEntry(const CustomerEntity &customer,
                        std::function<void()> onTap,
                        QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("entry:") + customer.id);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 12, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = KitText::label(TurkishNormalization::toTurkishUpperCase(customer.name),
                                     KitText::font(AppTextStyle::bodyLarge, QFont::DemiBold),
                                     AppColors::ink,
                                     this);
        title->setObjectName(QStringLiteral("title"));
        texts->addWidget(title);
        auto *subtitle = KitText::label(customer.phone.isEmpty() ? QStringLiteral("Telefon yok")
                                                                 : customer.phone,
                                        AppTextStyle::bodySmall,
                                        this);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        KitText::setColor(subtitle, AppColors::muted);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setBold(true);
        // The amount is shown without its sign; the colour and the "debt" property carry the
        // direction. A balance of -250 shows 250 in the error colour with debt set to true, and
        // zero counts as no debt.
        auto *amount = KitText::label(NumberFormatting::plainLira(std::abs(customer.balance)),
                                      mono,
                                      customer.balance >= 0 ? AppColors::primary : AppColors::error,
                                      this);
        amount->setObjectName(QStringLiteral("amount"));
        amount->setProperty("debt", customer.balance < 0);
        row->addWidget(amount);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(KitIcon::pixmap(
                QStringLiteral("chevron_right"), AppColors::hint, 20, devicePixelRatioF()));
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it,
        // so the position check lets the user cancel by dragging off the row. The callback comes
        // last because it closes the sheet this row belongs to.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

FastCollectionBottomSheet::FastCollectionBottomSheet(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("fastCollectionSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(KitText::label(QStringLiteral("Hızlı Cari Tahsilat"),
                                   KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                   AppColors::ink,
                                   this),
                    1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setIcon(KitIcon::icon(QStringLiteral("close"), AppColors::ink, 22));
    // The enclosing sheet is looked up at click time, because this widget is put into one only
    // after its constructor has finished. Outside a sheet the button does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (HostOverlay *sheet = HostOverlay::containing(this))
            sheet->reject();
    });
    head->addWidget(close);
    column->addLayout(head);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Müşteri ismi veya telefon yazın..."));
    m_search->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::muted, 20),
                        QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(46);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; "
                                           "border-radius: 12px; padding: 0 8px; }")
                                    .arg(AppColors::pageBackground.name()));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Normalised once here, so render() can compare it directly with lower-cased names and
        // phones: " Ali " becomes "ali", and blanks alone give an empty query that shows everyone.
        m_query = text.trimmed().toLower();
        render();
    });
    column->addWidget(m_search);

    m_results = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
    QScrollArea *scroll = KitScrollArea::vertical(m_results, AppColors::surface, this);
    scroll->setObjectName(QStringLiteral("results"));
    scroll->setMaximumHeight(kFastCollectionResultsHeight);
    column->addWidget(scroll);

    // The listener is tied to this widget and redraws on later changes; the direct call below
    // fills the list from the state already there.
    m_container.listen(customersControllerProvider, this, [this] { render(); });
    render();
}

void FastCollectionBottomSheet::show(QWidget *host, Container &container)
{
    // The content is created without a parent and passed to the sheet, which the close button and
    // pick() later find through HostOverlay::containing().
    auto *sheet = new BottomSheet(host, new FastCollectionBottomSheet(container));
    sheet->setObjectName(QStringLiteral("fastCollection"));
    sheet->open();
}

void FastCollectionBottomSheet::render()
{
    // Taking an item out of a layout does not remove its widget, which would stay visible as a
    // child of m_results, so both are deleted. The closing stretch has no widget, and deleting
    // null does nothing.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto state = m_container.read(customersControllerProvider)->state();
    const auto message = [this](const QString &text, const QColor &color) {
        auto *label = KitText::label(text, AppTextStyle::bodyMedium, m_results);
        label->setObjectName(QStringLiteral("message"));
        KitText::setColor(label, color);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMinimumHeight(48);
        m_resultsLayout->addWidget(label);
    };
    // An error is shown only once loading has stopped. During a reload after an error the code
    // goes on to the earlier customers if there are any, otherwise to the spinner.
    if (state.hasError() && !state.isLoading()) {
        message(QStringLiteral("Hata: ") + state.error().message, AppColors::error);
        return;
    }
    // Depends on a missing value and not on loading, so a refresh keeps the present list on screen
    // instead of flashing a spinner.
    if (!state.hasValue()) {
        auto *spinner = new CircularProgress(AppColors::primary, 22, m_results);
        spinner->setObjectName(QStringLiteral("spinner"));
        m_resultsLayout->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    int shown = 0;
    for (const CustomerEntity &customer : state.value()) {
        // Either field may match, at any position: "32" finds a phone starting with 0532. An empty
        // query skips the test.
        if (!m_query.isEmpty() && !customer.name.toLower().contains(m_query)
            && !customer.phone.toLower().contains(m_query))
            continue;
        // Compares the count before raising it, so the first row gets no line above it: three
        // matches give two lines. After the loop the count is the number of matches.
        if (shown++ > 0) {
            auto *line = new QWidget(m_results);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
            m_resultsLayout->addWidget(line);
        }
        // The callback runs long after this loop, when the state read above is gone, so it keeps
        // its own copy of the id.
        const QString id = customer.id;
        m_resultsLayout->addWidget(new FastCollectionEntry(
                customer, [this, id] { pick(id); }, m_results));
    }
    // Covers an empty customer list as well as a search without matches.
    if (shown == 0)
        message(QStringLiteral("Uyumlu müşteri bulunamadı."), AppColors::muted);
    // Takes the spare height below, so a few rows stay at the top instead of spreading over the
    // area.
    m_resultsLayout->addStretch(1);
}

void FastCollectionBottomSheet::pick(const QString &customerId)
{
    // Taken before the sheet closes, so no member of this widget is needed afterwards, and checked
    // again because closing may run other code.
    QPointer<Container> box = &m_container;
    if (HostOverlay *sheet = HostOverlay::containing(this))
        sheet->accept();
    // Pushed after accept(), so the collection page does not open underneath a sheet that is still
    // active.
    if (box)
        box->read(routerProvider)->push(AppRoutes::customerCollect(customerId));
}

} // namespace korvane
