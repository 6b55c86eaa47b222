#pragma once

#include "config/city_list.h"

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class AuthField;
class KorvaneSwitch;
class StepIndicator;

// The onboarding's colours.
struct OnboardingColors
{
    static QColor primary() { return QColor(0x11, 0x87, 0x5D); }
    static QColor text() { return QColor(0x19, 0x23, 0x1F); }
    static QColor secondary() { return QColor(0x61, 0x70, 0x69); }
    static QColor border() { return QColor(0xDF, 0xE6, 0xE1); }
    static QColor page() { return QColor(0xF5, 0xF7, 0xF5); }
    static QColor lightGreen() { return QColor(0xE9, 0xF6, 0xEF); }
};

// Where the province lists come from; the bundled file by default.
using OnboardingCitySource = std::function<std::optional<CityList>()>;

// The white band over a step: back arrow and step text, the step indicator, the title.
class OnboardingHeader : public QWidget
{
    Q_OBJECT
public:
    OnboardingHeader(const QString &title, const QString &stepText, int currentIndex,
                     std::function<void()> back, QWidget *parent = nullptr);
    QToolButton *backButton() const { return m_back; }
    StepIndicator *indicator() const { return m_indicator; }

private:
    QToolButton *m_back = nullptr;
    StepIndicator *m_indicator = nullptr;
};

// A white card (corners 16, thin grey border, inner margin 20) with a column for its content.
QWidget *onboardingCard(QVBoxLayout **column);
// The light green icon box and the bold title of a card's section.
QWidget *onboardingSectionTitle(const QString &icon, const QString &title);
// A labelled field of a step; the label gets " *" when required.
AuthField *onboardingField(const QString &label, const QString &hint, const QString &icon,
                           bool required);

// A labelled list of choices (value and shown text) filling the width. Without a change
// handler it cannot be opened.
class OnboardingDropdownField : public QWidget
{
    Q_OBJECT
public:
    OnboardingDropdownField(const QString &label, const QString &icon, QWidget *parent = nullptr);
    QComboBox *box() const { return m_box; }
    void setChoices(const QList<std::pair<QString, QString>> &choices);
    void setCurrentValue(const std::optional<QString> &value);
    std::optional<QString> currentValue() const;
    void setHint(const QString &hint);
    void setChangeHandler(std::function<void(const QString &)> handler);
    bool canOpen() const;

private:
    QComboBox *m_box = nullptr;
    std::function<void(const QString &)> m_handler;
};

// Icon, title with a grey line under it, and a switch.
class OnboardingSwitchTile : public QWidget
{
    Q_OBJECT
public:
    OnboardingSwitchTile(const QString &icon, const QString &title, const QString &line, bool value,
                         std::function<void(bool)> handler, QWidget *parent = nullptr);
    KorvaneSwitch *toggle() const { return m_switch; }

private:
    KorvaneSwitch *m_switch = nullptr;
};

// The green full-width button in a white band at the bottom of a step.
class OnboardingBottomButton : public QWidget
{
    Q_OBJECT
public:
    OnboardingBottomButton(const QString &label, std::function<void()> press,
                           QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }

private:
    QPushButton *m_button = nullptr;
};

// A selectable tile: the square kind-of-business card, or the row card of a setup mode.
class OnboardingChoiceCard : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Shape { BusinessType, SetupMode };
    OnboardingChoiceCard(Shape shape, const QString &icon, const QString &title,
                         const QString &description, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    QString m_icon, m_description;
    bool m_selected = false;
};

// A scrolling column whose side margins follow the window: `fraction` of the width above 600,
// else `narrow`; `vertical` above and below.
class OnboardingScroll : public QScrollArea
{
public:
    OnboardingScroll(QWidget *content, double fraction, int narrow, int vertical);
    static int sideMargin(int width, double fraction, int narrow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_fraction;
    int m_narrow, m_vertical;
};

// Paints a page in the onboarding's light background.
void paintOnboardingPage(QWidget *page);

} // namespace korvane
