/*
 * Turns sales, orders, collections, instalments, hazelnut dealings and reports into JSON payloads
 * and puts them in the print queue. Each receipt method builds a document object and passes it to
 * queueReceiptPayload, which adds the business head, the normalised lines, the currency and the
 * logo, and reads paper width and copies from the routed printer. The order label builds its whole
 * payload itself. Both ways meet in enqueuePayload, which stores the job and then wakes the
 * runtime. The record returned therefore says that a job is queued, not that paper came out.
 */
#include "infrastructure/printing/sqlite_printing_application_service.h"

#include "config/id_shortener.h"

#include "infrastructure/printing/labels/label_print_requests.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers_layout.h"
#include "infrastructure/printing/printing_runtime.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Has two uses: it is printed when no usable name is known, and a customer carrying exactly this
// name is treated as a placeholder.
const QString kWalkInCustomer = QStringLiteral("Genel Müşteri");

// No customer passed, or one without a name of its own: the receipt shows the stored row instead.
bool receiptPlaceholderCustomer(const std::optional<CustomerEntity> &customer)
{
    return !customer || customer->name.trimmed().isEmpty() || customer->name == kWalkInCustomer;
}

// A missing value is written as null, so the key stays in the document.
Json receiptOptionalText(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json(nullptr);
}

