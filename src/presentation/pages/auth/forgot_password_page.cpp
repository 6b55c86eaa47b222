/*
 * Leads a user who has forgotten the password through a stack of three steps: prove who one is,
 * choose a new password, done. Step 0 holds a second stack with the e-mail method and the
 * recovery-code method. The e-mail method ends on step 0 with a success message, while a recovery
 * code or an administrator's code yields a reset token that opens step 1, where resetPassword()
 * uses it. Requests run as coroutines that share one busy flag, and each checks after its wait
 * that the page still exists before touching it.
 */
#include "presentation/pages/auth/forgot_password_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "providers/app/router_providers.h"
#include "providers/auth/password_recovery_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Each text is both the visible label and the key by which field() finds the input, so fields are
// built and looked up through these constants and no two may be equal.
const QString kEmail = QStringLiteral("Kayıtlı E-posta Adresi *");
const QString kIdentifier = QStringLiteral("E-posta veya Kullanıcı Adı *");
const QString kRecoveryCode = QStringLiteral("Kurtarma Kodu *");
const QString kBusinessName = QStringLiteral("İşletme Adı *");
const QString kTaxNumber = QStringLiteral("Vergi No / TC *");
const QString kRequestNumber = QStringLiteral("Talep Numarası");
const QString kClaimCode = QStringLiteral("Tek Kullanımlık Kod");
const QString kNewPassword = QStringLiteral("Yeni Şifre *");
const QString kRepeatPassword = QStringLiteral("Yeni Şifre Tekrar *");

// Paints its own rounded background in paintEvent(), under the icon and texts that the layout
// places as child widgets.
class InfoCard : public QWidget
{
public:
    InfoCard(const QString &icon, const QString &title, const QString &line)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(12);
        auto *iconLabel = new QLabel(this);
        iconLabel->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 28, devicePixelRatioF()));
        layout->addWidget(iconLabel, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(KitText::label(title,
                                        KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                        AppColors::onPrimaryContainer,
                                        this));
        auto *text = KitText::label(line, AppTextStyle::bodySmall, this);
        text->setWordWrap(true);
        texts->addWidget(text);
        layout->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        KitPainting::roundedBox(painter,
                                rect(),
                                12,
                                AppColors::primaryContainer,
                                AppColors::withOpacity(AppColors::primary, 0.2));
    }
};

// A stack as tall as the page in front, not as its tallest page.
void fitToCurrent(QStackedWidget *stack)
{
    // A stack's size hint is the largest among its pages, but a page with an Ignored policy adds
    // nothing to it. With pages of 200 and 600 and the first in front, the hint falls from 600 to
    // 200. The policies depend on the current index, so this has to run again after each change of
    // page.
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                        i == stack->currentIndex() ? QSizePolicy::Preferred
                                                                   : QSizePolicy::Ignored);
    stack->updateGeometry();
}

// The four required fields of the recovery-code method and their messages.
QList<std::pair<QString, QString>> recoveryFields()
{
    // The request number and claim code are not listed, because they belong to the administrator's
    // way, which has its own check in claimAdminRecovery().
    return { { kIdentifier, QStringLiteral("Bu alan zorunludur") },
             { kRecoveryCode, QStringLiteral("Kurtarma kodu zorunludur") },
             { kBusinessName, QStringLiteral("İşletme adı zorunludur") },
             { kTaxNumber, QStringLiteral("Vergi no / TC zorunludur") } };
}

} // namespace

