#pragma once

#include "domain/models/sale_entity.h"
#include "domain/models/sale_item_input.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korvane {

class Container;

// Takes goods back from a recorded sale: per line how much comes back, a reason, and whether
// the money is paid out in cash or credited to the customer's balance. The total it shows is the
// amount the refund will record (the engine prices it, discount shares included), and the
// methods it offers are the ones the engine accepts for the sale: a sale that took no money
// offers no cash refund. When the engine cannot price the return, the dialog says why and
// cannot be confirmed. One confirmed return carries one idempotency key, so it is recorded once.
// The return dialogs' "İptal" (closes the overlay) and "İadeyi Onayla" row under `column`;
// returns the confirm button for the dialog to connect and enable.
QPushButton *addReturnDialogActions(QWidget *dialog, QVBoxLayout *column);

class SaleReturnDialog : public QWidget
{
    Q_OBJECT
public:
    struct Line
    {
        QString saleItemId;
        QString productId;
        QString name;
        double returnable = 0;
        double unitPrice = 0;
        double selected = 0;
        bool fractional = false;
    };

    SaleReturnDialog(Container *container,
                     SaleEntity sale,
                     QWidget *screen,
                     QWidget *parent = nullptr);

    // Shows the dialog over `screen`'s window and returns at once.
    static void open(QWidget *screen, Container *container, SaleEntity sale);

    // The line's quantity after one step of its plus (+1) or minus (−1) button.
    static double stepped(const Line &line, int direction);
    static QString quantityText(const Line &line);
    static QList<Line> linesOf(const SaleEntity &sale, const QHash<QString, QString> &names);

    const QList<Line> &lines() const { return m_lines; }
    QList<SaleItemInput> selectedInputs() const;

private:
    void refresh();
    void confirm();

    Container *m_container;
    SaleEntity m_sale;
    QPointer<QWidget> m_screen;
    QList<Line> m_lines;
    QList<QLabel *> m_quantities;
    QList<QPushButton *> m_minus;
    QList<QPushButton *> m_plus;
    QLabel *m_total = nullptr;
    QLabel *m_error = nullptr;
    QLineEdit *m_reason = nullptr;
    QComboBox *m_method = nullptr;
    QPushButton *m_confirm = nullptr;
    qint64 m_totalCents = 0;
    // Why the engine could not say what a cash refund may pay out, when it could not.
    std::optional<QString> m_methodsFailure;
    QString m_idempotencyKey;
    bool m_confirmed = false;
};

} // namespace korvane
