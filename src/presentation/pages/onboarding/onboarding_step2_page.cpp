/*
 * Collects the administrator's details in a form, runs the registration with them and shows the
 * recovery codes. Step2AdminAccount checks its fields through Step2Checks and passes an AdminInfo
 * to its completion callback, which OnboardingStep2Page binds to onComplete. That coroutine swaps
 * the form for a progress view, stores the state, awaits the controller and then the codes dialog.
 * It ends with the route to the success page, a notification or both steps' reset to a fresh form.
 * The page can be destroyed during an await, so its members are used only after a QPointer check.
 */
#include "presentation/pages/onboarding/onboarding_step2_page.h"

#include "config/app_routes.h"
#include "infrastructure/network/api_exception.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "platform/router/router.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/recovery_codes_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/korvane_switch.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/router_providers.h"
#include "providers/onboarding/onboarding_controller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QString kStep2Finishing = QStringLiteral("Kurulum tamamlanıyor...");

// The label doubles as the object name. The fixed height of 34 goes with the 17 px corner radius
// of the style sheet: half the height gives fully round ends.
QPushButton *step2Chip(const QString &label)
{
    auto *chip = new QPushButton(label);
    chip->setObjectName(label);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFixedHeight(34);
    return chip;
}

// Selection is only a look here: the chips are not checkable, and the chosen length lives in
// m_pinLength.
void step2StyleChip(QPushButton *chip, bool selected)
{
    chip->setStyleSheet(selected
            ? QStringLiteral("QPushButton { background: #11875D; color: white; border: 1px solid #11875D;"
                             " border-radius: 17px; padding: 0 16px; font-weight: 600; }")
            : QStringLiteral("QPushButton { background: white; color: #19231F; border: 1px solid #DFE6E1;"
                             " border-radius: 17px; padding: 0 16px; font-weight: 600; }"));
}

} // namespace

QString Step2Checks::fullName(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Ad Soyad gerekli") : QString();
}

QString Step2Checks::username(const QString &text)
{
    // Blank entries must be caught before the length is: four spaces have size 4 and would pass
    // the check below.
    if (text.trimmed().isEmpty())
        return QStringLiteral("Kullanıcı adı gerekli");
    if (text.size() < 3)
        return QStringLiteral("En az 3 karakter olmalı");
    return {};
}

// Checks only presence and length; that the entry holds digits comes from the validator set on the
// edit. With length 6, "1234" answers "6 haneli PIN girin".
QString Step2Checks::pin(const QString &text, int length)
{
    if (text.isEmpty())
        return QStringLiteral("PIN gerekli");
    if (text.size() != length)
        return QString::number(length) + QStringLiteral(" haneli PIN girin");
    return {};
}

QString Step2Checks::pinRepeat(const QString &repeat, const QString &pin)
{
    // Two empty entries count as equal, so a missing PIN is reported by pin() alone.
    return repeat != pin ? QStringLiteral("PIN'ler eşleşmiyor") : QString();
}

QString Step2Checks::password(const QString &text)
{
    return authPasswordRuleError(text);
}

