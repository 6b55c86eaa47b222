#pragma once

#include "infrastructure/realtime/realtime_message.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QVariantAnimation;

namespace korvane {

class ConnectionStateNotifier;

// The realtime status, following the state holder. Compact: a dot with a tooltip for the page
// header (green and breathing while connected, amber while connecting again, red when cut).
// Banner: a strip under the list-screen header that says the link is being restored or cut,
// and takes no space while connected. It has no controls.
class RealtimeStatusIndicator : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kConnectedTip = QStringLiteral("Canlı Bağlantı");
    static inline const QString kDisconnectedTip = QStringLiteral("Bağlantı Kesildi");
    static inline const QString kReconnectingText
            = QStringLiteral("Sunucuyla bağlantı kesildi. Yeniden bağlanılıyor...");
    static inline const QString kDisconnectedBanner
            = QStringLiteral("Bağlantı Kesildi. Canlı veri akışı durduruldu.");

    RealtimeStatusIndicator(std::shared_ptr<ConnectionStateNotifier> state,
                            bool compact,
                            QWidget *parent = nullptr);
    ~RealtimeStatusIndicator() override;

    bool isCompact() const { return m_compact; }
    RealtimeStatus shownStatus() const { return m_status; }
    // The colour of the dot or of the strip's text, for the status shown.
    QColor shownColor() const;
    // The banner's text (empty while connected) and whether the breathing runs.
    QString bannerText() const;
    bool isBreathing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(RealtimeStatus status);

    std::shared_ptr<ConnectionStateNotifier> m_state;
    bool m_compact;
    RealtimeStatus m_status = RealtimeStatus::disconnected;
    QPointer<QVariantAnimation> m_breath;
    qreal m_t = 0;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

} // namespace korvane
