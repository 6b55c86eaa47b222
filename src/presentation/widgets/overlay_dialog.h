#pragma once

#include "presentation/widgets/host_overlay.h"

#include <QSize>

namespace korvane {

// How an overlay dialog sits over the screen. From `cardFromWidth` on, the content is a card of
// at most `maxCardSize` (and never closer than `margin` to the host's edges) centred over a
// black backdrop of `backdropOpacity`, and a tap on the backdrop (or Escape) closes it when
// `closeOnBackdropTap`; taps on the card do nothing. Narrower, the content fills the host.
// A rule "above 860" is cardFromWidth 861.
struct OverlayDialogOptions
{
    int cardFromWidth = 0;
    QSize maxCardSize { 560, 720 };
    int margin = 24;
    // The distance kept from the host's top and bottom; below zero: `margin`.
    int verticalMargin = -1;
    qreal backdropOpacity = 0.45;
    int cornerRadius = 18;
    bool closeOnBackdropTap = true;
};

class OverlayDialog : public HostOverlay
{
    Q_OBJECT
public:
    // The dialog takes ownership of `content`. Without content, the card waits for setContent.
    OverlayDialog(QWidget *host, QWidget *content, OverlayDialogOptions options = {});

    QWidget *content() const { return m_content; }
    QWidget *card() const { return m_card; }
    // Puts `content` in the empty card. Content built as a child of card() is polished once:
    // a finished widget moved into the card resolves every style sheet in it again.
    void setContent(QWidget *content);
    // True while the content is shown as a card (the host is wide enough).
    bool isCard() const { return m_isCard; }
    // For content that grows or shrinks while it is open (a form that shows more fields in one
    // mode): the card takes the new limit at once.
    void setMaxCardSize(QSize size);

    static QCoro::Task<int>
    show(QWidget *host, QWidget *content, OverlayDialogOptions options = {});

    // The card size that fits `content` at `width`: its layout's height for that width.
    static QSize fittedCardSize(QWidget *content, int width);
    using QWidget::show;

protected:
    void layoutContent() override;
    bool isOnScrim(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    OverlayDialogOptions m_options;
    QWidget *m_card = nullptr;
    QWidget *m_content = nullptr;
    bool m_isCard = false;
};

} // namespace korvane