ForgotPasswordPage::ForgotPasswordPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("forgotPasswordPage"));
    QVBoxLayout *outer = authPageColumn(this);
    const AuthTitleBar bar = addAuthTitleBar(this, outer, QStringLiteral("Şifremi Unuttum"), false);
    connect(bar.back, &QToolButton::clicked, this, [this] {
        // The page may have been opened with nothing beneath it in the router; then there is
        // nothing to pop and the back button goes to the login route.
        const auto router = m_container.read(routerProvider);
        if (router->canPop())
            router->pop();
        else
            router->go(AppRoutes::login);
    });

    QWidget *content = addAuthScrollContent(this, outer, 1);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(24, 24, 24, 24);
    m_steps = new QStackedWidget(content);
    // The column grows with the window up to 420 and then stays at that width.
    m_steps->setMaximumWidth(420);
    m_steps->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(0);
    centre->addWidget(m_steps, 1, Qt::AlignTop);
    centre->addStretch(0);

    // Step 0: the method selector over the form of the chosen method.
    auto *prove = new QWidget;
    auto *proveLayout = new QVBoxLayout(prove);
    proveLayout->setContentsMargins(0, 0, 0, 0);
    proveLayout->setSpacing(16);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_emailMethod = new QPushButton(KitIcon::icon(QStringLiteral("mail"), AppColors::ink, 18),
                                    QStringLiteral("E-posta Bağlantısı"));
    m_codeMethod = new QPushButton(KitIcon::icon(QStringLiteral("key"), AppColors::ink, 18),
                                   QStringLiteral("Kurtarma Kodu"));
    for (QPushButton *segment : { m_emailMethod, m_codeMethod }) {
        segment->setObjectName(segment->text());
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segments->addWidget(segment, 1);
    }
    // One segmented control: the outer corners round, the inner ones square.
    const QString segment = QStringLiteral(
            "QPushButton { background: white; color: #19231F; border: 1px solid #C9D3CD;"
            " border-radius: 0px; %1 padding: 10px 12px; font-size: 14px; font-weight: 600; }"
            "QPushButton:checked { background: #E9F6EF; color: #086B48; }");
    // The left segment drops its right border so that the line between the two is drawn once, by
    // the right segment.
    m_emailMethod->setStyleSheet(segment.arg(QStringLiteral(
            "border-top-left-radius: 20px; border-bottom-left-radius: 20px; border-right: none;")));
    m_codeMethod->setStyleSheet(segment.arg(
            QStringLiteral("border-top-right-radius: 20px; border-bottom-right-radius: 20px;")));
    connect(m_emailMethod, &QPushButton::clicked, this, [this] { setMethod(0); });
    connect(m_codeMethod, &QPushButton::clicked, this, [this] { setMethod(1); });
    proveLayout->addLayout(segments);
    m_methods = new QStackedWidget(prove);
    // The order sets the indices used by setMethod(): 0 is the e-mail form, 1 the recovery form.
    m_methods->addWidget(buildEmailMethod());
    m_methods->addWidget(buildRecoveryMethod());
    proveLayout->addWidget(m_methods);
    // Here too the order is the numbering: setStep(0) is the proof, setStep(1) the new password
    // and setStep(2) the final message.
    m_steps->addWidget(prove);
    m_steps->addWidget(buildNewPasswordStep());
    m_steps->addWidget(buildDoneStep());
    // Both calls come after all the pages are built, because they clear the messages through
    // m_errorBoxes and m_success, which the build methods fill in.
    setMethod(0);
    setStep(0);
}

// Besides placing the field, this records it in m_fields, the list that field() searches. An input
// added to a layout directly would not be found there.
AuthField *ForgotPasswordPage::addField(QVBoxLayout *into,
                                        const QString &label,
                                        const QString &hint,
                                        const QString &icon,
                                        bool obscured)
{
    auto *field = new AuthField(label, hint, icon, obscured);
    into->addWidget(field);
    m_fields.append(field);
    return field;
}

// Compares with the object name that AuthField gives its edit, which is the label. An unknown
// label gives null, and the callers use the result directly, so each label they pass must have
// gone through addField().
AuthField *ForgotPasswordPage::field(const QString &label) const
{
    for (AuthField *f : m_fields) {
        if (f->edit()->objectName() == label)
            return f;
    }
    return nullptr;
}