template<typename T>
Json receiptOptional(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// A number entry of a line, device or breakdown; absent and null give nothing, anything else
// that is not a number fails the request rather than print a wrong figure.
std::optional<double> receiptNumber(const Json &map, const char *key, const QString &what)
{
    if (!map.is_object())
        return std::nullopt;
    // The lookup distinguishes absent from wrong: no entry or null gives nothing and lets the
    // caller choose a default, while the text "12" throws because it is not a JSON number.
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return std::nullopt;
    if (!found->is_number())
        throw ArgumentError(
                QStringLiteral("%1 \"%2\" değeri sayı değil.").arg(what, QString::fromUtf8(key)));
    return found->get<double>();
}

QString receiptShortest(double value)
{
    return QString::fromStdString(json::dartNumber(value));
}

// The receipt prints its figures with the same rounding, so the QR text agrees with the paper.
QString receiptFixed(double value, int digits)
{
    return escpos_layout::fixed(value, digits);
}

QString receiptShortDate(const QDateTime &when)
{
    // Minute precision and no time zone; sale and order receipts carry a full ISO 8601 time
    // instead.
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString receiptShortId(const QString &id)
{
    // Ids of up to eight characters stay whole.
    return id.size() > 8 ? id.left(8) : id;
}

QString receiptEpochMs()
{
    return QString::number(Clock::instance().nowMs());
}

// The clock's milliseconds without their first seven digits: a short number that repeats every
// 1,000,000 ms.
QString receiptClockSuffix()
{
    // A clock value of 1234567890123 gives "890123".
    return receiptEpochMs().mid(7);
}

// Stored methods may be English or Turkish in any case, so both spellings lead to one label. An
// unknown method is printed exactly as it was given.
QString receiptPaymentLabel(const QString &method)
{
    const QString lower = method.toLower();
    if (lower == u"cash" || lower == u"nakit")
        return QStringLiteral("Nakit");
    if (lower == u"card" || lower == u"kart")
        return QStringLiteral("Kart");
    if (lower == u"debt" || lower == u"vadeli")
        return QStringLiteral("Vadeli");
    if (lower == u"karma")
        return QStringLiteral("Karma");
    return method;
}

// Accepts the same two words that receiptPaymentLabel prints as "Nakit", so the drawer and the
// printed label agree.
bool receiptCashMethod(const QString &method)
{
    const QString lower = method.toLower();
    return lower == u"cash" || lower == u"nakit";
}

// Ids and generated keys are not names a person would recognise on paper.
bool receiptLooksGenerated(const QString &text)
{
    // Matches 20 or more characters made up of hex digits and dashes, such as a 36-character UUID.
    // The minimum length keeps short names that happen to use only the letters a to f, and
    // ordinary phone numbers, from being taken for ids.
    static const QRegularExpression generated(QStringLiteral("^[0-9a-fA-F-]{20,}$"));
    return text.startsWith(QStringLiteral("cust-")) || generated.match(text).hasMatch();
}

// The name an order's documents show before the display rule: the refreshed customer's, else
// the order's stored one when it holds more than white space.
std::optional<QString> orderCustomerCandidate(const std::optional<CustomerEntity> &shown,
                                              const OrderEntity &order)
{
    if (shown)
        return shown->name;
    if (order.customerName && !order.customerName->trimmed().isEmpty())
        return order.customerName;
    return std::nullopt;
}

// Tries the candidate name, then the customer id, then the walk-in name, skipping what looks
// generated. Name "cust-17" with id "cust-17" prints "Genel Müşteri"; an empty name with id "M-12"
// prints "M-12".
QString receiptCustomerDisplayName(const std::optional<QString> &candidate,
                                   const QString &customerId)
{
    const QString name = candidate.value_or(QString()).trimmed();
    if (!name.isEmpty() && !receiptLooksGenerated(name))
        return name;
    const QString id = customerId.trimmed();
    if (id.isEmpty() || receiptLooksGenerated(id))
        return kWalkInCustomer;
    return id;
}

QString receiptItemName(const Json &line)
{
    // Values that are not strings are shown as JSON text, so a numeric product id 42 prints as
    // "42".
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto found = line.find(key);
        if (found == line.end() || found->is_null())
            return std::nullopt;
        return found->is_string() ? found->get<QString>() : QString::fromStdString(found->dump());
    };
    // A blank name falls through to the product id, and a line with neither prints the generic
    // word for a product.
    if (const auto name = text("product_name"); name && !name->trimmed().isEmpty())
        return *name;
    if (const auto id = text("product_id"))
        return *id;
    return QStringLiteral("Ürün");
}

// Reduces a stored line to the four fields receipts carry. Any number field holding something that
// is not a number throws, which stops the whole request before a job is stored.
Json receiptNormalizeItem(const Json &line)
{
    const QString what = QStringLiteral("Fiş satırının");
    const double quantity = receiptNumber(line, "quantity", what).value_or(0.0);
    const auto unit = receiptNumber(line, "unit_price", what);
    const auto price = receiptNumber(line, "price", what);
    // "unit_price" wins over "price", and a unit price of 0 counts as given: only a missing or
    // null one falls back.
    const double unitPrice = unit ? *unit : price.value_or(0.0);
    // A stored total is kept even when it differs from quantity times price. Without one, quantity
    // 3 at 12.5 gives 37.5; a missing quantity counts as 0 and so gives 0.
    const double total = receiptNumber(line, "total", what).value_or(quantity * unitPrice);
    return Json { { "name", receiptItemName(line) },
                  { "quantity", quantity },
                  { "unitPrice", unitPrice },
                  { "total", total } };
}

// Sums the same normalised totals that are printed, so a subtotal taken from here matches the
// lines on the paper.
double receiptLinesTotal(const QList<Json> &lines)
{
    double sum = 0.0;
    for (const Json &line : lines)
        sum += receiptNormalizeItem(line)["total"].get<double>();
    return sum;
}

// A mixed payment's cash part is under "cash_applied" (the counter's and the order screens'
// breakdown), so it opens the drawer as a plain "cash" part does.
bool receiptOpensDrawer(const QString &method, const std::optional<Json> &breakdown)
{
    // Compares with the exact value "cash", so other spellings depend on the breakdown.
    if (method == u"cash")
        return true;
    if (!breakdown || !breakdown->is_object())
        return false;
    // With a method "karma" and a breakdown of cash_applied 50 and card 30 the drawer opens; a
    // cash part of 0 does not open it. Entries that are not numbers are passed over here, not
    // rejected.
    for (const char *key : { "cash", "cash_applied" }) {
        const auto cash = breakdown->find(key);
        if (cash != breakdown->end() && cash->is_number() && cash->get<double>() > 0)
            return true;
    }
    return false;
}

void receiptAddCustomer(Json &document, const CustomerEntity &customer)
{
    document["customerName"] = customer.name;
    document["customerPhone"] = customer.phone;
    document["customerBalance"] = customer.balance;
}

// The head most documents share: what it is, its number and date, then the customer.
Json receiptCustomerDocument(const char *kind,
                             const QString &number,
                             const QDateTime &date,
                             const CustomerEntity &customer)
{
    Json document { { "kind", kind }, { "number", number }, { "date", receiptShortDate(date) } };
    receiptAddCustomer(document, customer);
    return document;
}

// A blank subtitle or email becomes null, while the remaining fields are passed on as stored.
Json receiptBusiness(const Settings &settings)
{
    const QString subtitle = settings.businessType.trimmed();
    const QString email = settings.businessEmail.value_or(QString()).trimmed();
    return Json { { "name", settings.businessName },
                  { "subtitle", subtitle.isEmpty() ? Json(nullptr) : Json(subtitle) },
                  { "address", settings.businessAddress },
                  { "phone", settings.businessPhone },
                  { "taxId", receiptOptionalText(settings.businessTaxId) },
                  { "email", email.isEmpty() ? Json(nullptr) : Json(email) },
                  { "receiptFooterText", settings.receiptFooterText } };
}

} // namespace

