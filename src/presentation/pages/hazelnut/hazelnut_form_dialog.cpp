/*
 * Builds a form card from top to bottom in one column and runs it as an overlay dialog. The add
 * calls append widgets in call order, and fields are recorded under their key in a hash, through
 * which the lookups, errors and visibility changes find them later. Between beginRow and endRow,
 * line fields and choices go into side-by-side cells instead of the column. Confirming runs the
 * stored callback unless a save is in progress, and finish closes the overlay, which lets the
 * coroutine awaiting open or openScrolling go on. Buttons must be added before openScrolling,
 * because it moves their bar out of the form.
 */
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Takes any text, so what is not a number is answered by the form's message instead of being
// dropped while typing.
class HazelnutFormTextField final : public DecimalField
{
public:
    explicit HazelnutFormTextField(QWidget *parent)
        : DecimalField([](const QString &text) { return text; }, parent)
    { }
};

} // namespace

HazelnutFormDialog::HazelnutFormDialog(const QString &title,
                                       const QString &icon,
                                       const QColor &iconColor,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("hazelnutForm"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 22, 24, 18);
    m_column->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    if (!icon.isEmpty()) {
        auto *iconLabel = new QLabel(this);
        iconLabel->setPixmap(KitIcon::pixmap(icon, iconColor, 26, 2.0));
        iconLabel->setFixedSize(26, 26);
        iconLabel->setScaledContents(true);
        titleRow->addWidget(iconLabel);
    }
    QLabel *titleLabel = KitText::label(
            title, KitText::font(AppTextStyle::titleLarge, QFont::Bold), AppColors::ink, this);
    titleLabel->setObjectName(QStringLiteral("formTitle"));
    titleLabel->setWordWrap(true);
    // The stretch gives the title all the width the icon leaves, so a long title wraps inside the
    // row.
    titleRow->addWidget(titleLabel, 1);
    m_column->addLayout(titleRow);
    m_column->addSpacing(8);
}

QLabel *HazelnutFormDialog::addText(const QString &text, const QColor &color)
{
    QLabel *label = KitText::label(text, AppTextStyle::bodyMedium, this);
    // The default colour is invalid, which leaves the label in the colour KitText gave it.
    if (color.isValid())
        KitText::setColor(label, color);
    label->setWordWrap(true);
    m_column->addWidget(label);
    m_column->addSpacing(6);
    return label;
}

QVBoxLayout *HazelnutFormDialog::addSection()
{
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    m_column->addLayout(box);
    return box;
}

// Ties each radio button to its stored value by position: a button's id in the group is the index
// of its value in m_settlementValues. A second call starts a new group and list, and settlement()
// then reads only that one.
QList<QLabel *> HazelnutFormDialog::addSettlementChoice(const QString &heading,
                                                        const QList<SettlementOption> &options)
{
    QVBoxLayout *settle = addSection();
    settle->addWidget(KitText::label(heading, KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                                     AppColors::muted, this));
    m_settlementGroup = new QButtonGroup(this);
    m_settlementValues.clear();
    QList<QLabel *> subtitles;
    for (const SettlementOption &option : options) {
        auto *radio = new QRadioButton(HazelnutFormats::buttonText(option.title), this);
        radio->setObjectName(option.value);
        // The id is the list's size before the value is appended, so the first option gets 0 and
        // the second 1. Appending first would shift each id one past its value.
        m_settlementGroup->addButton(radio, int(m_settlementValues.size()));
        m_settlementValues << option.value;
        settle->addWidget(radio);
        QLabel *sub = KitText::label(option.subtitle, AppTextStyle::bodySmall, this);
        sub->setObjectName(option.value + QStringLiteral(":subtitle"));
        KitText::setColor(sub, option.subtitleColor.isValid() ? option.subtitleColor : AppColors::muted);
        sub->setContentsMargins(26, 0, 0, 4);
        sub->setWordWrap(true);
        settle->addWidget(sub);
        subtitles << sub;
    }
    return subtitles;
}

QString HazelnutFormDialog::settlement(int fallback) const
{
    // Both a missing group and a group with nothing checked come out as -1, which selects the
    // fallback. With values "a" and "b", nothing checked and a fallback of 1, the result is "b"; a
    // fallback outside the list gives an empty string.
    const int id = m_settlementGroup ? m_settlementGroup->checkedId() : -1;
    return id >= 0 ? m_settlementValues.value(id) : m_settlementValues.value(fallback);
}

