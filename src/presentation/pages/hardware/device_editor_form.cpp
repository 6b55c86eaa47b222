// The details step of the device editor: the name, the connection's fields with their find
// buttons and candidates, and the type's hardware settings.

#include "presentation/pages/hardware/device_editor.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/detached_task.h"
#include "presentation/pages/hardware/device_editor_layouts.h"
#include "presentation/pages/hardware/device_labels.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_switch.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// A compact radio choice: one line of title, one of subtitle.
class EditorCandidate : public QAbstractButton
{
public:
    EditorCandidate(const QString &title, const QString &subtitle, bool marked, bool enabled, QWidget *parent)
        : QAbstractButton(parent)
        , m_subtitle(subtitle)
        , m_marked(marked)
    {
        setText(title);
        setObjectName(QStringLiteral("candidate:") + title);
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCheckable(false);
        setProperty("marked", marked);
        setProperty("subtitle", subtitle);
    }
    QSize sizeHint() const override { return { 240, 46 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = isEnabled() ? AppColors::primary : AppColors::hint;
        p.setPen(QPen(m_marked ? tone : AppColors::border, m_marked ? 2 : 1.5));
        p.setBrush(Qt::NoBrush);
        const QPointF centre(16, height() / 2.0);
        p.drawEllipse(centre, 8, 8);
        if (m_marked) {
            p.setPen(Qt::NoPen);
            p.setBrush(tone);
            p.drawEllipse(centre, 4, 4);
        }
        QFont title = KitText::font(AppTextStyle::labelLarge, QFont::DemiBold);
        const QFontMetrics tm(title);
        p.setFont(title);
        p.setPen(isEnabled() ? AppColors::ink : AppColors::hint);
        const int left = 34;
        p.drawText(QRect(left, 4, width() - left - 4, tm.height()), Qt::AlignLeft,
                   tm.elidedText(text(), Qt::ElideRight, width() - left - 4));
        QFont sub = KitText::font(AppTextStyle::bodySmall);
        const QFontMetrics sm(sub);
        p.setFont(sub);
        p.setPen(AppColors::muted);
        p.drawText(QRect(left, 6 + tm.height(), width() - left - 4, sm.height()), Qt::AlignLeft,
                   sm.elidedText(m_subtitle, Qt::ElideRight, width() - left - 4));
    }

private:
    QString m_subtitle;
    bool m_marked;
};

QWidget *formSectionTitle(const QString &icon, const QString &title, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 0);
    line->setSpacing(8);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(KitIcon::pixmap(icon, DeviceColors::green, 18, row->devicePixelRatioF()));
    line->addWidget(glyph);
    auto *text = KitText::label(title, KitText::font(AppTextStyle::titleSmall, QFont::Bold), AppColors::ink, row);
    text->setObjectName(QStringLiteral("section-title"));
    text->setWordWrap(true);
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    line->addWidget(text);
    auto *rule = new QFrame(row);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("QFrame { background: #DFE6E1; border: none; }"));
    line->addWidget(rule, 1);
    return row;
}