Step2AdminAccount::Step2AdminAccount(AdminInfo admin, Complete complete, std::function<void()> back,
                                     QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(admin))
    , m_complete(std::move(complete))
{
    setObjectName(QStringLiteral("onboardingStep2"));
    paintOnboardingPage(this);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_header = new OnboardingHeader(QStringLiteral("Admin Hesabı"), QStringLiteral("Adım 2 / 3"), 1,
                                    std::move(back), this);
    page->addWidget(m_header);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);

    // Each onboardingCard call points this at the new card's layout, so the rows that follow land
    // in the card created last.
    QVBoxLayout *card = nullptr;
    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("account_circle"), QStringLiteral("Kimlik Bilgileri")));
    auto *name = new AuthField(QStringLiteral("Ad Soyad *"), QStringLiteral("Adınız Soyadınız"),
                               QStringLiteral("person"));
    name->setText(m_data.adminFullName);
    auto *user = new AuthField(QStringLiteral("Kullanıcı Adı *"), QStringLiteral("kullaniciadi"),
                               QStringLiteral("mail"));
    user->setText(m_data.username);
    // The order of m_fields is a contract: 0 name, 1 user name, 2 PIN, 3 PIN repeat, 4 password.
    // setPinLength and submit address the fields by these positions, so a field inserted between
    // them shifts both.
    m_fields << name << user;
    card->addWidget(name);
    card->addWidget(user);

    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("password"), QStringLiteral("Giriş PIN'i")));
    auto *line = new QLabel(QStringLiteral("Hızlı giriş için 4 veya 6 haneli PIN belirleyin"));
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #617069; font-size: 12px;"));
    card->addWidget(line);
    auto *chips = new QHBoxLayout;
    chips->addWidget(new QLabel(QStringLiteral("PIN uzunluğu:")));
    m_four = step2Chip(QStringLiteral("4 hane"));
    m_six = step2Chip(QStringLiteral("6 hane"));
    connect(m_four, &QPushButton::clicked, this, [this] { setPinLength(4); });
    connect(m_six, &QPushButton::clicked, this, [this] { setPinLength(6); });
    chips->addWidget(m_four);
    chips->addWidget(m_six);
    chips->addStretch(1);
    card->addLayout(chips);
    auto *pin = new AuthField(QStringLiteral("PIN *"), QString(), QStringLiteral("lock"), true);
    auto *repeat = new AuthField(QStringLiteral("PIN Tekrar *"), QString(), QStringLiteral("lock_open"), true);
    for (AuthField *f : { pin, repeat }) {
        // The validator is what refuses other characters as they are typed; the input method hint
        // below only asks a virtual keyboard for digits. The star lets the edit be empty, which
        // the form check reports instead.
        f->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
        f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
        QFont big = f->edit()->font();
        big.setPixelSize(20);
        big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        f->edit()->setFont(big);
        if (f->eyeAction())
            f->eyeAction()->setVisible(false);
        m_fields << f;
        card->addWidget(f);
    }

    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("shield"), QStringLiteral("Hesap Güvenliği")));
    auto *strong = new OnboardingSwitchTile(QStringLiteral("shield_check"), QStringLiteral("Güçlü Şifre"),
                                            QStringLiteral("Sunucu hesabınız için güçlü şifre belirleyin"),
                                            true, {});
    // Always on: a strong password is not optional.
    connect(strong->toggle(), &QAbstractButton::toggled, strong->toggle(), [t = strong->toggle()] {
        // Switching off emits toggled(false), and this turns the switch on again. The nested
        // toggled(true) calls setChecked with no change, which emits nothing, so the recursion
        // ends there.
        t->setChecked(true);
    });
    card->addWidget(strong);
    auto *password = new AuthField(QStringLiteral("Şifre"),
                                   QStringLiteral("12+ karakter, büyük/küçük harf, rakam ve sembol"),
                                   QStringLiteral("password"), true);
    m_fields << password;
    card->addWidget(password);

    // The registration sends only the consents the user gave, as the registration screen does.
    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("shield_check"), QStringLiteral("Yasal Onaylar")));
    m_consents = new AuthConsents;
    card->addWidget(m_consents);
    m_consentError = new AuthMessageBox(AuthMessageBox::Kind::error);
    m_consentError->hide();
    card->addWidget(m_consentError);
    column->addStretch(1);
    // The stretch of 1 gives the scroll area the spare height, which keeps the button row below it
    // in view while the cards scroll.
    page->addWidget(new OnboardingScroll(content, 0.15, 20, 20), 1);
    m_bottom = new OnboardingBottomButton(QStringLiteral("Sonraki"), [this] { submit(); }, this);
    page->addWidget(m_bottom);
    // Must come after the chips and both PIN fields exist, since it styles the former and reaches
    // the latter by position.
    setPinLength(4);
}

AuthField *Step2AdminAccount::field(const QString &label) const
{
    // Matches the object name of the inner line edit, not of the AuthField itself. An unknown
    // label answers null.
    for (AuthField *f : m_fields)
        if (f->edit()->objectName() == label)
            return f;
    return nullptr;
}

QCheckBox *Step2AdminAccount::consent(int index) const
{
    return m_consents->box(index);
}

