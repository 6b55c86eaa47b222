#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>

namespace korvane {

// One line of text cut with an ellipsis to the width it gets; the whole text is its tooltip
// when cut.
class HazelnutElidedLabel final : public QLabel
{
public:
    HazelnutElidedLabel(QString text, QWidget *parent = nullptr)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
        setProperty("fullText", m_full);
        refit();
    }

    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            refit();
    }

private:
    void refit()
    {
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()));
        if (shown != text())
            setText(shown);
        setToolTip(shown == m_full ? QString() : m_full);
    }

    QString m_full;
};

} // namespace korvane
