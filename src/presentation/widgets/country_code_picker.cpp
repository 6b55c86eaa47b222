/*
 * Lets the user pick a country's dial code: a painted prefix button opens a bottom sheet with a
 * searchable list, and the tapped country travels back to the button. A tapped row emits the
 * sheet's signal and then accepts the overlay around it. The modal function stores the signal's
 * country outside the sheet and returns it once the overlay has finished. The button then updates
 * itself and calls its callback. Rows are built once and searching only hides or shows them, so
 * their order never changes.
 */
#include "presentation/widgets/country_code_picker.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/search_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
using namespace Qt::StringLiterals;

namespace {

constexpr qreal kCountrySheetHeightFraction = 0.75;

QFont countryPickerFont(AppTextStyle style, int weight)
{
    return KitText::font(style, weight);
}

} // namespace

CountryCodePrefixWidget::CountryCodePrefixWidget(CountryCode country,
                                                 std::function<void(const CountryCode &)> onChanged,
                                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_country(std::move(country))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(u"countryCodePrefix"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(m_country.name);
    // The returned task is dropped; a QCoro coroutine starts at once and runs on without it.
    connect(this, &QAbstractButton::clicked, this, [this] { choose(); });
}

// Does not call the callback, so an owner can hand a country back from within it without a loop.
// The preferred width depends on the flag and dial code, so the layout is told as well as the
// painter.
void CountryCodePrefixWidget::setCountry(const CountryCode &country)
{
    m_country = country;
    setToolTip(country.name);
    updateGeometry();
    update();
}

QSize CountryCodePrefixWidget::sizeHint() const
{
    const QFontMetrics flag(countryPickerFont(AppTextStyle::titleMedium, QFont::Normal));
    const QFontMetrics dial(countryPickerFont(AppTextStyle::bodyLarge, QFont::Bold));
    // The terms follow the x steps of paintEvent and must change with them: margin, flag, gap,
    // dial code, gap, arrow, gap, rule, end margin. With a flag 20 wide and a dial code 30 wide: 8
    // + 20 + 6 + 30 + 2 + 18 + 8 + 1 + 4 = 97.
    const int width = 8 + flag.horizontalAdvance(m_country.flag) + 6
            + dial.horizontalAdvance(m_country.dialCode) + 2 + 18 + 8 + 1 + 4;
    return { width, 40 };
}

void CountryCodePrefixWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 8;
    const QFont flagFont = countryPickerFont(AppTextStyle::titleMedium, QFont::Normal);
    p.setFont(flagFont);
    p.setPen(AppColors::ink);
    const int flagWidth = QFontMetrics(flagFont).horizontalAdvance(m_country.flag);
    p.drawText(QRect(x, 0, flagWidth, height()), Qt::AlignVCenter, m_country.flag);
    x += flagWidth + 6;
    const QFont dialFont = countryPickerFont(AppTextStyle::bodyLarge, QFont::Bold);
    p.setFont(dialFont);
    const int dialWidth = QFontMetrics(dialFont).horizontalAdvance(m_country.dialCode);
    p.drawText(QRect(x, 0, dialWidth, height()), Qt::AlignVCenter, m_country.dialCode);
    x += dialWidth + 2;
    p.drawPixmap(x, (height() - 18) / 2,
                 KitIcon::pixmap(u"chevron_down"_s, AppColors::muted, 18, devicePixelRatioF()));
    x += 18 + 8;
    p.fillRect(QRect(x, 8, 1, height() - 16), AppColors::border);
    // Marks keyboard focus with a line that ends 8 pixels before the rule: with the rule at x = 92
    // it runs from 8 to 84.
    if (hasFocus())
        p.fillRect(QRect(8, height() - 3, x - 16, 2), AppColors::primary);
}

QCoro::Task<> CountryCodePrefixWidget::choose()
{
    // The button can be destroyed while the sheet is open, so it is watched across the co_await
    // and no member is touched afterwards until it is known to exist.
    const QPointer<CountryCodePrefixWidget> self(this);
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    QCoro::Task<std::optional<CountryCode>> choosing = showCountryPickerModal(this, m_country);
    const std::optional<CountryCode> chosen = co_await choosing;
    if (!self || !chosen)
        co_return;
    // Comes before the callback, so country() already returns the new choice while the callback
    // runs.
    setCountry(*chosen);
    if (m_onChanged)
        m_onChanged(*chosen);
}

CountryPickerRow::CountryPickerRow(CountryCode country, bool current, QWidget *parent)
    : QAbstractButton(parent)
    , m_country(std::move(country))
    , m_current(current)
{
    setObjectName(u"country:"_s + m_country.code);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(52);
}

void CountryPickerRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.fillRect(rect(), AppColors::pageBackground);
    const QColor colour = m_current ? AppColors::primary : AppColors::ink;
    const QFont flagFont = countryPickerFont(AppTextStyle::titleLarge, QFont::Normal);
    p.setFont(flagFont);
    p.setPen(AppColors::ink);
    p.drawText(QRect(20, 0, 36, height()), Qt::AlignVCenter, m_country.flag);

    // The right edge moves left as the check mark and dial code are placed, and the name gets what
    // remains. For a current row 400 wide with a dial code of 40: 380, then 352 after the mark,
    // then 300 after the code, which leaves the name 300 - 64 = 236.
    int right = width() - 20;
    if (m_current) {
        p.drawPixmap(right - 20, (height() - 20) / 2,
                     KitIcon::pixmap(u"check_circle"_s, AppColors::primary, 20, devicePixelRatioF()));
        right -= 28;
    }
    const QFont dialFont = countryPickerFont(AppTextStyle::bodyLarge, QFont::DemiBold);
    p.setFont(dialFont);
    p.setPen(m_current ? AppColors::primary : AppColors::muted);
    const int dialWidth = QFontMetrics(dialFont).horizontalAdvance(m_country.dialCode);
    p.drawText(QRect(right - dialWidth, 0, dialWidth, height()), Qt::AlignVCenter,
               m_country.dialCode);
    right -= dialWidth + 12;

    const QFont nameFont = countryPickerFont(AppTextStyle::bodyLarge,
                                             m_current ? QFont::Bold : QFont::Normal);
    p.setFont(nameFont);
    p.setPen(colour);
    // A very narrow row would give a negative width, so it stops at 0 and the name gets no room.
    const QRect nameRect(64, 0, std::max(0, right - 64), height());
    p.drawText(nameRect, Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(m_country.name, Qt::ElideRight, nameRect.width()));
}

CountryPickerSheet::CountryPickerSheet(CountryCode current, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"countryPickerSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 0, 12, 0);
    titleRow->addWidget(KitText::label(u"Ülke Kodu Seçin"_s,
                                       KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                       AppColors::ink),
                        1);
    m_close = KitIcon::closeButton(this, AppColors::ink, u"countryPickerClose"_s, u"Kapat"_s);
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    auto *searchRow = new QWidget(this);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(20, 0, 20, 4);
    const SearchField search
            = SearchField::create(u"Ülke adı veya alan kodu ara (örn. Almanya, +49)..."_s, searchRow);
    m_search = search.field;
    m_clear = search.clear;
    m_search->setObjectName(u"countryPickerSearch"_s);
    m_clear->setObjectName(u"countryPickerClear"_s);
    searchLayout->addWidget(m_search);
    column->addWidget(searchRow);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *list = new QWidget;
    list->setObjectName(u"countryPickerList"_s);
    list->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background to the list itself; a bare rule would pass down to the
    // rows and labels inside it.
    list->setStyleSheet(u"#countryPickerList { background: %1; }"_s.arg(AppColors::surface.name()));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const CountryCode &country : countryCodes()) {
        auto *row = new CountryPickerRow(country, country == current, list);
        // A divider under every row; hidden with its row.
        auto *divider = new QWidget(row);
        divider->setObjectName(u"countryDivider"_s);
        divider->setAttribute(Qt::WA_StyledBackground);
        divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::border.name()));
        divider->setFixedHeight(1);
        // The row has no layout, so the divider is placed by hand on the last pixel line of its
        // 52. The width of 4000 is simply more than a row needs: the row clips it, and no resize
        // handling is required.
        divider->setGeometry(20, 51, 4000, 1);
        rows->addWidget(row);
        m_rows.append(row);
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            // Must come before accept(): the modal function reads the stored choice once the
            // overlay has finished.
            Q_EMIT chosen(row->country());
            if (HostOverlay *sheet = HostOverlay::containing(this))
                sheet->accept();
        });
    }
    m_empty = KitText::label(u"Eşleşen ülke bulunamadı."_s, AppTextStyle::bodyLarge, list);
    m_empty->setObjectName(u"countryPickerEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    KitText::setColor(m_empty, AppColors::muted);
    // The filter first runs when the text changes, so the starting state is set here to match the
    // full list.
    m_empty->hide();
    rows->addWidget(m_empty);
    // Keeps the rows at the top when a search leaves only a few.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CountryPickerSheet::applyFilter);
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (HostOverlay *sheet = HostOverlay::containing(this))
            sheet->reject();
    });
}

QList<CountryPickerRow *> CountryPickerSheet::shownRows() const
{
    QList<CountryPickerRow *> shown;
    for (CountryPickerRow *row : m_rows) {
        // Asks for the row's own hidden flag, not isVisible(), which would be false for every row
        // while the sheet itself is not on screen.
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

void CountryPickerSheet::applyFilter(const QString &text)
{
    // Rows are matched by comparing countries, and those not matching are hidden rather than
    // removed, so clearing the search brings them back in place.
    const QList<CountryCode> matches = filterCountryCodes(text);
    for (CountryPickerRow *row : m_rows)
        row->setHidden(!matches.contains(row->country()));
    m_empty->setVisible(matches.isEmpty());
}

QCoro::Task<std::optional<CountryCode>> showCountryPickerModal(QWidget *context,
                                                               CountryCode current)
{
    // The sheet covers the whole window, not just the widget that asked; without a context the
    // host is null.
    QWidget *host = context ? context->window() : nullptr;
    auto *content = new CountryPickerSheet(std::move(current));
    auto *sheet = new BottomSheet(host, content);
    sheet->setMaxHeightFraction(kCountrySheetHeightFraction);
    sheet->setScrimOpacity(0.0);
    // The sheet deletes itself, and its content with it, once it has finished: the choice is
    // kept outside.
    auto choice = std::make_shared<std::optional<CountryCode>>();
    // The lambda holds its own share of the choice, so the value outlives both the content and
    // this connection.
    QObject::connect(content, &CountryPickerSheet::chosen, content,
                     [choice](const CountryCode &country) { *choice = country; });
    const int result = co_await openOverlay(sheet);
    // Any result but Accepted means the sheet was closed without a choice, for instance by its
    // close button.
    if (result != HostOverlay::Accepted)
        co_return std::nullopt;
    co_return *choice;
}

} // namespace korvane