void HazelnutFormDialog::setSettlement(const QString &value, int fallback)
{
    if (!m_settlementGroup)
        return;
    // A value not on offer gives -1 and is swapped for the fallback. If the fallback has no button
    // either, the selection stays as it was.
    const int id = int(m_settlementValues.indexOf(value));
    if (QAbstractButton *b = m_settlementGroup->button(id < 0 ? fallback : id))
        b->setChecked(true);
}

QLabel *HazelnutFormDialog::addLabel(const QString &label)
{
    QLabel *l = KitText::label(label,
                               KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                               AppColors::muted,
                               this);
    fieldTarget()->addWidget(l);
    return l;
}

// The line starts hidden and so takes no room in the layout until setError gives it a text.
QLabel *HazelnutFormDialog::addErrorLine()
{
    QLabel *error = KitText::label(QString(), AppTextStyle::bodySmall, this);
    KitText::setColor(error, AppColors::error);
    error->setWordWrap(true);
    error->hide();
    fieldTarget()->addWidget(error);
    return error;
}

// Stacks caption, input, error line and optional help in the current target. startCell has to run
// first, so that within a row all of them land in the same new cell.
QLineEdit *HazelnutFormDialog::addLineField(const QString &key,
                                            const QString &label,
                                            const QString &hint,
                                            const QString &suffix,
                                            const QString &help)
{
    startCell();
    QLabel *caption = addLabel(label);
    QLineEdit *field = nullptr;
    if (!suffix.isEmpty()) {
        // Only a field with a suffix needs the decimal type; it is still a QLineEdit, so lineField
        // finds both kinds.
        auto *decimal = new HazelnutFormTextField(this);
        decimal->setSuffix(suffix);
        decimal->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field = decimal;
    } else {
        field = new QLineEdit(this);
    }
    field->setObjectName(key);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(40);
    fieldTarget()->addWidget(field);
    QLabel *error = addErrorLine();
    if (!help.isEmpty()) {
        QLabel *helpLine = KitText::label(help, AppTextStyle::bodySmall, this);
        KitText::setColor(helpLine, AppColors::muted);
        helpLine->setObjectName(key + QStringLiteral(":help"));
        fieldTarget()->addWidget(helpLine);
    }
    fieldTarget()->addSpacing(6);
    // Keys must be unique within a form: inserting a key again replaces the earlier entry, and the
    // older field would stay on screen but out of reach of the lookups.
    m_fields.insert(key, { field, error, caption, nullptr });
    // Enter follows the same path as the confirm button. Saving disables the buttons but not the
    // fields, so without the m_saving test Enter could start a second save.
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (m_onConfirm && !m_saving)
            m_onConfirm();
    });
    return field;
}

QComboBox *HazelnutFormDialog::addChoice(const QString &key, const QString &label)
{
    startCell();
    QLabel *caption = addLabel(label);
    auto *box = new QComboBox(this);
    box->setObjectName(key);
    box->setMinimumHeight(40);
    fieldTarget()->addWidget(box);
    fieldTarget()->addSpacing(6);
    // A choice has no error line, so setError and errorText have no effect on its key.
    m_fields.insert(key, { box, nullptr, caption, nullptr });
    return box;
}

QPlainTextEdit *HazelnutFormDialog::addNote(const QString &key,
                                            const QString &label,
                                            const QString &hint)
{
    addLabel(label);
    auto *edit = new QPlainTextEdit(this);
    edit->setObjectName(key);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    // The height is two text lines plus 20 pixels for the frame and padding: with a line spacing
    // of 17 it is 54. Longer notes scroll inside the box.
    const int line = QFontMetrics(edit->font()).lineSpacing();
    edit->setFixedHeight(line * 2 + 20);
    m_column->addWidget(edit);
    m_column->addSpacing(6);
    m_fields.insert(key, { edit, nullptr });
    return edit;
}

// Opens the next cell of the current row; outside a row it does nothing, and fields go on down the
// column. The equal stretch of 1 is what makes the cells share the width.
void HazelnutFormDialog::startCell()
{
    if (m_row) {
        // Trailing stretch closes the previous cell, keeping its contents at the top when a
        // neighbour is taller, for instance because an error line appeared there.
        if (m_cell)
            m_cell->addStretch(1);
        m_cell = new QVBoxLayout;
        m_cell->setSpacing(6);
        m_row->addLayout(m_cell, 1);
    }
}

// Only the row is created here; its first cell comes with the first field's startCell.
void HazelnutFormDialog::beginRow()
{
    m_row = new QHBoxLayout;
    m_row->setSpacing(12);
    m_column->addLayout(m_row);
}

void HazelnutFormDialog::endRow()
{
    // The last cell gets its closing stretch here, as no further startCell will add it.
    if (m_cell)
        m_cell->addStretch(1);
    // Both pointers must be cleared, or later fields would still be placed in the finished row.
    m_row = nullptr;
    m_cell = nullptr;
}

