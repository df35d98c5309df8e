/*
 * Builds the five pages of the image-options sheet as Qt widgets and wires each control straight
 * into the shared SheetState, so a click or keystroke changes the state at once and no page holds
 * values of its own. SheetPage::activate runs a page's start once, the first time the page becomes
 * current, and refresh on every visit. Pages that depend on choices made elsewhere therefore
 * recompute from the state each time: colour on file type, compression on file type and colour,
 * and pixel sizes on resolution. The decisions come from the SheetRules functions, and leave
 * applies them as checks before the user may switch away, warning through prompt::current().
 */
#include "imgopts/SheetPages.h"

#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ambrel::sheet {
namespace {

// Refuses, with a beep, every character a number field does not take. Keys that type nothing
// (arrows, Delete) and the dialog's own keys (Enter, Escape) are not characters and pass.
class NumberKeys final : public QObject {
public:
    // The separator rule is a callback rather than a flag because the size page's unit can change
    // while the filter stays installed; the decimal point is read once, when the filter is made.
    NumberKeys(QObject* parent, std::function<bool()> separatorAllowed, QChar decimalPoint)
        : QObject(parent), separatorAllowed_(std::move(separatorAllowed)), decimalPoint_(decimalPoint)
    {
    }

protected:
    // Returning true swallows the key press so the field never sees it; false lets the field
    // handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Enter, Return and Escape are passed on explicitly because their text is not empty and
        // would otherwise be refused, which would stop them from reaching the dialog.
        if (text.isEmpty() || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Escape)
            return false;
        // One key press can carry several characters, and a single refused character rejects all
        // of them.
        for (QChar c : text) {
            if (!acceptsCharacter(c, separatorAllowed_(), decimalPoint_)) {
                QApplication::beep();
                return true;
            }
        }
        return false;
    }

private:
    std::function<bool()> separatorAllowed_;
    QChar decimalPoint_;
};

// The system locale's decimal separator, or '.' when the locale gives none; the size page uses it
// both to filter keys and to format and parse lengths.
QChar localeDecimalPoint()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

