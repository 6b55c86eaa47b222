/*
 * Runs account creation in two form steps and then one long coroutine. Both steps add to the same
 * m_fields and m_errors lists, so the account step must be built first: fields 0 to 3 are its own,
 * 4 to 7 belong to the business step. Cities load separately after construction, and without them
 * submit stops. submit sends the entries, checks the recovery codes in the answer, signs in unless
 * the e-mail must be verified first, stores the business data locally, shows the codes and only
 * then leaves the page. The page may be destroyed during each wait, which is why the coroutines
 * hold a QPointer to it.
 */
#include "presentation/pages/auth/register_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "domain/models/business_profile.h"
#include "domain/models/settings.h"
#include "domain/repositories/i_business_profile_repository.h"
#include "domain/repositories/i_settings_repository.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/printing/business_logo_files.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "platform/router/router.h"
#include "platform/shell/file_picker.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/recovery_codes_dialog.h"
#include "presentation/widgets/desktop_file_picker.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/step_indicator.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/onboarding/onboarding_run_provider.h"
#include "providers/settings/settings_providers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Thrown as a StateError, so the user reads it with the "Bad state: " prefix that
// registerFailureText adds.
const QString kRegisterCodesFailed
        = QStringLiteral("Kurtarma kodları oluşturulamadı. Kayıt güvenle tamamlanamadı.");

// The text of a failed registration: the server's "message" when its body carries one.
QString registerFailureText(const std::exception &error)
{
    // The concrete types are tried before the general what(). An ApiException without a server
    // message falls back to its own toString().
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        return api->serverMessage().value_or(api->toString());
    }
    if (const auto *state = dynamic_cast<const StateError *>(&error))
        return QStringLiteral("Bad state: ") + state->message();
    return QString::fromUtf8(error.what());
}

QCoro::Task<std::optional<CityList>> registerBundledCities()
{
    co_return loadCityList();
}

} // namespace

// These checks return an empty string for a valid value and otherwise the text to show under the
// field. Here an "@" anywhere in the text is enough.
QString RegisterChecks::email(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("E-posta zorunludur");
    if (!text.contains(QLatin1Char('@')))
        return QStringLiteral("Geçerli bir e-posta girin");
    return {};
}

// Length and pattern are tested on the trimmed text, the same form registerBody sends. "ab" fails
// on length, "ayşe" on the pattern, since only ASCII letters, digits and the underscore match; "
// ali_1 " passes.
QString RegisterChecks::username(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_]+$"));
    if (t.isEmpty())
        return QStringLiteral("Kullanıcı adı zorunludur");
    if (t.size() < 3)
        return QStringLiteral("En az 3 karakter olmalıdır");
    if (!pattern.match(t).hasMatch())
        return QStringLiteral("Sadece harf, rakam ve alt çizgi kullanılabilir");
    return {};
}

// The password is not trimmed, here or in registerBody, so spaces at its ends are part of it.
QString RegisterChecks::password(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Şifre zorunludur");
    return authPasswordRuleError(text);
}

QString RegisterChecks::passwordRepeat(const QString &repeat, const QString &password)
{
    return repeat != password ? QStringLiteral("Şifreler eşleşmiyor") : QString();
}

QString RegisterChecks::businessName(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("İşletme adı zorunludur") : QString();
}

QString RegisterChecks::fullName(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Ad Soyad zorunludur") : QString();
}

QString RegisterChecks::phone(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Telefon zorunludur") : QString();
}

// Only ASCII digits are counted, and other characters are passed over: "123 456 7890" counts 10
// and is accepted, while "12345" counts 5 and is refused. Ten digits or eleven are both valid,
// whichever kind of number was meant.
QString RegisterChecks::taxNumber(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Vergi no zorunludur");
    qsizetype digits = 0;
    for (const QChar c : text)
        digits += c.isDigit() && c.unicode() < 128 ? 1 : 0;
    if (digits != 10 && digits != 11)
        return QStringLiteral("TC 11, VKN 10 haneli olmalıdır");
    return {};
}