// Swaps the field for a horizontal line holding the field and the button, at the same place in its
// layout. The field must already be on the form, since its parent's layout is searched for it.
QToolButton *HazelnutFormDialog::attachButton(QWidget *field, const QString &icon,
                                              const QString &tooltip)
{
    auto *button = new QToolButton(this);
    button->setToolTip(tooltip);
    button->setIcon(KitIcon::icon(icon, AppColors::primary, 20));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px;"
                                         " background: %2; }")
                                  .arg(AppColors::border.name(), AppColors::primaryContainer.name()));
    // Widgets in nested rows and cells still have the form as parent, so this is the outermost
    // layout and the search has to descend from it.
    auto *layout = qobject_cast<QBoxLayout *>(field->parentWidget()->layout());
    QBoxLayout *holder = nullptr;
    // The field sits in the form's column or in a row's cell; find the box that holds it.
    const std::function<QBoxLayout *(QLayout *)> find = [&](QLayout *in) -> QBoxLayout * {
        // Depth first: returns the box that holds the field directly. For a field in a row, the
        // path is column, row, cell, and the cell is returned.
        for (int i = 0; i < in->count(); ++i) {
            QLayoutItem *item = in->itemAt(i);
            if (item->widget() == field)
                return qobject_cast<QBoxLayout *>(in);
            if (item->layout())
                if (QBoxLayout *inner = find(item->layout()))
                    return inner;
        }
        return nullptr;
    };
    holder = layout ? find(layout) : nullptr;
    // Recording the button lets setFieldVisible show and hide it along with its field.
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        if (it->input == field)
            it->button = button;
    if (!holder)
        return button;
    // The index is read before the field is removed. With the caption at 0, the field at 1 and the
    // error line at 2, removal moves the error line to 1, and inserting at 1 puts the new line
    // back between the two.
    const int at = holder->indexOf(field);
    holder->removeWidget(field);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(field, 1);
    line->addWidget(button);
    holder->insertLayout(at, line);
    return button;
}

QVBoxLayout *HazelnutFormDialog::fieldTarget()
{
    // A row that is open but has no cell yet still yields the main column.
    return m_row && m_cell ? m_cell : m_column;
}

void HazelnutFormDialog::addButtons(const QString &confirmLabel,
                                    const QString &icon,
                                    const QColor &color)
{
    // The buttons get a widget of their own so that openScrolling can move them as one piece.
    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("formButtons"));
    auto *row = new QHBoxLayout(m_buttonBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Vazgeç"), this);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_confirm = new QPushButton(HazelnutFormats::buttonText(confirmLabel), this);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirmIcon = KitIcon::icon(icon, Qt::white, 18);
    m_confirm->setIcon(m_confirmIcon);
    m_confirm->setMinimumHeight(40);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white;"
                                            " border: none; border-radius: 10px;"
                                            " padding: 0 16px; font-weight: 600; }"
                                            "QPushButton:disabled { background: %2; }")
                                     .arg(color.name(), AppColors::hint.name()));
    m_progress = new CircularProgress(Qt::white, 16, m_confirm);
    // The ring is a child of the button outside any layout, so it is placed by hand. At the
    // minimum height of 40, a 16 pixel ring is centred by (40 - 16) / 2 = 12 from the top.
    m_progress->move(14, 12);
    m_progress->hide();
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    m_column->addSpacing(8);
    m_column->addWidget(m_buttonBar);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    // The callback is looked up at the click, so setOnConfirm may be called before or after the
    // buttons are added.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_onConfirm && !m_saving)
            m_onConfirm();
    });
}

QLineEdit *HazelnutFormDialog::lineField(const QString &key) const
{
    // An unknown key yields a default Field with a null input, and the cast gives null for that as
    // well as for a field of another type. The other two lookups work the same way.
    return qobject_cast<QLineEdit *>(m_fields.value(key).input);
}

QComboBox *HazelnutFormDialog::choice(const QString &key) const
{
    return qobject_cast<QComboBox *>(m_fields.value(key).input);
}

QPlainTextEdit *HazelnutFormDialog::note(const QString &key) const
{
    return qobject_cast<QPlainTextEdit *>(m_fields.value(key).input);
}

QString HazelnutFormDialog::errorText(const QString &key) const
{
    const Field f = m_fields.value(key);
    // Visibility is tested relative to the form, so an error counts even before the dialog is on
    // screen, while the error of a hidden field reads as empty.
    return f.error && f.error->isVisibleTo(this) ? f.error->text() : QString();
}

