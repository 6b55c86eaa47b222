/*
 * Paints the screen shown while the application starts, and turns the same screen into a failure
 * page when the start goes wrong. The constructor builds the widgets once, and apply then derives
 * what each one shows or hides from the stored config and two flags, one for a fresh copy and one
 * for open details. A new config, a click on the details button, a copy and the end of the copy
 * note all change that state first and then call apply. The small widgets in the detail namespace
 * paint themselves and run their own animations, so apply only hands them values.
 */
#include "presentation/pages/branded_splash_screen.h"

#include "presentation/pages/splash_painting.h"
#include "presentation/widgets/kit_motion.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

using Icon = SplashPainting::Icon;

namespace {

// The size is in pixels and not in points, so text keeps its proportion to the pixel spacings of
// the layout.
QFont displayFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("Outfit"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Returns the animation stopped, so the caller decides when it starts. It runs from 0 to 1 in ms
// milliseconds and repeats without end until stop is called. The parent owns it and is also the
// context of the connection, so onStep may capture the parent: it is not called once the parent is
// gone.
QVariantAnimation *loopingAnimation(QObject *parent, int ms, std::function<void()> onStep)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(ms);
    animation->setLoopCount(-1);
    QObject::connect(animation,
                     &QVariantAnimation::valueChanged,
                     parent,
                     [onStep = std::move(onStep)](const QVariant &) { onStep(); });
    return animation;
}

} // namespace

namespace detail {

// The product mark, turning one full turn per cycle, linearly.
class TurningMark final : public QWidget
{
public:
    static constexpr int kSize = 96;

    // The mark is rendered once here and kept, so a frame of the turn only rotates a ready pixmap.
    explicit TurningMark(QWidget *parent)
        : QWidget(parent)
        , m_mark(SplashPainting::mark(kSize, 2.0))
    {
        setFixedSize(kSize, kSize);
        setAccessibleName(QStringLiteral("Korvane simgesi"));
        m_turn = loopingAnimation(this, BrandedSplashScreen::kTurnMs, [this] { update(); });
    }

    // Apply calls this on every change, also when nothing changes for the mark. A mark already
    // turning keeps its angle, and the final update repaints a stopped one upright.
    void setTurning(bool turning)
    {
        if (turning && m_turn->state() != QAbstractAnimation::Running)
            m_turn->start();
        else if (!turning && m_turn->state() == QAbstractAnimation::Running)
            m_turn->stop();
        update();
    }
    bool isTurning() const { return m_turn->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        // A stopped animation keeps its last value, so the angle is taken from it only while it
        // runs. Without this test a failure would leave the mark frozen at a slant.
        const double turns = isTurning() ? m_turn->currentValue().toDouble() : 0.0;
        // The origin moves to the centre before the rotation, so the mark turns around its own
        // middle. A value of 0.25 gives 90 degrees.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(turns * 360.0);
        p.drawPixmap(QPointF(-kSize / 2.0, -kSize / 2.0), m_mark);
    }

private:
    QPixmap m_mark;
    QVariantAnimation *m_turn;
};

// A picture or a one-line text that cross-fades from what it showed before when it changes.
class CrossFadeView final : public QWidget
{
public:
    // What the view shows at one moment. A face with a pixmap is painted as a picture, and its
    // text, colour and font are then ignored.
    struct Face
    {
        QString text;
        QColor color;
        QFont font;
        QPixmap pixmap;

        // The cache key tells whether two pixmaps share the same data, not whether their pixels
        // look alike. An icon rendered anew for each call would count as a different face and
        // start a fade, so callers must keep their pixmaps and pass the same ones again.
        bool operator==(const Face &o) const
        {
            return text == o.text && color == o.color && font == o.font
                    && pixmap.cacheKey() == o.pixmap.cacheKey();
        }
    };