QString Step2AdminAccount::consentError() const
{
    // isHidden tells whether the box itself was hidden. isVisible would also be false while a
    // parent is not shown, and the message would be lost.
    return m_consentError->isHidden() ? QString() : m_consentError->text();
}

QPushButton *Step2AdminAccount::nextButton() const
{
    return m_bottom->button();
}

// Expects 4 or 6; another value would leave both chips unselected. It runs on every chip click, so
// choosing the current length again also empties both PIN fields.
void Step2AdminAccount::setPinLength(int length)
{
    m_pinLength = length;
    step2StyleChip(m_four, length == 4);
    step2StyleChip(m_six, length == 6);
    for (int i : { 2, 3 }) {
        QLineEdit *edit = m_fields.at(i)->edit();
        // Cleared first because a shorter maximum truncates the text: going from 6 to 4 would turn
        // "123456" into "1234", a PIN the user never chose.
        edit->clear();
        edit->setMaxLength(length);
        // One bullet for each expected digit, so four for length 4.
        edit->setPlaceholderText(QString(length, QChar(0x2022)));
    }
}

void Step2AdminAccount::submit()
{
    AuthField *name = m_fields.at(0), *user = m_fields.at(1), *pin = m_fields.at(2),
              *repeat = m_fields.at(3), *password = m_fields.at(4);
    // Every field gets its result before the first return, so all messages appear together, and an
    // empty result clears the message of an earlier attempt.
    name->setError(Step2Checks::fullName(name->text()));
    user->setError(Step2Checks::username(user->text()));
    pin->setError(Step2Checks::pin(pin->text(), m_pinLength));
    repeat->setError(Step2Checks::pinRepeat(repeat->text(), pin->text()));
    password->setError(Step2Checks::password(password->text()));
    for (AuthField *f : m_fields)
        if (!f->error().isEmpty())
            return;
    // Consents are looked at only once all fields are valid. The box is set both ways, so an
    // earlier message disappears when the consents are given.
    const bool consented = m_consents->requiredGiven();
    m_consentError->setText(consented ? QString() : AuthConsents::kMissing);
    m_consentError->setVisible(!consented);
    if (!consented)
        return;
    // Names are trimmed, while PIN and password go out exactly as typed. The three required
    // consents can be set to true outright because requiredGiven has just passed; the marketing
    // choice is read separately.
    AdminInfo out;
    out.adminFullName = name->text().trimmed();
    out.username = user->text().trimmed();
    out.pin = pin->text();
    out.password = password->text();
    out.acceptTerms = out.acceptPrivacy = out.acceptKvkk = true;
    out.acceptMarketing = m_consents->marketing();
    if (m_complete)
        m_complete(out);
}