// The repository must be present, as every request uses it unchecked. The runtime, the encoder and
// the lookup may be empty: jobs are then stored without waking anyone, printed without a logo or
// shown with the customer as passed in.
SqlitePrintingApplicationService::SqlitePrintingApplicationService(
        std::shared_ptr<PrintingRepository> repository,
        std::shared_ptr<PrintingRuntime> runtime,
        std::shared_ptr<const PrintAssetEncoder> assets,
        PrintCustomerLookup customerLookup)
    : m_repository(std::move(repository))
    , m_runtime(std::move(runtime))
    , m_assets(std::move(assets))
    , m_customerLookup(std::move(customerLookup))
{ }

// Reads the stored row only for a placeholder. The result may be empty even though a customer was
// passed, when the lookup finds no row; orderCustomerCandidate then turns to the name stored in
// the order.
std::optional<CustomerEntity>
SqlitePrintingApplicationService::refreshedCustomer(std::optional<CustomerEntity> customer,
                                                    const QString &customerId) const
{
    if (!receiptPlaceholderCustomer(customer) || customerId.isEmpty() || !m_customerLookup)
        return customer;
    try {
        return m_customerLookup(customerId);
    } catch (...) {
        // An unreadable customer row must not cost the user the printout, so the passed customer
        // is used as it is.
        return customer;
    }
}

QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::queueSaleReceipt(SaleEntity sale,
                                                   QList<Json> lines,
                                                   CustomerEntity customer,
                                                   Settings settings,
                                                   std::optional<Json> paymentBreakdown,
                                                   std::optional<QString> cardAuthorizationCode)
{
    std::optional<CustomerEntity> shown = customer;
    // The receipt is asked for once the sale is recorded: the customer's balance as stored now
    // holds what this sale put on the account, where the one the counter passes is from before.
    // A placeholder is replaced by the same row, so one lookup serves both.
    if (!sale.customerId.isEmpty() && m_customerLookup) {
        try {
            const std::optional<CustomerEntity> stored = m_customerLookup(sale.customerId);
            // A placeholder is replaced as a whole. A named customer keeps the name and phone the
            // caller passed and takes over just the stored balance.
            if (receiptPlaceholderCustomer(shown))
                shown = stored;
            else if (stored)
                shown->balance = stored->balance;
        } catch (...) {
            // The receipt is still printed, possibly with an older balance, so the log entry is
            // the only trace of it.
            qCWarning(lcPrint).noquote()
                    << "Receipt of sale" << sale.id << "shows customer" << sale.customerId
                    << "as passed in, the stored row unreadable:" << currentErrorText();
        }
    }
    // Used as the subtotal when positive. With no lines, or lines adding up to 0, the subtotal is
    // rebuilt from the sale: a total of 90 with a discount of 10 gives 100.
    const double linesTotal = receiptLinesTotal(lines);
    Json document {
        { "kind", "sale" },
        // The number the screens show the sale by; the barcode carries it too.
        { "number", IdShortener::toShortId(sale.id) },
        { "date", json::toIso8601(sale.createdAt) },
        { "payment", receiptPaymentLabel(sale.paymentMethod) },
        { "paymentBreakdown", receiptOptional(paymentBreakdown) },
        { "cashier", receiptOptionalText(sale.createdBy) },
        { "customerName",
          receiptCustomerDisplayName(shown ? std::optional(shown->name) : std::nullopt,
                                     sale.customerId) },
        { "customerPhone", shown ? Json(shown->phone) : Json(nullptr) },
        { "customerBalance", shown ? Json(shown->balance) : Json(nullptr) },
        { "subtotal", linesTotal > 0 ? linesTotal : sale.totalAmount + sale.discountAmount },
        { "discount", sale.discountAmount },
        { "total", sale.totalAmount },
        { "paid", sale.paidAmount },
        { "remaining", sale.totalAmount - sale.paidAmount },
        { "openDrawer", receiptOpensDrawer(sale.paymentMethod, paymentBreakdown) },
        { "qrData", QStringLiteral("sale|%1|%2").arg(sale.id, receiptShortest(sale.totalAmount)) },
    };
    // Unlike the optional fields above, this key is left out altogether when there is no code.
    if (cardAuthorizationCode && !cardAuthorizationCode->trimmed().isEmpty())
        document["authorizationCode"] = cardAuthorizationCode->trimmed();
    // The lines are moved away here, which is why their total had to be taken first.
    co_return co_await queueReceiptPayload(std::move(settings), document, std::move(lines));
}

QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::queueOrderReceipt(OrderEntity order,
                                                    QList<Json> lines,
                                                    std::optional<CustomerEntity> customer,
                                                    Settings settings,
                                                    OrderReceiptOptions options)
{
    // Unlike the sale receipt, a customer with a name of its own is shown as passed in, balance
    // included.
    const std::optional<CustomerEntity> shown = refreshedCustomer(customer, order.customerId);
    const std::optional<QString> candidate = orderCustomerCandidate(shown, order);
    const double subtotalAmount = order.subtotalAmount();
    const double linesTotal = receiptLinesTotal(lines);
    // A discount above the subtotal gives 0, not a negative total: 80 less 100 prints 0. The same
    // figure goes into the QR text.
    const double total = std::max(subtotalAmount - order.discountAmount, 0.0);
    // Options given for this printout come before the order's own data: without a payment method
    // the receipt says "Sipariş", and the order's notes are used only when the options carry none.
    // A paid amount that was not given is null, which differs from 0.
    const Json document {
        { "kind", "order" },
        { "number", order.displayNumber() },
        { "date", json::toIso8601(order.createdAt) },
        { "payment",
          options.paymentMethod ? receiptPaymentLabel(*options.paymentMethod)
                                : QStringLiteral("Sipariş") },
        { "paymentBreakdown", receiptOptional(options.paymentBreakdown) },
        { "cashier", receiptOptionalText(order.createdBy) },
        { "customerName", receiptCustomerDisplayName(candidate, order.customerId) },
        { "customerPhone", shown ? Json(shown->phone) : receiptOptionalText(order.customerPhone) },
        { "customerBalance", shown ? Json(shown->balance) : Json(nullptr) },
        { "subtotal", linesTotal > 0 ? linesTotal : subtotalAmount },
        { "discount", order.discountAmount },
        { "total", total },
        { "paid", receiptOptional(options.paidAmount) },
        { "notes", receiptOptionalText(options.notes ? options.notes : order.notes) },
        { "openDrawer",
          receiptOpensDrawer(options.paymentMethod.value_or(QString()), options.paymentBreakdown) },
        { "qrData", QStringLiteral("order|%1|%2").arg(order.id, receiptShortest(total)) },
        { "barcode", order.displayNumber() },
    };
    // A copy count in the options replaces the one configured for the printer.
    co_return co_await queueReceiptPayload(
            std::move(settings), document, std::move(lines), options.copies);
}