QWidget *formNotice(const QString &icon, const QString &text, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("connection-notice"));
    box->setStyleSheet(QStringLiteral("#connection-notice { background: #E9F6EF; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *glyph = new QLabel(box);
    glyph->setPixmap(KitIcon::pixmap(icon, DeviceColors::green, 18, box->devicePixelRatioF()));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *label = KitText::label(text, KitText::font(AppTextStyle::bodySmall), AppColors::onPrimaryContainer, box);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return box;
}

QWidget *formToggle(const QString &title, const QString &subtitle, bool value, std::function<void(bool)> changed,
                    QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("settings-toggle"));
    card->setStyleSheet(QStringLiteral("#settings-toggle { background: white; border: 1px solid #DFE6E1;"
                                       " border-radius: 12px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(KitText::label(title, KitText::font(AppTextStyle::labelLarge, QFont::DemiBold), AppColors::ink, card));
    if (!subtitle.isEmpty()) {
        auto *sub = KitText::label(subtitle, KitText::font(AppTextStyle::bodySmall), AppColors::muted, card);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    auto *toggle = new KorvaneSwitch(card);
    toggle->setObjectName(QStringLiteral("toggle:") + title);
    toggle->setCheckable(true);
    toggle->setChecked(value);
    QObject::connect(toggle, &QAbstractButton::toggled, card, [changed](bool on) { changed(on); });
    row->addWidget(toggle);
    return card;
}

QWidget *formSegments(const QString &name, const QList<QPair<QString, int>> &choices, int value,
                      std::function<void(int)> changed, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("segments:") + name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < choices.size(); ++i) {
        const auto &[label, key] = choices.at(i);
        auto *segment = new QPushButton(label, box);
        segment->setObjectName(QStringLiteral("segment:") + label);
        segment->setCheckable(true);
        segment->setChecked(key == value);
        segment->setMinimumHeight(38);
        segment->setCursor(Qt::PointingHandCursor);
        const QString radius = i == 0 ? QStringLiteral("border-top-left-radius: 10px; border-bottom-left-radius: 10px;")
                                      : QStringLiteral("border-top-right-radius: 10px; border-bottom-right-radius: 10px;");
        segment->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #19231F; border: 1px solid #DFE6E1; %1"
                                              " padding: 6px 12px; }"
                                              "QPushButton:checked { background: #E9F6EF; color: #086B48;"
                                              " border-color: #11875D; font-weight: 600; }")
                                       .arg(radius));
        group->addButton(segment);
        const int chosen = key;
        QObject::connect(segment, &QPushButton::clicked, box, [changed, chosen] { changed(chosen); });
        row->addWidget(segment, 1);
    }
    return box;
}

QWidget *formDropDown(const QString &name, const QString &label, const QList<QPair<QString, QString>> &choices,
                      const QString &value, std::function<void(QString)> changed, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(KitText::label(label, KitText::font(AppTextStyle::labelMedium, QFont::DemiBold), AppColors::muted, box));
    auto *combo = new QComboBox(box);
    combo->setObjectName(QStringLiteral("choice:") + name);
    combo->setMinimumHeight(40);
    for (const auto &[key, text] : choices)
        combo->addItem(text, key);
    combo->setCurrentIndex(combo->findData(value));
    QObject::connect(combo, &QComboBox::activated, box, [combo, changed](int index) {
        changed(combo->itemData(index).toString());
    });
    column->addWidget(combo);
    return box;
}

} // namespace

QString *DeviceEditor::draftField(const QString &name)
{
    struct Entry
    {
        const char *name;
        QString DeviceDraft::*member;
    };
    static const Entry entries[] = {
        { "name", &DeviceDraft::name },
        { "host", &DeviceDraft::host },
        { "port", &DeviceDraft::port },
        { "serialPort", &DeviceDraft::serialPort },
        { "baudRate", &DeviceDraft::baudRate },
        { "printerName", &DeviceDraft::printerName },
        { "labelWidth", &DeviceDraft::labelWidth },
        { "labelHeight", &DeviceDraft::labelHeight },
        { "labelGap", &DeviceDraft::labelGap },
        { "labelCopies", &DeviceDraft::labelCopies },
    };
    for (const Entry &e : entries)
        if (name == QLatin1String(e.name))
            return &(m_draft.*e.member);
    return nullptr;
}

QLineEdit *DeviceEditor::field(const QString &name) const
{
    if (!m_frame)
        return nullptr;
    return m_frame->findChild<QLineEdit *>(QStringLiteral("field:") + name);
}

void DeviceEditor::setFieldText(const QString &name, const QString &text)
{
    if (QString *value = draftField(name))
        *value = text;
    if (QLineEdit *edit = field(name); edit && edit->text() != text)
        edit->setText(text);
}

