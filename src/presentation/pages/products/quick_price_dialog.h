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

// The small dialog that changes a product's sale price alone. It only asks: the caller writes
// the price and reports the outcome.
class QuickPriceDialog : public QWidget
{
    Q_OBJECT
public:
    QuickPriceDialog(const ProductEntity &product,
                     std::shared_ptr<std::optional<double>> result,
                     QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // The error under the field; empty when none is shown.
    QString errorText() const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Opens the dialog over `host`: the new price after "Kaydet", none after "Vazgeç" or a
    // dismissal.
    static QCoro::Task<std::optional<double>> ask(QWidget *host, ProductEntity product);

private:
    void save();
    // Shows `text` under the field and marks it; an empty text removes both.
    void showError(const QString &text);
    void close(bool accepted);

    std::shared_ptr<std::optional<double>> m_result;
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace korvane