// Builds the complete label payload without going through queueReceiptPayload, so it has neither
// the business head nor a logo, and the copy count comes from the options alone.
QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::queueOrderLabel(OrderEntity order,
                                                  QList<Json> lines,
                                                  Settings settings,
                                                  std::optional<CustomerEntity> customer,
                                                  double paidAmount,
                                                  OrderLabelOptions options)
{
    const std::optional<CustomerEntity> shown = refreshedCustomer(customer, order.customerId);
    const std::optional<QString> candidate = orderCustomerCandidate(shown, order);
    const double total = std::max(order.subtotalAmount() - order.discountAmount, 0.0);
    // An overpayment leaves 0, so it is shown as paid.
    const double remaining = std::max(total - paidAmount, 0.0);
    // Differences of up to 0.01 count as rounding. For a total of 100, 40 paid leaves 60 and is a
    // partial payment, nothing paid is on account, and 99.995 paid counts as settled. An override
    // is printed without any of these checks.
    const QString status = options.paymentStatusOverride
            ? *options.paymentStatusOverride
            : remaining > 0.01 ? (paidAmount > 0.01 ? QStringLiteral("Kısmi Ödeme")
                                                    : QStringLiteral("Vadeli"))
                               : QStringLiteral("Ödendi");
    // A negative balance means the customer owes money; a positive one or a missing customer
    // counts as no debt.
    const double earlierDebt = shown && shown->balance < 0 ? -shown->balance : 0.0;
    // The balance is taken to include what is still open on this order, so that part is subtracted
    // to get the older debt: a balance of -150 with 60 remaining gives 90. The floor at 0 covers a
    // balance that does not hold this order yet.
    const double previousDebt = options.previousDebt
            ? *options.previousDebt
            : std::max(earlierDebt - remaining, 0.0);
    // At most the first eight characters of the id, upper-cased in the payload, so it is a short
    // form and not a unique key.
    QString customerNo = shown ? shown->id : order.customerId;
    if (customerNo.size() > 8)
        customerNo = customerNo.left(8);
    // One line puts its own name and quantity on the label. Several lines, or none, are summed up
    // as a count such as "3 Ürün / Paket" with quantity 1.
    const bool single = lines.size() == 1;
    std::optional<QString> note;
    // The order's notes win; otherwise the first line's note is used, and notes on later lines are
    // not looked at. The type check comes before get<QString>(), which would throw for anything
    // but a string.
    if (order.notes && !order.notes->trimmed().isEmpty())
        note = order.notes->trimmed();
    else if (!lines.isEmpty() && lines.first().contains("note")
             && lines.first()["note"].is_string()
             && !lines.first()["note"].get<QString>().trimmed().isEmpty())
        note = lines.first()["note"].get<QString>().trimmed();
    // The lines go in as they were passed, not through receiptNormalizeItem, so the label keeps
    // fields a receipt would drop.
    Json items = Json::array();
    for (const Json &line : lines)
        items.push_back(line);

    // Stays empty when no printer is routed for order labels; the media is then resolved with the
    // settings and no device, and the job is queued all the same.
    std::optional<PrinterDeviceProfile> device;
    if (const auto route = m_repository->getRoute(PrintDocumentKind::orderLabel))
        device = m_repository->getDevice(route->deviceId);
    Json payload {
        { "orderNo", order.displayNumber() },
        { "customerName", receiptCustomerDisplayName(candidate, order.customerId) },
        { "customerPhone",
          shown ? shown->phone : order.customerPhone.value_or(QString()) },
        { "customerNo", customerNo.toUpper() },
        { "previousDebt", previousDebt },
        { "productName",
          single ? receiptItemName(lines.first())
                 : QStringLiteral("%1 Ürün / Paket").arg(lines.size()) },
        { "quantity",
          single ? receiptNumber(lines.first(), "quantity", QStringLiteral("Sipariş satırının"))
                           .value_or(1.0)
                 : 1.0 },
        { "items", std::move(items) },
        { "note", receiptOptionalText(note) },
        { "timestamp", json::toIso8601(order.createdAt) },
        { "totalAmount", total },
        { "subtotalAmount", order.subtotalAmount() },
        { "discountAmount", order.discountAmount },
        { "paymentStatus", status },
        { "itemsCount", int(lines.size()) },
        { "businessName", nullptr },
    };
    LabelMedia::resolve(device, settings).appendTo(payload);
    // The same text as on the order's receipt, with the total worked out the same way, so scanning
    // either paper gives the same result.
    payload["qrData"] = QStringLiteral("order|%1|%2").arg(order.id, receiptShortest(total));
    co_return co_await enqueuePayload(PrintDocumentKind::orderLabel, std::move(payload),
                                      options.copies);
}

// The customer is printed as passed in, without a lookup, so the caller must hand over the balance
// that should appear on the receipt.
QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::queueCollectionReceipt(CustomerEntity customer,
                                                         QString paymentMethod,
                                                         QString notes,
                                                         Settings settings,
                                                         double amount)
{
    // Subtotal, total and paid are all the collected amount, since a collection has no lines or
    // discount. The number uses the clock's full milliseconds.
    const Json document {
        { "kind", "collection" },
        { "number", QString(QStringLiteral("TAH-") + receiptEpochMs()) },
        { "date", receiptShortDate(Clock::instance().now()) },
        { "payment", receiptPaymentLabel(paymentMethod) },
        { "customerName", customer.name },
        { "customerBalance", customer.balance },
        { "subtotal", amount },
        { "total", amount },
        { "paid", amount },
        { "notes", notes },
        { "openDrawer", receiptCashMethod(paymentMethod) },
    };
    // Without lines the payload has an empty item list, and the copy count comes from the
    // printer's configuration.
    co_return co_await queueReceiptPayload(std::move(settings), document, {});
}