// Builds the request from the raw entries, trimming everything except the password and also
// lowering the case of the e-mail. submit signs in with the e-mail treated the same way, so the
// two must change together.
Json RegisterPage::registerBody(const Entries &e)
{
    Json body = Json::object();
    body["company_name"] = e.businessName.trimmed();
    body["name"] = e.fullName.trimmed();
    body["email"] = e.email.trimmed().toLower();
    body["username"] = e.username.trimmed();
    body["password"] = e.password;
    body["phone"] = e.phone.trimmed();
    body["tax_number"] = e.taxNumber.trimmed();
    body["city"] = e.city.value_or(QString());
    // Without a chosen district the key is still sent, with null as its value.
    body["district"] = e.district ? Json(*e.district) : Json(nullptr);
    // These three can be fixed to true because submit does not get here until requiredGiven()
    // holds; only the marketing consent carries the user's own choice.
    body["accept_terms"] = true;
    body["accept_privacy"] = true;
    body["accept_kvkk"] = true;
    body["accept_marketing"] = e.acceptMarketing;
    return body;
}

// The page is a stack of two: index 0 holds the form with its title bar, step bar and steps, index
// 1 the waiting text. setBusy switches between them by number, so the order in which they are
// added matters.
RegisterPage::RegisterPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_citySource(registerBundledCities)
    , m_picker(std::make_shared<DesktopFilePicker>())
{
    setObjectName(QStringLiteral("registerPage"));
    QVBoxLayout *outer = authPageColumn(this);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);

    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    const AuthTitleBar bar = addAuthTitleBar(form, formColumn, QStringLiteral("Hesap Oluştur"), true);
    // goToStep changes this label with the step; it tests for null because the search may find no
    // label in the bar.
    m_title = bar.bar->findChild<QLabel *>();
    // From the second step, back returns to the first with the entries still in their fields; from
    // the first it leaves for the login page.
    connect(bar.back, &QToolButton::clicked, this, [this] {
        if (m_step == 1)
            goToStep(0);
        else
            m_container.read(routerProvider)->go(AppRoutes::login);
    });
    m_bar = new StepIndicator(2, StepIndicator::Look::Bars, form);
    m_bar->setBarHeight(4);
    formColumn->addWidget(m_bar);
    m_steps = new QStackedWidget(form);
    // goToStep uses the step number as the index here. Building the account step first also fixes
    // the positions in m_fields that the checks and submit read.
    m_steps->addWidget(buildAccountStep());
    m_steps->addWidget(buildBusinessStep());
    formColumn->addWidget(m_steps, 1);
    m_pages->addWidget(form);

    auto *busy = new QWidget;
    auto *busyColumn = new QVBoxLayout(busy);
    busyColumn->addStretch(1);
    auto *busyText = new QLabel(QStringLiteral("Hesabınız oluşturuluyor…"), busy);
    busyText->setObjectName(QStringLiteral("registerBusy"));
    busyText->setAlignment(Qt::AlignCenter);
    busyColumn->addWidget(busyText);
    busyColumn->addStretch(1);
    m_pages->addWidget(busy);

    QPointer<RegisterPage> self = this;
    // Queued, so loading starts only when the event loop next runs, after the constructor has
    // returned. A source given through setCitySource straight after construction is therefore the
    // one that gets used.
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->loadCities();
    }, Qt::QueuedConnection);
}

RegisterPage::~RegisterPage() = default;

// Has an effect only before the queued loadCities has run, since the source is asked just once.
void RegisterPage::setCitySource(CitySource source)
{
    m_citySource = std::move(source);
}

void RegisterPage::setFilePicker(std::shared_ptr<FilePicker> picker)
{
    m_picker = std::move(picker);
}

