#pragma once

#include "domain/models/onboarding_state.h"

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QPainter;
class QPushButton;
class QVariantAnimation;

namespace korvane {

class Container;

// The page after the registration: an animated check mark, what was set up, four features and
// the button that starts the first synchronisation.
class Step3Success : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCheckMs = 800;
    static constexpr int kFadeMs = 600;

    Step3Success(const OnboardingState &state, const QString &version, std::function<void()> start,
                 QWidget *parent = nullptr);

    // The summary's rows as label → value, in order.
    QList<std::pair<QString, QString>> summary() const { return m_summary; }
    QPushButton *startButton() const { return m_start; }
    // How far the cards and the button have faded in, 0 to 1.
    double cardsOpacity() const;

    // Draws the check mark into a w × h square at drawing progress t (0 to 1).
    static void paintCheck(QPainter &painter, double w, double h, double t);
    // The mark's scale at check progress t (after its ease-out): up to 1.15 over the first
    // 60 %, then back to 1.
    static double checkScale(double t);

private:
    QList<std::pair<QString, QString>> m_summary;
    QPushButton *m_start = nullptr;
    QWidget *m_mark = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QVariantAnimation *m_check = nullptr;
    QVariantAnimation *m_cards = nullptr;
};

// The route page of the success step: the stored onboarding shown by Step3Success.
class OnboardingSuccessPage : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingSuccessPage(Container &container, QWidget *parent = nullptr);
    Step3Success *view() const { return m_view; }

private:
    Step3Success *m_view = nullptr;
};

} // namespace korvane