// Every figure about the plan's progress (remaining count, remaining debt, next due date) comes
// from the caller and is printed unchecked.
QCoro::Task<PrintJobRecord> SqlitePrintingApplicationService::queueInstallmentPaymentReceipt(
        CustomerEntity customer,
        CustomerInstallmentEntity installment,
        std::optional<QString> nextDueDate,
        QString paymentMethod,
        int remainingCount,
        double paidAmount,
        double remainingDebt,
        Settings settings)
{
    Json document { { "kind", "installment_collection" },
                    { "number", QString(QStringLiteral("TT-") + receiptClockSuffix()) },
                    { "date", receiptShortDate(Clock::instance().now()) },
                    { "payment", receiptPaymentLabel(paymentMethod) } };
    receiptAddCustomer(document, customer);
    document["installmentNo"] = installment.installmentNo;
    // Paid and total are the amount received now, which need not be the instalment's own amount.
    document["paid"] = paidAmount;
    document["total"] = paidAmount;
    document["remainingCount"] = remainingCount;
    document["remainingDebt"] = remainingDebt;
    // Null when there is no further instalment to announce.
    document["nextDueDate"] = receiptOptionalText(nextDueDate);
    document["openDrawer"] = receiptCashMethod(paymentMethod);
    co_return co_await queueReceiptPayload(std::move(settings), document, {});
}

QCoro::Task<PrintJobRecord> SqlitePrintingApplicationService::queueInstallmentPlanReceipt(
        CustomerEntity customer,
        QList<CustomerInstallmentEntity> installments,
        CustomerInstallmentPlanEntity plan,
        Settings settings)
{
    // Long ids are cut to their last six characters, upper-cased: "plan-00a1b2c3" gives
    // "TK-A1B2C3". Ids of up to eight characters are used unchanged.
    const QString number
            = QStringLiteral("TK-") + (plan.id.size() > 8 ? plan.id.right(6).toUpper() : plan.id);
    Json document = receiptCustomerDocument("installment_plan", number, plan.createdAt, customer);
    document["description"] = plan.description;
    document["total"] = plan.totalAmount;
    document["downPayment"] = plan.downPayment;
    document["financedAmount"] = plan.financedAmount();
    document["installmentCount"] = plan.installmentCount;
    // No payment method is passed for a plan, so any down payment opens the drawer.
    document["openDrawer"] = plan.downPayment > 0;
    // The schedule is part of the document and not of the item list, because its rows have a
    // number, a due date and an amount instead of a quantity and a price.
    Json rows = Json::array();
    for (const CustomerInstallmentEntity &installment : installments)
        rows.push_back(Json { { "no", installment.installmentNo },
                              { "date", installment.dueDate },
                              { "amount", installment.amount } });
    document["installments"] = std::move(rows);
    co_return co_await queueReceiptPayload(std::move(settings), document, {});
}

QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::queueHazelnutPriceCutReceipt(CustomerEntity customer,
                                                               CustomerHazelnutEscrowEntity escrow,
                                                               HazelnutPriceCutEntity priceCut,
                                                               Settings settings,
                                                               double remainingEscrowKg)
{
    // This short form is what people read and what the barcode holds; the QR text below carries
    // the full id.
    const QString number = receiptShortId(priceCut.id).toUpper();
    Json document
            = receiptCustomerDocument("hazelnut_price_cut", number, priceCut.createdAt, customer);
    document["escrowReceiptNo"] = receiptOptionalText(escrow.receiptNo);
    // The default is used only when no warehouse is recorded; an empty name would be printed as it
    // is.
    document["warehouseName"] = escrow.warehouseName.value_or(QStringLiteral("Ana Depo"));
    document["cutKg"] = priceCut.cutKg;
    document["rendiment"] = priceCut.rendiment;
    document["basePrice50"] = priceCut.basePrice50;
    document["effectivePrice"] = priceCut.effectivePrice;
    document["total"] = priceCut.totalAmount;
    document["settlementType"] = priceCut.settlementType;
    document["remainingEscrowKg"] = remainingEscrowKg;
    document["notes"] = receiptOptionalText(priceCut.notes);
    document["barcode"] = number;
    // Weight is given to one decimal and money to two, through the same rounding as the printed
    // figures.
    document["qrData"] = QStringLiteral("pricecut|%1|%2|%3")
                                 .arg(priceCut.id,
                                      receiptFixed(priceCut.cutKg, 1),
                                      receiptFixed(priceCut.totalAmount, 2));
    co_return co_await queueReceiptPayload(std::move(settings), document, {});
}

QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::queueHazelnutEscrowReceipt(CustomerEntity customer,
                                                             CustomerHazelnutEscrowEntity escrow,
                                                             Settings settings,
                                                             double totalRemainingKg)
{
    // Uses the receipt number recorded with the escrow. If that is missing or blank, one is
    // derived from the first eight characters of the id, so a reprint shows the same number.
    const QString number = escrow.receiptNo && !escrow.receiptNo->trimmed().isEmpty()
            ? *escrow.receiptNo
            : QString(QStringLiteral("EM-") + escrow.id.left(8).toUpper());
    Json document = receiptCustomerDocument("hazelnut_escrow", number, escrow.createdAt, customer);
    document["warehouseName"] = escrow.warehouseName.value_or(QStringLiteral("Ana Depo"));
    document["sackCount"] = escrow.sackCount;
    document["tareKg"] = escrow.tareKg;
    document["grossKg"] = escrow.grossKg;
    document["netKg"] = escrow.netKg;
    document["rendiment"] = escrow.rendiment;
    document["totalRemainingKg"] = totalRemainingKg;
    document["notes"] = receiptOptionalText(escrow.notes);
    document["barcode"] = number;
    // Carries the receipt number and not the escrow's id, so it matches the barcode and the
    // printed number.
    document["qrData"] = QStringLiteral("escrow|%1|%2|%3")
                                 .arg(number,
                                      receiptFixed(escrow.netKg, 1),
                                      receiptFixed(escrow.rendiment, 1));
    co_return co_await queueReceiptPayload(std::move(settings), document, {});
}

QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::queueHazelnutAdvanceReceipt(std::optional<double> commitmentKg,
                                                              CustomerEntity customer,
                                                              std::optional<QString> notes,
                                                              QString paymentMethod,
                                                              std::optional<QString> seasonYear,
                                                              double amount,
                                                              Settings settings)
{
    // The date on the receipt and the default season year come from this one reading, so they
    // agree even around the turn of a year.
    const QDateTime now = Clock::instance().now();
    const QString number = QStringLiteral("AV-") + receiptClockSuffix();
    Json document = receiptCustomerDocument("hazelnut_advance", number, now, customer);
    document["total"] = amount;
    // Just the exact value "cash" is labelled as cash; any other method prints as a bank transfer.
    // The drawer below follows the same comparison.
    document["payment"]
            = paymentMethod == u"cash" ? QStringLiteral("Nakit") : QStringLiteral("Banka / Havale");
    document["commitmentKg"] = receiptOptional(commitmentKg);
    // Without a season the current calendar year is used, followed by the words for harvest
    // season.
    document["seasonYear"] = seasonYear.value_or(QString::number(now.date().year())
                                                 + QStringLiteral(" Hasat Sezonu"));
    document["notes"] = receiptOptionalText(notes);
    document["openDrawer"] = paymentMethod == u"cash";
    document["barcode"] = number;
    // An advance has no id of its own here, so the customer's id, the amount and the full clock
    // value identify it.
    document["qrData"] = QStringLiteral("advance|%1|%2|%3")
                                 .arg(customer.id, receiptFixed(amount, 2), receiptEpochMs());
    co_return co_await queueReceiptPayload(std::move(settings), document, {});
}

// Reuses the receipt layout for a report: each category becomes a line, the title becomes the
// number and the name of the date range takes the place of the payment method.
QCoro::Task<PrintJobRecord> SqlitePrintingApplicationService::queueReport(
        QString title, ReportSummary summary, QList<CategoryRevenue> categories, Settings settings)
{
    QList<Json> lines;
    for (const CategoryRevenue &category : categories) {
        // An average, as categories have no unit price: revenue 100 over a count of 4 gives 25. A
        // count of 0 gives 0 and avoids the division.
        const double unitPrice
                = category.count == 0 ? 0.0 : category.revenue / double(category.count);
        // receiptNormalizeItem reads "product_name" and "unit_price", so those two spellings are
        // the ones that reach the paper. The total is given as well, so it is not recomputed from
        // a rounded average.
        lines.append(Json { { "name", category.name },
                            { "product_name", category.name },
                            { "quantity", category.count },
                            { "unitPrice", unitPrice },
                            { "unit_price", unitPrice },
                            { "total", category.revenue } });
    }
    // There is no "openDrawer" entry, as a report involves no cash.
    const Json document {
        { "kind", "report" },
        { "number", QString(title + QStringLiteral(" RAPORU")) },
        { "date", receiptShortDate(Clock::instance().now()) },
        { "payment", label(summary.range.preset) },
        { "subtotal", summary.totalRevenue },
        { "total", summary.totalRevenue },
        { "paid", summary.totalCollected },
        { "notes",
          QStringLiteral("%1 satış · Borç %2")
                  .arg(summary.totalSales)
                  .arg(receiptFixed(summary.totalDebt, 2)) },
    };
    co_return co_await queueReceiptPayload(std::move(settings), document, std::move(lines));
}

