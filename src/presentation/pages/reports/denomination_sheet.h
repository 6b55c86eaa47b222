#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace korvane {

// Counts the drawer note by note: a count per Turkish lira denomination and loose change typed
// as an amount. Only "Sayımı Kasa Ekranına Aktar" hands the total back (0 included); closing
// the sheet any other way gives nothing. Every opening starts from zero and writes nothing.
class DenominationSheet : public QWidget
{
    Q_OBJECT
public:
    static const QList<int> &denominations();

    explicit DenominationSheet(QWidget *parent = nullptr);

    // Opens the sheet over `host` (85% of its height) and finishes with the total or nothing.
    static QCoro::Task<std::optional<double>> open(QWidget *host);

    void increment(int denomination);
    void decrement(int denomination);
    int count(int denomination) const { return m_counts.value(denomination, 0); }
    double extra() const { return m_extra; }
    double total() const;

Q_SIGNALS:
    void transferred(double total);
    void closeRequested();

private:
    void refresh();

    QMap<int, int> m_counts;
    double m_extra = 0.0;
    QMap<int, QLabel *> m_countLabels;
    QMap<int, QLabel *> m_amountLabels;
    QLabel *m_totalLabel = nullptr;
    QLineEdit *m_extraField = nullptr;
};

} // namespace korvane