QWidget *ForgotPasswordPage::buildEmailMethod()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new InfoCard(QStringLiteral("mail"),
                                   QStringLiteral("E-posta ile Şifre Sıfırlama"),
                                   QStringLiteral("Kayıtlı e-posta adresinize tek kullanımlık "
                                                  "şifre sıfırlama bağlantısı gönderilecektir.")));
    AuthField *email
            = addField(layout, kEmail, QStringLiteral("ornek@isletme.com"), QStringLiteral("mail"));
    // The hint only steers an on-screen keyboard or input method; the address itself is checked in
    // sendEmailReset().
    email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto *error = new AuthMessageBox(AuthMessageBox::Kind::error, page);
    m_errorBoxes.append(error);
    layout->addWidget(error);
    // The one success box of the page. setSuccess() and successText() refer to it from whichever
    // step is in front.
    m_success = new AuthMessageBox(AuthMessageBox::Kind::success, page);
    layout->addWidget(m_success);
    auto *send = new AuthPrimaryButton(QStringLiteral("Sıfırlama Bağlantısı Gönder"), 52, page);
    m_primaries.append(send);
    // The task is not kept: a QCoro coroutine starts at once and runs on without its task object.
    // The raw pointer becomes a QPointer parameter, which turns null if the page is destroyed
    // meanwhile.
    connect(send, &AuthPrimaryButton::clicked, this, [this] { sendEmailReset(this); });
    layout->addWidget(send);
    layout->addStretch(1);
    return page;
}

// Holds two independent proofs on one page: the four required fields with their main button, and
// below the divider the request number and code handed out by an administrator. Both share the
// error box between them, and both lead to awaitResetToken().
QWidget *ForgotPasswordPage::buildRecoveryMethod()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new InfoCard(
            QStringLiteral("shield"),
            QStringLiteral("Kurtarma Kodu ile Doğrulama"),
            QStringLiteral("Kayıt bilgilerinizi ve tek kullanımlık kurtarma kodunuzu giriniz.")));
    addField(layout, kIdentifier, QStringLiteral("ornek@isletme.com"), QStringLiteral("person"));
    addField(layout,
             kRecoveryCode,
             QStringLiteral("KRVN-XXXX-XXXX-XXXX-XXXX"),
             QStringLiteral("key"));
    addField(layout, kBusinessName, QStringLiteral("ABC Market"), QStringLiteral("storefront"));
    AuthField *tax
            = addField(layout, kTaxNumber, QStringLiteral("1234567890"), QStringLiteral("badge"));
    tax->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *error = new AuthMessageBox(AuthMessageBox::Kind::error, page);
    m_errorBoxes.append(error);
    layout->addWidget(error);
    auto *verify = new AuthPrimaryButton(QStringLiteral("Doğrula ve Devam Et"), 52, page);
    m_primaries.append(verify);
    connect(verify, &AuthPrimaryButton::clicked, this, [this] { verifyIdentity(this); });
    layout->addWidget(verify);

    auto *divider = new QWidget(page);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    layout->addWidget(divider);
    layout->addWidget(KitText::label(QStringLiteral("Yönetici destekli kurtarma"),
                                     KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                     AppColors::ink,
                                     page));
    addField(layout, kRequestNumber, QStringLiteral("prr-..."), QStringLiteral("receipt"));
    addField(layout, kClaimCode, QStringLiteral("XXXXXXXXXX"), QStringLiteral("password"));
    auto *claim = new QPushButton(QStringLiteral("Yönetici Kodunu Doğrula"), page);
    claim->setObjectName(claim->text());
    claim->setProperty("kind", QStringLiteral("outlined"));
    // A plain QPushButton has no busy look of its own, so it goes into m_actions, which setBusy()
    // merely disables, and not into m_primaries, whose buttons show the ring.
    m_actions.append(claim);
    connect(claim, &QPushButton::clicked, this, [this] { claimAdminRecovery(this); });
    layout->addWidget(claim);
    layout->addStretch(1);
    return page;
}