// Wraps body in a white card with an icon, a title and, unless it is empty, a subtitle. Adding
// body to the card's layout makes the card its parent, so callers may create it without one.
QWidget *RegisterPage::section(const QString &title, const QString &icon, const QString &subtitle,
                               QWidget *body)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("registerCard"));
    // A plain QWidget needs this attribute to paint the background and border from its style
    // sheet. The sheet selects by object name, so widgets inside the card do not get the border
    // too.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#registerCard { background: white; border: 1px solid #DFE6E1;"
                                       " border-radius: 16px; }"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *head = new QHBoxLayout;
    auto *badge = new QLabel(card);
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: #E9F6EF; border-radius: 8px;"));
    badge->setPixmap(KitIcon::icon(icon, AppColors::primary, 18).pixmap(18, 18));
    head->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(title, card);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    name->setFont(bold);
    texts->addWidget(name);
    if (!subtitle.isEmpty()) {
        auto *line = new QLabel(subtitle, card);
        line->setStyleSheet(QStringLiteral("color: #617069; font-size: 12px;"));
        line->setWordWrap(true);
        texts->addWidget(line);
    }
    head->addLayout(texts, 1);
    column->addLayout(head);
    column->addWidget(body);
    return card;
}

namespace {

// A scrolling step column with the page's side margins: a fifth of the width above 600, else 24.
class RegisterStepColumn : public QScrollArea
{
public:
    // The content must already have its layout, because resizeEvent sets the margins on it without
    // a test for null. The scroll area takes ownership of the content.
    explicit RegisterStepColumn(QWidget *content)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        setWidget(content);
        content->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // A width of 1000 gives 200 on each side and leaves 600 for the form; 600 still gets 24,
        // and 601 jumps to 120.
        const int w = event->size().width();
        const int side = w > 600 ? w / 5 : 24;
        widget()->layout()->setContentsMargins(side, 24, side, 24);
        QScrollArea::resizeEvent(event);
    }
};

} // namespace

// Appends fields 0 to 3 in the order e-mail, user name, password, repeat. checkAccountStep and
// submit address them by these positions, so a new row here shifts every later index.
QWidget *RegisterPage::buildAccountStep()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);
    auto *fields = new QWidget;
    auto *list = new QVBoxLayout(fields);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(14);
    using AccountRow = std::tuple<const char *, const char *, const char *, bool>;
    for (const auto &[label, hint, icon, obscured] :
         { AccountRow { "E-posta *", "ornek@isletme.com", "mail", false },
           AccountRow { "Kullanıcı Adı *", "ahmet_yilmaz", "person", false },
           AccountRow { "Şifre *", "••••••••", "lock", true },
           AccountRow { "Şifre Tekrar *", "••••••••", "lock", true } }) {
        auto *f = new AuthField(QString::fromUtf8(label), QString::fromUtf8(hint),
                                QString::fromLatin1(icon), obscured, fields);
        m_fields << f;
        list->addWidget(f);
    }
    column->addWidget(section(QStringLiteral("Hesap Bilgileri"), QStringLiteral("account_circle"),
                              QString(), fields));
    // Each step has its own error box; setError writes to both, so a message is there whichever
    // step is on screen.
    auto *error = new AuthMessageBox(AuthMessageBox::Kind::error, content);
    error->hide();
    m_errors << error;
    column->addWidget(error);
    m_next = new AuthPrimaryButton(QStringLiteral("İleri — İşletme Bilgileri"), 56, content);
    m_next->button()->setObjectName(QStringLiteral("registerNext"));
    // The step changes only when all four fields pass; otherwise the check has already put the
    // messages under them.
    connect(m_next, &AuthPrimaryButton::clicked, this, [this] {
        if (checkAccountStep())
            goToStep(1);
    });
    column->addWidget(m_next);
    auto *loginRow = new QHBoxLayout;
    loginRow->addStretch(1);
    loginRow->addWidget(new QLabel(QStringLiteral("Hesabınız var mı? "), content));
    auto *login = new QPushButton(QStringLiteral("Giriş Yap"), content);
    login->setFlat(true);
    login->setStyleSheet(QStringLiteral("color: #11875D; font-weight: 700; border: 0;"));
    connect(login, &QPushButton::clicked, this,
            [this] { m_container.read(routerProvider)->go(AppRoutes::loginForm); });
    loginRow->addWidget(login);
    loginRow->addStretch(1);
    column->addLayout(loginRow);
    column->addStretch(1);
    return new RegisterStepColumn(content);
}

