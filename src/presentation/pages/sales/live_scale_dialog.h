#pragma once

#include "domain/hardware/scale_session.h"
#include "domain/models/product_entity.h"
#include "providers/hardware/scale_hardware_notifier.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace korvane {

class Container;

// Weighs one weighed product on the live scale. Its own ScaleSession decides when the weight is
// stable; each scale reading is fed to it once. It never closes by itself.
class LiveScaleDialog : public QWidget
{
    Q_OBJECT
public:
    LiveScaleDialog(const ProductEntity &product,
                    std::shared_ptr<StateNotifier<ScaleHardwareState>> scale,
                    std::shared_ptr<std::optional<qint64>> result,
                    QWidget *parent = nullptr);

    ScaleSessionState weighingState() const { return m_session.state(); }
    QString weightText() const;
    QString statusText() const;
    QColor statusColor() const { return m_statusColor; }
    QString priceText() const;
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Takes the stable weight and closes with it; while the weight is not stable the scale's
    // refusal is shown and the dialog stays open.
    void acceptWeight();

    // The accepted grams, none when cancelled. The scale is the one `scaleHardwareProvider`
    // publishes; the dialog only reads it.
    static QCoro::Task<std::optional<qint64>>
    weigh(QWidget *host, Container &container, ProductEntity product);
    static QCoro::Task<std::optional<qint64>>
    weigh(QWidget *host,
          std::shared_ptr<StateNotifier<ScaleHardwareState>> scale,
          ProductEntity product);

private:
    void refresh();
    void close(bool accepted);

    ProductEntity m_product;
    std::shared_ptr<StateNotifier<ScaleHardwareState>> m_scale;
    std::shared_ptr<std::optional<qint64>> m_result;
    ScaleSession m_session;
    std::optional<qint64> m_lastSequence;
    QColor m_statusColor;
    QLabel *m_weight = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_price = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace korvane