// The pointer casts test the dynamic type and give null on a mismatch, so one handler for
// std::exception still yields the specific text. Other exceptions fall back to what(), read as
// UTF-8.
QString OnboardingStep2Page::failureMessage(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->toString();
    if (const auto *app = dynamic_cast<const AppError *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

OnboardingStep2Page::OnboardingStep2Page(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("onboardingStep2Page"));
    paintOnboardingPage(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_progress = new QWidget(this);
    auto *column = new QVBoxLayout(m_progress);
    column->addStretch(1);
    column->addWidget(new CircularProgress(OnboardingColors::primary(), 36, m_progress), 0, Qt::AlignHCenter);
    m_status = new QLabel(kStep2Finishing, m_progress);
    m_status->setObjectName(QStringLiteral("onboardingSavingStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet(QStringLiteral("color: #19231F; font-size: 15px;"));
    column->addWidget(m_status);
    column->addStretch(1);
    m_progress->hide();
    layout->addWidget(m_progress);
    // The stored state is read once, before showForm, which fills the form from it.
    m_state = OnboardingPersistence(*container.read(sharedPreferencesProvider)).loadState();
    showForm();
}

QString OnboardingStep2Page::statusText() const
{
    return m_status->text();
}

void OnboardingStep2Page::showForm()
{
    // deleteLater rather than delete: onComplete starts inside the old form's submit(), and if it
    // gets here without suspending, that form is still on the call stack.
    if (m_form)
        m_form->deleteLater();
    QPointer<Container> box = &m_container;
    QPointer<OnboardingStep2Page> self = this;
    m_form = new Step2AdminAccount(
            m_state.admin,
            [self](AdminInfo admin) {
                // The returned task is dropped on purpose of control flow: a QCoro task starts at
                // once and keeps running without its handle, so onComplete handles its own errors.
                if (self)
                    self->onComplete(std::move(admin));
            },
            [box] {
                if (box)
                    box->read(routerProvider)->go(AppRoutes::onboardingBusiness);
            },
            this);
    layout()->addWidget(m_form);
    m_progress->hide();
}

void OnboardingStep2Page::setSavingStatus(const QString &text)
{
    m_status->setText(text);
}

// Takes the data by value so that the coroutine frame owns it across suspensions, independent of
// the form that sent it.
QCoro::Task<> OnboardingStep2Page::onComplete(AdminInfo admin)
{
    // One submission at a time: the flag stays set until the form is rebuilt at the end.
    if (m_saving)
        co_return;
    QPointer<OnboardingStep2Page> self = this;
    Container *container = &m_container;
    m_saving = true;
    m_form->hide();
    m_progress->show();
    OnboardingState next = m_state;
    next.admin = std::move(admin);
    // Stored before the registration starts. A failing write is only logged, and the registration
    // goes on.
    try {
        OnboardingPersistence store(*container->read(sharedPreferencesProvider));
        store.saveState(next);
        store.saveStep(3);
    } catch (const std::exception &error) {
        qCWarning(lcConfig).noquote() << QString::fromUtf8(error.what());
    }
    const auto controller = container->read(onboardingControllerProvider);
    // The controller may report while the page is already gone, hence the check inside the
    // callback.
    const OnboardingController::Status status = [self](const QString &text) {
        if (self)
            self->setSavingStatus(text);
    };
    // Three outcomes leave the try below. Success: codes, no failure. OnboardingLocalStepError:
    // codes and a failure. Another exception: a failure, no codes and accountMade false. They are
    // only recorded there because co_await is not allowed inside a catch handler, and the dialog
    // has to be awaited. The specific handler must stay first, or the std::exception one would
    // take its errors.
    QStringList codes;
    std::optional<QString> failure;
    bool accountMade = true;
    try {
        auto save = controller->saveOnboardingData(status, next);
        codes = co_await save;
    } catch (const OnboardingLocalStepError &error) {
        // The account exists: its codes are shown before the failure is.
        failure = failureMessage(error);
        codes = error.codes();
    } catch (const std::exception &error) {
        failure = failureMessage(error);
        accountMade = false;
    }
    // The page may have been destroyed during the await; no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (!failure) {
        status(kStep2Finishing);
        try {
            OnboardingPersistence(*container->read(sharedPreferencesProvider)).markCompleted();
        } catch (const std::exception &error) {
            // The codes matter more than the mark; a later start asks for nothing it needs.
            qCWarning(lcConfig).noquote() << QString::fromUtf8(error.what());
        }
    }
    // Depends on the account, not on overall success, so a failed local step still reaches the
    // dialog.
    if (accountMade) {
        RecoveryCodesDialog::Texts texts { QStringLiteral("Kurtarma kodlarınızı saklayın"),
                { QStringLiteral("Bu kodlar yalnızca şimdi gösterilir ve her biri tek kullanımlıktır.") } };
        auto dialog = RecoveryCodesDialog::show(this, texts, codes);
        co_await dialog;
        if (!self)
            co_return;
        // With a failure the route stays here, and the notification below follows once the dialog
        // is done.
        if (!failure) {
            container->read(routerProvider)->go(AppRoutes::onboardingSuccess);
            // Navigation can destroy this page, so it is checked again before the reset below.
            if (!self)
                co_return;
        }
    }
    if (failure)
        AppNotificationHost::show(AppNotification { .text = QStringLiteral("Kayıt hatası: ") + *failure,
                                                    .backgroundColor = QColor(0xDC, 0x26, 0x26) });
    // Reached after a failure, and after success if the page outlives the navigation. The flag is
    // released before the new form appears, so that form can submit; showForm also hides the
    // progress view.
    m_saving = false;
    showForm();
}

} // namespace korvane
