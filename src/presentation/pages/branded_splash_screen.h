#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace korvane {

namespace detail {
class CrossFadeView;
class ClampedText;
class ReferenceChip;
class SplashProgressBar;
class TurningMark;
} // namespace detail

// The one screen shown before the routed application exists. In its checking form the product
// mark turns above a headline, an explanation and a progress bar (with a percentage when the
// progress is known); in its failure form — whenever an error message is given — it shows
// "Sistem Başlatılamadı", the message, the error reference to copy for support, the technical
// details on request and "Tekrar Dene". The owner decides the texts; the screen only shows them.
class BrandedSplashScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 420;
    static constexpr int kCrossFadeMs = 220;
    static constexpr int kTurnMs = 2000;
    static constexpr int kCopiedMs = 2000;
    static constexpr int kMaxDetailsHeight = 140;

    struct Config
    {
        QString title;
        std::optional<QString> subtitle = std::nullopt;
        // The completed fraction; none draws a moving bar.
        std::optional<double> progress = std::nullopt;
        // Its presence selects the failure form.
        std::optional<QString> errorMessage = std::nullopt;
        std::optional<QString> errorReference = std::nullopt;
        std::optional<QString> technicalDetails = std::nullopt;
        std::function<void()> onRetry = {};

        bool isFailure() const { return errorMessage.has_value(); }
    };

    explicit BrandedSplashScreen(Config config, QWidget *parent = nullptr);
    ~BrandedSplashScreen() override;

    // A new configuration: the texts cross-fade, the mark stops turning in the failure form and
    // turns again in the checking form.
    void setConfig(Config config);
    const Config &config() const { return m_config; }

    // What the screen shows now, for tests and screen readers.
    bool isTurning() const;
    bool isCopiedShown() const { return m_copied; }
    bool areTechnicalDetailsShown() const { return m_showTechnicalDetails; }
    QString headline() const;
    // "%42" while the progress is known; empty otherwise.
    QString percentText() const;

    // The headline of the failure form, whatever the title says.
    static QString failureTitle();
    // "%" followed by the rounded percentage of `progress` clamped to 0..1.
    static QString percentOf(double progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void apply();
    void copyReference();
    void toggleTechnicalDetails();

    Config m_config;
    bool m_showTechnicalDetails = false;
    bool m_copied = false;
    QPixmap m_errorIcon;
    QPixmap m_shieldIcon;

    detail::TurningMark *m_mark = nullptr;
    detail::CrossFadeView *m_statusIcon = nullptr;
    detail::CrossFadeView *m_headline = nullptr;
    detail::ClampedText *m_explanation = nullptr;
    detail::ReferenceChip *m_referenceChip = nullptr;
    QPushButton *m_detailsToggle = nullptr;
    QPlainTextEdit *m_detailsBox = nullptr;
    detail::SplashProgressBar *m_progressBar = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_retry = nullptr;
};

} // namespace korvane
