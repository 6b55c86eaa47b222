#pragma once

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace korvane {

// The end-of-day screen's money text: Turkish grouping, two decimals, no symbol ("1.234,50",
// "-50,00"), rounded to whole kuruş. Every panel and the screen write amounts through it.
QString eodMoney(double amount);
// An amount that leaves the drawer, with a minus in front ("-30,00"); an amount that rounds to
// no kuruş shows without one ("0,00").
QString eodOutgoing(double amount);

// The colours that mark cash, card and credit amounts, and the screen's other accents, the same
// on every section.
struct EodColors
{
    static QColor cash();      // green
    static QColor card();      // blue
    static QColor credit();    // orange
    static QColor mixed();     // purple
    static QColor discount();  // amber
    static QColor danger();    // red
    static QColor darkGreen(); // headers, toggles, the save button
    static QColor muted();     // grey labels
    static QColor ink();       // dark values
};

// The colour and icon of a payment-mix line by its label: "Nakit", "Kart", "Karma", else credit.
QColor eodPaymentColor(const QString &label);
QString eodPaymentIcon(const QString &label);

// A section's title: the icon in a light green rounded square, the caption upper-cased in small
// spaced green letters above the bold title.
class EodSectionHeader : public QWidget
{
    Q_OBJECT
public:
    EodSectionHeader(const QString &icon,
                     const QString &title,
                     const QString &caption,
                     QWidget *parent = nullptr);
};

// The white rounded frame of each section, with a faint shadow; 16 inside unless told.
class EodCard : public QWidget
{
    Q_OBJECT
public:
    explicit EodCard(QWidget *content,
                     std::optional<QMargins> margins = std::nullopt,
                     QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content = nullptr;
};

// One figure: icon square, small grey label, large value on one line (elided), optional
// subtitle. A highlighted tile is tinted with its colour and shows its value in it.
class EodMetricTile : public QWidget
{
    Q_OBJECT
public:
    EodMetricTile(const QString &label,
                  const QString &value,
                  const QString &icon,
                  const QColor &color,
                  const std::optional<QString> &subtitle = std::nullopt,
                  bool highlighted = false,
                  QWidget *parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString &value);
    void setSubtitle(const std::optional<QString> &subtitle);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideValue();

    QColor m_color;
    bool m_highlighted = false;
    QString m_value;
    QLabel *m_valueLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
};

// A small coloured label: bold text in its colour on a light tint with a stronger border.
class EodPaymentBadge : public QLabel
{
    Q_OBJECT
public:
    EodPaymentBadge(const QString &text, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The dark green row that unfolds a section's list: icon, text and a down arrow while folded,
// the other icon, text and an up arrow while unfolded.
class EodListToggle : public QPushButton
{
    Q_OBJECT
public:
    struct Face
    {
        QString icon;
        QString text;
    };
    EodListToggle(Face folded, Face unfolded, QWidget *parent = nullptr);

    void setFolded(Face folded);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // The text shown now.
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    Face m_folded;
    Face m_unfolded;
    bool m_expanded = false;
};

} // namespace korvane
