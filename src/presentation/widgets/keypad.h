#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace korvane {

// The on-screen number keys of the payment dialogs: "7" "8" "9" / "4" "5" "6" / "1" "2" "3" /
// separator "0" "⌫", keys 52 high. The keypad keeps the input text: a digit is ignored once two
// decimals follow the separator, a lone "0" is replaced by the next digit, the separator on an
// empty input gives "0" and the separator, a second separator is ignored; "⌫" removes the last
// character and a long press on it empties the input.
class Keypad : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kKeyHeight = 52;
    static constexpr int kLongPressMs = 500;

    explicit Keypad(QChar separator = QLatin1Char('.'), QWidget *parent = nullptr);

    QString input() const { return m_input; }
    void setInput(const QString &input);
    // Mirrors the input into `display` (read-only for the user, the keypad writes it).
    void attach(QLineEdit *display);
    QPushButton *key(const QString &label) const;

    // The input after pressing `key` (a digit or `separator`).
    static QString append(const QString &input, QChar key, QChar separator, int maxDecimals = 2);
    static QString backspace(const QString &input);

Q_SIGNALS:
    void inputChanged(const QString &input);

private:
    void press(QChar key);

    QChar m_separator;
    QString m_input;
    QList<QPushButton *> m_keys;
};

} // namespace korvane