// Continues m_fields with positions 4 to 7: business name, full name, phone, tax number. The order
// has to match the list of checks in checkBusinessStep.
QWidget *RegisterPage::buildBusinessStep()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);
    auto *fields = new QWidget;
    auto *list = new QVBoxLayout(fields);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(14);
    using BusinessRow = std::tuple<const char *, const char *, const char *>;
    for (const auto &[label, hint, icon] :
         { BusinessRow { "İşletme Adı *", "ABC Market", "storefront" },
           BusinessRow { "Yetkili Adı Soyadı *", "Ahmet Yılmaz", "person" },
           BusinessRow { "Telefon *", "0532 xxx xx xx", "phone" },
           BusinessRow { "Vergi No *", "1234567890", "badge" } }) {
        auto *f = new AuthField(QString::fromUtf8(label), QString::fromUtf8(hint),
                                QString::fromLatin1(icon), false, fields);
        m_fields << f;
        list->addWidget(f);
    }
    auto *cityLabel = new QLabel(QStringLiteral("Şehir *"), fields);
    list->addWidget(cityLabel);
    // Stands in the place of the city box until loadCities has a list; then the label is hidden
    // and the box shown.
    m_cityLoading = new QLabel(QStringLiteral("Şehir yükleniyor…"), fields);
    m_cityLoading->setObjectName(QStringLiteral("cityLoading"));
    m_cityLoading->setMinimumHeight(52);
    m_cityLoading->setStyleSheet(QStringLiteral("background: white; border: 1px solid #DFE6E1;"
                                                " border-radius: 12px; padding-left: 14px; color: #617069;"));
    list->addWidget(m_cityLoading);
    m_city = new QComboBox(fields);
    m_city->setObjectName(QStringLiteral("city"));
    m_city->setPlaceholderText(QStringLiteral("Şehir seçin"));
    m_city->setMinimumHeight(48);
    m_city->hide();
    // activated is sent only when the user chooses an item, so filling the box in loadCities does
    // not run chooseCity.
    connect(m_city, &QComboBox::activated, this, &RegisterPage::chooseCity);
    list->addWidget(m_city);
    m_cityError = new QLabel(fields);
    m_cityError->setStyleSheet(QStringLiteral("color: #C62828; font-size: 12px;"));
    m_cityError->hide();
    list->addWidget(m_cityError);
    m_districtRow = new QWidget(fields);
    auto *districtColumn = new QVBoxLayout(m_districtRow);
    districtColumn->setContentsMargins(0, 0, 0, 0);
    districtColumn->addWidget(new QLabel(QStringLiteral("İlçe *"), m_districtRow));
    m_district = new QComboBox(m_districtRow);
    m_district->setObjectName(QStringLiteral("district"));
    m_district->setPlaceholderText(QStringLiteral("İlçe seçin"));
    m_district->setMinimumHeight(48);
    districtColumn->addWidget(m_district);
    // Stays hidden until chooseCity finds districts for the chosen city.
    m_districtRow->hide();
    list->addWidget(m_districtRow);
    column->addWidget(section(QStringLiteral("Fiş Bilgileri (Zorunlu)"), QStringLiteral("receipt"),
                              QStringLiteral("Bu bilgiler fişe yazılır."), fields));

    auto *logo = new QWidget;
    auto *logoRow = new QHBoxLayout(logo);
    logoRow->setContentsMargins(0, 0, 0, 0);
    m_logoPreview = new QLabel(logo);
    m_logoPreview->setFixedSize(72, 72);
    m_logoPreview->setAlignment(Qt::AlignCenter);
    m_logoPreview->setStyleSheet(QStringLiteral("background: #F5F7F5; border: 1px solid #DFE6E1;"
                                                " border-radius: 12px; color: #617069; font-size: 10px;"));
    logoRow->addWidget(m_logoPreview);
    auto *logoButtons = new QVBoxLayout;
    m_logoPick = new QPushButton(QStringLiteral("Logo Seç"), logo);
    m_logoPick->setObjectName(QStringLiteral("pickLogo"));
    m_logoPick->setIcon(KitIcon::icon(QStringLiteral("upload"), AppColors::primary, 18));
    connect(m_logoPick, &QPushButton::clicked, this, [this] { pickLogo(); });
    logoButtons->addWidget(m_logoPick);
    m_logoRemove = new QPushButton(QStringLiteral("Kaldır (varsayılan kullan)"), logo);
    m_logoRemove->setFlat(true);
    m_logoRemove->setStyleSheet(QStringLiteral("color: #C62828; border: 0;"));
    // Dropping the path is all it takes: keepLocally stores a logo only when a path is set. The
    // picked file itself is not touched.
    connect(m_logoRemove, &QPushButton::clicked, this, [this] {
        m_logoPath.reset();
        showLogo();
    });
    logoButtons->addWidget(m_logoRemove);
    logoRow->addLayout(logoButtons, 1);
    // Must come after both the preview and the remove button exist, since it changes the two of
    // them.
    showLogo();
    column->addWidget(section(QStringLiteral("Logo"), QStringLiteral("image"),
                              QStringLiteral("Opsiyonel — boş bırakırsanız Korvane logosu kullanılır"),
                              logo));

    m_consents = new AuthConsents;
    column->addWidget(section(QStringLiteral("Yasal Onaylar"), QStringLiteral("shield"),
                              QStringLiteral("Hesabınızı oluşturmak için zorunlu onaylar"), m_consents));
    auto *error = new AuthMessageBox(AuthMessageBox::Kind::error, content);
    error->hide();
    m_errors << error;
    column->addWidget(error);
    m_submit = new AuthPrimaryButton(QStringLiteral("Hesabı Oluştur"), 56, content);
    m_submit->button()->setObjectName(QStringLiteral("registerSubmit"));
    connect(m_submit, &AuthPrimaryButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    column->addStretch(1);
    return new RegisterStepColumn(content);
}

