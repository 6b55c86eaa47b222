#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVariantAnimation;

namespace korvane {

// One tab of the bottom bar.
struct NavItem
{
    QString label;
    QString icon;
    QString activeIcon;
    int branchIndex = 0;
};

namespace detail {

// A tab: the icon over its label on a rounded background, pale green and bold green while
// selected, grey otherwise; compact tabs use a smaller label. A shown tab that is selected or
// left cross-fades its icon and fades its background into the new state.
class NavBarItem : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kIconFadeMs = 180;
    static constexpr int kBackgroundMs = 200;

    NavBarItem(NavItem item, QWidget *parent = nullptr);

    const NavItem &item() const { return m_item; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    QSize sizeHint() const override;

    // The ring shows only while the keyboard moved the focus here and nothing was tapped since.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    void dropFocusRing();

Q_SIGNALS:
    // A pointer pressed on the tab: whatever ring a tab shows is over.
    void pointerPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor background() const;

    NavItem m_item;
    bool m_keyboardFocus = false;
    bool m_selected = false;
    bool m_compact = false;
    // 0 to 1 from the icon of the other state to this one's.
    QVariantAnimation *m_iconFade;
    QVariantAnimation *m_backgroundFade;
};

} // namespace detail

// The shell's bottom bar: white, 64 high with a thin top border, a centred row of equal tabs at
// most 760 wide when the bar has at least 960, else at most 560; compact below 400.
class PosNavBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    explicit PosNavBar(QWidget *parent = nullptr);

    // `selectedIndex` is a position in `items`, or -1 when no tab is selected.
    void setItems(QList<NavItem> items, int selectedIndex);
    const QList<NavItem> &items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    QList<detail::NavBarItem *> buttons() const { return m_buttons; }
    // The width the row of tabs may take now.
    int rowWidth() const;

Q_SIGNALS:
    // The tab at `position` was tapped.
    void tapped(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();

    QList<NavItem> m_items;
    QList<detail::NavBarItem *> m_buttons;
    int m_selected = -1;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
};

} // namespace korvane
