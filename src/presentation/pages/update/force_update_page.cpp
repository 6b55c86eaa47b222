#include "presentation/pages/update/force_update_page.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/max_width_box.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

const QColor kForcePageGround { 0x0F, 0x17, 0x2A };
const QColor kForcePageCard { 0x1E, 0x29, 0x3B };
const QColor kForcePageAmber { 0xF5, 0x9E, 0x0B };
const QColor kForcePageText { 0xE2, 0xE8, 0xF0 };
const QColor kForcePageMuted { 0x94, 0xA3, 0xB8 };

} // namespace

ForceUpdatePage::ForceUpdatePage(Inputs inputs,
                                 std::function<void(const UpdateInfo &)> present,
                                 QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_present(std::move(present))
{
    setObjectName(QStringLiteral("forceUpdatePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 24, 16, 24);
    outer->addStretch(1);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("forceUpdateCard"));
    card->setStyleSheet(QStringLiteral("QFrame#forceUpdateCard { background: %1; border: 1px solid "
                                       "#334155; border-radius: 20px; }")
                                .arg(kForcePageCard.name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 32, 28, 28);
    column->setSpacing(14);

    auto *icon = new QLabel(card);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("cloud_download"), kForcePageAmber, 56,
                                    devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);

    auto *heading = KitText::label(QStringLiteral("Kritik Güncelleme Gerekli"),
                                   KitText::font(AppTextStyle::headlineSmall, 800), Qt::white, card);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);

    auto *message = KitText::label(
            QStringLiteral("Uygulamanın çalışmaya devam edebilmesi için kritik bir güncelleme (v")
                    + m_inputs.latestVersion
                    + QStringLiteral(") yüklemeniz gerekmektedir. Lütfen en son sürümü indirin."),
            KitText::font(AppTextStyle::bodyMedium), kForcePageText, card);
    message->setObjectName(QStringLiteral("forceUpdateMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);

    if (!m_inputs.releaseNotes.isEmpty()) {
        column->addWidget(KitText::label(QStringLiteral("Yenilikler & Düzeltmeler:"),
                                         KitText::font(AppTextStyle::titleSmall, 700), Qt::white,
                                         card));
        auto *box = new QFrame(card);
        box->setObjectName(QStringLiteral("forceUpdateNotes"));
        box->setStyleSheet(QStringLiteral("QFrame#forceUpdateNotes { background: %1; border: 1px "
                                          "solid #334155; border-radius: 10px; }")
                                   .arg(kForcePageGround.name()));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 10, 12, 10);
        auto *notes = KitText::label(m_inputs.releaseNotes, KitText::font(AppTextStyle::bodySmall),
                                     kForcePageMuted, box);
        notes->setWordWrap(true);
        boxLayout->addWidget(notes);
        column->addWidget(box);
    }

    m_button = new QPushButton(QStringLiteral("Şimdi Güncelle"), card);
    m_button->setObjectName(QStringLiteral("forceUpdateButton"));
    m_button->setIcon(KitIcon::icon(QStringLiteral("cloud_download"), Qt::white, 18));
    m_button->setMinimumHeight(46);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                           "none; border-radius: 12px; font-weight: 700; padding: "
                                           "10px 18px; } QPushButton:disabled { background: "
                                           "#475569; color: #94A3B8; }")
                                    .arg(kForcePageAmber.darker(115).name()));
    m_button->setEnabled(!m_inputs.downloadUrl.isEmpty());
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_present)
            m_present(updateInfo());
    });
    column->addSpacing(6);
    column->addWidget(m_button);

    // Centred and at most 480 wide, so its wrapped texts get the height their width needs.
    outer->addWidget(new MaxWidthBox(card, 480, {}, this));
    outer->addStretch(1);
}

UpdateInfo ForceUpdatePage::updateInfo() const
{
    UpdateInfo info;
    info.hasUpdate = true;
    info.isForceUpdate = true;
    info.latestVersion = m_inputs.latestVersion;
    info.downloadUrl = m_inputs.downloadUrl;
    info.sha256Hash = m_inputs.sha256Hash;
    info.signature = m_inputs.signature;
    info.fileSizeBytes = m_inputs.fileSizeBytes;
    info.releaseNotes = m_inputs.releaseNotes;
    return info;
}

void ForceUpdatePage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kForcePageGround);
}

} // namespace korvane
