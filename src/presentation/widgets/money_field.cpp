#include "presentation/widgets/money_field.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace korvane {

MoneyField::MoneyField(QWidget *parent)
    : DecimalField(&MoneyInput::leadingText, parent)
{
    setPrefix(QStringLiteral("₺ "));
    setPlaceholderText(QStringLiteral("0,00"));
    connect(this, &QLineEdit::textEdited, this, [this] { Q_EMIT valueEdited(value()); });
}

MoneyInput::Reading MoneyField::reading() const
{
    return MoneyInput::read(text());
}

double MoneyField::value() const
{
    return reading().lira();
}

qint64 MoneyField::cents() const
{
    return reading().kurus.value_or(0);
}

void MoneyField::setValue(double amount)
{
    setText(MoneyInput::entryText(amount));
}

void MoneyEntry::allowAmountCharacters(QLineEdit *field)
{
    static const QRegularExpression characters(QStringLiteral("[0-9.,]*"));
    field->setValidator(new QRegularExpressionValidator(characters, field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

void MoneyEntry::keepAmountShape(QLineEdit *field)
{
    field->setValidator(new LeadingTextValidator(&MoneyInput::leadingText, field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

} // namespace korvane
