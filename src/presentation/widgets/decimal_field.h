#pragma once

#include <QLineEdit>

#include <functional>

namespace korvane {

// A line edit for numbers typed the Turkish way (a comma, or a point, before the decimals):
// every edit keeps only the start of the text that `filter` allows, so a typed or pasted rest
// is dropped, and an optional prefix ("₺ ") or suffix ("kg") is drawn in muted grey inside the
// field.
class DecimalField : public QLineEdit
{
    Q_OBJECT
public:
    using Filter = std::function<QString(const QString &)>;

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
