#pragma once

#include "domain/models/customer_entity.h"
#include "domain/repositories/customer_query_enums.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace korvane {

// Where a customer's balance stands on the customer screens; a negative balance is owed.
enum class CustomerBalanceState { debt, credit, clear };

CustomerBalanceState customerBalanceState(double balance);
QColor customerBalanceColor(CustomerBalanceState state);
// "₺" and the absolute amount with two decimals, without grouping.
QString customerMoneyText(double amount);
// The trimmed name's first character, upper-cased the plain way; "?" for a blank name.
QString customerInitial(const QString &name);
// The debtor's date line ("Borç: 03.03.2024" or, sorted by the newest debt, "Son borç: …");
// none outside the debt state or without a debt date.
std::optional<QString> customerDebtDateLine(const CustomerEntity &customer,
                                            CustomerSortOption sort);

// One customer of the customers list: the state bar, the initial, the name, phone, address and
// debt date lines, and the balance pill. The whole card is one tap target.
class CustomerCard : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kGridHeight = 110;

    CustomerCard(const CustomerEntity &customer,
                 bool compact,
                 CustomerSortOption sort,
                 QWidget *parent = nullptr);

    const QString &customerId() const { return m_id; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    bool m_compact;
};

} // namespace korvane
