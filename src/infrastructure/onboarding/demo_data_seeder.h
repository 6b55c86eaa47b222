#pragma once

#include <QString>

#include <memory>

namespace korvane {

class ICustomerRepository;
class IOrderRepository;
class IProductRepository;
class ISaleRepository;
class OrderCommandService;
class SalesService;

// Gives a demo start a small, believable data set: the business type's sample catalogue, one
// customer, one open order and one cash sale. The order and the sale go through the order and
// sale services, so the order holds its stock and the sale has its ledger row and stock
// movement like any entered by hand. Every record has a fixed id (the sale a fixed idempotency
// key) and is written only when missing, so a second run changes nothing. A refused write (for
// example a sale refused because Core Next records sales) is logged and skipped: the account
// already exists when the seeder runs, and the onboarding must go on.
class DemoDataSeeder
{
public:
    static inline const QString kCustomerId = QStringLiteral("demo-customer-001");
    static inline const QString kCustomerName = QStringLiteral("Demo Müşteri");
    static inline const QString kOrderId = QStringLiteral("demo-order-001");
    static inline const QString kSaleKey = QStringLiteral("demo-sale-seed-v1");

    DemoDataSeeder(std::shared_ptr<IProductRepository> products,
                   std::shared_ptr<ICustomerRepository> customers,
                   std::shared_ptr<IOrderRepository> orders,
                   std::shared_ptr<ISaleRepository> sales,
                   std::shared_ptr<OrderCommandService> orderCommands,
                   std::shared_ptr<SalesService> salesService);

    void seed(const QString &businessType);

private:
    std::shared_ptr<IProductRepository> m_products;
    std::shared_ptr<ICustomerRepository> m_customers;
    std::shared_ptr<IOrderRepository> m_orders;
    std::shared_ptr<ISaleRepository> m_sales;
    std::shared_ptr<OrderCommandService> m_orderCommands;
    std::shared_ptr<SalesService> m_salesService;
};

} // namespace korvane