// Finds a field by the object name of its line edit, compared exactly and including a trailing "
// *"; an unknown label gives null.
AuthField *RegisterPage::field(const QString &label) const
{
    for (AuthField *f : m_fields)
        if (f->edit()->objectName() == label)
            return f;
    return nullptr;
}

QPushButton *RegisterPage::nextButton() const
{
    return m_next->button();
}

QPushButton *RegisterPage::submitButton() const
{
    return m_submit->button();
}

QCheckBox *RegisterPage::consent(int index) const
{
    return m_consents->box(index);
}

// The first box speaks for both, as setError gives them the same text. isHidden looks at the box's
// own flag, so the answer is right even while the other step is in front; isVisible would then be
// false.
QString RegisterPage::errorText() const
{
    return m_errors.front()->isHidden() ? QString() : m_errors.front()->text();
}

void RegisterPage::setError(const QString &text)
{
    for (AuthMessageBox *box : m_errors) {
        box->setText(text);
        box->setVisible(!text.isEmpty());
    }
}

// Keeps the step number, the visible step, the bar and the title in line. Change steps only
// through here, because the back button decides by m_step.
void RegisterPage::goToStep(int step)
{
    m_step = step;
    m_steps->setCurrentIndex(step);
    m_bar->setCurrentIndex(step);
    if (m_title)
        m_title->setText(step == 0 ? QStringLiteral("Hesap Oluştur") : QStringLiteral("İşletme Bilgileri"));
}