QRadioButton* radio(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QComboBox* combo(const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit* edit(const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    return field;
}

// The label is the field's buddy, so the label's ampersand mnemonic moves the focus to the field.
void addRow(QFormLayout* form, const QString& caption, QWidget* field)
{
    auto* label = new QLabel(caption, form->parentWidget());
    label->setBuddy(field);
    form->addRow(label, field);
}

} // namespace

// Because start runs only once, later visits keep what the user did, while refresh picks up
// changes made on other pages since the last visit.
void SheetPage::activate()
{
    if (!started_) {
        started_ = true;
        start();
    }
    refresh();
}

// Messages go through prompt::current(), so a host or test that installed its own prompt answers
// them instead of a message box.
void SheetPage::warn(const QString& text, const QString& title)
{
    prompt::current().message(this, text, prompt::Buttons::Ok, prompt::Icon::Warning, title);
}

void SheetPage::filterKeys(QLineEdit* field, std::function<bool()> separatorAllowed)
{
    // The filter is parented to the field and is destroyed with it.
    field->installEventFilter(new NumberKeys(field, std::move(separatorAllowed), localeDecimalPoint()));
}

// ---------------------------------------------------------------------------------------------

FileTypePage::FileTypePage(SheetState& state, QWidget* parent) : SheetPage(state, parent)
{
    auto* layout = new QVBoxLayout(this);
    const char* names[] = {"optTiff", "optAwd", "optBmp"};
    const QString captions[] = {QStringLiteral("TIFF-Dokument (&TIFF)"), QStringLiteral("Fax-Dokument (A&WD)"),
                                QStringLiteral("Bitmap (&BMP)")};
    for (int i = 0; i < 3; ++i) {
        buttons_[size_t(i)] = radio(captions[i], names[i], this);
        layout->addWidget(buttons_[size_t(i)]);
        // Only a click writes the state, by button position: 1 TIFF, 2 fax document, 3 bitmap.
        // setChecked in start does not emit clicked, so showing the defaults changes nothing.
        connect(buttons_[size_t(i)], &QRadioButton::clicked, this, [this, i] { state_.fileType = int16_t(i + 1); });
    }
    // Fax documents belong to an older Windows family; on this platform the button stays hidden
    // and the layout moves the bitmap button into its place.
    buttons_[1]->hide();
    layout->addStretch();
}

void FileTypePage::start()
{
    // Any file type other than fax or bitmap shows as TIFF; for example, 9 checks the first button
    // while the state keeps 9.
    const int index = state_.fileType == filetype::Fax ? 1 : state_.fileType == filetype::Bmp ? 2 : 0;
    buttons_[size_t(index)]->setChecked(true);
    for (QRadioButton* button : buttons_)
        button->setEnabled(!state_.readOnly);
}

// ---------------------------------------------------------------------------------------------

ColorPage::ColorPage(SheetState& state, QWidget* parent) : SheetPage(state, parent)
{
    auto* layout = new QVBoxLayout(this);
    group_ = new QButtonGroup(this);
    const QString captions[kColorButtons] = {
        QStringLiteral("&Schwarzweiß"),       QStringLiteral("16 &Grauschattierungen"),
        QStringLiteral("256 Gr&auschattierungen"), QStringLiteral("&16 Farben"),
        QStringLiteral("&256 Farben"),        QStringLiteral("&True Color (24-Bit)")};
    for (int i = 0; i < kColorButtons; ++i) {
        const QByteArray name = "optColor" + QByteArray::number(i + 1);
        buttons_[size_t(i)] = radio(captions[i], name.constData(), this);
        group_->addButton(buttons_[size_t(i)], i);
        layout->addWidget(buttons_[size_t(i)]);
    }
    layout->addStretch();
    // Button ids run from 0 to 5, so the state gets colours 1 to 6; a true-colour bitmap is stored
    // here as 6 and turned into 7 by reportedColor.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { state_.color = int16_t(id + 1); });
}

void ColorPage::start()
{
    // The buttons below the hidden one move up into its place through the layout.
    if (state_.pal4Hidden)
        buttons_[kPal4Button]->hide();
}

void ColorPage::refresh()
{
    // colorChoice may change the colour to suit the file type, and the page writes that back so
    // the getters and the compression page see it too; for example, a bitmap set to 16 greys
    // becomes 256 colours.
    ColorChoice choice = colorChoice(state_.fileType, state_.color, state_.colorDisabled, state_.pal4Hidden,
                                     state_.readOnly);
    state_.color = choice.color;
    for (int i = 0; i < kColorButtons; ++i)
        buttons_[size_t(i)]->setEnabled(choice.enabled[size_t(i)]);
    const int selected = colorButton(choice.color);
    if (selected >= 0) {
        buttons_[size_t(selected)]->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

// ---------------------------------------------------------------------------------------------

SizePage::SizePage(SheetState& state, QWidget* parent) : SheetPage(state, parent)
{
    auto* form = new QFormLayout(this);
    size_ = combo("cboSize", this);
    // The size list follows kSizes and ends with the custom entry, so the list index equals the
    // PageSize value.
    for (const NamedSize& named : kSizes)
        size_->addItem(QString::fromUtf8(named.name));
    size_->addItem(QStringLiteral("Benutzerdefiniert"));
    width_ = edit("txtWidth", this);
    height_ = edit("txtHeight", this);
    unitList_ = combo("cboUnit", this);
    // Entries are added in the enum's order, which lets the activated handler convert an index to
    // Unit directly.
    for (Unit u : {Unit::Inch, Unit::Millimeter, Unit::Pixel})
        unitList_->addItem(unitName(u));
    annot_ = new QLabel(this);
    annot_->setObjectName(QStringLiteral("lblAnnot"));
    annot_->hide();
    addRow(form, QStringLiteral("&Größe:"), size_);
    addRow(form, QStringLiteral("&Breite:"), width_);
    addRow(form, QStringLiteral("&Höhe:"), height_);
    addRow(form, QStringLiteral("&Einheit:"), unitList_);
    form->addRow(annot_);
    for (QLineEdit* field : {width_, height_})
        filterKeys(field, [this] { return unit_ != Unit::Pixel; });

    connect(size_, &QComboBox::activated, this, [this](int index) {
        state_.sizeType = int16_t(index);
        // Choosing custom keeps the current inches, so the fields start from the last size and
        // become editable.
        if (index >= 0 && index < int(kSizes.size())) {
            state_.widthInches = kSizes[size_t(index)].width;
            state_.heightInches = kSizes[size_t(index)].height;
        }
        showFields();
    });
    connect(unitList_, &QComboBox::activated, this, [this](int index) {
        unit_ = Unit(index);
        showFields();
    });
    // Edits are stored as inches at each keystroke, so a later change of unit or resolution
    // redisplays the same physical size.
    connect(width_, &QLineEdit::textEdited, this, [this] { edited(width_, state_.widthInches, true); });
    connect(height_, &QLineEdit::textEdited, this, [this] { edited(height_, state_.heightInches, false); });
}

void SizePage::start()
{
    decimalPoint_ = localeDecimalPoint();
    // The unit is the one remembered from the last page left through leave; otherwise it comes
    // from the locale: millimetres for metric, inches for US, pixels for anything else.
    unit_ = startUnit(QLocale::system());
    unitList_->setCurrentIndex(int(unit_));
    // The named size is looked up from the inches, so a size given in pixels that converts to 8.27
    // x 11.69 inches selects A4; anything else is custom.
    state_.sizeType = matchSize(state_.widthInches, state_.heightInches);
    size_->setCurrentIndex(state_.sizeType);
    if (state_.annotShown) {
        annot_->setText(state_.annotated ? QStringLiteral("Annotated:   Yes") : QStringLiteral("Annotated:   No"));
        annot_->show();
    }
    size_->setEnabled(!state_.readOnly);
    unitList_->setEnabled(!state_.readOnly);
}

void SizePage::refresh()
{
    showFields();
}

void SizePage::showFields()
{
    // Named sizes show a unit suffix and cannot be typed over; custom sizes show the bare number,
    // so the user's edit can be parsed.
    const bool named = state_.sizeType != kCustomSize;
    width_->setText(formatLength(state_.widthInches, unit_, state_.xDpi(), named, decimalPoint_));
    height_->setText(formatLength(state_.heightInches, unit_, state_.yDpi(), named, decimalPoint_));
    width_->setReadOnly(named || state_.readOnly);
    height_->setReadOnly(named || state_.readOnly);
}

void SizePage::edited(QLineEdit* field, double& inches, bool horizontal)
{
    // What cannot be read as a number is no size at all; leaving the page then says so.
    inches = parseLength(field->text(), unit_, horizontal ? state_.xDpi() : state_.yDpi(), decimalPoint_)
                 .value_or(0.0);
}

bool SizePage::leave()
{
    // The unit is remembered before the checks, so even a refused leave decides the unit the next
    // sheet starts in.
    rememberUnit(unit_);
    // Both sides are checked in pixels at the current resolution; for example, 8.5 inches at 100
    // dpi is 850 and passes, while an unreadable entry stored as 0 inches gives 0 pixels and is
    // refused.
    if (auto problem = sizeProblem(toPixels(state_.widthInches, state_.xDpi()), unit_)) {
        warn(*problem, state_.caption);
        width_->setFocus();
        return false;
    }
    if (auto problem = sizeProblem(toPixels(state_.heightInches, state_.yDpi()), unit_)) {
        warn(*problem, state_.caption);
        height_->setFocus();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

ResolutionPage::ResolutionPage(SheetState& state, QWidget* parent) : SheetPage(state, parent)
{
    auto* form = new QFormLayout(this);
    list_ = combo("cboResolution", this);
    // The list follows kResolutionPresets, and the entry after them is custom.
    for (int32_t dpi : kResolutionPresets)
        list_->addItem(QStringLiteral("%1 x %1 dpi").arg(dpi));
    list_->addItem(QStringLiteral("Benutzerdefiniert"));
    x_ = edit("txtX", this);
    y_ = edit("txtY", this);
    // Four characters and the digit-only filter keep the fields to whole numbers below 10000; the
    // allowed range itself is checked on leave.
    x_->setMaxLength(4);
    y_->setMaxLength(4);
    addRow(form, QStringLiteral("&Auflösung:"), list_);
    addRow(form, QStringLiteral("&X:"), x_);
    addRow(form, QStringLiteral("&Y:"), y_);
    for (QLineEdit* field : {x_, y_})
        filterKeys(field, [] { return false; });

    connect(list_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(kResolutionPresets.size()))
            state_.xRes = state_.yRes = kResolutionPresets[size_t(index)];
        changed_ = true;
        showFields();
    });
    connect(x_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // toInt gives 0 for an empty or unreadable field.
        state_.xRes = text.toInt();
        changed_ = true;
    });
    connect(y_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.yRes = text.toInt();
        changed_ = true;
    });
}

void ResolutionPage::start()
{
    // The preset is found from the stored values; without a match the custom entry is current and
    // the fields can be edited.
    list_->setCurrentIndex(resolutionPreset(state_.xRes, state_.yRes));
    list_->setEnabled(!state_.readOnly);
    showFields();
}

void ResolutionPage::showFields()
{
    x_->setText(QString::number(state_.xRes));
    y_->setText(QString::number(state_.yRes));
    const bool editable = !state_.readOnly && list_->currentIndex() == kCustomResolution;
    x_->setReadOnly(!editable);
    y_->setReadOnly(!editable);
}

bool ResolutionPage::leave()
{
    // Unless the user changed something on this page, the given defaults pass unchecked.
    if (!changed_)
        return true;
    if (auto problem = resolutionProblem(state_.xRes)) {
        warn(*problem);
        x_->setFocus();
        return false;
    }
    if (auto problem = resolutionProblem(state_.yRes)) {
        warn(*problem);
        y_->setFocus();
        return false;
    }
    // A new resolution can turn a stored size into 0 pixels; for example, 0.004 inches at 100 dpi
    // rounds to 0. This is checked only when the sheet has a size page.
    if (state_.hasSizePage
        && (toPixels(state_.widthInches, state_.xRes) == 0 || toPixels(state_.heightInches, state_.yRes) == 0)) {
        warn(resolutionSizeMessage());
        list_->setFocus();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

CompressionPage::CompressionPage(SheetState& state, QWidget* parent) : SheetPage(state, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    list_ = combo("cboCompression", this);
    // The list is filled when the page is shown; the sheet is sized before that, so the list
    // asks for the room of its longest entry from the start.
    int longest = 0;
    for (int16_t type : {comp::None, comp::Group3Fax, comp::Group3Huffman, comp::PackBits, comp::Group4, comp::Jpeg, comp::Lzw})
        longest = std::max(longest, int(compressionName(type).size()));
    list_->setMinimumContentsLength(longest);
    list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* label = new QLabel(QStringLiteral("&Komprimierung:"), this);
    label->setBuddy(list_);
    top->addRow(label, list_);
    layout->addLayout(top);

    auto* options = new QGroupBox(QStringLiteral("Optionen"), this);
    auto* form = new QFormLayout(options);
    reversed_ = new QCheckBox(QStringLiteral("&Umgekehrte Bitfolge"), options);
    reversed_->setObjectName(QStringLiteral("chkReversed"));
    form->addRow(reversed_);
    jpegResolution_ = combo("cboJpegRes", options);
    jpegCompression_ = combo("cboJpegComp", options);
    for (QComboBox* box : {jpegResolution_, jpegCompression_})
        box->addItems({QStringLiteral("Hoch"), QStringLiteral("Mittel"), QStringLiteral("Niedrig")});
    addRow(form, QStringLiteral("&JPEG-Auflösung:"), jpegResolution_);
    addRow(form, QStringLiteral("J&PEG-Komprimierung:"), jpegCompression_);
    layout->addWidget(options);
    layout->addStretch();

    connect(list_, &QComboBox::activated, this, [this](int index) {
        // Each entry carries its type as item data, so the stored type does not depend on the
        // list's changing order.
        state_.compType = int16_t(list_->itemData(index).toInt());
        // The user's own choice counts as options given for this colour, so it is kept.
        state_.optionsColor = state_.reportedColor();
        enableOptions();
    });
    connect(reversed_, &QCheckBox::toggled, this, [this](bool on) { state_.reversed = on; });
    connect(jpegResolution_, &QComboBox::activated, this, [this](int index) { state_.jpegResolution = index; });
    connect(jpegCompression_, &QComboBox::activated, this, [this](int index) { state_.jpegCompression = index; });
}

void CompressionPage::refresh()
{
    // The list is rebuilt on every visit because file type and colour may have changed since.
    // firstFill is true only on the page's first fill, which lets compressionList preset a type
    // when no options were given.
    CompressionList filled = compressionList(state_.fileType, state_.reportedColor(), state_.compType,
                                             !state_.compressionFilled, state_.optionsGiven);
    state_.compressionFilled = true;
    state_.compType = filled.type;
    // Reversed bit order is only ever ticked here, never cleared, so an earlier tick by the user
    // survives.
    if (filled.tickReversed)
        state_.reversed = true;
    // Signals of the list and the check box are blocked while they are refilled and set from the
    // state, so these programmatic changes do not reach the connected handlers.
    QSignalBlocker block(list_);
    list_->clear();
    for (int16_t type : filled.entries)
        list_->addItem(compressionName(type), int(type));
    list_->setCurrentIndex(filled.selected);
    QSignalBlocker blockReversed(reversed_);
    reversed_->setChecked(state_.reversed);
    // A stored index of -1 leaves the JPEG lists without a selection.
    jpegResolution_->setCurrentIndex(state_.jpegResolution);
    jpegCompression_->setCurrentIndex(state_.jpegCompression);
    enableOptions();
}

void CompressionPage::enableOptions()
{
    const bool editable = !state_.readOnly;
    const bool jpeg = state_.compType == comp::Jpeg;
    list_->setEnabled(editable);
    // Reversed bit order applies only to compressed types other than JPEG, and the two JPEG lists
    // apply only to JPEG.
    reversed_->setEnabled(editable && !jpeg && state_.compType != comp::None);
    jpegResolution_->setEnabled(editable && jpeg);
    jpegCompression_->setEnabled(editable && jpeg);
}

} // namespace ambrel::sheet