QWidget *DeviceEditor::textField(const QString &name, const QString &label, const QString &hint, bool numeric,
                                 bool readOnly)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(KitText::label(label, KitText::font(AppTextStyle::labelMedium, QFont::DemiBold), AppColors::muted, box));
    auto *edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("field:") + name);
    edit->setAccessibleName(label);
    edit->setMinimumHeight(40);
    edit->setReadOnly(readOnly);
    if (numeric)
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    if (const QString *value = draftField(name))
        edit->setText(*value);
    connect(edit, &QLineEdit::textEdited, this, [this, name](const QString &text) {
        if (QString *value = draftField(name))
            *value = text;
    });
    column->addWidget(edit);
    if (!hint.isEmpty()) {
        auto *line = KitText::label(hint, KitText::font(AppTextStyle::bodySmall), AppColors::hint, box);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return box;
}

QWidget *DeviceEditor::findButton(const QString &idle, const QString &icon, const QString &running, bool busy,
                                  QCoro::Task<> (DeviceEditor::*action)())
{
    auto *button = new QPushButton(busy ? running : idle);
    button->setObjectName(QStringLiteral("find:") + idle);
    button->setEnabled(!busy);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
            "QPushButton { background: white; color: #11875D; border: 1px solid #11875D; border-radius: 12px;"
            " padding: 8px 14px 8px 36px; font-weight: 600; text-align: left; }"
            "QPushButton:disabled { color: #617069; border-color: #DFE6E1; }"));
    if (busy) {
        auto *ring = new CircularProgress(AppColors::primary, 16, button);
        ring->move(12, 12);
    } else {
        auto *glyph = new QLabel(button);
        glyph->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 18, devicePixelRatioF()));
        glyph->move(12, 11);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(button, &QPushButton::clicked, this, [this, action] {
        runDetached((this->*action)(), QStringLiteral("DeviceEditor.discover"));
    });
    return button;
}

QWidget *DeviceEditor::detailsStep()
{
    using Conn = HardwareConnectionType;
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(KitText::label(DeviceLabels::typeLabel(m_draft.type) + QStringLiteral(" ayarları"),
                                     AppTextStyle::titleMedium, step));
    column->addWidget(KitText::label(DeviceLabels::connectionLabel(m_draft.connection)
                                             + QStringLiteral(" için gerekli alanları doldurun."),
                                     KitText::font(AppTextStyle::bodyMedium), AppColors::muted, step));
    const bool cloud = m_draft.connection == Conn::cloud;
    if (!cloud) {
        column->addWidget(formSectionTitle(QStringLiteral("badge"), QStringLiteral("Genel bilgiler"), step));
        column->addWidget(textField(QStringLiteral("name"), QStringLiteral("Aygıt adı"),
                                    QStringLiteral("Örn. Kasa 1 fiş yazıcısı")));
    }
    column->addWidget(formSectionTitle(QStringLiteral("cable"), QStringLiteral("Bağlantı"), step));
    column->addWidget(connectionBlock());
    if (!cloud) {
        column->addWidget(formSectionTitle(QStringLiteral("tune"), QStringLiteral("Donanım özellikleri"), step));
        column->addWidget(typeBlock());
    }
    return step;
}