    explicit CrossFadeView(QWidget *parent)
        : QWidget(parent)
    {
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Reached when a fade runs to its end, not when setFace stops it halfway. Dropping the old
        // face here makes later paints draw only the current one at full opacity.
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            m_previous.reset();
            update();
        });
    }

    // Same face: nothing happens. The first face shows at once.
    void setFace(const Face &face, bool sameKind)
    {
        if (m_current && *m_current == face)
            return;
        if (m_current && sameKind) {
            // A change in the middle of a fade drops the oldest face and fades from the one that
            // was just coming in. The stop is needed because start does nothing on a running
            // animation, so the new fade would otherwise join the old one partway.
            m_previous = m_current;
            m_fade->stop();
            m_fade->setDuration(KitMotion::duration(BrandedSplashScreen::kCrossFadeMs));
            m_fade->start();
        }
        m_current = face;
        // The size hint depends on the face, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    // Answers the incoming face at once, even while the old one is still fading out.
    const QString text() const { return m_current ? m_current->text : QString(); }

    // An empty view asks for no room, a picture asks for its logical size, and a text for its own
    // width plus a small margin, up to the column's limit.
    QSize sizeHint() const override
    {
        if (!m_current)
            return {};
        if (!m_current->pixmap.isNull())
            return m_current->pixmap.deviceIndependentSize().toSize();
        const QFontMetrics metrics(m_current->font);
        return { std::min(metrics.horizontalAdvance(m_current->text) + 4,
                          BrandedSplashScreen::kMaxColumnWidth),
                 metrics.height() + 2 };
    }
    // A minimum width of zero lets a narrow window squeeze the view. The text is then cut with an
    // ellipsis instead of widening the column.
    QSize minimumSizeHint() const override { return { 0, sizeHint().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without an old face the current one is fully opaque. During a fade the two opacities add
        // up to one: at 0.25 the old face is painted at 0.75 and the new one at 0.25.
        const double t = m_previous ? m_fade->currentValue().toDouble() : 1.0;
        if (m_previous)
            paintFace(p, *m_previous, 1.0 - t);
        if (m_current)
            paintFace(p, *m_current, t);
    }

private:
    void paintFace(QPainter &p, const Face &face, double opacity) const
    {
        p.setOpacity(opacity);
        if (!face.pixmap.isNull()) {
            const QSizeF size = face.pixmap.deviceIndependentSize();
            p.drawPixmap(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0),
                         face.pixmap);
            return;
        }
        p.setFont(face.font);
        p.setPen(face.color);
        // The cut follows the width at paint time, so a resize needs no new face.
        const QString shown
                = QFontMetrics(face.font).elidedText(face.text, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignCenter, shown);
    }

    std::optional<Face> m_current;
    std::optional<Face> m_previous;
    QVariantAnimation *m_fade;
};

// Centred text of at most kMaxLines lines, the last cut with an ellipsis.
class ClampedText final : public QWidget
{
public:
    static constexpr int kMaxLines = 5;

