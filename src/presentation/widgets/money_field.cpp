#include "presentation/widgets/money_field.h"

#include "domain/utils/decimal_input.h"
#include "domain/utils/safe_money.h"

namespace korvane {

MoneyField::MoneyField(QWidget *parent)
    : DecimalField(&DecimalInput::leadingAmount, parent)
{
    setPrefix(QStringLiteral("₺ "));
    setPlaceholderText(QStringLiteral("0,00"));
    connect(this, &QLineEdit::textEdited, this, [this] { Q_EMIT valueEdited(value()); });
}

double MoneyField::value() const
{
    return m_grouped ? DecimalInput::readGroupedAmount(text()) : DecimalInput::readAmount(text());
}

qint64 MoneyField::cents() const
{
    return SafeMoney::toCents(value());
}

void MoneyField::setValue(double amount)
{
    setText(DecimalInput::amountText(amount));
}

} // namespace korvane
