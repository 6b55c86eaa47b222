#pragma once

#include "domain/utils/phone_numbers.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace korvane {

// The dial-code button in the prefix slot of a phone field: flag, bold dial code, a drop-down
// arrow and a thin rule before the number. A tap opens the country sheet; a country chosen there
// reaches `onChanged`, closing the sheet without a choice changes nothing. The field's owner keeps
// the selected country and hands it back through setCountry().
class CountryCodePrefixWidget : public QAbstractButton
{
    Q_OBJECT
public:
    CountryCodePrefixWidget(CountryCode country,
                            std::function<void(const CountryCode &)> onChanged,
                            QWidget *parent = nullptr);

    const CountryCode &country() const { return m_country; }
    void setCountry(const CountryCode &country);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> choose();

    CountryCode m_country;
    std::function<void(const CountryCode &)> m_onChanged;
};

// One country of the sheet: flag, name and dial code; the current country in bold accent green
// with a check mark.
class CountryPickerRow : public QAbstractButton
{
    Q_OBJECT
public:
    CountryPickerRow(CountryCode country, bool current, QWidget *parent = nullptr);

    const CountryCode &country() const { return m_country; }
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override { return { 320, 52 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CountryCode m_country;
    bool m_current;
};

// The content of the country sheet: title with a close button, the search field, and the
// countries that match it in table order (or a line saying none does).
class CountryPickerSheet : public QWidget
{
    Q_OBJECT
public:
    explicit CountryPickerSheet(CountryCode current, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *emptyLabel() const { return m_empty; }
    // The rows shown for the current search, in order.
    QList<CountryPickerRow *> shownRows() const;

Q_SIGNALS:
    // A row was tapped; the sheet around it closes as accepted right after.
    void chosen(const CountryCode &country);

private:
    void applyFilter(const QString &text);

    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_empty = nullptr;
    QList<CountryPickerRow *> m_rows;
};

// Opens the country sheet over the window of `context` with `current` marked; finishes with the
// chosen country, or nothing when the sheet was closed without a choice.
QCoro::Task<std::optional<CountryCode>> showCountryPickerModal(QWidget *context,
                                                               CountryCode current);

} // namespace korvane