QWidget *ForgotPasswordPage::buildNewPasswordStep()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new InfoCard(QStringLiteral("lock"),
                                   QStringLiteral("Yeni Şifre Belirleyin"),
                                   QStringLiteral("Doğrulama başarılı! Lütfen yeni şifrenizi "
                                                  "giriniz.")));
    // Both inputs are obscured and each has its own eye button, so revealing one leaves the other
    // hidden.
    addField(layout, kNewPassword, QStringLiteral("••••••••"), QStringLiteral("lock"), true);
    addField(layout, kRepeatPassword, QStringLiteral("••••••••"), QStringLiteral("lock"), true);
    auto *error = new AuthMessageBox(AuthMessageBox::Kind::error, page);
    m_errorBoxes.append(error);
    layout->addWidget(error);
    auto *update = new AuthPrimaryButton(QStringLiteral("Şifreyi Güncelle"), 52, page);
    m_primaries.append(update);
    connect(update, &AuthPrimaryButton::clicked, this, [this] { resetPassword(this); });
    layout->addWidget(update);
    layout->addStretch(1);
    return page;
}

QWidget *ForgotPasswordPage::buildDoneStep()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(14);
    auto *check = new QLabel(page);
    check->setPixmap(KitIcon::pixmap(
            QStringLiteral("check_circle"), AppColors::primary, 88, devicePixelRatioF()));
    layout->addWidget(check, 0, Qt::AlignHCenter);
    auto *title = KitText::label(QStringLiteral("Şifreniz Değiştirildi!"),
                                 KitText::font(AppTextStyle::headlineSmall, QFont::Bold),
                                 AppColors::ink,
                                 page);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *line = KitText::label(QStringLiteral("Yeni şifrenizle giriş yapabilirsiniz."),
                                AppTextStyle::bodyMedium,
                                page);
    line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);
    auto *toLogin = new QPushButton(QStringLiteral("Giriş Yap Ekranına Dön"), page);
    toLogin->setObjectName(toLogin->text());
    // Goes straight to the login form, while the back button in the title bar falls back to the
    // login route.
    connect(toLogin, &QPushButton::clicked, this, [this] {
        m_container.read(routerProvider)->go(AppRoutes::loginForm);
    });
    layout->addWidget(toLogin);
    layout->addStretch(1);
    return page;
}

QString ForgotPasswordPage::errorText() const
{
    return m_error;
}

QString ForgotPasswordPage::successText() const
{
    return m_success->text();
}

void ForgotPasswordPage::setMethod(int method)
{
    m_method = method;
    // A click on a checkable button toggles it, so clicking the chosen segment again would uncheck
    // it. Setting both from `method` restores the choice and keeps exactly one checked.
    m_emailMethod->setChecked(method == 0);
    m_codeMethod->setChecked(method == 1);
    m_methods->setCurrentIndex(method);
    fitToCurrent(m_methods);
    // A message from one method would be misleading beside the other, so both kinds are cleared on
    // a switch.
    setError(QString());
    setSuccess(QString());
}

void ForgotPasswordPage::setStep(int step)
{
    m_step = step;
    m_steps->setCurrentIndex(step);
    fitToCurrent(m_steps);
    // The scroll position belongs to the whole page and not to a step. Without this, a user who
    // had scrolled down the recovery form would land in the middle of the next step.
    if (auto *scroll = findChild<QScrollArea *>())
        scroll->verticalScrollBar()->setValue(0);
    setError(QString());
}

// m_busy is the guard that each request tests before it starts, so while one request runs no other
// can begin, whichever button it belongs to.
void ForgotPasswordPage::setBusy(bool busy)
{
    m_busy = busy;
    for (AuthPrimaryButton *button : m_primaries)
        button->setBusy(busy);
    for (QWidget *action : m_actions)
        action->setEnabled(!busy);
}