// Every field gets its message first and the result is worked out afterwards, so all mistakes show
// at once. An empty text also clears the message left by an earlier attempt.
bool RegisterPage::checkAccountStep()
{
    AuthField *email = m_fields.at(0), *user = m_fields.at(1), *pass = m_fields.at(2),
              *repeat = m_fields.at(3);
    email->setError(RegisterChecks::email(email->edit()->text()));
    user->setError(RegisterChecks::username(user->edit()->text()));
    pass->setError(RegisterChecks::password(pass->edit()->text()));
    repeat->setError(RegisterChecks::passwordRepeat(repeat->edit()->text(), pass->edit()->text()));
    bool ok = true;
    for (int i = 0; i < 4; ++i)
        ok = ok && m_fields.at(i)->error().isEmpty();
    if (!ok) {
        // The first empty field takes the focus; a filled but wrong one does not.
        for (int i = 0; i < 4; ++i) {
            const QString t = m_fields.at(i)->edit()->text();
            // User input that is only spaces counts as empty in the first two fields, but not in
            // the password fields, whose spaces are kept.
            if ((i < 2 ? t.trimmed() : t).isEmpty()) {
                m_fields.at(i)->edit()->setFocus();
                break;
            }
        }
    }
    return ok;
}

// Check i belongs to field 4 + i: the tax number check, at index 3, reads field 7. setError is
// called before the results are combined, so one failing field does not keep the next from being
// checked.
bool RegisterPage::checkBusinessStep()
{
    const QList<std::function<QString(const QString &)>> checks {
        RegisterChecks::businessName, RegisterChecks::fullName, RegisterChecks::phone,
        RegisterChecks::taxNumber
    };
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        AuthField *f = m_fields.at(4 + i);
        f->setError(checks.at(i)(f->edit()->text()));
        ok = ok && f->error().isEmpty();
    }
    // Reported only once the list is loaded. While it is not, this stays false and submit stops
    // the registration with its own message.
    const bool cityMissing = m_cities && m_city->currentIndex() < 0;
    m_cityError->setText(cityMissing ? QStringLiteral("Şehir seçin") : QString());
    m_cityError->setVisible(cityMissing);
    ok = ok && !cityMissing;
    if (!ok) {
        for (int i = 4; i < 8; ++i) {
            if (m_fields.at(i)->edit()->text().trimmed().isEmpty()) {
                m_fields.at(i)->edit()->setFocus();
                break;
            }
        }
    }
    return ok;
}

// Clears the districts of the previous city before adding the new ones. An index below 0, a
// missing list or a city without districts leaves the box empty and hides the row.
void RegisterPage::chooseCity(int index)
{
    m_district->clear();
    const QStringList districts = index >= 0 && m_cities ? m_cities->districtsOf(m_city->itemText(index))
                                                         : QStringList();
    m_district->addItems(districts);
    // Index -1 means nothing is chosen and shows the placeholder. submit passes a district on only
    // from index 0 up, so none is sent that the user did not pick.
    m_district->setCurrentIndex(-1);
    m_districtRow->setVisible(!districts.isEmpty());
}

