#pragma once

#include "domain/models/product_entity.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

// Types a piece line's quantity. It only asks: the caller sets the quantity.
class CartQuantityDialog : public QWidget
{
    Q_OBJECT
public:
    CartQuantityDialog(const ProductEntity &product,
                       qint64 quantity,
                       std::shared_ptr<std::optional<qint64>> result,
                       QWidget *parent = nullptr);

    // The error for a typed text against the stock (0 or less: unknown); empty when the text is a
    // quantity the line may take. A text that is no whole number counts as 0.
    static QString validate(const QString &text, const Number &stock);

    QLineEdit *field() const { return m_field; }
    QString stockText() const;
    QString hintText() const;
    QString errorText() const;
    QPushButton *updateButton() const { return m_update; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The new quantity after "Güncelle", none after "İptal" or a dismissal.
    static QCoro::Task<std::optional<qint64>>
    ask(QWidget *host, ProductEntity product, qint64 quantity);

private:
    void close(bool accepted);

    std::shared_ptr<std::optional<qint64>> m_result;
    qint64 m_quantity = 0;
    QLabel *m_stock = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace korvane
