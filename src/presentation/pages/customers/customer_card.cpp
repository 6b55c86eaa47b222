#include "presentation/pages/customers/customer_card.h"

#include "config/theme/app_colors.h"
#include "config/turkish_normalization.h"
#include "domain/utils/number_formatting.h"
#include "domain/utils/phone_numbers.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

const QColor kClearGrey { 0x94, 0xA3, 0xB8 };

// An icon and a one-line text, elided to the width it gets.
QWidget *customerCardLine(const QString &icon,
                          const QString &text,
                          const QColor &color,
                          const QString &name,
                          QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(name);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *glyph = new QLabel(line);
    glyph->setPixmap(KitIcon::pixmap(icon, color, 14));
    row->addWidget(glyph);
    auto *label = KitText::label(text, KitText::font(AppTextStyle::bodySmall), color, line);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    return line;
}

} // namespace

CustomerBalanceState customerBalanceState(double balance)
{
    if (balance < -0.009)
        return CustomerBalanceState::debt;
    if (balance > 0.009)
        return CustomerBalanceState::credit;
    return CustomerBalanceState::clear;
}

QColor customerBalanceColor(CustomerBalanceState state)
{
    switch (state) {
    case CustomerBalanceState::debt:
        return AppColors::error;
    case CustomerBalanceState::credit:
        return AppColors::primary;
    case CustomerBalanceState::clear:
        break;
    }
    return kClearGrey;
}

QString customerMoneyText(double amount)
{
    return NumberFormatting::plainLira(std::abs(amount));
}

QString customerInitial(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

std::optional<QString> customerDebtDateLine(const CustomerEntity &customer,
                                            CustomerSortOption sort)
{
    if (customerBalanceState(customer.balance) != CustomerBalanceState::debt)
        return std::nullopt;
    const auto day = [](const QDateTime &at) {
        return at.toString(QStringLiteral("dd.MM.yyyy"));
    };
    if (sort == CustomerSortOption::newestDebt && customer.latestDebtDate)
        return QStringLiteral("Son borç: ") + day(*customer.latestDebtDate);
    if (customer.oldestDebtDate)
        return QStringLiteral("Borç: ") + day(*customer.oldestDebtDate);
    if (customer.latestDebtDate)
        return QStringLiteral("Borç: ") + day(*customer.latestDebtDate);
    return std::nullopt;
}

CustomerCard::CustomerCard(const CustomerEntity &customer,
                           bool compact,
                           CustomerSortOption sort,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_id(customer.id)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("customerCard:") + customer.id);
    setCursor(Qt::PointingHandCursor);
    const CustomerBalanceState state = customerBalanceState(customer.balance);
    const QColor color = customerBalanceColor(state);
    setProperty("balanceState", int(state));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("stateBar"));
    bar->setFixedSize(4, 44);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(color.name()));
    row->addWidget(bar);

    auto *avatar = KitText::label(customerInitial(customer.name),
                                  KitText::font(AppTextStyle::titleMedium),
                                  color,
                                  this);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(44, 44);
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;")
                                  .arg(AppColors::withOpacity(color, 0.12).name(QColor::HexArgb)));
    row->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A grid tile is taller than its lines; they sit in its middle like the avatar and the pill.
    if (compact)
        texts->addStretch(1);
    auto *name = KitText::label(TurkishNormalization::toTurkishUpperCase(customer.name),
                                AppTextStyle::titleSmall,
                                this);
    name->setObjectName(QStringLiteral("cardName"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    if (!customer.phone.isEmpty())
        texts->addWidget(customerCardLine(QStringLiteral("phone"),
                                          formatPhoneForDisplay(customer.phone),
                                          AppColors::muted,
                                          QStringLiteral("cardPhone"),
                                          this));
    if (customer.address && !customer.address->trimmed().isEmpty())
        texts->addWidget(customerCardLine(QStringLiteral("pin"),
                                          *customer.address,
                                          AppColors::muted,
                                          QStringLiteral("cardAddress"),
                                          this));
    if (const std::optional<QString> line = customerDebtDateLine(customer, sort))
        texts->addWidget(customerCardLine(
                QStringLiteral("calendar"), *line, AppColors::error, QStringLiteral("cardDebtDate"), this));
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto *pill = KitText::label(customerMoneyText(customer.balance),
                                KitText::font(AppTextStyle::labelLarge),
                                color,
                                this);
    pill->setObjectName(QStringLiteral("cardAmount"));
    pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 4px 10px;")
                                .arg(AppColors::withOpacity(color, 0.12).name(QColor::HexArgb)));
    row->addWidget(pill, 0, Qt::AlignVCenter);
    auto *chevron = new QLabel(this);
    chevron->setPixmap(KitIcon::pixmap(QStringLiteral("chevron_right"), AppColors::hint, 18));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (compact)
        setFixedHeight(kGridHeight);
}

QSize CustomerCard::sizeHint() const
{
    const QSize inner = layout()->sizeHint();
    return QSize(inner.width(), m_compact ? kGridHeight : inner.height());
}

void CustomerCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border, 1));
    painter.setBrush(isDown() ? AppColors::pageBackground : AppColors::surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

} // namespace korvane
