/*
 * Collects a support ticket (category, priority, subject and description) and posts it to the API.
 * Submitting checks both text fields, shows their errors together and stops there if either fails.
 * Otherwise the form is marked as busy, the body is put together from the current inputs and the
 * signed-in user, and a detached coroutine posts it. That coroutine holds the page through a
 * QPointer, because the page may be closed before the answer comes. Success shows a notification
 * and asks for the page to be closed; a failure leaves the form open with its contents for another
 * try.
 */
#include "presentation/pages/about/support_page.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/detached_task.h"
#include "infrastructure/network/api_client.h"
#include "platform/container/container.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/max_width_box.h"
#include "providers/app/network_providers.h"
#include "providers/auth/auth_providers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Counted after trimming. The message in descriptionError() spells out the same number, so the two
// have to change together.
constexpr int kSupportMinDescription = 10;

// A rounded box painted behind its children: the pale green header and the white priority box.
class SupportPageBox final : public QWidget
{
public:
    SupportPageBox(QColor fill, std::optional<QColor> border, int radius)
        : m_fill(fill)
        , m_border(border)
        , m_radius(radius)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Without a border colour the outline is drawn in the fill colour, which makes it
        // invisible.
        KitPainting::roundedBox(painter, rect(), m_radius, m_fill, m_border.value_or(m_fill));
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    int m_radius;
};

QLabel *supportFieldLabel(const QString &text, const QString &icon, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // Both values go into one arg() call, so a "%1" inside the label text would not be taken for a
    // placeholder. The text is escaped because the label renders it as HTML.
    label->setText(QStringLiteral("<img src=\"%1\" width=16 height=16 style=\"vertical-align:middle\"> "
                                  "&nbsp;%2")
                           .arg(QStringLiteral(":/icons/") + icon + QStringLiteral(".svg"),
                                text.toHtmlEscaped()));
    label->setFont(AppTypography::make(AppTypography::textFamily(), 13, 600));
    KitText::setColor(label, AppColors::muted);
    return label;
}

QLabel *supportErrorLabel(QWidget *parent)
{
    auto *label = KitText::label(QString(), AppTextStyle::bodySmall, parent);
    KitText::setColor(label, AppColors::error);
    label->setWordWrap(true);
    // Starts hidden and so takes no space under its field until supportShowError() gives it a
    // text.
    label->hide();
    return label;
}

// Puts a field and its error label into the same state. An empty error clears the text, hides the
// label and removes the invalid mark, so the call also undoes an earlier error.
void supportShowError(QLabel *label, QWidget *field, const QString &error)
{
    label->setText(error);
    label->setVisible(!error.isEmpty());
    field->setProperty("error", !error.isEmpty());
    KitForm::setInvalid(field, !error.isEmpty());
    // Qt does not apply style rules that depend on a dynamic property again when the property
    // changes; polishing the widget anew makes them take effect.
    field->style()->unpolish(field);
    field->style()->polish(field);
}

} // namespace

const QStringList &SupportPage::categories()
{
    // A function-local static is built once, on first use, so the returned reference stays valid.
    // The first entry is also the form's starting category.
    static const QStringList all { QStringLiteral("Teknik Sorun"),
                                   QStringLiteral("Özellik İsteği"),
                                   QStringLiteral("Yazıcı / Donanım"),
                                   QStringLiteral("Diğer") };
    return all;
}

const QList<std::pair<QString, QString>> &SupportPage::priorities()
{
    // The first of each pair is the value sent with the ticket, the second the text on the button.
    // A position in this list doubles as the button's id in the priority group, so "high" has id
    // 2.
    static const QList<std::pair<QString, QString>> all {
        { QStringLiteral("low"), QStringLiteral("Düşük") },
        { QStringLiteral("normal"), QStringLiteral("Normal") },
        { QStringLiteral("high"), QStringLiteral("Yüksek") },
        { QStringLiteral("urgent"), QStringLiteral("Acil") },
    };
    return all;
}

Json SupportPage::ticketBody(const QString &category,
                             const QString &subject,
                             const QString &description,
                             const QString &priority,
                             const std::optional<AuthUser> &user)
{
    Json body = Json::object();
    // The category is sent twice, as a prefix here and as a field of its own below. "Teknik Sorun"
    // with the subject " Yazıcı " gives "[Teknik Sorun] Yazıcı".
    body["subject"] = QString(QStringLiteral("[") + category + QStringLiteral("] ") + subject.trimmed());
    body["message"] = description.trimmed();
    body["priority"] = priority;
    body["category"] = category;
    body["user_name"] = user ? user->name() : QStringLiteral("Kullanıcı");
    body["user_email"] = user ? user->email() : QString();
    return body;
}

