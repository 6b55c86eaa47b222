#pragma once

#include "domain/models/product_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

// The kilogram entry of a weighed product on the order wizard's product step: preset weights, a
// field that takes a comma as the decimal point, and the line amount. It only asks; the caller
// sets the line. Text that is no number (an emptied field) keeps the last weight read; 0 cannot
// be added.
class OrderWizardWeightDialog : public QWidget
{
    Q_OBJECT
public:
    struct Preset
    {
        const char *label;
        double kilograms;
    };
    static constexpr Preset kPresets[] = { { "250 gr", 0.25 }, { "500 gr", 0.5 },
                                           { "750 gr", 0.75 }, { "1 kg", 1.0 },
                                           { "1.5 kg", 1.5 },  { "2 kg", 2.0 } };

    OrderWizardWeightDialog(const ProductEntity &product,
                            double currentKilograms,
                            std::shared_ptr<std::optional<double>> result,
                            QWidget *parent = nullptr);

    // The chosen kilograms after "Sepete Ekle", none after "İptal" or a dismissal.
    static QCoro::Task<std::optional<double>>
    ask(QWidget *host, ProductEntity product, double currentKilograms);

    double kilograms() const { return m_kilograms; }
    QList<QAbstractButton *> presetChips() const { return m_presets; }
    QLineEdit *field() const { return m_field; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *lineAmountLabel() const { return m_amount; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void setKilograms(double kilograms);
    void refresh();
    void close(bool accepted);

    std::shared_ptr<std::optional<double>> m_result;
    double m_price = 0.0;
    double m_kilograms = 0.0;
    QLabel *m_title = nullptr;
    QList<QAbstractButton *> m_presets;
    QLineEdit *m_field = nullptr;
    QLabel *m_amount = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace korvane
