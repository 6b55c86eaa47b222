#pragma once

// The view pieces of the device manager: the summary panel, the filter chips, the section
// headers, the card of one device and the empty states. They keep no state of their own; every
// action leaves them as a signal.

#include "domain/hardware/hardware_device.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;

namespace korvane {

class CircularProgress;

enum class DeviceFilter { all, printers, salesHardware, localDevices, cloudPrinters };

// The text in its colour on a tint of it, small and bold.
class DeviceBadge : public QLabel
{
    Q_OBJECT
public:
    DeviceBadge(const QString &text, const QColor &color, QWidget *parent = nullptr);
};

// A rounded pill with a dot and the label, both in the colour.
class DeviceStatusPill : public QWidget
{
    Q_OBJECT
public:
    DeviceStatusPill(const QString &label, const QColor &color, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
};

// A small tinted button: a spinning ring while busy, else its icon, then the bold label.
class DeviceActionButton : public QPushButton
{
    Q_OBJECT
public:
    DeviceActionButton(const QString &icon,
                       const QString &label,
                       const QColor &color,
                       bool busy,
                       QWidget *parent = nullptr);
    bool isBusy() const { return m_busy; }

private:
    bool m_busy;
};

// A white rounded panel (the summary, the empty states).
class DevicePanel : public QFrame
{
    Q_OBJECT
public:
    explicit DevicePanel(const QColor &fill = Qt::white,
                         const QColor &border = QColor(0xDF, 0xE6, 0xE1),
                         QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
};

// "Aygıt Yöneticisi" with the state of all devices, "Bulut" and "Ekle". Narrower than 460 the
// buttons stand on their own line under the title.
class HardwareHero : public DevicePanel
{
    Q_OBJECT
public:
    static constexpr int kStackBelowWidth = 460;
    HardwareHero(int total, int ready, int problems, QWidget *parent = nullptr);

    QString statusText() const;
    QColor statusColor() const { return m_statusColor; }
    bool buttonsStacked() const { return m_stacked; }

Q_SIGNALS:
    void addRequested();
    void sharedRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool stacked);

    QGridLayout *m_grid = nullptr;
    QWidget *m_titleBox = nullptr;
    QWidget *m_buttons = nullptr;
    QLabel *m_status = nullptr;
    QColor m_statusColor;
    bool m_stacked = false;
};

// One chip of the filter bar: icon, label and the count in a small badge, drawn in its colour
// when selected.
class DeviceFilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    DeviceFilterChip(const QString &label,
                     int count,
                     const QString &icon,
                     const QColor &color,
                     bool selected,
                     QWidget *parent = nullptr);
    int count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    QString m_icon;
    QColor m_color;
    bool m_selected;
};

struct DeviceFilterCounts
{
    int all = 0;
    int printers = 0;
    int salesHardware = 0;
    int local = 0;
    int cloud = 0;
};

// The five chips in one row that scrolls sideways.
class DeviceFilterBar : public QWidget
{
    Q_OBJECT
public:
    DeviceFilterBar(DeviceFilter selected, DeviceFilterCounts counts, QWidget *parent = nullptr);
    QList<DeviceFilterChip *> chips() const { return m_chips; }

Q_SIGNALS:
    void filterChosen(DeviceFilter filter);

private:
    QList<DeviceFilterChip *> m_chips;
};

// The icon in a tinted square, the title with its count, the subtitle and an optional button.
class DeviceSectionHeader : public QWidget
{
    Q_OBJECT
public:
    DeviceSectionHeader(const QString &icon,
                        const QColor &color,
                        const QString &title,
                        int count,
                        const QString &subtitle,
                        QPushButton *action = nullptr,
                        QWidget *parent = nullptr);
};

// The card of one registry device. A tap outside its buttons asks for the editor.
class DeviceCard : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceCard(HardwareDevice device, QWidget *parent = nullptr);
    const HardwareDevice &device() const { return m_device; }
    QColor stripeColor() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    bool hasErrorBox() const { return m_errorBox != nullptr; }
    // The action buttons' labels in their order.
    QStringList actionLabels() const;
    DeviceActionButton *actionButton(const QString &label) const;

Q_SIGNALS:
    void editRequested();
    void activateRequested();
    void testRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HardwareDevice m_device;
    bool m_active;
    bool m_problem;
    QWidget *m_errorBox = nullptr;
    QList<DeviceActionButton *> m_actions;
};

// "Henüz cihaz eklenmedi" with four type tiles and "Yeni Cihaz Ekle", each asking to add.
class EmptyDevices : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyDevices(QWidget *parent = nullptr);
    QList<QAbstractButton *> tiles() const { return m_tiles; }
    QPushButton *addButton() const { return m_add; }

Q_SIGNALS:
    void addRequested();

private:
    QList<QAbstractButton *> m_tiles;
    QPushButton *m_add = nullptr;
};

// The pale teal notice under an empty cloud section, with "Tara & Bağla".
class EmptyCloudNotice : public DevicePanel
{
    Q_OBJECT
public:
    explicit EmptyCloudNotice(QWidget *parent = nullptr);
    QPushButton *connectButton() const { return m_connect; }

Q_SIGNALS:
    void sharedRequested();

private:
    QPushButton *m_connect = nullptr;
};

// The editor's red error box: the text beside an error icon.
class InlineError : public DevicePanel
{
    Q_OBJECT
public:
    explicit InlineError(const QString &text, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_text = nullptr;
};

} // namespace korvane