QString SupportPage::subjectError(const QString &subject)
{
    // An empty result means the subject is acceptable; one made up only of spaces is not.
    return subject.trimmed().isEmpty() ? QStringLiteral("Konu başlığı zorunludur") : QString();
}

QString SupportPage::descriptionError(const QString &description)
{
    const QString text = description.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Açıklama zorunludur");
    // Surrounding blanks do not count: nine characters followed by five spaces are refused, while
    // ten characters pass.
    if (text.size() < kSupportMinDescription)
        return QStringLiteral("Lütfen sorunu en az 10 karakterle açıklayın");
    return QString();
}

// Builds the form from top to bottom, then wraps it in a width limit and the settings frame. The
// category starts as the first entry, which is also what the combo box selects when it is filled.
SupportPage::SupportPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_category(categories().first())
{
    setObjectName(QStringLiteral("supportPage"));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(16);

    // Header.
    auto *header = new SupportPageBox(AppColors::primaryContainer, std::nullopt, 14);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(14);
    auto *agent = new QLabel(header);
    agent->setPixmap(KitIcon::pixmap(QStringLiteral("chat"), AppColors::primary, 32, devicePixelRatioF()));
    headerRow->addWidget(agent, 0, Qt::AlignTop);
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    headerTexts->addWidget(KitText::label(QStringLiteral("Korvane OS Teknik Destek"),
                                          AppTypography::make(AppTypography::textFamily(), 15, 700),
                                          AppColors::onPrimaryContainer,
                                          header));
    auto *lead = KitText::label(QStringLiteral("Sorunuzu veya talebinizi iletin, sistem "
                                               "yöneticilerimiz hızla yanıtlasın."),
                                AppTypography::make(AppTypography::textFamily(), 12, 400),
                                AppColors::muted,
                                header);
    lead->setWordWrap(true);
    headerTexts->addWidget(lead);
    headerRow->addLayout(headerTexts, 1);
    column->addWidget(header);

    // Category.
    auto *categoryColumn = new QVBoxLayout;
    categoryColumn->setSpacing(6);
    categoryColumn->addWidget(supportFieldLabel(QStringLiteral("Konu Kategorisi *"),
                                                QStringLiteral("category"), form));
    m_categoryBox = new QComboBox(form);
    m_categoryBox->setObjectName(QStringLiteral("categoryBox"));
    m_categoryBox->addItems(categories());
    // Connected after the items are added, so filling the box does not call this; m_category
    // already holds the first entry by then.
    connect(m_categoryBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // An empty text, as from a box with no selection, keeps the last real category, so the
        // ticket still carries one.
        if (!text.isEmpty())
            m_category = text;
    });
    categoryColumn->addWidget(m_categoryBox);
    column->addLayout(categoryColumn);

    // Priority.
    auto *priorityBox = new SupportPageBox(AppColors::surface, AppColors::border, 12);
    auto *priorityColumn = new QVBoxLayout(priorityBox);
    priorityColumn->setContentsMargins(14, 12, 14, 14);
    priorityColumn->setSpacing(10);
    auto *caption = KitText::label(QStringLiteral("Öncelik Seviyesi"),
                                   AppTypography::make(AppTypography::textFamily(), 13, 600),
                                   AppColors::ink,
                                   priorityBox);
    priorityColumn->addWidget(caption);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_priorities = new QButtonGroup(this);
    // Exclusive, so checking one segment releases the others and a click on the checked one does
    // not clear it.
    m_priorities->setExclusive(true);
    const auto &all = priorities();
    for (int i = 0; i < all.size(); ++i) {
        auto *segment = new QPushButton(all[i].second, priorityBox);
        // priorityButton() finds the segment by this name, so the prefix must be the same in both
        // places.
        segment->setObjectName(QStringLiteral("priority:") + all[i].first);
        segment->setCheckable(true);
        // The segment that starts checked comes from m_priority, so what is shown and what would
        // be sent agree from the start.
        segment->setChecked(all[i].first == m_priority);
        // Only the outer corners of the row are rounded: with four segments, the first gets 18px
        // on its left, the last 18px on its right, and the middle ones stay square so that they
        // join up.
        const QString left = i == 0 ? QStringLiteral("18px") : QStringLiteral("0px");
        const QString right = i == all.size() - 1 ? QStringLiteral("18px") : QStringLiteral("0px");
        segment->setStyleSheet(
                QStringLiteral("QPushButton { background: white; color: #19231F; border: 1px solid "
                               "#91A098; border-top-left-radius: %1; border-bottom-left-radius: %1; "
                               "border-top-right-radius: %2; border-bottom-right-radius: %2; "
                               "padding: 8px 6px; font-size: 13px; font-weight: 600; min-width: 0px; }"
                               "QPushButton:checked { background: #E9F6EF; color: #086B48; }")
                        .arg(left, right));
        m_priorities->addButton(segment, i);
        segments->addWidget(segment, 1);
    }
    // idClicked reports clicks and not setChecked(), so code that checks a segment by itself
    // leaves m_priority unchanged.
    connect(m_priorities, &QButtonGroup::idClicked, this, [this](int id) {
        // QButtonGroup uses negative ids for buttons added without one, so the range is tested
        // before the id indexes the list.
        if (id >= 0 && id < priorities().size())
            m_priority = priorities()[id].first;
    });
    priorityColumn->addLayout(segments);
    column->addWidget(priorityBox);

    // Subject.
    auto *subjectColumn = new QVBoxLayout;
    subjectColumn->setSpacing(6);
    subjectColumn->addWidget(
            supportFieldLabel(QStringLiteral("Konu Başlığı *"), QStringLiteral("label"), form));
    m_subject = new QLineEdit(form);
    m_subject->setObjectName(QStringLiteral("subjectField"));
    m_subject->setPlaceholderText(QStringLiteral("Örn: Etiket yazıcı çıktısı hizada değil"));
    subjectColumn->addWidget(m_subject);
    m_subjectError = supportErrorLabel(form);
    subjectColumn->addWidget(m_subjectError);
    column->addLayout(subjectColumn);

    // Description.
    auto *descriptionColumn = new QVBoxLayout;
    descriptionColumn->setSpacing(6);
    descriptionColumn->addWidget(supportFieldLabel(QStringLiteral("Detaylı Açıklama *"),
                                                   QStringLiteral("list"), form));
    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(
            QStringLiteral("Yaşadığınız durumu veya isteğinizi detaylıca açıklayınız…"));
    // Tab moves on to the next control instead of inserting a tab character, so the form can be
    // walked through with the keyboard.
    m_description->setTabChangesFocus(true);
    const int line = m_description->fontMetrics().lineSpacing();
    // Room for five lines of the current font plus 26 pixels; a line spacing of 16 gives 106.
    // Longer text scrolls inside the field.
    m_description->setFixedHeight(line * 5 + 26);
    descriptionColumn->addWidget(m_description);
    m_descriptionError = supportErrorLabel(form);
    descriptionColumn->addWidget(m_descriptionError);
    column->addLayout(descriptionColumn);

    // Submit.
    m_submit = new QPushButton(KitIcon::icon(QStringLiteral("send"), Qt::white, 18),
                               QStringLiteral("Destek Talebini Gönder"),
                               form);
    m_submit->setObjectName(QStringLiteral("submitTicket"));
    m_submit->setFixedHeight(50);
    // Its own height in the sheet too: the theme's smaller minimum would otherwise win.
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: #11875D; color: white; "
                                           "min-height: 50px; max-height: 50px; "
                                           "border-radius: 12px; font-size: 15px; "
                                           "font-weight: 700; padding: 0 16px; }"
                                           "QPushButton:disabled { background: #6FB99B; }"));
    // The ring sits at the button's start without a layout of its own, which would make the
    // button's height follow the ring's and the form squeeze it.
    m_progress = new CircularProgress(Qt::white, 18, m_submit);
    // Centres the ring vertically: (50 - 18) / 2 = 16. The button's height has to be fixed before
    // this line, since it is read only once.
    m_progress->move(16, (m_submit->height() - 18) / 2);
    m_progress->hide();
    connect(m_submit, &QPushButton::clicked, this, &SupportPage::submit);
    column->addWidget(m_submit);
    column->addStretch(1);

    // On a wide window the form is held to 500 pixels instead of stretching its fields across the
    // whole page.
    auto *centred = new MaxWidthBox(form, 500, QMargins(4, 4, 4, 4));
    auto *frame = new FullScreenSettingsPage(
            QStringLiteral("Destek Talebi Gönder"), centred, {}, true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    connect(frame, &FullScreenSettingsPage::closeRequested, this, &SupportPage::closeRequested);
}

