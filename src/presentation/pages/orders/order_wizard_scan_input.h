#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace korvane {

class KeyboardWedgeScanner;
class OrderCreationDialogState;

// Keyboard-wedge scans into the order wizard's cart. Scans are taken only while the wizard shows
// its product step, its search field does not hold the focus and nothing is open above it;
// otherwise every key goes to the focused field untouched. A weight label adds its kilograms to
// its product's line; any other code adds one unit of the product it names (by id, then barcode,
// never by name). A scan checks neither stock nor sale type: submission checks the stock.
class OrderWizardScanInput : public QObject
{
    Q_OBJECT
public:
    // `parent` is the wizard's widget: the scanner listens on its window while it is shown.
    OrderWizardScanInput(OrderCreationDialogState &state, QWidget *parent);
    ~OrderWizardScanInput() override;

    bool canHandleBarcodeScan() const;
    // A complete code from the scanner: clears the search text and submits the code while the
    // catalogue list holds data (a scan during its load or after its failure is dropped).
    void onBarcodeScanned(const QString &code);
    // Adds the product of `code` to the cart and tells the user; also the camera's handler.
    void _handleBarcodeSubmit(const QString &code);

    KeyboardWedgeScanner *scanner() const { return m_scanner; }

private:
    OrderCreationDialogState &m_state;
    QPointer<QWidget> m_wizard;
    KeyboardWedgeScanner *m_scanner = nullptr;
};

} // namespace korvane