void HazelnutFormDialog::setError(const QString &key, const QString &text)
{
    const Field f = m_fields.value(key);
    // Unknown keys, choices and notes have no error line and are passed over, which lets
    // clearErrors run through all the fields.
    if (!f.error)
        return;
    f.error->setText(text);
    f.error->setVisible(!text.isEmpty());
    KitForm::setInvalid(f.input, !text.isEmpty());
}

void HazelnutFormDialog::clearErrors()
{
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        setError(it.key(), QString());
}

void HazelnutFormDialog::setFieldVisible(const QString &key, bool visible)
{
    const Field f = m_fields.value(key);
    for (QWidget *w : { f.input, static_cast<QWidget *>(f.label), f.button })
        if (w)
            w->setVisible(visible);
    // Hiding a field keeps its error text, so showing it again brings the error back, while an
    // empty line stays hidden.
    if (f.error)
        f.error->setVisible(visible && !f.error->text().isEmpty());
}

// A choice or an unknown key gives an empty string.
QString HazelnutFormDialog::trimmedText(const QString &key) const
{
    if (QPlainTextEdit *edit = note(key))
        return edit->toPlainText().trimmed();
    if (QLineEdit *edit = lineField(key))
        return edit->text().trimmed();
    return {};
}

void HazelnutFormDialog::setSaving(bool saving)
{
    m_saving = saving;
    // The flag is set even when the buttons have not been added yet, hence the null checks.
    if (m_cancel)
        m_cancel->setEnabled(!saving);
    if (m_confirm) {
        m_confirm->setEnabled(!saving);
        // The ring stands where the icon was; the icon's room is kept so the label stays put.
        m_confirm->setIcon(saving ? QIcon() : m_confirmIcon);
        m_progress->setVisible(saving);
    }
}

void HazelnutFormDialog::finish(bool accepted)
{
    // Outside an overlay this does nothing. Otherwise the code given to done is the result that
    // the opening coroutine returns.
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(accepted ? HostOverlay::Accepted : HostOverlay::Rejected);
}

QCoro::Task<int> HazelnutFormDialog::openScrolling(QWidget *host, HazelnutFormDialog *form, int width)
{
    auto *card = new QWidget;
    card->setObjectName(form->objectName() + QStringLiteral("Card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form keeps its own height and its body scrolls, rather than squeezing the fields.
    form->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);
    // A form without buttons gets no footer and simply scrolls.
    if (form->m_buttonBar) {
        auto *footer = new QWidget(card);
        footer->setObjectName(QStringLiteral("formFooter"));
        footer->setAttribute(Qt::WA_StyledBackground);
        footer->setStyleSheet(QStringLiteral("#formFooter { border-top: 1px solid %1; }").arg(AppColors::border.name()));
        auto *footerColumn = new QVBoxLayout(footer);
        footerColumn->setContentsMargins(24, 10, 24, 14);
        // The bar itself is moved rather than rebuilt, so its connections and the m_confirm and
        // m_cancel pointers stay valid and setSaving works as before.
        form->m_column->removeWidget(form->m_buttonBar);
        form->m_buttonBar->setParent(footer);
        footerColumn->addWidget(form->m_buttonBar);
        // The fields give way to a short card, never the buttons.
        footer->ensurePolished();
        // The 64 is the 40 pixel button plus the footer margins of 10 and 14; a taller size hint
        // wins.
        footer->setFixedHeight(std::max(64, footer->sizeHint().height()));
        column->addWidget(footer);
    }
    // Room to spare stays below the fields, not between them.
    form->m_column->addStretch(1);
    // Measured after the bar has left the form, otherwise its height would be counted here and
    // again with the footer.
    int height = OverlayDialog::fittedCardSize(form, width).height();
    for (QWidget *footer : card->findChildren<QWidget *>(QStringLiteral("formFooter"), Qt::FindDirectChildrenOnly))
        height += footer->height();
    OverlayDialogOptions options;
    // Caps the card at 760. Fields of 300 with a footer of 64 ask for 364 and fit; fields of 900
    // ask for 964, get 760, and scroll.
    options.maxCardSize = QSize(width, std::min(760, height));
    options.cornerRadius = 16;
    auto shown = OverlayDialog::show(host, card, options);
    const int result = co_await shown;
    co_return result;
}

QCoro::Task<int> HazelnutFormDialog::open(QWidget *host, HazelnutFormDialog *form, int width)
{
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(form, width);
    options.cornerRadius = 16;
    auto shown = OverlayDialog::show(host, form, options);
    const int result = co_await shown;
    co_return result;
}

} // namespace korvane