// Common last step of the receipts. Bad numbers in a line or in the printer's settings throw here,
// before anything is stored, so a failed request leaves no job behind.
QCoro::Task<PrintJobRecord> SqlitePrintingApplicationService::queueReceiptPayload(
        Settings settings, Json document, QList<Json> lines, std::optional<int> requestedCopies)
{
    // Without a route, or with a route to a device that no longer exists, the receipt is laid out
    // for 58 mm and one copy and still queued.
    std::optional<PrinterDeviceProfile> device;
    if (const auto route = m_repository->getRoute(PrintDocumentKind::receipt))
        device = m_repository->getDevice(route->deviceId);
    const QString what = QStringLiteral("Yazıcının");
    int paperWidthMm = 58;
    int copies = 1;
    if (device) {
        // Fractions are cut off. The width is not limited here; it only decides which logo size is
        // used below.
        if (const auto width = receiptNumber(device->capabilities, "paperWidthMm", what))
            paperWidthMm = int(std::trunc(*width));
        // The configured count is truncated and held between 1 and 20: 2.7 gives 2, 0 gives 1 and
        // 50 gives 20.
        if (const auto configured = receiptNumber(device->transportConfig, "copies", what))
            copies = int(std::clamp(std::trunc(*configured), 1.0, 20.0));
    }
    // A count asked for by the caller replaces the configured one and is passed on without that
    // range.
    if (requestedCopies)
        copies = *requestedCopies;

    Json items = Json::array();
    for (const Json &line : lines)
        items.push_back(receiptNormalizeItem(line));

    std::optional<QByteArray> raster;
    if (m_assets) {
        // A logo that cannot be loaded simply leaves the raster empty. Paper above 58 mm, such as
        // 80 mm, gets the 448 size and narrower paper 320.
        if (const auto logo = co_await m_assets->loadLogo(settings.businessLogo))
            raster = PrintAssetEncoder::toEscPosRaster(*logo, paperWidthMm > 58 ? 448 : 320);
    }

    // The lira sign is replaced by the letters TL, while other currency texts are printed as
    // configured.
    Json payload { { "business", receiptBusiness(settings) },
                   { "document", std::move(document) },
                   { "items", std::move(items) },
                   { "currency",
                     settings.currency == u"₺" ? QStringLiteral("TL") : settings.currency } };
    // The raster is binary and JSON holds text only, hence base64. The key is missing when there
    // is no logo.
    if (raster)
        payload["logoEscPosBase64"] = QString::fromLatin1(raster->toBase64());
    co_return co_await enqueuePayload(PrintDocumentKind::receipt, std::move(payload), copies);
}

// Stores first and wakes afterwards, so the job is in the repository when a pass looks for work.
// The record is the one from the moment of queuing and does not reflect a pass that has run since.
QCoro::Task<PrintJobRecord>
SqlitePrintingApplicationService::enqueuePayload(PrintDocumentKind kind, Json payload, int copies)
{
    const PrintJobRecord job = co_await m_repository->enqueue(
            kind, QString::fromStdString(json::dump(payload)), copies);
    co_await wakeRuntime();
    co_return job;
}

QCoro::Task<> SqlitePrintingApplicationService::wakeRuntime()
{
    // The local copy keeps the runtime alive across the co_await even if this service is destroyed
    // meanwhile.
    const std::shared_ptr<PrintingRuntime> runtime = m_runtime;
    // The first print request starts a runtime that nobody has started yet; later ones skip
    // straight to the pass.
    if (runtime && !runtime->isStarted()) {
        try {
            co_await runtime->start();
        } catch (...) {
            // The job stays queued for the next start or pass.
        }
    }
    if (runtime) {
        // The pass runs once this call has answered, so the caller never waits on a printer.
        QTimer::singleShot(0, [weak = std::weak_ptr(runtime)] {
            // The timer holds a weak pointer, so a runtime destroyed before it fires is neither
            // kept alive nor called. The task from processNow() may be dropped because a QCoro
            // task starts when called and needs no one awaiting it.
            if (const auto alive = weak.lock())
                alive->processNow();
        });
    }
}

} // namespace korvane