QWidget *DeviceEditor::connectionBlock()
{
    using Conn = HardwareConnectionType;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("connection-block"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const bool printer = isPrinterType(m_draft.type);
    const int defaultPort = DeviceLabels::defaultPort(m_draft.type);
    switch (m_draft.connection) {
    case Conn::embedded:
        column->addWidget(formNotice(QStringLiteral("phone"),
                                     QStringLiteral("Uygulama bu cihazdaki dahili yazıcıyı otomatik olarak kullanır."), block));
        break;
    case Conn::tcp: {
        column->addWidget(new ReflowBox(ReflowBox::Kind::fieldRow, 500,
                                        { textField(QStringLiteral("host"), QStringLiteral("IP adresi")),
                                          textField(QStringLiteral("port"), QStringLiteral("Port"), {}, true) },
                                        { 3, 1 }, block));
        column->addWidget(findButton(QStringLiteral("Aynı ağdaki ") + DeviceLabels::networkDeviceLabel(m_draft.type)
                                             + QStringLiteral(" bul"),
                                     QStringLiteral("radar"), QStringLiteral("Yerel ağ taranıyor…"), m_scanningNetwork,
                                     &DeviceEditor::discoverNetworkPrinters));
        for (const DiscoveredPrinter &candidate : m_discoveredPrinters) {
            if (candidate.kind != DiscoveredPrinterKind::network)
                continue;
            const QString host = candidate.address.value_or(candidate.name);
            auto *choice = new EditorCandidate(DeviceLabels::networkCandidateLabel(m_draft.type) + QLatin1Char(' ') + host
                                                       + QLatin1Char(':')
                                                       + QString::number(candidate.port.value_or(defaultPort)),
                                               QStringLiteral("Açık port bulundu · Bağlantı testiyle doğrulanacak"),
                                               candidate.address && *candidate.address == m_draft.host, true, block);
            connect(choice, &QAbstractButton::clicked, this, [this, candidate] { chooseNetworkCandidate(candidate); });
            column->addWidget(choice);
        }
        break;
    }
    case Conn::serial:
        column->addWidget(new ReflowBox(ReflowBox::Kind::fieldRow, 500,
                                        { textField(QStringLiteral("serialPort"), QStringLiteral("COM portu")),
                                          textField(QStringLiteral("baudRate"), QStringLiteral("Baud"), {}, true) },
                                        { 2, 1 }, block));
        column->addWidget(findButton(QStringLiteral("USB / COM aygıtlarını bul"), QStringLiteral("usb"), QString(), false,
                                     &DeviceEditor::discoverSerialPorts));
        for (const DiscoveredSerialDevice &device : m_serialDevices) {
            auto *choice = new EditorCandidate(device.name, device.port, device.port == m_draft.serialPort, true, block);
            connect(choice, &QAbstractButton::clicked, this, [this, device] { chooseSerialDevice(device); });
            column->addWidget(choice);
        }
        break;
    case Conn::windows:
    case Conn::bluetooth: {
        if (!printer)
            break;
        const bool windows = m_draft.connection == Conn::windows;
        column->addWidget(findButton(windows ? QStringLiteral("Windows yazıcılarını bul")
                                             : QStringLiteral("Eşleştirilmiş Bluetooth yazıcılarını bul"),
                                     windows ? QStringLiteral("list") : QStringLiteral("bluetooth"),
                                     QStringLiteral("Windows yazıcıları okunuyor…"), m_readingWindowsPrinters,
                                     &DeviceEditor::discoverWindowsPrinters));
        for (const DiscoveredPrinter &queue : m_discoveredPrinters) {
            if (queue.kind != DiscoveredPrinterKind::windows)
                continue;
            const QString subtitle = queue.isDefault ? QStringLiteral("Varsayılan Windows yazıcısı")
                    : windows                        ? QStringLiteral("Windows yazıcı kuyruğu")
                                                     : QStringLiteral("Eşleştirilmiş Windows yazıcı kuyruğu");
            auto *choice = new EditorCandidate(queue.name, subtitle, queue.name == m_draft.printerName, true, block);
            connect(choice, &QAbstractButton::clicked, this, [this, queue] { chooseQueue(queue); });
            column->addWidget(choice);
        }
        column->addWidget(windows ? textField(QStringLiteral("printerName"), QStringLiteral("Windows yazıcı adı"),
                                              QStringLiteral("Windows yazıcı listesindeki adla aynı olmalıdır."))
                                  : textField(QStringLiteral("printerName"), QStringLiteral("Seçilen Bluetooth yazıcı"),
                                              QStringLiteral("Yazıcı önce Windows Bluetooth ayarlarından "
                                                             "eşleştirilmiş olmalıdır.")));
        break;
    }
    case Conn::cloud:
        if (!printer)
            break;
        column->addWidget(findButton(QStringLiteral("Ortak cihazları bul"), QStringLiteral("cloud_sync"),
                                     QStringLiteral("Ortak cihazlar aranıyor…"), m_loadingShared,
                                     &DeviceEditor::discoverSharedDevices));
        for (const SharedHardwareDevice &device : m_sharedDevices) {
            auto *choice = new EditorCandidate(
                    device.name,
                    device.online ? QStringLiteral("Çevrimiçi · ") + device.connectionType
                                  : QStringLiteral("Sahip cihaz çevrimdışı"),
                    m_draft.selectedShared && m_draft.selectedShared->id == device.id, device.online, block);
            connect(choice, &QAbstractButton::clicked, this, [this, device] { chooseShared(device); });
            column->addWidget(choice);
        }
        column->addWidget(formNotice(QStringLiteral("cloud_queue"),
                                     QStringLiteral("Aynı işletme hesabındaki açık bir cihazın paylaştığı yazıcı kullanılır."),
                                     block));
        break;
    case Conn::keyboard:
        break;
    }
    return block;
}

QWidget *DeviceEditor::typeBlock()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("type-block"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    switch (m_draft.type) {
    case HardwareDeviceType::scale:
        column->addWidget(formDropDown(QStringLiteral("defaultUnit"), QStringLiteral("Terazinin gönderdiği varsayılan birim"),
                                       { { QStringLiteral("kg"), QStringLiteral("Kilogram (kg)") },
                                         { QStringLiteral("g"), QStringLiteral("Gram (g)") } },
                                       m_draft.defaultUnit,
                                       [this](QString unit) {
                                           m_draft.defaultUnit = unit.isEmpty() ? QStringLiteral("kg") : unit;
                                       },
                                       block));
        break;
    case HardwareDeviceType::paymentTerminal:
        column->addWidget(formDropDown(QStringLiteral("vendor"), QStringLiteral("Üretici"),
                                       { { QStringLiteral("pax"), QStringLiteral("PAX (D230 vb.)") },
                                         { QStringLiteral("generic"), QStringLiteral("Genel POS") },
                                         { QStringLiteral("beko_token"), QStringLiteral("Beko / Token") },
                                         { QStringLiteral("ingenico"), QStringLiteral("Ingenico") },
                                         { QStringLiteral("verifone_profilo"), QStringLiteral("Verifone / Profilo") },
                                         { QStringLiteral("hugin"), QStringLiteral("Hugin") },
                                         { QStringLiteral("vera"), QStringLiteral("Vera") } },
                                       m_draft.vendor,
                                       [this](QString vendor) {
                                           m_draft.vendor = vendor.isEmpty() ? QStringLiteral("pax") : vendor;
                                       },
                                       block));
        column->addWidget(formDropDown(QStringLiteral("protocol"), QStringLiteral("Protokol"),
                                       { { QStringLiteral("pax_d230"), QStringLiteral("PAX POSLink / ECR") },
                                         { QStringLiteral("ecr"), QStringLiteral("BKM TechPOS / ECR") },
                                         { QStringLiteral("gmp3"), QStringLiteral("GMP-3") },
                                         { QStringLiteral("vendor_sdk"), QStringLiteral("Üretici SDK") } },
                                       m_draft.protocol,
                                       [this](QString protocol) {
                                           m_draft.protocol = protocol.isEmpty() ? QStringLiteral("pax_d230") : protocol;
                                       },
                                       block));
        column->addWidget(formNotice(
                QStringLiteral("info"),
                m_draft.connection == HardwareConnectionType::serial
                        ? QStringLiteral("USB (COM) portuna bağlı PAX D230 cihazı ile doğrudan haberleşilir.")
                        : QStringLiteral("POS cihazı doğrudan bağlanmaz; seçilen banka/üretici SDK’sını kullanan "
                                         "Korvane POS Bridge bu IP ve portta çalışmalıdır."),
                block));
        break;
    case HardwareDeviceType::receiptPrinter:
        column->addWidget(formSegments(QStringLiteral("paperWidth"), { { QStringLiteral("58 mm"), 58 }, { QStringLiteral("80 mm"), 80 } },
                                       m_draft.paperWidth, [this](int value) { m_draft.paperWidth = value; }, block));
        column->addWidget(formToggle(QStringLiteral("Fiş sonunda otomatik kes"), QString(), m_draft.autoCut,
                                     [this](bool on) { m_draft.autoCut = on; }, block));
        column->addWidget(formToggle(QStringLiteral("Kasa çekmecesini aç"), QString(), m_draft.openDrawer,
                                     [this](bool on) { m_draft.openDrawer = on; }, block));
        column->addWidget(formDropDown(QStringLiteral("turkishMode"), QStringLiteral("Türkçe karakterler"),
                                       { { QStringLiteral("universal"), QStringLiteral("Türkçe harfsiz (ğ → g, ş → s)") },
                                         { QStringLiteral("cp857"), QStringLiteral("Kod sayfası 857") },
                                         { QStringLiteral("cp857_xprinter"), QStringLiteral("Kod sayfası 857 (Xprinter)") },
                                         { QStringLiteral("cp1254"), QStringLiteral("Windows-1254") } },
                                       m_draft.turkishMode,
                                       [this](QString mode) {
                                           m_draft.turkishMode = mode.isEmpty() ? QStringLiteral("universal") : mode;
                                       },
                                       block));
        column->addWidget(textField(QStringLiteral("labelCopies"), QStringLiteral("Yazdırılacak kopya sayısı"),
                                    QStringLiteral("1-20 arasında bir değer girin."), true));
        break;
    case HardwareDeviceType::labelPrinter:
        column->addWidget(new ReflowBox(ReflowBox::Kind::fieldRow, 500,
                                        { textField(QStringLiteral("labelWidth"), QStringLiteral("Etiket eni (mm)"), {}, true),
                                          textField(QStringLiteral("labelHeight"), QStringLiteral("Etiket boyu (mm)"), {}, true) },
                                        {}, block));
        column->addWidget(textField(QStringLiteral("labelGap"), QStringLiteral("Etiketler arası boşluk (mm)"),
                                    QStringLiteral("58 mm yazıcı genişliği ile etiketin gerçek en/boy ölçüsü aynı ayar değildir."),
                                    true));
        column->addWidget(formToggle(QStringLiteral("Gap boşluğunu otomatik algıla"),
                                     QStringLiteral("Gaplı etiket kullanıldığında yazıcı sensörü etiket aralığını kalibre eder."),
                                     m_draft.autoDetectLabelGap, [this](bool on) { m_draft.autoDetectLabelGap = on; }, block));
        column->addWidget(textField(QStringLiteral("labelCopies"), QStringLiteral("Her ürün için etiket adedi"), {}, true));
        column->addWidget(formSegments(QStringLiteral("dpi"), { { QStringLiteral("203 DPI"), 203 }, { QStringLiteral("300 DPI"), 300 } },
                                       m_draft.dpi, [this](int value) { m_draft.dpi = value; }, block));
        column->addWidget(formSegments(QStringLiteral("printDirection"),
                                       { { QStringLiteral("Normal yön"), 0 }, { QStringLiteral("Ters yön"), 1 } },
                                       m_draft.printDirection, [this](int value) { m_draft.printDirection = value; }, block));
        column->addWidget(formNotice(QStringLiteral("info"),
                                     QStringLiteral("Rulo üzerindeki tek etiketin gerçek en ve boy ölçüsünü girin. 58 mm cihaz, "
                                                    "en fazla 58 mm medya kullanabildiğini belirtir; örneğin gerçek etiket "
                                                    "50×30 mm olabilir."),
                                     block));
        break;
    case HardwareDeviceType::barcodeScanner:
        break;
    }
    return block;
}

void DeviceEditor::chooseNetworkCandidate(const DiscoveredPrinter &candidate)
{
    m_draft.host = candidate.address.value_or(QString());
    m_draft.port = QString::number(candidate.port.value_or(9100));
    render();
}

void DeviceEditor::chooseSerialDevice(const DiscoveredSerialDevice &device)
{
    m_draft.serialPort = device.port;
    render();
}

void DeviceEditor::chooseQueue(const DiscoveredPrinter &queue)
{
    m_draft.printerName = queue.name;
    if (m_draft.name == DeviceLabels::typeLabel(m_draft.type))
        m_draft.name = queue.name;
    render();
}

void DeviceEditor::chooseShared(const SharedHardwareDevice &device)
{
    if (!device.online)
        return;
    m_draft.selectedShared = device;
    m_draft.name = device.name;
    render();
}

} // namespace korvane
