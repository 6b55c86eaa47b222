#pragma once

#include "domain/models/product_entity.h"
#include "presentation/pages/sales/cart_panel.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace korvane {

class AnimatedCartTab;
class CatalogPanel;
class CheckoutSection;
class Container;
class KeyboardWedgeScanner;
class SaleCompletion;
class SalesFlowNotifier;
class SalesTabBar;

// The counter sale screen: the catalogue beside the cart with its checkout (or, narrower than
// 900 pixels, the two as tabs "Katalog" and "Sepet"). It owns no sale data: every cart change
// goes to the counter's cart state holder, after the cut-off maintenance lock has allowed it. A
// keyboard-wedge scan is resolved to a weight label, a product or a customer. While a sale is
// being completed the screen eats pointer input but still hears the keyboard, so the scanner
// keeps working.
class SalesPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTwoPaneMinWidth = 900;

    explicit SalesPage(Container &container, QWidget *parent = nullptr);
    ~SalesPage() override;

    // Whether a keyboard-wedge scan is taken now: the screen is shown, its branch is in front
    // and no dialog or sheet covers it.
    bool canHandleBarcodeScan() const;
    // A finished scan: the search text is cleared (the scanner also typed into it) and the code
    // resolved.
    void onBarcodeScanned(const QString &code);
    // Resolves `text` in order: a weight label's item codes, the whole code as a product, then a
    // customer.
    QCoro::Task<> handleBarcodeSubmit(QString text);
    // A tapped product: a weighed one goes on the scale first; cancelling adds nothing.
    QCoro::Task<> handleProductSelected(ProductEntity product);
    // False, with the maintenance notice naming `action`, while the cut-off lock forbids writes.
    bool ensureSalesActionPermitted(const QString &action);

    // The line actions the cart panel is given, each behind the lock with its own name.
    CartPanel::Actions cartActions();

    CatalogPanel *catalogPanel() const { return m_catalog; }
    CartPanel *cartPanel() const { return m_cart; }
    CheckoutSection *checkout() const { return m_checkout; }
    SaleCompletion *completion() const { return m_completion; }
    KeyboardWedgeScanner *scanner() const { return m_scanner; }
    // The tab bar of the narrow arrangement; hidden at 900 pixels and wider.
    SalesTabBar *tabBar() const { return m_tabs; }
    AnimatedCartTab *cartTab() const;
    bool isTwoPane() const { return m_twoPane; }
    // The layer that eats pointer input while a sale is being completed.
    QWidget *inputBlocker() const { return m_blocker; }

Q_SIGNALS:
    void historyRequested();
    void addProductRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void showTab(int index);
    void refreshCart();
    void showNotice(const QString &text, const QColor &colour, int durationMs);
    void showErrorNotice(const QString &text);
    // Runs a cart change; a refusal of the cart itself becomes a red notice and false. While a
    // sale is completing nothing is tried and `whileCompleting` is the notice.
    bool changeCart(const std::function<void(SalesFlowNotifier &)> &change,
                    const QString &whileCompleting
                    = QStringLiteral("Satış tamamlanırken sepete ürün eklenemez."));
    // `action` behind the lock with `name`.
    std::function<void(const ProductEntity &)>
    guarded(const QString &name,
            std::function<void(SalesFlowNotifier &, const ProductEntity &)> action);

    Container &m_container;
    std::shared_ptr<SalesFlowNotifier> m_flow;
    CatalogPanel *m_catalog = nullptr;
    QWidget *m_divider = nullptr;
    CartPanel *m_cart = nullptr;
    CheckoutSection *m_checkout = nullptr;
    SaleCompletion *m_completion = nullptr;
    SalesTabBar *m_tabs = nullptr;
    QWidget *m_blocker = nullptr;
    KeyboardWedgeScanner *m_scanner = nullptr;
    bool m_twoPane = true;
    int m_tab = 0;
};

} // namespace korvane