    ClampedText(QFont font, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_font(std::move(font))
        , m_color(std::move(color))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // sizePolicy returns a copy, so the flag is set on the copy and the copy is put back. It
        // tells the layout that the height depends on the width, in agreement with
        // hasHeightForWidth.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    // Height and painting both come from lines, so the room reserved for a width matches what is
    // drawn in it. Three lines take three line heights, and a text that would need nine takes
    // five.
    int heightForWidth(int width) const override { return int(lines(width).size()) * lineHeight(); }
    QSize sizeHint() const override
    {
        const int width = BrandedSplashScreen::kMaxColumnWidth;
        return { width, heightForWidth(width) };
    }
    QSize minimumSizeHint() const override { return { 0, lineHeight() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        int y = 0;
        for (const QString &line : lines(width())) {
            p.drawText(
                    QRect(0, y, width(), lineHeight()), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight();
        }
    }

private:
    // Three extra pixels of leading. Measuring and painting must share this value, or the last
    // lines would be cut off or leave a gap.
    int lineHeight() const { return QFontMetrics(m_font).lineSpacing() + 3; }

    // The text broken at its line breaks and at the width, clamped.
    QStringList lines(int width) const
    {
        QStringList out;
        // Before the first layout the width can be zero. No lines are made then, and the height is
        // zero too.
        if (width <= 0)
            return out;
        const QFontMetrics metrics(m_font);
        const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
        for (qsizetype pi = 0; pi < paragraphs.size(); ++pi) {
            QTextLayout layout(paragraphs[pi], m_font);
            layout.beginLayout();
            // A paragraph without text still yields one empty line, so a blank line in the message
            // stays visible and counts towards the limit.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width decides how much text the line takes, so it must be set before the
                // start and length are read and before the next line is created.
                line.setLineWidth(width);
                QString piece = paragraphs[pi].mid(line.textStart(), line.textLength()).trimmed();
                // With four lines done, this is the fifth and last one. It takes everything left
                // in the paragraph and not only its own piece, so elidedText has something to cut;
                // a rest that fits stays whole.
                if (out.size() == kMaxLines - 1) {
                    // The last line shows the rest of the text, cut.
                    const QString rest = paragraphs[pi].mid(line.textStart());
                    // Later paragraphs are not shown, so an ellipsis is added even when the rest
                    // of this one fits. With three lines in the first paragraph and two in the
                    // second, a third paragraph turns the fifth line into its text followed by the
                    // ellipsis.
                    const bool more = pi + 1 < paragraphs.size();
                    out << metrics.elidedText(
                            more ? rest + QStringLiteral(" …") : rest, Qt::ElideRight, width);
                    layout.endLayout();
                    return out;
                }
                out << piece;
            }
            layout.endLayout();
        }
        return out;
    }

    QString m_text;
    QFont m_font;
    QColor m_color;
};

// "Hata Referansı: ERR-…" with a copy icon; after a copy, a check mark and "Kopyalandı".
class ReferenceChip final : public QWidget
{
public:
    // The chip holds no copy logic: a click or key only calls onClick, and the owner answers
    // through setState.
    explicit ReferenceChip(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
        , m_font(textFont(13, QFont::DemiBold))
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Kodu kopyalamak için tıklayın"));
        // Lets the chip be reached with Tab as well as by a click; the darker fill in paintEvent
        // shows the focus.
        setFocusPolicy(Qt::StrongFocus);
    }

    void setState(const QString &reference, bool copied)
    {
        m_label = QStringLiteral("Hata Referansı: ") + reference;
        m_copied = copied;
        setAccessibleName(m_label);
        // The copied note makes the chip wider, so the layout must fetch the size hint again.
        updateGeometry();
        update();
    }
    const QString &label() const { return m_label; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(m_font);
        // The same steps that paintEvent walks with x: padding, label, gap, icon, padding. For a
        // label of 200 pixels this is 16 + 200 + 8 + 16 + 16 = 256. A change of one side needs the
        // same change in the other.
        int width = kPadding + metrics.horizontalAdvance(m_label) + kGap + kIcon + kPadding;
        if (m_copied)
            width += kGap + metrics.horizontalAdvance(copiedText());
        return { width, 36 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the one-pixel border falls on whole pixels and is not
        // cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(0xFECACA), 1));
        p.setBrush(QColor(hasFocus() ? 0xFEE2E2 : 0xFEF2F2));
        // A radius of 18 is half the height of 36 from sizeHint, which makes the ends round.
        p.drawRoundedRect(box, 18, 18);
        const QFontMetrics metrics(m_font);
        p.setFont(m_font);
        p.setPen(QColor(0x991B1B));
        int x = kPadding;
        const int labelWidth = metrics.horizontalAdvance(m_label);
        p.drawText(QRect(x, 0, labelWidth, height()), Qt::AlignVCenter, m_label);
        x += labelWidth + kGap;
        const QColor iconColor(m_copied ? SplashPainting::kBrandGreen : 0xFFB91C1C);
        p.drawPixmap(QPoint(x, (height() - kIcon) / 2),
                     SplashPainting::icon(m_copied ? Icon::Check : Icon::Copy,
                                          iconColor,
                                          kIcon,
                                          devicePixelRatioF()));
        if (m_copied) {
            x += kIcon + kGap;
            p.setPen(QColor(SplashPainting::kBrandGreen));
            p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter, copiedText());
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release counts only inside the chip, so a press can be taken back by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
            m_onClick();
        else
            QWidget::keyPressEvent(event);
    }

private:
    static constexpr int kPadding = 16;
    static constexpr int kGap = 8;
    static constexpr int kIcon = 16;
    static QString copiedText() { return QStringLiteral("Kopyalandı"); }

    std::function<void()> m_onClick;
    QFont m_font;
    QString m_label;
    bool m_copied = false;
};

// A rounded bar 6 pixels high: filled to the progress, or a moving segment while unknown.
class SplashProgressBar final : public QWidget
{
public:
    static constexpr int kHeight = 6;

    explicit SplashProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_sweep = loopingAnimation(this, 1400, [this] { update(); });
    }

    // No value means that the progress is unknown. A known one is clamped to 0 to 1, so 1.3 fills
    // the bar and never paints beyond it.
    void setProgress(std::optional<double> progress)
    {
        m_progress
                = progress ? std::optional<double>(std::clamp(*progress, 0.0, 1.0)) : std::nullopt;
        // The sweep starts only on a visible bar. When the bar is still hidden, as during
        // construction, showEvent starts it later.
        if (!m_progress && isVisible() && m_sweep->state() != QAbstractAnimation::Running)
            m_sweep->start();
        else if (m_progress)
            m_sweep->stop();
        update();
    }
    bool isIndeterminate() const { return !m_progress; }

protected:
    void showEvent(QShowEvent *) override
    {
        if (!m_progress)
            m_sweep->start();
    }
    // Nothing is animated while the bar is hidden, which spares the timer and the repaints.
    void hideEvent(QHideEvent *) override { m_sweep->stop(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track(rect());
        const qreal radius = track.height() / 2.0;
        p.setBrush(QColor(0xDDE8E2));
        p.drawRoundedRect(track, radius, radius);
        p.setBrush(QColor(SplashPainting::kBrandGreen));
        // The clip keeps the fill inside the rounded ends of the track. At one percent of a 400
        // pixel bar the fill is 4 pixels wide, narrower than the bar is high, and would otherwise
        // show in the corner.
        QPainterPath clip;
        clip.addRoundedRect(track, radius, radius);
        p.setClipPath(clip);
        if (m_progress) {
            p.drawRoundedRect(
                    QRectF(0, 0, track.width() * *m_progress, track.height()), radius, radius);
            return;
        }
        // A quarter turn ahead, so the segment is on the track from the first frame.
        const double t = std::fmod(m_sweep->currentValue().toDouble() + 0.25, 1.0);
        const qreal segment = track.width() * 0.32;
        // The segment travels from just outside the left end to just outside the right end, so the
        // jump back is not seen. With a track of 400 pixels the segment is 128 wide: x is -128 at
        // 0, 4 at 0.25 and close to 400 near 1.
        const qreal x = -segment + (track.width() + segment) * t;
        p.drawRoundedRect(QRectF(x, 0, segment, track.height()), radius, radius);
    }

private:
    std::optional<double> m_progress;
    QVariantAnimation *m_sweep;
};

} // namespace detail

BrandedSplashScreen::BrandedSplashScreen(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    // Must come before apply, which uses the widgets without testing them for null.
    build();
    apply();
}

BrandedSplashScreen::~BrandedSplashScreen() = default;

QString BrandedSplashScreen::failureTitle()
{
    return QStringLiteral("Sistem Başlatılamadı");
}

// Clamps first, then rounds to the nearest whole number and puts the sign in front: 0.426 gives
// %43, and 1.2 gives %100.
QString BrandedSplashScreen::percentOf(double progress)
{
    return QLatin1Char('%') + QString::number(std::lround(std::clamp(progress, 0.0, 1.0) * 100.0));
}

// Creates the widgets of both the loading and the failure view in one column. None is removed
// later; apply only shows and hides them, and their order here is the order on screen. Each has a
// Qt parent that deletes it.
void BrandedSplashScreen::build()
{
    setAutoFillBackground(false);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    root->addWidget(scroll, 1);

    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 32, 24, 32);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *column = new QWidget(content);
    column->setMaximumWidth(kMaxColumnWidth);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The stretch of 100 against 1 on each side gives the column nearly all the width until it
    // reaches its maximum. What is left goes evenly to the two sides and keeps it centred.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    scroll->setWidget(content);
    // The background, with its circles, is this screen's own painting; nothing covers it.
    content->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_mark = new detail::TurningMark(column);
    layout->addWidget(m_mark, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto *name = new QLabel(QStringLiteral("Korvane OS"), column);
    name->setFont(displayFont(30, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: #1F2A24;"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addSpacing(22);

    m_statusIcon = new detail::CrossFadeView(column);
    // A fixed size keeps the rows below in place when the icon changes.
    m_statusIcon->setFixedSize(40, 40);
    layout->addWidget(m_statusIcon, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    m_headline = new detail::CrossFadeView(column);
    layout->addWidget(m_headline);
    layout->addSpacing(8);

    m_explanation = new detail::ClampedText(textFont(14), QColor(SplashPainting::kMuted), column);
    layout->addWidget(m_explanation);
    layout->addSpacing(20);

    m_referenceChip = new detail::ReferenceChip([this] { copyReference(); }, column);
    layout->addWidget(m_referenceChip, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    m_detailsToggle = new QPushButton(column);
    m_detailsToggle->setCursor(Qt::PointingHandCursor);
    m_detailsToggle->setFont(textFont(13, QFont::Medium));
    m_detailsToggle->setLayoutDirection(Qt::RightToLeft); // the arrow after the words
    m_detailsToggle->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: #5B6B63; "
                           "padding: 6px 10px; } QPushButton:hover { color: #1F2A24; }"));
    connect(m_detailsToggle, &QPushButton::clicked, this, [this] { toggleTechnicalDetails(); });
    layout->addWidget(m_detailsToggle, 0, Qt::AlignHCenter);
    layout->addSpacing(6);

    m_detailsBox = new QPlainTextEdit(column);
    m_detailsBox->setReadOnly(true);
    // Set after setReadOnly, which chooses interaction flags of its own, so that the text can also
    // be selected with the keyboard.
    m_detailsBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_detailsBox->setFont(mono);
    m_detailsBox->setStyleSheet(QStringLiteral(
            "QPlainTextEdit { background: #FFFFFF; color: #374151; border: 1px solid #D6E0DA; "
            "border-radius: 8px; padding: 6px; }"));
    layout->addWidget(m_detailsBox);

    m_progressBar = new detail::SplashProgressBar(column);
    layout->addWidget(m_progressBar);
    layout->addSpacing(6);
    m_percent = new QLabel(column);
    m_percent->setFont(textFont(12, QFont::DemiBold));
    m_percent->setStyleSheet(QStringLiteral("color: #5B6B63;"));
    m_percent->setAlignment(Qt::AlignRight);
    layout->addWidget(m_percent);

    layout->addSpacing(8);
    // The theme's filled button, as on every other screen.
    m_retry = new QPushButton(QStringLiteral("Tekrar Dene"), column);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setIconSize(QSize(18, 18));
    m_retry->setIcon(QIcon(SplashPainting::icon(Icon::Refresh, Qt::white, 18, 2.0)));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // The retry may replace this very screen: it runs once the click is over.
        QTimer::singleShot(0, this, [this] {
            // The callback is copied before the call. It may pass a new config to this screen,
            // which would replace the stored function while it is still running.
            if (const std::function<void()> retry = m_config.onRetry)
                retry();
        });
    });
    layout->addWidget(m_retry);

    // Belongs to the outer layout and not to the scrolled content, so it stays at the bottom when
    // a long failure text scrolls.
    auto *footer = new QLabel(QStringLiteral("Güvenli perakende yönetimi"), this);
    footer->setFont(textFont(12, QFont::Medium));
    footer->setStyleSheet(QStringLiteral("color: #7C8B83; padding: 10px 0 16px 0;"));
    footer->setAlignment(Qt::AlignCenter);
    root->addWidget(footer);
}

// Open details stay open from one config to the next as long as there are details to show. A
// config without them closes the box, so a later failure starts with it folded.
void BrandedSplashScreen::setConfig(Config config)
{
    m_config = std::move(config);
    if (!m_config.technicalDetails)
        m_showTechnicalDetails = false;
    apply();
}

// Can be called at any time after build and as often as needed: unchanged faces and texts cause no
// fade and no new layout. Code that changes the config or one of the flags must call it, as
// nothing else carries the change to the widgets.
void BrandedSplashScreen::apply()
{
    const bool failure = m_config.isFailure();
    m_mark->setTurning(!failure);

    const qreal dpr = 2.0;
    // The two icons are made together on the first call and kept, so testing one is enough.
    // Keeping them also lets CrossFadeView recognise the same icon and skip the fade.
    if (m_errorIcon.isNull()) {
        m_errorIcon = SplashPainting::icon(Icon::Error, QColor(SplashPainting::kErrorRed), 40, dpr);
        m_shieldIcon
                = SplashPainting::icon(Icon::Shield, QColor(SplashPainting::kBrandGreen), 40, dpr);
    }
    m_statusIcon->setFace({ {}, {}, {}, failure ? m_errorIcon : m_shieldIcon }, true);

    m_headline->setFace({ failure ? failureTitle() : m_config.title,
                          QColor(failure ? SplashPainting::kErrorRed : SplashPainting::kInk),
                          displayFont(22, QFont::DemiBold),
                          {} },
                        true);

    // Failure and loading use different fields of the config for the same row. A missing text
    // hides the row.
    const std::optional<QString> explanation = failure ? m_config.errorMessage : m_config.subtitle;
    m_explanation->setVisible(explanation.has_value());
    m_explanation->setText(explanation.value_or(QString()));

    // The flag becomes true only with a reference present, which is what allows it to be read
    // below without a further test.
    const bool chip = failure && m_config.errorReference;
    m_referenceChip->setVisible(chip);
    if (chip)
        m_referenceChip->setState(*m_config.errorReference, m_copied);

    const bool details = failure && m_config.technicalDetails;
    m_detailsToggle->setVisible(details);
    m_detailsToggle->setText(m_showTechnicalDetails ? QStringLiteral("Teknik Detayları Gizle")
                                                    : QStringLiteral("Teknik Detayları Göster"));
    m_detailsToggle->setIcon(
            QIcon(SplashPainting::icon(m_showTechnicalDetails ? Icon::ChevronUp : Icon::ChevronDown,
                                       QColor(SplashPainting::kMuted),
                                       16,
                                       dpr)));
    m_detailsBox->setVisible(details && m_showTechnicalDetails);
    // Setting the text again would lose the reader's selection and scroll position, so it is done
    // only when the text differs. The height depends on the text alone and is measured at the same
    // time.
    if (details && m_detailsBox->toPlainText() != *m_config.technicalDetails) {
        m_detailsBox->setPlainText(*m_config.technicalDetails);
        // As high as the text, up to the box's limit; longer text scrolls.
        const QRect text = QFontMetrics(m_detailsBox->font())
                                   .boundingRect(QRect(0, 0, kMaxColumnWidth - 32, 100000),
                                                 Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                                 *m_config.technicalDetails);
        // The 28 extra pixels leave room around the measured text: 60 pixels of text give a box of
        // 88, unless the limit is lower.
        m_detailsBox->setFixedHeight(std::min(kMaxDetailsHeight, text.height() + 28));
    }

    // Visibility comes first, because setProgress looks at it. In a failure the bar is already
    // hidden by then, and the sweep stays stopped.
    m_progressBar->setVisible(!failure);
    m_progressBar->setProgress(m_config.progress);
    m_percent->setVisible(!failure && m_config.progress.has_value());
    m_percent->setText(percentText());

    // Without a callback the button would do nothing, so it is not shown.
    m_retry->setVisible(failure && bool(m_config.onRetry));
}

bool BrandedSplashScreen::isTurning() const
{
    return m_mark->isTurning();
}

QString BrandedSplashScreen::headline() const
{
    return m_headline->text();
}

QString BrandedSplashScreen::percentText() const
{
    // Empty in a failure and while the progress is unknown, the same two cases in which apply
    // hides the label.
    return !m_config.isFailure() && m_config.progress ? percentOf(*m_config.progress) : QString();
}

void BrandedSplashScreen::copyReference()
{
    if (!m_config.errorReference)
        return;
    // Only the reference itself goes to the clipboard, without the words that the chip shows
    // before it.
    QGuiApplication::clipboard()->setText(*m_config.errorReference);
    m_copied = true;
    apply();
    // Each copy has its own timer; the first to end hides the note.
    QTimer::singleShot(kCopiedMs, this, [this] {
        m_copied = false;
        apply();
    });
}

void BrandedSplashScreen::toggleTechnicalDetails()
{
    m_showTechnicalDetails = !m_showTechnicalDetails;
    apply();
}

void BrandedSplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the current height and is made anew for each paint, so it follows a
    // resize.
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0xF6FAF8));
    background.setColorAt(1, QColor(0xEEF4F1));
    p.fillRect(rect(), background);
    // Two pale circles, cut by the window's corners.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(17, 135, 93, 20));
    // A circle of radius 120 around the point (30, 30), so its upper left part lies outside the
    // window.
    p.drawEllipse(QRectF(-90, -90, 240, 240));
    p.setBrush(QColor(232, 189, 63, 34));
    // Measured from the lower right corner, so it moves with the window. At a width of 1000 it
    // spans 830 to 1090, and the last 90 pixels are cut off.
    p.drawEllipse(QRectF(width() - 170, height() - 170, 260, 260));
}

} // namespace korvane