QAbstractButton *SupportPage::priorityButton(const QString &value) const
{
    // Gives null for a value that is not in priorities().
    return findChild<QAbstractButton *>(QStringLiteral("priority:") + value);
}

QString SupportPage::shownSubjectError() const
{
    // isHidden() asks whether the label itself was hidden. isVisible() would also be false while
    // the page has not been shown yet, and the error would be missed.
    return !m_subjectError->isHidden() ? m_subjectError->text() : QString();
}

QString SupportPage::shownDescriptionError() const
{
    return !m_descriptionError->isHidden() ? m_descriptionError->text() : QString();
}

void SupportPage::submit()
{
    // The disabled button already stops clicks; this also stops direct calls while a ticket is on
    // its way.
    if (m_submitting)
        return;
    // Both fields are checked before either result is acted on, so the user sees both problems in
    // one go and a corrected field loses its old error.
    const QString subjectProblem = subjectError(m_subject->text());
    const QString descriptionProblem = descriptionError(m_description->toPlainText());
    supportShowError(m_subjectError, m_subject, subjectProblem);
    supportShowError(m_descriptionError, m_description, descriptionProblem);
    if (!subjectProblem.isEmpty() || !descriptionProblem.isEmpty()) {
        // Relies on the invalid marks set just above, so it has to come after both
        // supportShowError() calls.
        KitForm::revealFirstInvalid(this);
        return;
    }
    // Goes before the coroutine starts, since that may finish without suspending and reset the
    // state; done afterwards, this would leave the form locked.
    setSubmitting(true);
    std::optional<AuthUser> user;
    try {
        user = *m_container.read(currentUserProvider);
    } catch (const std::exception &) {
        // Nobody known: the ticket goes out as "Kullanıcı".
    }
    // The body is built here from the inputs as they stand, so edits made while the request runs
    // do not reach the ticket.
    runDetached(submitTicket(this,
                             ticketBody(m_category,
                                        m_subject->text(),
                                        m_description->toPlainText(),
                                        m_priority,
                                        user)),
                QStringLiteral("SupportPage._submitTicket"));
}

