/*
 * Carries scanned codes from the keyboard scanner or the camera into the cart. The two paths meet
 * in _handleBarcodeSubmit(): a keyboard scan first passes canHandleBarcodeScan() and a check that
 * the catalogue holds data, while the camera calls the method directly. Results and failures are
 * both told through the wizard state's notification.
 */
#include "presentation/pages/orders/order_wizard_scan_input.h"

#include "platform/logging/log_categories.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/sales/sale_scan_entry.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/keyboard_wedge_scanner.h"
#include "providers/catalog/product_providers.h"

#include <QApplication>
#include <QWidget>

namespace korvane {

namespace {

// Must match the position of the products entry in OrderWizardStepper's bar.
constexpr int kProductStep = 1;

// Whether a modal window or an overlay other than the one the wizard itself sits in (the wizard
// opens as an overlay dialog on wide windows) covers `wizard`.
bool wizardScanCovered(const QWidget *wizard)
{
    if (QApplication::activeModalWidget())
        return true;
    // Overlays are searched from the top-level window because they need not be children of the
    // wizard. The wizard itself and an overlay around it are left out, or the wizard would count
    // as covered by its own frame.
    const QWidget *window = wizard->window();
    for (const HostOverlay *overlay : window->findChildren<HostOverlay *>()) {
        if (overlay->isVisible() && !overlay->isAncestorOf(wizard) && overlay != wizard)
            return true;
    }
    return false;
}

} // namespace

OrderWizardScanInput::OrderWizardScanInput(OrderCreationDialogState &state, QWidget *parent)
    : QObject(parent)
    , m_state(state)
    , m_wizard(parent)
{
    m_scanner = new KeyboardWedgeScanner(parent, [this] { return canHandleBarcodeScan(); });
    connect(m_scanner, &KeyboardWedgeScanner::scanned, this,
            &OrderWizardScanInput::onBarcodeScanned);
    // The catalogue list a scan waits for starts loading with the wizard, not with the first scan.
    m_state.container().read(productsControllerProvider);
}

OrderWizardScanInput::~OrderWizardScanInput() = default;

bool OrderWizardScanInput::canHandleBarcodeScan() const
{
    // m_wizard is tested first since the scanner can ask after the widget is gone, and the tests
    // behind it dereference it.
    return m_wizard && m_wizard->isVisible() && m_state.isOpen() && !wizardScanCovered(m_wizard)
            && m_state._currentStep() == kProductStep && !m_state._searchFocused();
}

void OrderWizardScanInput::onBarcodeScanned(const QString &code)
{
    m_state.setSearchController(QString());
    using Status = AsyncValue<QList<ProductEntity>>::Status;
    if (m_state.container().read(productsControllerProvider)->state().status() != Status::Data)
        return;
    _handleBarcodeSubmit(code);
}

// Handles weight labels before plain codes. The open check is repeated here because the camera's
// path does not go through canHandleBarcodeScan().
void OrderWizardScanInput::_handleBarcodeSubmit(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || !m_state.isOpen())
        return;
    auto products = m_state.container().read(productsControllerProvider);
    try {
        if (const auto label = counterWeightLabel(trimmed)) {
            // The candidates are tried in order and the first one that names a product wins. If
            // none does, the whole code is looked up below like any other.
            for (const QString &candidate : label->lookupCodes) {
                const std::optional<ProductEntity> product
                        = products->findProductByIdOrBarcode(candidate);
                if (!product)
                    continue;
                // Grams become kilograms and are added to the line: a label of 1250 g on a line of
                // 0.5 gives 1.75. Dividing by 1000.0 keeps the fraction.
                m_state.setQuantity(*product, m_state.quantityOf(product->id)
                                                      + label->weightGrams / 1000.0);
                m_state._showNotification(product->name + QStringLiteral(" (")
                                          + QString::number(label->weightGrams)
                                          + QStringLiteral(" gr) siparişe eklendi."));
                return;
            }
        }
        const std::optional<ProductEntity> product = products->findProductByIdOrBarcode(trimmed);
        if (!product) {
            m_state._showNotification(QStringLiteral("Barkod ile eşleşen ürün bulunamadı: ") + code,
                                      true);
            return;
        }
        m_state.setQuantity(*product, m_state.quantityOf(product->id) + 1);
        m_state._showNotification(product->name + QStringLiteral(" siparişe eklendi."));
    } catch (const std::exception &) {
        // A catalogue that cannot be read is not a code that matches nothing: say so.
        const QString error = currentErrorText();
        qCWarning(lcUi).noquote() << QStringLiteral("Order wizard scan failed: ") + error;
        m_state._showNotification(QStringLiteral("Ürün aranamadı: ") + error, true);
    }
}

} // namespace korvane
