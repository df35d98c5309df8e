/*
 * Builds a modal dialog that edits a private copy of an engine job record and writes it back only
 * on "OK". Option check boxes, orientation radio buttons and the character grid all write straight
 * into `copy_.ProcessOptions` through pointers, references or lambdas, so the dialog shows
 * whatever the copy holds. The class boxes and the grid share the `DisableCharacter` array: a grid
 * right-click or a class click changes entries, then `refreshClasses` recomputes the class boxes
 * from the array. Languages live only in the list widget and are read back through `languages()`.
 */
#include "ocr/frmProcessOptions.h"
#include "ocr/Cp1252.h"
#include "ocr/LanguageChoice.h"
#include "platform/ocrengine/RecognitionLanguages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace ocr {
namespace {

// Codes the engine never tells apart from others, or that are no printable characters: they
// cannot be switched off.
const QString kNotInGrid = QStringLiteral(
    ",32,96,127,129,130,131,132,133,136,137,139,141,143,144,145,146,147,148,150,151,152,153,155,157,160,166,"
    "168,170,173,178,179,180,185,186,");

// With these cells, `sizeHint` is 32*18+1 = 577 by 7*22+1 = 155 pixels; the extra pixel leaves
// room for the closing grid line at x = 576 and y = 154.
constexpr int kCellWidth = 18;
constexpr int kCellHeight = 22;
constexpr int16_t kTrue = TOCRTRUE;

// Maps a flag onto the engine's two 16-bit truth values, so every entry written by this dialog
// holds exactly `TOCRTRUE` or `TOCRFALSE`.
int16_t boolean(bool on)
{
    return on ? kTrue : TOCRFALSE;
}

} // namespace

// A click on a grey or cleared box ticks it and a click on a ticked box clears it, so a user click
// never produces grey; grey only comes from `refreshClasses`.
void ClassBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// `disabled` points into the dialog's copy and is only read here. The fixed size makes `cellWidth`
// and `cellHeight` come out as 18 and 22.
CharacterGrid::CharacterGrid(const int16_t* disabled, QWidget* parent) : QWidget(parent), disabled_(disabled)
{
    setObjectName(QStringLiteral("picCharacters"));
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("Left click to see the character and right click to toggle disable"));
}

QSize CharacterGrid::sizeHint() const
{
    return QSize(kColumns * kCellWidth + 1, kRows * kCellHeight + 1);
}

// Derived from the real width so painting and hit tests agree: (577-1)/32 = 18.
int CharacterGrid::cellWidth() const
{
    return int(std::lround((width() - 1) / double(kColumns)));
}

int CharacterGrid::cellHeight() const
{
    return int(std::lround((height() - 1) / double(kRows)));
}

// Pixels on a multiple of the cell size lie on a grid line and give -1. For example, (40,30) gives
// 40%18 = 4 and 30%22 = 8, so column 2, row 1, cell 34, code 66. Cell 0 (code 32) always gives -1
// because `codeOf` rejects it.
int CharacterGrid::cellAt(QPoint p) const
{
    int cw = cellWidth(), ch = cellHeight();
    if (cw <= 0 || ch <= 0 || p.x() < 0 || p.y() < 0)
        return -1;
    if (p.x() % cw == 0 || p.y() % ch == 0)
        return -1;
    int column = p.x() / cw, row = p.y() / ch;
    if (column >= kColumns || row >= kRows)
        return -1;
    int cell = row * kColumns + column;
    return frmProcessOptions::codeOf(cell) < 0 ? -1 : cell;
}

// Cell n covers code n+32, so cell 223 is code 255, the last one.
QRect CharacterGrid::cellRect(int cell) const
{
    int cw = cellWidth(), ch = cellHeight();
    return QRect((cell % kColumns) * cw, (cell / kColumns) * ch, cw, ch);
}

// Draws 33 vertical and 8 horizontal lines at the cell edges. Characters outside the grid are
// drawn grey and never crossed, whatever their array entry holds.
void CharacterGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    int cw = cellWidth(), ch = cellHeight();
    p.setPen(QColor(160, 160, 160));
    for (int c = 0; c <= kColumns; ++c)
        p.drawLine(c * cw, 0, c * cw, kRows * ch);
    for (int r = 0; r <= kRows; ++r)
        p.drawLine(0, r * ch, kColumns * cw, r * ch);
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        int code = cell + 32;
        QRect r = cellRect(cell);
        bool grid = frmProcessOptions::isGridCharacter(code);
        p.setPen(grid ? Qt::black : QColor(170, 170, 170));
        p.drawText(r, Qt::AlignCenter, QString(fromCp1252(uint8_t(code))));
        if (grid && disabled_[code]) {
            p.setPen(QPen(QColor(255, 0, 0), 1));
            QRect in = r.adjusted(2, 2, -2, -2);
            p.drawLine(in.topLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomLeft());
        }
    }
}