// The e-mail, recovery and new-password forms each have a box, and all of them get the same text.
// Only the box on the page in front is seen, so no caller has to know which form is showing. An
// empty text hides them all.
void ForgotPasswordPage::setError(const QString &text)
{
    m_error = text;
    for (AuthMessageBox *box : m_errorBoxes)
        box->setText(text);
}

void ForgotPasswordPage::setSuccess(const QString &text)
{
    m_success->setText(text);
}

bool ForgotPasswordPage::requireFilled(const QList<std::pair<QString, QString>> &fieldsAndMessages)
{
    bool ok = true;
    // The loop does not stop at the first gap, so one press marks all the missing fields. With the
    // code and the tax number blank, both get their message, the other two are cleared, and the
    // answer is false.
    for (const auto &[label, message] : fieldsAndMessages) {
        AuthField *f = field(label);
        // Blanks alone count as empty.
        const bool empty = f->text().trimmed().isEmpty();
        f->setError(empty ? message : QString());
        ok = ok && !empty;
    }
    return ok;
}

// An empty password gets its own message before the rule is tried. "abcdefghij" fails for want of
// a digit, while "abcdefghi1" passes with an empty answer. The length, letter and digit conditions
// match authPasswordRuleError(), so a change to the rule has to be made in both places.
QString ForgotPasswordPage::validateNewPassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Şifre zorunludur");
    static const QRegularExpression letter(QStringLiteral("[A-Za-zÇĞİÖŞÜçğıöşü]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (password.size() < 10 || !password.contains(letter) || !password.contains(digit))
        return QStringLiteral("En az 10 karakter; harf ve rakam gerekli");
    return {};
}

QCoro::Task<> ForgotPasswordPage::sendEmailReset(QPointer<ForgotPasswordPage> self)
{
    // A second click during a request ends here, before any message is changed.
    if (!self || self->m_busy)
        co_return;
    const QString address = self->field(kEmail)->text().trimmed();
    // A coarse check that catches slips before a request is made: "a@b" goes through, "ab.com"
    // does not.
    if (address.isEmpty() || !address.contains(QLatin1Char('@'))) {
        self->setError(QString::fromUtf8("Lütfen geçerli bir e-posta adresi giriniz."));
        co_return;
    }
    self->setBusy(true);
    self->setError(QString());
    self->setSuccess(QString());
    const auto recovery = self->m_container.read(passwordRecoveryServiceProvider);
    QString success;
    // The exception is only stored in the handler and dealt with below, so success and failure
    // both pass the test that the page still exists.
    std::exception_ptr failure;
    try {
        auto sending = recovery->sendResetLink(address);
        success = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been closed during the wait. From a suspension on, `self` has to be tested
    // again before any member is used.
    if (!self)
        co_return;
    if (failure)
        self->setError(QString::fromUtf8("Şifre sıfırlama bağlantısı gönderilemedi: ")
                       + PasswordRecoveryService::failureText(failure));
    else
        self->setSuccess(success);
    self->setBusy(false);
}

// Both ways of proving who one is end the same way: the server's reset token opens the
// new-password step; anything else shows `refusal`.
QCoro::Task<> ForgotPasswordPage::awaitResetToken(QPointer<ForgotPasswordPage> self,
                                                  QCoro::Task<std::optional<QString>> asking,
                                                  QString refusal)
{
    // The task was moved into this coroutine's frame as a parameter, so it lives for as long as
    // the wait does.
    const std::optional<QString> token = co_await asking;
    if (!self)
        co_return;
    // Ends the busy state that the caller set before asking, so callers must call setBusy(true)
    // first and leave the clearing to this method.
    self->setBusy(false);
    // No token means the proof was not accepted. The step stays as it is and the fields keep what
    // was typed, ready for another try.
    if (!token) {
        self->setError(refusal);
        co_return;
    }
    // Stored before the step changes, since resetPassword() reads it from the member when the new
    // password is sent.
    self->m_resetToken = token;
    self->setStep(1);
}

QCoro::Task<> ForgotPasswordPage::verifyIdentity(QPointer<ForgotPasswordPage> self)
{
    if (!self || self->m_busy)
        co_return;
    // Runs before setBusy(), so a form with gaps makes no request and leaves the buttons enabled.
    if (!self->requireFilled(recoveryFields()))
        co_return;
    self->setBusy(true);
    self->setError(QString());
    self->setSuccess(QString());
    const auto recovery = self->m_container.read(passwordRecoveryServiceProvider);
    auto asking = awaitResetToken(
            self,
            recovery->authorizeWithRecoveryCode({ self->field(kIdentifier)->text(),
                                                  self->field(kBusinessName)->text(),
                                                  self->field(kTaxNumber)->text(),
                                                  self->field(kRecoveryCode)->text() }),
            QString::fromUtf8("Bilgi doğrulama başarısız. Lütfen bilgilerinizi kontrol ediniz."));
    // Nothing follows this wait: awaitResetToken() has already updated the page, or found it gone.
    co_await asking;
}

QCoro::Task<> ForgotPasswordPage::claimAdminRecovery(QPointer<ForgotPasswordPage> self)
{
    if (!self || self->m_busy)
        co_return;
    const QString request = self->field(kRequestNumber)->text().trimmed();
    const QString code = self->field(kClaimCode)->text().trimmed();
    // Both values are needed together, so a gap in either gives one message in the shared box
    // instead of one under a field.
    if (request.isEmpty() || code.isEmpty()) {
        self->setError(QString::fromUtf8("Talep numarası ve tek kullanımlık kod zorunludur."));
        co_return;
    }
    self->setBusy(true);
    self->setError(QString());
    const auto recovery = self->m_container.read(passwordRecoveryServiceProvider);
    // From here the way is the same as with a recovery code; only the question asked and the
    // refusal text differ.
    auto claiming = awaitResetToken(self,
                                    recovery->claimAdminRecovery(request, code),
                                    QString::fromUtf8("Talep veya tek kullanımlık kod geçersiz "
                                                      "ya da süresi dolmuş."));
    co_await claiming;
}

QCoro::Task<> ForgotPasswordPage::resetPassword(QPointer<ForgotPasswordPage> self)
{
    if (!self || self->m_busy)
        co_return;
    // These pointers belong to the page and are good only up to the wait below, after which the
    // page may be gone.
    AuthField *password = self->field(kNewPassword);
    AuthField *repeat = self->field(kRepeatPassword);
    const QString passwordError = validateNewPassword(password->text());
    password->setError(passwordError);
    // Both checks are made before either can end the attempt, so a weak password and a wrong
    // repetition are reported together. With both fields empty the texts are equal, and only the
    // first field gets a message.
    const bool same = repeat->text() == password->text();
    repeat->setError(same ? QString() : QString::fromUtf8("Şifreler eşleşmiyor"));
    if (!passwordError.isEmpty() || !same) {
        KitForm::revealFirstInvalid(self);
        co_return;
    }
    self->setBusy(true);
    self->setError(QString());
    const auto recovery = self->m_container.read(passwordRecoveryServiceProvider);
    PasswordRecoveryService::ResetOutcome outcome;
    // Three endings are told apart: an exception, an answer that is not done and carries its own
    // refusal text, and success.
    std::exception_ptr failure;
    try {
        // Step 1 is entered from awaitResetToken() just after it has stored a token, so on that
        // path a value is present here.
        auto resetting = recovery->resetPassword(self->m_resetToken.value_or(QString()),
                                                 password->text());
        outcome = co_await resetting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the outcome is shown, so after a failure or a refusal the user can press the
    // button again on the same step.
    self->setBusy(false);
    if (failure)
        self->setError(QString::fromUtf8("Şifre güncellenirken hata oluştu: ")
                       + PasswordRecoveryService::failureText(failure));
    else if (!outcome.done)
        self->setError(outcome.refusal);
    else
        self->setStep(2);
}

} // namespace korvane
