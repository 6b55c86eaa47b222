#pragma once

#include <QWidget>

class QPushButton;
class QVariantAnimation;

namespace korvane {

class Container;

// The first screen of a new installation: the product mark, one sentence and the button that
// starts the business step.
class OnboardingSplashScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 800;

    explicit OnboardingSplashScreen(Container &container, QWidget *parent = nullptr);

    QPushButton *startButton() const { return m_start; }
    // A quarter of the width above 600, else 28.
    static int sideInset(int windowWidth);
    int currentSideInset() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Container &m_container;
    QWidget *m_column = nullptr;
    QPushButton *m_start = nullptr;
    QVariantAnimation *m_entrance = nullptr;
};

} // namespace korvane