// Presses on lines or on non-grid cells emit nothing, but every release emits `released`, so the
// preview is hidden on any release.
void CharacterGrid::mousePressEvent(QMouseEvent* event)
{
    int cell = cellAt(event->position().toPoint());
    if (cell >= 0)
        emit pressed(event->button(), cell);
}

void CharacterGrid::mouseReleaseEvent(QMouseEvent*)
{
    emit released();
}

// The list is wrapped in commas and searched for ",code,", so 32 does not match inside 132. For
// example, 133 finds ",133," and is rejected, while 134 is accepted. Code 32 already fails the
// lower bound.
bool frmProcessOptions::isGridCharacter(int code)
{
    return code > 32 && code < 256 && !kNotInGrid.contains(u',' + QString::number(code) + u',');
}

int frmProcessOptions::cellOf(int code)
{
    return isGridCharacter(code) ? code - 32 : -1;
}

// Rejects cells outside 0..223 and cells whose code is excluded, so the result is either -1 or a
// grid character.
int frmProcessOptions::codeOf(int cell)
{
    if (cell < 0 || cell >= CharacterGrid::kColumns * CharacterGrid::kRows)
        return -1;
    return isGridCharacter(cell + 32) ? cell + 32 : -1;
}

// `copy_` starts as a copy of `working`; all editing goes to the copy, and `working_` is written
// only by "OK".
frmProcessOptions::frmProcessOptions(TOCRJOBINFO& working, QWidget* parent)
    : QDialog(parent), working_(working), copy_(working)
{
    setObjectName(QStringLiteral("frmProcessOptions"));
    setWindowTitle(QStringLiteral("Verarbeitungsoptionen"));
    setModal(true);
    // `o` refers into `copy_`, which lives as long as the dialog, so the field pointers and the
    // reference captured below stay valid for every connected lambda.
    TOCRPROCESSOPTIONS& o = copy_.ProcessOptions;

    // The option check boxes: ticked means the step is applied; fields ending in Off hold the inverse.
    struct Option {
        QCheckBox** box;
        const char* name;
        const char* caption;
        const char* tip;
        int16_t* field;
        bool inverse;
        bool factory;
    };
    const Option options[] = {
        {&chkInvertWholePage, "chkInvertWholePage", "Seite &Invertieren", "Invert whole page  before processing",
         &o.InvertWholePage, false, false},
        {&chkDeskew, "chkDeskew", "&Geraderichten", "Deskew the page before processing", &o.DeskewOff, true, true},
        {&chkNoiseRemove, "chkNoiseRemove", "&Rauschunterdrückung", "Remove noise before processing",
         &o.NoiseRemoveOff, true, true},
        {&chkLineRemove, "chkLineRemove", "&Leerzeilen entfernen", "Remove lines and underlines before processing",
         &o.LineRemoveOff, true, true},
        {&chkDeshade, "chkDeshade", "Schatten entfernen", "Remove shading before processing", &o.DeshadeOff, true,
         true},
        {&chkInvert, "chkInvert", "&Zonen invertieren", "Invert individual zones (as required) before processing",
         &o.InvertOff, true, true},
        {&chkSectioning, "chkSectioning", "Seite &aufteilen", "Section page into \"read order\"", &o.SectioningOn,
         false, false},
        {&chkMergeBreak, "chkMergeBreak", "&Verbinde/Trenne Zeichen",
         "Merge broken characters and break joined characters", &o.MergeBreakOff, true, true},
        {&chkLineReject, "chkLineReject", "&Unsinnige Zeilen löschen", "Reject lines of rubbish after processing",
         &o.LineRejectOff, true, true},
        {&chkCharacterReject, "chkCharacterReject", "Unsinnige Zeichen &löschen",
         "Reject poorly recognised characters after processing", &o.CharacterRejectOff, true, true},
        {&chkLex, "chkLex", "Le&xikon verwenden", "Use lexicon to improve character recognition", &o.LexOff, true,
         true},
    };
    auto* optionBox = new QGroupBox(this);
    auto* optionColumn = new QVBoxLayout(optionBox);
    QVector<std::pair<QCheckBox*, bool>> factory;
    for (const Option& opt : options) {
        auto* box = new QCheckBox(QString::fromUtf8(opt.caption), optionBox);
        box->setObjectName(QString::fromLatin1(opt.name));
        box->setToolTip(QString::fromUtf8(opt.tip));
        optionColumn->addWidget(box);
        *opt.box = box;
        factory.push_back({box, opt.factory});
        int16_t* field = opt.field;
        bool inverse = opt.inverse;
        // For chkDeskew (inverse), a tick writes `boolean(true != true)`, so `DeskewOff` becomes
        // `TOCRFALSE`.
        connect(box, &QCheckBox::toggled, this, [field, inverse](bool ticked) { *field = boolean(ticked != inverse); });
        // The box is connected before it is set. A box ticked here therefore writes back the value
        // it was read from, normalised to `TOCRTRUE` or `TOCRFALSE`; a box left unticked emits no
        // signal.
        box->setChecked((*field != 0) != inverse);
    }

    auto* orientBox = new QGroupBox(QStringLiteral("&Orientierung"), this);
    orientBox->setToolTip(QStringLiteral("Rotate the image before processing"));
    auto* orientColumn = new QVBoxLayout(orientBox);
    const struct {
        const char* caption;
        const char* tip;
        uint8_t tag;
    } rotations[] = {
        {"&Automatisch", "Detect and rotate automaticallly", TOCRORIENT_AUTO},
        {"&Nicht drehen", "Never rotate", TOCRORIENT_OFF},
        {"Drehen +&90°", "Rotate the image 90° before processing", TOCRORIENT_90},
        {"Drehen +&180°", "Rotate the image 180° before processing", TOCRORIENT_180},
        {"Drehen +&270°", "Rotate the image 270° before processing", TOCRORIENT_270},
    };
    for (const auto& r : rotations) {
        auto* b = new QRadioButton(QString::fromUtf8(r.caption), orientBox);
        // Named from the list size before the append, so the buttons become optRotate0 to
        // optRotate4 in table order.
        b->setObjectName(QStringLiteral("optRotate%1").arg(optRotate.size()));
        b->setToolTip(QString::fromUtf8(r.tip));
        uint8_t tag = r.tag;
        // Only the button being switched on writes. The button losing its check also emits
        // `toggled`, but with false, and must not overwrite the tag.
        connect(b, &QRadioButton::toggled, this, [&o, tag](bool on) {
            if (on)
                o.Orientation = tag;
        });
        orientColumn->addWidget(b);
        optRotate << b;
        // If the stored orientation matches none of the tags, no button starts checked.
        if (o.Orientation == tag)
            b->setChecked(true);
    }
    orientColumn->addStretch(1);

    auto* classBox = new QGroupBox(this);
    auto* classColumn = new QVBoxLayout(classBox);
    const struct {
        ClassBox** box;
        const char* name;
        const char* caption;
        const char* tip;
        // Ranges may include codes outside the grid, such as 141 in 138..142 or everything below
        // 33 in 0..255; `setClass` and `classState` skip those codes.
        QVector<Range> ranges;
    } classes[] = {
        {&chkEnableAll, "chkEnableAll", "Alle Zeichen", "Enable all characters", {{0, 255}}},
        {&chkEnableLwcAlpha, "chkEnableLwcAlpha", "Kleinbuchstaben", "Enable lowercase alphabetic characters",
         {{'a', 'z'}}},
        {&chkEnableUpcAlpha, "chkEnableUpcAlpha", "Großbuchstaben", "Enable uppercase alphabetic characters",
         {{'A', 'Z'}}},
        {&chkEnableNumeric, "chkEnableNumeric", "Ziffern", "Enable numeric characters", {{'0', '9'}}},
        {&chkEnableUpcAccent, "chkEnableUpcAccent", "Akzente groß", "Enable uppercase accented characters",
         {{138, 142}, {159, 159}, {192, 214}, {216, 223}}},
        {&chkEnableLwcAccent, "chkEnableLwcAccent", "Akzente klein", "Enable lowercase accented characters",
         {{154, 158}, {224, 246}, {248, 255}}},
    };
    for (const auto& c : classes) {
        auto* box = new ClassBox(QString::fromUtf8(c.caption), classBox);
        box->setObjectName(QString::fromLatin1(c.name));
        box->setToolTip(QString::fromUtf8(c.tip));
        classColumn->addWidget(box);
        *c.box = box;
        classes_.push_back({box, c.ranges});
    }
    classColumn->addStretch(1);
    // Connected only after the loop, because `classes_` may reallocate while entries are pushed.
    // `clicked` comes after `nextCheckState`, so `classClicked` sees the new state.
    for (const ClassEntry& entry : classes_)
        connect(entry.box, &QCheckBox::clicked, this, [this, entry] { classClicked(entry); });

    auto* languageBox = new QGroupBox(QStringLiteral("&Sprachen"), this);
    languageBox->setToolTip(QStringLiteral("Recognition languages; the first ticked is the main one"));
    lstLanguages = new QListWidget(languageBox);
    lstLanguages->setObjectName(QStringLiteral("lstLanguages"));
    lstLanguages->setMaximumHeight(120);
    (new QVBoxLayout(languageBox))->addWidget(lstLanguages);
    // An uninstalled "deu" leaves every language unticked.
    setLanguages({QStringLiteral("deu")});

    auto* gridLabel = new QLabel(QStringLiteral("Erkennbare Zeichen"), this);
    gridLabel->setToolTip(QStringLiteral("Disable characters for recognition"));
    picCharacters = new CharacterGrid(o.DisableCharacter, this);
    connect(picCharacters, &CharacterGrid::pressed, this, &frmProcessOptions::gridPressed);
    connect(picCharacters, &CharacterGrid::released, this, &frmProcessOptions::gridReleased);

    picBigChar = new QLabel(this);
    picBigChar->setObjectName(QStringLiteral("picBigChar"));
    picBigChar->setFixedSize(36, 36);
    picBigChar->setAlignment(Qt::AlignCenter);
    picBigChar->setFrameShape(QFrame::Box);
    picBigChar->setAutoFillBackground(true);
    QPalette pal = picBigChar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    picBigChar->setPalette(pal);
    QFont big = picBigChar->font();
    big.setPixelSize(26);
    picBigChar->setFont(big);
    picBigChar->hide();
    txtCharNo = new QLineEdit(this);
    txtCharNo->setObjectName(QStringLiteral("txtCharNo"));
    txtCharNo->setReadOnly(true);
    txtCharNo->setFixedWidth(48);
    txtCharNo->hide();

    cmdReset = new QPushButton(QStringLiteral("Zurücksetzen"), this);
    cmdReset->setObjectName(QStringLiteral("cmdReset"));
    cmdReset->setToolTip(QStringLiteral("Reset all options to factory defaults"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // `reset` clears the disables and selects "Automatisch". The `factory` ticks then go through
    // `toggled`, which writes the option fields. A box already at its factory state emits nothing,
    // and its field already agrees with it.
    connect(cmdReset, &QPushButton::clicked, this, [this, factory] {
        reset();
        setLanguages({QStringLiteral("deu")});
        for (const auto& [box, ticked] : factory)
            box->setChecked(ticked);
    });
    // Cancel leaves `working_` untouched and `result_` at 0.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        working_ = copy_;
        result_ = 1;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(optionBox);
    top->addWidget(orientBox);
    top->addWidget(classBox);
    top->addWidget(languageBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdReset);
    buttons->addStretch(1);
    buttons->addWidget(txtCharNo);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(gridLabel);
    all->addWidget(picCharacters, 0, Qt::AlignLeft);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);

    // Sets the class boxes from the disables the copy started with; building the boxes did not do
    // this.
    refreshClasses();
}

frmProcessOptions::~frmProcessOptions() = default;

// Example: given fra, deu, fra, xyz with deu, eng, fra installed, the order becomes fra, deu. The
// duplicate and the uninstalled code are dropped, so `ticked` is 2, and eng is appended unticked.
void frmProcessOptions::setLanguages(const QStringList& languages)
{
    const QStringList installed = ocrengine::installedLanguages();
    QStringList order;
    for (const QString& code : languages)
        if (installed.contains(code) && !order.contains(code))
            order << code;
    const qsizetype ticked = order.size();
    for (const QString& code : installed)
        if (!order.contains(code))
            order << code;
    lstLanguages->clear();
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString& code = order[i];
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(languageName(code), code), lstLanguages);
        item->setData(Qt::UserRole, code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(i < ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// The list's order is the setting order, so the first ticked item is the main language.
QStringList frmProcessOptions::languages() const
{
    QStringList ticked;
    for (int i = 0; i < lstLanguages->count(); ++i)
        if (lstLanguages->item(i)->checkState() == Qt::Checked)
            ticked << lstLanguages->item(i)->data(Qt::UserRole).toString();
    return ticked;
}

// Touches only entries whose state differs from `disable`, and stores them normalised.
void frmProcessOptions::setClass(const QVector<Range>& ranges, bool disable)
{
    int16_t* disabled = copy_.ProcessOptions.DisableCharacter;
    for (const Range& r : ranges)
        for (int code = r.first; code <= r.second; ++code)
            if (isGridCharacter(code) && (disabled[code] != 0) != disable)
                disabled[code] = boolean(disable);
    picCharacters->update();
}

// Example: for "Ziffern", all ten digits are grid characters; three disabled gives on = 7 and off
// = 3, so the box shows grey. Ranges with no grid characters count as ticked.
Qt::CheckState frmProcessOptions::classState(const QVector<Range>& ranges) const
{
    const int16_t* disabled = copy_.ProcessOptions.DisableCharacter;
    int on = 0, off = 0;
    for (const Range& r : ranges)
        for (int code = r.first; code <= r.second; ++code)
            if (isGridCharacter(code))
                (disabled[code] ? off : on)++;
    if (off == 0)
        return Qt::Checked;
    return on == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

// `updating_` makes `classClicked` ignore anything fired while the boxes are being set here.
void frmProcessOptions::refreshClasses()
{
    updating_ = true;
    for (const ClassEntry& entry : classes_)
        entry.box->setCheckState(classState(entry.ranges));
    updating_ = false;
}

// A box cleared by the click disables its class and a ticked one enables it. Only a click on "Alle
// Zeichen" re-reads every box from the array.
void frmProcessOptions::classClicked(const ClassEntry& entry)
{
    if (updating_)
        return;
    setClass(entry.ranges, entry.box->checkState() == Qt::Unchecked);
    if (entry.box == chkEnableAll)
        refreshClasses();
}

// Only grid codes act. A left press shows the character enlarged beside its cell: to the right of
// it, vertically centred (top + 11 - 18 for a 22-pixel cell and a 36-pixel label), and pulled left
// so it stays inside the dialog. The cursor stays hidden until release. A right press flips the
// entry and refreshes the class boxes.
void frmProcessOptions::gridPressed(Qt::MouseButton button, int cell)
{
    int code = codeOf(cell);
    if (code < 0)
        return;
    if (button == Qt::LeftButton) {
        QRect r = picCharacters->cellRect(cell);
        QPoint at = picCharacters->mapTo(this, r.topRight() + QPoint(2, -picBigChar->height() / 2 + r.height() / 2));
        at.setX(std::min(at.x(), width() - picBigChar->width()));
        picBigChar->move(at);
        picBigChar->setText(QString(fromCp1252(uint8_t(code))));
        picBigChar->show();
        picBigChar->raise();
        txtCharNo->setText(QString::number(code));
        txtCharNo->show();
        picCharacters->setCursor(Qt::BlankCursor);
    } else if (button == Qt::RightButton) {
        int16_t& entry = copy_.ProcessOptions.DisableCharacter[code];
        entry = boolean(entry == 0);
        picCharacters->update();
        refreshClasses();
    }
}

void frmProcessOptions::gridReleased()
{
    picBigChar->hide();
    txtCharNo->hide();
    picCharacters->unsetCursor();
}

// Clears all 256 entries, including codes outside the grid. The first radio button is
// "Automatisch", so checking it writes `TOCRORIENT_AUTO` through its lambda.
void frmProcessOptions::reset()
{
    for (int16_t& entry : copy_.ProcessOptions.DisableCharacter)
        entry = TOCRFALSE;
    refreshClasses();
    picCharacters->update();
    optRotate.front()->setChecked(true);
}

// Restores the cursor when the dialog hides while a left press still holds it blank.
void frmProcessOptions::hideEvent(QHideEvent* event)
{
    picCharacters->unsetCursor();
    QDialog::hideEvent(event);
}

} // namespace ocr
