/*
 * Turns the chosen template's products into stock entities and writes them first, because the
 * order and the sale are built from that same list. A customer, an order and a sale follow, tied
 * together by fixed ids. Repositories answer whether a record is already there, while the order
 * and sale services do the writing for those two. Every write runs inside its own guarded step, so
 * a refusal in one does not stop the later ones.
 */
#include "infrastructure/onboarding/demo_data_seeder.h"

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/product_entity.h"
#include "domain/models/sale_item_input.h"
#include "domain/repositories/i_customer_repository.h"
#include "domain/repositories/i_order_repository.h"
#include "domain/repositories/i_product_repository.h"
#include "domain/repositories/i_sale_repository.h"
#include "domain/services/industry_template_registry.h"
#include "infrastructure/orders/order_command_service.h"
#include "infrastructure/sales/sales_service.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"

#include <cmath>
#include <functional>

namespace korvane {

namespace {

// Runs one write and turns a std::exception into a warning that names the step. Anything thrown
// that does not derive from std::exception still leaves the seeder.
void demoSeedStep(const char *what, const std::function<void()> &write)
{
    try {
        write();
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote()
                << QStringLiteral("[DemoDataSeeder] %1 skipped: %2")
                           .arg(QString::fromLatin1(what), QString::fromUtf8(error.what()));
    }
}

// The id is the template's barcode or, without one, "demo-product-" plus the position, so an item
// in third place becomes "demo-product-3". The id has to come out the same on a second run, since
// the existence check relies on it.
ProductEntity demoProduct(const TemplateProduct &item, int position)
{
    ProductEntity p;
    p.id = item.barcode.value_or(QStringLiteral("demo-product-%1").arg(position));
    p.name = item.name;
    p.description = QStringLiteral("Deneme kurulumu örnek ürünü");
    p.price = item.price;
    // The cost is 65 % of the selling price: an item sold at 100 gets a purchase price of 65.
    p.purchasePrice = item.price * 0.65;
    p.quantity = 100;
    p.minStock = 10;
    p.brand = QString();
    p.unit = item.weighed ? QStringLiteral("kg") : QStringLiteral("adet");
    p.shelfCode = QString();
    p.category = item.category;
    // The rate is kept as a whole number, with halves rounded away from zero: 17.5 becomes 18.
    p.vat = int(std::round(item.vatRate));
    p.imageUrl = std::nullopt;
    p.saleType = item.weighed ? QStringLiteral("weighed") : QStringLiteral("piece");
    p.minimumWeightGrams = 20;
    p.origin = QStringLiteral("TÜRKİYE");
    return p;
}

} // namespace

DemoDataSeeder::DemoDataSeeder(std::shared_ptr<IProductRepository> products,
                               std::shared_ptr<ICustomerRepository> customers,
                               std::shared_ptr<IOrderRepository> orders,
                               std::shared_ptr<ISaleRepository> sales,
                               std::shared_ptr<OrderCommandService> orderCommands,
                               std::shared_ptr<SalesService> salesService)
    : m_products(std::move(products))
    , m_customers(std::move(customers))
    , m_orders(std::move(orders))
    , m_sales(std::move(sales))
    , m_orderCommands(std::move(orderCommands))
    , m_salesService(std::move(salesService))
{ }

void DemoDataSeeder::seed(const QString &businessType)
{
    const IndustryTemplate &chosen = IndustryTemplateRegistry::getTemplate(businessType);
    QList<ProductEntity> seeded;
    int position = 0;
    for (const TemplateProduct &item : chosen.products) {
        const ProductEntity product = demoProduct(item, ++position);
        // Remembered whether or not it is written: the order and the sale take the template's
        // name and price even where a product of that id already exists.
        seeded << product;
        // Each product is a step of its own, so one refused product does not keep the rest of the
        // catalogue out.
        demoSeedStep("product", [&] {
            if (!m_products->exists(product.id))
                m_products->create(product);
        });
    }
    // A template without products ends here, before the customer is written; the order and sale
    // steps below need at least one entry for front().
    if (seeded.isEmpty())
        return;
    const QDateTime now = Clock::instance().now();

    demoSeedStep("customer", [&] {
        if (m_customers->exists(kCustomerId))
            return;
        CustomerEntity customer;
        customer.id = kCustomerId;
        customer.name = kCustomerName;
        customer.phone = QStringLiteral("05321234567");
        customer.createdAt = now;
        m_customers->create(customer);
    });

    demoSeedStep("order", [&] {
        if (m_orders->exists(kOrderId))
            return;
        const ProductEntity &first = seeded.front();
        OrderEntity order;
        order.id = kOrderId;
        order.customerId = kCustomerId;
        order.status = QStringLiteral("created");
        order.createdAt = now;
        // 172800 seconds are 48 hours, so the delivery is expected two days after the seeding.
        order.expectedDeliveryDate = now.addSecs(172800);
        Json line = Json::object();
        line["product_id"] = first.id;
        line["product_name"] = first.name;
        line["quantity"] = 2.0;
        line["unit_price"] = first.price;
        order.items = { line };
        order.notes = QStringLiteral("Deneme siparişi");
        // No payment is passed, so addOrder reserves the stock but posts nothing to the ledger for
        // this order.
        m_orderCommands->addOrder(order, std::nullopt);
    });

    demoSeedStep("sale", [&] {
        if (m_sales->findByIdempotencyKey(kSaleKey))
            return;
        // The second product is sold so that the sale differs from the order's product; a template
        // with a single product uses it for both.
        const ProductEntity &sold = seeded.size() > 1 ? seeded.at(1) : seeded.front();
        SaleItemInput line;
        line.productId = sold.id;
        line.productName = sold.name;
        line.saleQuantity = 1.0;
        // A weighed line counts grams, a piece line pieces.
        line.quantity = sold.isWeighed() ? 1000 : 1;
        line.unitPrice = sold.price;
        // One selling unit is sold, so the line's total equals sold.price, which is passed as the
        // last argument.
        m_salesService->createSale(QString(),
                                   kCustomerId,
                                   kSaleKey,
                                   { line },
                                   QStringLiteral("cash"),
                                   0.0,
                                   sold.price);
    });
}

} // namespace korvane
