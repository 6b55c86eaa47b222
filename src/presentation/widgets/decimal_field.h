#pragma once

#include <QLineEdit>
#include <QValidator>

#include <functional>

namespace korvane {

// Keeps the start of whatever the user typed or pasted that `filter` allows, and accepts it.
class LeadingTextValidator : public QValidator
{
public:
    using Filter = std::function<QString(const QString &)>;

    LeadingTextValidator(Filter filter, QObject *parent);

    State validate(QString &input, int &pos) const override;

private:
    Filter m_filter;
};

// A line edit for numbers typed the Turkish way (a comma, or a point, before the decimals):
// every edit keeps only the start of the text that `filter` allows, so a typed or pasted rest
// is dropped, and an optional prefix ("₺ ") or suffix ("kg") is drawn in muted grey inside the
// field.
class DecimalField : public QLineEdit
{
    Q_OBJECT
public:
    using Filter = LeadingTextValidator::Filter;

    void setPrefix(const QString &prefix);
    void setSuffix(const QString &suffix);
    QString prefix() const { return m_prefix; }
    QString suffix() const { return m_suffix; }

protected:
    DecimalField(Filter filter, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void updateMargins();

    QString m_prefix;
    QString m_suffix;
};

} // namespace korvane