void RegisterPage::showLogo()
{
    if (m_logoPath) {
        // The preview is 72 wide with a border of 1 on each side, which leaves 70. The ratio is
        // kept: a 512 x 256 picture becomes 70 x 35.
        m_logoPreview->setPixmap(QPixmap(*m_logoPath).scaled(70, 70, Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
    } else {
        m_logoPreview->setPixmap(QPixmap());
        m_logoPreview->setText(QStringLiteral("🏪\nVarsayılan"));
    }
    m_logoRemove->setVisible(m_logoPath.has_value());
}

// Fills the city box once. When the source throws or gives no list, m_cities stays empty and the
// loading label stays in place, and submit then refuses to register.
QCoro::Task<> RegisterPage::loadCities()
{
    QPointer<RegisterPage> self = this;
    std::optional<CityList> list;
    try {
        // The task is kept in a local, so it lives in the coroutine frame for the whole wait.
        auto load = m_citySource();
        list = co_await load;
    } catch (const std::exception &error) {
        qCWarning(lcConfig).noquote() << QStringLiteral("Şehir verisi yüklenemedi: ")
                                                 + QString::fromUtf8(error.what());
    }
    // The page may have been closed during the wait; from here on members are used, so this test
    // must come first.
    if (!self || !list)
        co_return;
    m_cities = std::move(list);
    m_city->addItems(m_cities->names);
    m_city->setCurrentIndex(-1);
    m_cityLoading->hide();
    m_city->show();
}

// A picker that throws or returns nothing leaves the earlier choice as it was. Only the path is
// remembered here; the picture is copied later, in keepLocally.
QCoro::Task<> RegisterPage::pickLogo()
{
    QPointer<RegisterPage> self = this;
    std::optional<QString> picked;
    try {
        ImagePickOptions options;
        options.maxWidth = 512;
        options.quality = 85;
        auto pick = m_picker->pickImage(options);
        picked = co_await pick;
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !picked)
        co_return;
    m_logoPath = *picked;
    showLogo();
}

void RegisterPage::setBusy(bool busy)
{
    m_busy = busy;
    m_pages->setCurrentIndex(busy ? 1 : 0);
}

// Writes the profile, then the settings, then the preferences, from the same trimmed values. The
// account already exists on the server by now, so an error is only logged and does not turn the
// registration into a failure; what was written before the error stays, and the later writes are
// skipped.
void RegisterPage::keepLocally(const Entries &e)
{
    try {
        const QString email = e.email.trimmed();
        const QString district = e.district.value_or(QString());
        std::optional<QString> logo;
        if (m_logoPath) {
            // Kept as a copy in the program's own folder, so it outlives the picked file.
            const BusinessLogoFiles::Stored stored = BusinessLogoFiles::store(*m_logoPath);
            // When the copy fails, logo stays empty and the rest is saved without it.
            if (stored.outcome == BusinessLogoFiles::Outcome::stored)
                logo = stored.path;
        }
        BusinessProfile profile;
        profile.name = e.businessName.trimmed();
        profile.ownerName = e.fullName.trimmed();
        profile.phone = e.phone.trimmed();
        profile.email = email;
        profile.taxNumber = e.taxNumber.trimmed();
        profile.city = e.city.value_or(QString());
        profile.district = district;
        profile.currency = QStringLiteral("₺");
        profile.taxIncluded = true;
        profile.logoPath = logo;
        profile.createdAt = Clock::instance().now();
        m_container.read(businessProfileRepositoryProvider)->saveProfile(profile);

        // Only the business fields go over the row as it is; this workstation's other settings
        // stay as they were.
        const auto settings = m_container.read(settingsRepositoryProvider);
        // Reads the current row first and changes only the fields below, because updateSettings is
        // handed a whole Settings object.
        Settings next = settings->getSettings();
        next.businessName = profile.name;
        next.businessPhone = profile.phone;
        next.businessAddress = district + QStringLiteral(", ") + profile.city;
        next.businessTaxId = profile.taxNumber;
        next.businessLogo = logo;
        next.ownerName = profile.ownerName;
        // An empty e-mail is stored as no value rather than as an empty string.
        next.businessEmail = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
        next.businessCity = profile.city;
        next.businessDistrict = district;
        next.businessType = QString();
        next.updatedAt = Clock::instance().now();
        settings->updateSettings(next);

        Preferences &prefs = *m_container.read(sharedPreferencesProvider);
        prefs.setString(QStringLiteral("admin_username"), email);
        prefs.setString(QStringLiteral("admin_full_name"), profile.ownerName);
    } catch (const std::exception &error) {
        qCWarning(lcAuth).noquote() << QStringLiteral("Registration succeeded; local profile cache failed: ")
                                               + QString::fromUtf8(error.what());
    }
}

// The click handler does not wait for this coroutine: it runs up to the first wait inside the
// click and goes on from the event loop. The tests run in order and each one ends the attempt:
// already busy or a field wrong, no city, a required consent missing.
QCoro::Task<> RegisterPage::submit()
{
    if (m_busy || !checkBusinessStep())
        co_return;
    if (!m_cities || m_city->currentIndex() < 0) {
        setError(QStringLiteral("Lütfen şehir seçin."));
        co_return;
    }
    if (!m_consents->requiredGiven()) {
        setError(AuthConsents::kMissing);
        co_return;
    }
    QPointer<RegisterPage> self = this;
    // Taken before the first wait so that the container can be reached without going through the
    // page, which may be gone by then.
    Container *container = &m_container;
    setBusy(true);
    setError(QString());
    // The entries are copied out of the widgets now; after a wait they are read from e alone.
    // Field 3, the repeated password, has done its work in the first step and is not sent.
    Entries e;
    e.email = m_fields.at(0)->edit()->text();
    e.username = m_fields.at(1)->edit()->text();
    e.password = m_fields.at(2)->edit()->text();
    e.businessName = m_fields.at(4)->edit()->text();
    e.fullName = m_fields.at(5)->edit()->text();
    e.phone = m_fields.at(6)->edit()->text();
    e.taxNumber = m_fields.at(7)->edit()->text();
    e.city = m_city->currentText();
    if (m_district->currentIndex() >= 0)
        e.district = m_district->currentText();
    e.acceptMarketing = m_consents->marketing();
    // The sign-in below must not take the user off this screen before the codes are shown.
    const auto run = container->read(onboardingRunProvider);
    // Set before the request and taken back right before leaving the page or on failure. It has to
    // cover both the sign-in and the time the codes are on screen.
    run->setState(true);
    try {
        const auto api = container->read(apiClientProvider);
        const QString path = QStringLiteral("/auth/register");
        Json body = registerBody(e);
        auto call = api->post(path, body);
        const ApiResponse response = co_await call;
        // With exceptions turned off, a malformed body gives a discarded value that is not an
        // object. No codes are then found, and the count below ends the attempt.
        const Json answer = Json::parse(response.body().toStdString(), nullptr, false);
        // True only for a real boolean true. A missing key, or the string "true", counts as false
        // and leads to the sign-in.
        const bool verify = answer.is_object() && answer.contains("email_verification_required")
                && answer["email_verification_required"].is_boolean()
                && answer["email_verification_required"].get<bool>();
        QStringList codes;
        if (answer.is_object() && answer.contains("recovery_codes") && answer["recovery_codes"].is_array())
            for (const Json &c : answer["recovery_codes"])
                codes << (c.is_string() ? c.get<QString>() : QString::fromStdString(c.dump()));
        // Exactly ten codes are required; nine or eleven fail like none at all. The test stands
        // before the sign-in and the local save, so neither happens without a full set.
        if (codes.size() != 10)
            throw StateError(kRegisterCodesFailed);
        if (!verify) {
            const QString user = e.email.trimmed().toLower();
            const auto auth = container->read(authNotifierProvider);
            auto login = auth->login(user, e.password);
            co_await login;
        }
        if (!self)
            co_return;
        keepLocally(e);
        // Asking answer for a key is fine here: ten codes were found, so it is an object.
        const QString message = answer.contains("message") && answer["message"].is_string()
                ? answer["message"].get<QString>()
                : QStringLiteral("Hesabınız oluşturuldu.");
        RecoveryCodesDialog::Texts texts;
        texts.title = verify ? QStringLiteral("E-postanızı doğrulayın")
                             : QStringLiteral("Hesabınız oluşturuldu");
        texts.lines << message
                    << QStringLiteral("**Bu kodlar yalnızca şimdi gösterilir. Güvenli bir yere kaydedin.");
        auto dialog = RecoveryCodesDialog::show(this, texts, codes);
        // Returns once the user has confirmed the codes; the page is the dialog's context and
        // stays in place until then.
        co_await dialog;
        if (!self)
            co_return;
        const auto router = container->read(routerProvider);
        // The hold is lifted before the move, so it is no longer set when the router gets the new
        // location.
        run->setState(false);
        router->go(verify ? AppRoutes::loginForm : AppRoutes::home);
    } catch (const std::exception &error) {
        run->setState(false);
        if (!self)
            co_return;
        // Brings the form back at the business step with its entries untouched, so the user can
        // correct them and submit again.
        setBusy(false);
        setError(QStringLiteral("Kayıt sırasında hata oluştu: ") + registerFailureText(error));
    }
}

} // namespace korvane