// The body is taken by value, so the coroutine owns it and does not depend on the form after it
// has started.
QCoro::Task<> SupportPage::submitTicket(QPointer<SupportPage> self, Json body)
{
    std::optional<QString> failure;
    try {
        // Inside the try, so a failure to obtain the client is reported like a failed request. The
        // local shared pointer keeps the client alive during the wait.
        const std::shared_ptr<ApiClient> api = self->m_container.read(apiClientProvider);
        auto posting = api->post(QStringLiteral("/support/tickets"), std::move(body));
        co_await posting;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The page was closed during the request, so neither outcome is announced.
    if (!self)
        co_return;
    // Done before the outcome is looked at, so a failed attempt leaves the button ready for
    // another press.
    self->setSubmitting(false);
    if (failure) {
        AppNotificationHost::show(
                { .text = QStringLiteral("Talebiniz iletilirken hata oluştu: ") + *failure,
                  .backgroundColor = AppColors::error });
        co_return;
    }
    AppNotificationHost::show({ .text = QStringLiteral("✅ Destek talebiniz yönetici ekibine "
                                                       "iletildi. En kısa sürede dönüş "
                                                       "yapılacaktır."),
                                .backgroundColor = AppColors::primary,
                                .duration = std::chrono::milliseconds(4000) });
    // Comes last because a receiver may delete the page in response, and nothing may touch it
    // after that.
    Q_EMIT self->closeRequested();
}

// Switches the flag, the button, its icon and the ring together, so they cannot disagree.
void SupportPage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setEnabled(!submitting);
    // The icon is taken away while busy because the ring appears at the button's start, and it is
    // made again afterwards.
    m_submit->setIcon(submitting ? QIcon() : KitIcon::icon(QStringLiteral("send"), Qt::white, 18));
    m_progress->setVisible(submitting);
}

} // namespace korvane
