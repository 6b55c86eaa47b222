#pragma once

#include <QWidget>

class QLabel;

namespace korvane {

// Shown in place of a screen that failed to build: a calm white card, centred, with a shield,
// "Arayüz Yüklenirken Bir Aksaklık Oluştu", a line saying the failure was reported, and the
// error reference the user can quote (selectable).
class ErrorFallbackCard : public QWidget
{
    Q_OBJECT
public:
    // The reference is the one the error boundary logs for the same text.
    explicit ErrorFallbackCard(const QString &errorText, QWidget *parent = nullptr);

    QString reference() const { return m_reference; }
    QWidget *card() const { return m_card; }

private:
    QString m_reference;
    QWidget *m_card = nullptr;
};

} // namespace korvane
