#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;

namespace korvane {

// The heading of the list screens: a gold accent bar with the eyebrow line in green capitals,
// the title under it, and the actions beside the title (from 420 wide) or under it, at the
// right (narrower).
class KorvaneSectionHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 420;

    KorvaneSectionHeader(const QString &title,
                         const QString &eyebrow,
                         QWidget *actions = nullptr,
                         QWidget *parent = nullptr);

    // True while the actions sit beside the title.
    bool actionsBeside() const { return m_wide; }
    QWidget *actions() const { return m_actions; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool wide);

    QBoxLayout *m_layout = nullptr;
    QWidget *m_actions = nullptr;
    bool m_wide = true;
};

} // namespace korvane
