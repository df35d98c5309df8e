// "&Anmerkung": the annotation tools, "Anm. &verbergen", "fi&xieren", "Rückgängig", and the tool
// panel's tool buttons, "markierte Anmerkungen löschen", "Graphik einbetten" and "Graphik verknüpfen".
#include "viewer/edit/AnnotationCommands.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgAnnTool.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/Marking.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

namespace viewer {

namespace {

// The stamp's tool number. chooseTool sends it to pickStamp instead of pickTool. It is also the
// last index of buttons_ and the upper end of the right-click loop in eventFilter.
constexpr int16_t kStamp = 10;

// One row per menu entry. kTools lists the rows in number order, so kTools[number] is that tool's
// row; chooseTool depends on this. entry is the action's object name, which checkTool compares
// against. button, label and tip describe the option button and are null for the no-tool row.
struct Tool {
    int16_t number;
    const char* entry;
    const char* caption;
    const char* button;
    const char* label;
    const char* tip;
};

// The tools in menu order; the no-tool entry has no button.
const Tool kTools[] = {
    {0, "mnuNoTool", "&Kein Werkzeug", nullptr, nullptr, nullptr},
    {1, "mnuSelectPointer", "&Zeiger", "zeiger", "Zeiger", "Anmerkung markieren"},
    {2, "mnuFreeHand", "&Freihandlinie", "freihand", "Frei", "Freihandlinie"},
    {3, "mnuHiLight", "Text&marker", "high", "Marker", "Textmarker"},
    {4, "mnuStraightLine", "&Gerade Linie", "linie", "Linie", "Gerade Linie"},
    {5, "mnuHollowRect", "&Rahmen", "rechtoffen", "Rahmen", "Rahmen"},
    {6, "mnuFillRect", "Fl&äche", "rechtvoll", "Fläche", "Fläche"},
    {7, "mnuTypedText", "&Text", "bemerkung", "Text", "Text"},
    {8, "mnuAttachNote", "&Notiz", "notiz", "Notiz", "Notiz"},
    {9, "mnuTextFromFile", "Te&xt aus Datei", "dtext", "Datei", "Text aus Datei"},
    {kStamp, "mnuStamp", "Stem&pel", "stempel", "Stempel", "Stempel"},
};

// The only answer "Aus&wählen" and "&Ziehen" give.
const QString kNotAvailable = QStringLiteral("Funktion noch nicht verfügbar");
// Handed to the admin's file dialog only while placePicture asks for a picture. It is reset to an
// empty filter afterwards on both the success and the failure path.
const QString kPictureFilter = QStringLiteral(
    "Bilddateien (*.bmp;*.png;*.jpg;*.tif;*.gif)|*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.gif|");

// The button is owned by parent and named so the panel can be searched for it. The caller adds it
// to the panel and connects it.
QToolButton* panelButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

} // namespace

AnnotationCommands::AnnotationCommands(frmSample* window) : QObject(window), w_(window)
{
    imaging::ImgEdit* viewer = w_->viewer();
    // The companion is owned by the viewer as its Qt child. No pointer to it is kept: placePicture
    // finds it again through findChild.
    new imaging::ImgAnnTool(viewer);

    auto* menu = new QMenu(QStringLiteral("&Anmerkung"), w_);
    menu->setObjectName(QStringLiteral("mnuAnnotation"));
    QWidget* frame = w_->panel().mark()->parentWidget();
    for (const Tool& t : kTools) {
        QAction* a = menu->addAction(QString::fromUtf8(t.caption));
        a->setObjectName(QString::fromLatin1(t.entry));
        a->setCheckable(true);
        // Copied so that each lambda holds its own tool number, not a reference into the loop.
        const int16_t number = t.number;
        // Row 0 clears the tool. Every other row chooses its tool by number.
        connect(a, &QAction::triggered, this, [this, number] { number ? chooseTool(number) : noTool(); });
        if (!t.button)
            continue;
        // An option button beside hand and mark, so that the three kinds exclude each other.
        auto* b = new QRadioButton(QString::fromUtf8(t.label), frame);
        b->setObjectName(QString::fromLatin1(t.button));
        b->setToolTip(QString::fromUtf8(t.tip));
        b->installEventFilter(this);
        connect(b, &QRadioButton::clicked, this, [this, number] { chooseTool(number); });
        // Indexed by tool number. Slot 0 stays null because the no-tool row has no button.
        buttons_[number] = b;
        w_->panel().addControl(2, b);
    }
    menu->addSeparator();
    QAction* hide = menu->addAction(QStringLiteral("Anm. &verbergen"));
    hide->setObjectName(QStringLiteral("mnuHideAnnotation"));
    hide->setCheckable(true);
    // Qt has already flipped the check when triggered runs, so it is flipped back. hideOrShow then
    // sees the state from before the click. For example, clicking an unchecked entry: Qt checks
    // it, the lambda unchecks it, hideOrShow hides the annotations and checks it again.
    connect(hide, &QAction::triggered, this, [this, hide] {
        hide->setChecked(!hide->isChecked()); // the command itself sets the check
        hideOrShow();
    });
    QAction* burn = menu->addAction(QStringLiteral("Alle sichtbaren Anm. fi&xieren"));
    burn->setObjectName(QStringLiteral("mnuBurnIn"));
    connect(burn, &QAction::triggered, this, [this] { burnIn(false); });
    QAction* burnSel = menu->addAction(QStringLiteral("Alle &markierten Anm. fixieren"));
    burnSel->setObjectName(QStringLiteral("mnuBurnInSel"));
    connect(burnSel, &QAction::triggered, this, [this] { burnIn(true); });
    menu->addSeparator();
    QAction* undoEntry = menu->addAction(QStringLiteral("Rückgängig"));
    undoEntry->setObjectName(QStringLiteral("mnuUndo"));
    undoEntry->setShortcut(QKeySequence::Undo);
    connect(undoEntry, &QAction::triggered, this, [this] { undo(); });
    QAction* select = menu->addAction(QStringLiteral("Aus&wählen"));
    select->setObjectName(QStringLiteral("mnuSelect"));
    QAction* drag = menu->addAction(QStringLiteral("&Ziehen"));
    drag->setObjectName(QStringLiteral("mnuDrag"));
    for (QAction* a : {select, drag})
        connect(a, &QAction::triggered, this, [this] {
            prompt::current().message(w_, kNotAvailable, prompt::Buttons::Ok, prompt::Icon::None);
        });
    menu->addSeparator();
    QAction* palette = menu->addAction(QStringLiteral("Werkzeug&palette"));
    palette->setObjectName(QStringLiteral("mnuToolPalette"));
    palette->setCheckable(true);
    connect(palette, &QAction::triggered, this, [this](bool on) { toolPalette(on); });
    w_->insertMenu(menu, QStringLiteral("mnuHelp"));

    loesch = panelButton(frame, "loesch", QStringLiteral("Löschen"), QStringLiteral("markierte Anmerkungen löschen"));
    loesch->setIcon(w_->style()->standardIcon(QStyle::SP_TrashIcon));
    // Delete stays off until chooseTool(1) turns it on, or until annotationMarked finds the
    // pointer was the last tool the viewer reported.
    loesch->setEnabled(false);
    auto* embed = panelButton(frame, "bildein", QStringLiteral("Einbetten"), QStringLiteral("Graphik einbetten"));
    auto* link = panelButton(frame, "bildref", QStringLiteral("Verknüpfen"), QStringLiteral("Graphik verknüpfen"));
    for (QToolButton* b : {loesch, embed, link})
        w_->panel().addControl(2, b);
    // All tool options and both picture buttons start disabled, as does the whole menu below.
    // buttons_[0] is null, so it is not in this list.
    for (QWidget* b : std::initializer_list<QWidget*>{embed, link, buttons_[1], buttons_[2], buttons_[3], buttons_[4],
                                                      buttons_[5], buttons_[6], buttons_[7], buttons_[8], buttons_[9],
                                                      buttons_[kStamp]})
        b->setEnabled(false);
    menu->menuAction()->setEnabled(false);
    connect(loesch, &QToolButton::clicked, this, [this] { deleteMarked(); });
    connect(embed, &QToolButton::clicked, this, [this] { placePicture(true); });
    connect(link, &QToolButton::clicked, this, [this] { placePicture(false); });

    // toolReported stores the tool number on loesch. annotationMarked reads it back later.
    connect(viewer, &imaging::ImgEdit::toolReported, this, &AnnotationCommands::toolReported);
    connect(viewer, &imaging::ImgEdit::annotationMarked, this, &AnnotationCommands::annotationMarked);
    // Keeps the palette entry's check in step when the viewer's palette is closed by other means.
    connect(viewer, &imaging::ImgEdit::toolPaletteClosed, this,
            [this] { w_->action(QStringLiteral("mnuToolPalette"))->setChecked(false); });
}

// Installed only on the tool option buttons. The loop starts at 2, so the pointer's right click
// falls through to the default handling. Tool t opens properties dialog t-1: for example,
// Freihandlinie (2) opens 1 and the stamp (10) opens 9. Returning true swallows the press, so the
// button itself never receives it.
bool AnnotationCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A right mouse button on a tool's button opens that tool's properties.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        for (int16_t t = 2; t <= kStamp; ++t) {
            if (watched == buttons_[t]) {
                try {
                    w_->viewer()->toolDialog(int16_t(t - 1));
                } catch (const imaging::ImageError&) {
                    // Cancel keeps the properties as they were.
                }
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// Checks only the tool action whose object name equals entry and unchecks all the other tool
// actions. A tool action the window cannot find is skipped.
void AnnotationCommands::checkTool(const QString& entry)
{
    for (const Tool& t : kTools)
        if (QAction* a = w_->action(QString::fromLatin1(t.entry)))
            a->setChecked(a->objectName() == entry);
}

// tool must be 1 to 10. buttons_[0] is null, and kTools[tool] only matches because rows are in
// number order. If the viewer refuses the tool, the method returns before any button or menu check
// changes, so the panel keeps showing the previous tool.
void AnnotationCommands::chooseTool(int16_t tool)
{
    imaging::ImgEdit* viewer = w_->viewer();
    try {
        if (tool == kStamp)
            viewer->pickStamp();
        else
            viewer->pickTool(tool);
    } catch (const imaging::ImageError&) {
        return;
    }
    // setChecked emits no clicked signal, so this does not call chooseTool again. Being a sibling
    // of hand and mark, this button unchecks them.
    buttons_[tool]->setChecked(true);
    checkTool(QString::fromLatin1(kTools[tool].entry));
    if (tool == 1) {
        // The tag "1" is what annotationMarked tests for. Choosing the pointer therefore allows
        // deletion both now and on later marks.
        loesch->setProperty("tag", QStringLiteral("1"));
        loesch->setEnabled(true);
    }
}

void AnnotationCommands::noTool()
{
    imaging::ImgEdit* viewer = w_->viewer();
    viewer->pickTool(0);
    // The pointer shape is set directly because no tool is active.
    viewer->setPointerShape(10);
    checkTool(QStringLiteral("mnuNoTool"));
    // Setting an option that is set already runs nothing: hand and this command do not call each
    // other without end.
    if (!w_->panel().mark()->isChecked()) {
        const bool wasSet = w_->panel().hand()->isChecked();
        w_->panel().hand()->setChecked(true);
        if (!wasSet)
            w_->marking().handMode();
    }
}

void AnnotationCommands::toolReported(int16_t tool)
{
    // Kept as text: for example, tool 3 becomes "3", and a later mark then leaves delete disabled.
    loesch->setProperty("tag", QString::number(tool));
}

void AnnotationCommands::annotationMarked()
{
    // An unset tag reads as 0 and so disables delete, as does any tool other than the pointer.
    loesch->setEnabled(loesch->property("tag").toString().toInt() == 1);
}

void AnnotationCommands::deleteMarked()
{
    w_->viewer()->deleteMarkedAnnotations();
    // Once the marked annotations are gone nothing is marked, so delete waits for the next mark.
    loesch->setEnabled(false);
}

void AnnotationCommands::hideOrShow()
{
    QAction* entry = w_->action(QStringLiteral("mnuHideAnnotation"));
    imaging::ImgEdit* viewer = w_->viewer();
    // A checked entry means the annotations are hidden. Each call flips both the view and the
    // check.
    if (entry->isChecked()) {
        viewer->showAnnotations();
        viewer->repaint();
        entry->setChecked(false);
    } else {
        viewer->hideAnnotations();
        viewer->repaint();
        entry->setChecked(true);
    }
}

void AnnotationCommands::burnIn(bool onlyMarked)
{
    try {
        // If the viewer cannot fix the annotations, the error is shown and the book is not saved.
        // On success the book is saved straight away.
        w_->viewer()->burnAnnotations(onlyMarked ? 2 : 1, 2);
    } catch (const imaging::ImageError& e) {
        w_->showFailure(e.description(), e.status());
        return;
    }
    w_->saving().save();
}

void AnnotationCommands::placePicture(bool embed)
{
    imaging::ImgAdmin* admin = w_->admin();
    imaging::ImgEdit* viewer = w_->viewer();
    auto* companion = viewer->findChild<imaging::ImgAnnTool*>();
    // The same type number goes to both the companion and the viewer, just as the path does below.
    const int16_t type = embed ? 5 : 6;
    try {
        admin->setAdminFilter(kPictureFilter);
        admin->fileDialog(0, w_);
    } catch (const imaging::ImageError& e) {
        admin->setAdminFilter(QString());
        // A cancelled dialog ends the command silently. Every other failure is reported together
        // with the admin's status.
        if (e.number() != imaging::kCancelNumber)
            prompt::current().message(w_, imaging::failureMessage(e.description(), admin->adminStatus()),
                                      prompt::Buttons::Ok, prompt::Icon::Critical);
        return;
    }
    admin->setAdminFilter(QString());
    // A picture file is no book: the control's check of it as an image file is beside the point.
    const QString path = admin->adminFile();
    companion->setAnnToolImage(path);
    viewer->setAnnotationImage(path);
    companion->setAnnToolType(type);
    viewer->setAnnotationType(type);
    try {
        // The picture is placed at fixed coordinates. A failure is reported, but the image and
        // type already set stay set.
        companion->annToolPlace(10, 10, 100, 100);
    } catch (const imaging::ImageError& e) {
        w_->showFailure(e.description(), e.status());
    }
}

void AnnotationCommands::undo()
{
    try {
        w_->viewer()->undoLast();
    } catch (const imaging::ImageError& e) {
        // Only error 5 gets a readable sentence. Any other error shows its number after the
        // marker: for example, error 7 reads "Pos.9 7".
        const QString text = e.number() == 5 ? QStringLiteral("Die Operation kann nicht rückgängig gemacht werden")
                                             : QStringLiteral("Pos.9 ") + QString::number(e.number());
        prompt::current().message(w_, text, prompt::Buttons::Ok, prompt::Icon::None);
    }
}

void AnnotationCommands::toolPalette(bool show)
{
    // The palette entry's check is the argument, so the menu and the palette stay in step.
    if (show)
        w_->viewer()->showToolPalette();
    else
        w_->viewer()->hideToolPalette();
}

} // namespace viewer
