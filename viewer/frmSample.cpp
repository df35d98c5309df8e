// The document window's controls, parts and wiring, the routines called by name, and what every
// part asks of the window.
#include "viewer/frmSample.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/picbuf/Picbuf.h"
#include "platform/prompt/AboutDialog.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/BookOnDisk.h"
#include "viewer/BookRecognition.h"
#include "viewer/DocumentFrame.h"
#include "viewer/DocumentMenus.h"
#include "viewer/Layouts.h"
#include "viewer/Marking.h"
#include "viewer/MovePage.h"
#include "viewer/Navigation.h"
#include "viewer/OpenBook.h"
#include "viewer/PageField.h"
#include "viewer/PageInfo.h"
#include "viewer/Recognition.h"
#include "viewer/Saving.h"
#include "viewer/SearchablePdf.h"
#include "viewer/TextExport.h"
#include "viewer/Search.h"
#include "viewer/TextOfPage.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/acquire/Scanning.h"
#include "viewer/acquire/WebImport.h"
#include "viewer/edit/AnnotationCommands.h"
#include "viewer/edit/CutCopyPaste.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/edit/PageMouse.h"
#include "viewer/edit/PageTransforms.h"
#include "viewer/edit/PrintCommands.h"
#include "viewer/input/DesktopInput.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

namespace viewer {

namespace {

// The commands that need an image: disabled when the window starts, enabled by Bild_vorhanden.
constexpr const char* kImageCommands[] = {
    "mnuSaveAs", "mnuSave", "mnuSearchablePdf", "mnuTextExport", "mnuPrint", "mnuEdit", "mnuView", "mnuPage", "mnuZoom", "mnuAnnotation",
    "mnuDeletePage", "Zuschnitt", "mnuTrimPage", "mnuTrimPage180", "seite", "buchseite", "rechts", "links",
    "gross", "klein", "speichern", "druck", "AddScan", "hand", "zeiger", "freihand", "high", "linie",
    "rechtoffen", "rechtvoll", "bemerkung", "notiz", "dtext", "stempel", "bildein", "bildref", "mark",
    "mnuRescan", "mnuAppend", "mnuInsert", "mnuOcrSeite", "mnuOcrBuch", "mnuSuchen", "mnuSeitentext"};
// The paging commands, enabled only for a book of two pages or more.
constexpr const char* kNavigationCommands[] = {"mnuBack", "mnuFirst", "mnuGoTo", "mnuLast",
                                               "mnuNext", "mnuPrevious", "rueck", "vor"};

} // namespace

// The order matters. The controls and the menus come first, because action() goes through menus_
// and is used by the wiring and at 353. The plain parts follow, then Search, then the panel and
// menu wiring. The object parts, which add entries of their own, come after that, and the event
// filters and control wiring come last. The window then starts with every image and paging command
// disabled.
frmSample::frmSample(DocumentFrame& frame) : QWidget(nullptr), frame_(frame)
{
    setObjectName(QStringLiteral("frmSample"));
    // Closing the window does not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    edit_ = new imaging::ImgEdit(this);
    thumbs_ = new imaging::ImgThumbnail(this);
    admin_ = new imaging::ImgAdmin(this);
    picbuf_ = std::make_unique<picbuf::Picbuf>();
    waitLabel_ = new QLabel(QStringLiteral("Bitte warten ..."), this);
    waitLabel_->setObjectName(QStringLiteral("Label1"));
    waitLabel_->setFrameShape(QFrame::Box);
    waitLabel_->setAutoFillBackground(true);
    waitLabel_->setMargin(12);
    waitLabel_->hide();
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setSizeGripEnabled(false);
    panel_ = new ToolPanel(this);
    menus_ = std::make_unique<DocumentMenus>(this, frame_);

    opening_ = std::make_unique<OpenBook>(*this);
    navigation_ = std::make_unique<Navigation>(*this);
    movePage_ = std::make_unique<MovePage>(*this);
    zoom_ = std::make_unique<Zoom>(*this);
    layouts_ = std::make_unique<Layouts>(*this);
    saving_ = std::make_unique<Saving>(*this);
    bookOnDisk_ = std::make_unique<BookOnDisk>(*this);
    marking_ = std::make_unique<Marking>(*this);
    pageEdit_ = std::make_unique<PageEdit>(*this);
    cutCopyPaste_ = std::make_unique<CutCopyPaste>(*this);
    recognition_ = std::make_unique<Recognition>(*this);
    searchablePdf_ = std::make_unique<SearchablePdf>(*this);
    textExport_ = std::make_unique<TextExport>(*this);
    textOfPage_ = std::make_unique<TextOfPage>(*this);
    // Before the first layout: the views leave room for the search bar.
    search_ = new Search(*this);
    wirePanel();
    wireMenus();
    // These bring menu entries and panel controls of their own.
    annotations_ = new AnnotationCommands(this);
    transforms_ = new PageTransforms(this);
    printing_ = new PrintCommands(this);
    imageJoin_ = new ImageJoin(*this);
    webImport_ = new WebImport(*this, *imageJoin_);
    scanning_ = new Scanning(*this);
    bookRecognition_ = new BookRecognition(*this);
    // Search was made at 332, so it exists when BookRecognition's stored text is connected to it.
    connect(bookRecognition_, &BookRecognition::textStored, search_, &Search::takeStored);
    // Paint events of the viewer's viewport, the strip's viewport and the panel go through
    // eventFilter, which passes them to the frame's handover check.
    edit_->viewport()->installEventFilter(this);
    thumbs_->viewport()->installEventFilter(this);
    panel_->installEventFilter(this);
    wireControls();
    // After the corners are recorded: hand scrolling moves the first one on.
    mouse_ = new PageMouse(this);
    // Not stored: the window keeps no pointer to it.
    new DesktopInput(*this);

    // Window start.
    action(QStringLiteral("mnuAktuell"))->setText(QStringLiteral("leer"));
    // With no screen, screenBits keeps its default.
    if (QScreen* s = screen())
        state_.screenBits = int16_t(s->depth());
    // Both groups stay disabled until Bild_vorhanden enables them.
    for (const char* name : kImageCommands)
        enableCommand(name, false);
    for (const char* name : kNavigationCommands)
        enableCommand(name, false);
    resize(900, 700);
}

frmSample::~frmSample()
{
    // The controls are children, deleted after the parts: nothing they signal on their way out
    // may reach a part.
    for (QObject* control : std::initializer_list<QObject*>{edit_, thumbs_})
        control->disconnect(this);
}

// Each lambda reads its part's pointer only when clicked, so parts made after this call, such as
// scanning_, are still reached. Command1 runs appendClip, the same command as mnuAppendClip.
void frmSample::wirePanel()
{
    const ToolPanel& p = *panel_;
    connect(p.speichern(), &QToolButton::clicked, this, [this] { saving_->save(); });
    connect(p.Command1(), &QToolButton::clicked, this, [this] { pageEdit_->appendClip(); });
    connect(p.AddScan(), &QToolButton::clicked, this, [this] { scanning_->addScan(); });
    connect(p.vor(), &QToolButton::clicked, this, [this] { navigation_->nextPage(); });
    connect(p.rueck(), &QToolButton::clicked, this, [this] { navigation_->previousPage(); });
    connect(p.gross(), &QToolButton::clicked, this, [this] { zoom_->zoomIn(); });
    connect(p.klein(), &QToolButton::clicked, this, [this] { zoom_->zoomOut(); });
    connect(p.seite(), &PageField::entered, this, [this] { navigation_->pageFieldEntered(); });
    connect(p.buchseite(), &PageField::entered, this, [this] { navigation_->bookPageFieldEntered(); });
    connect(p.mag(), &PageField::entered, this, [this] { zoom_->typedMagnification(); });
    // Queued so selectAll runs after the focus event has been handled, not while it is still in
    // progress.
    connect(p.mag(), &PageField::focused, this,
            [mag = p.mag()] { QMetaObject::invokeMethod(mag, &QLineEdit::selectAll, Qt::QueuedConnection); });
    connect(p.Voll(), &QRadioButton::clicked, this, [this] { zoom_->fitWhole(); });
    connect(p.Hoch(), &QRadioButton::clicked, this, [this] { zoom_->fitHeight(); });
    connect(p.Breit(), &QRadioButton::clicked, this, [this] { zoom_->fitWidth(); });
    connect(p.einzel(), &QRadioButton::clicked, this, [this] { layouts_->singlePageLayout(); });
    connect(p.Doppel(), &QRadioButton::clicked, this, [this] { layouts_->doublePageLayout(); });
    connect(p.einzeln(), &QRadioButton::clicked, this, [this] { layouts_->viewOnePage(); });
    connect(p.album(), &QRadioButton::clicked, this, [this] { layouts_->viewThumbnails(); });
    connect(p.kombination(), &QRadioButton::clicked, this, [this] { layouts_->viewPageAndThumbnails(); });
    connect(p.hand(), &QRadioButton::clicked, this, [this] { marking_->handMode(); });
    connect(p.mark(), &QRadioButton::clicked, this, [this] { marking_->markMode(); });
}

// on() finds each entry through action() by its object name, so every name used here must exist in
// DocumentMenus for its entry to work.
void frmSample::wireMenus()
{
    auto on = [this](const char* name, auto command) {
        connect(action(QString::fromLatin1(name)), &QAction::triggered, this, command);
    };
    // "&Datei"
    for (int kind = 1; kind <= 7; ++kind)
        connect(action(QStringLiteral("mnuNeu") + QString::number(kind)), &QAction::triggered, this,
                [this, kind] { frame_.newBook(kind); });
    on("mnuOpen", [this] { frame_.open(); });
    on("mnuSave", [this] { saving_->save(); });
    on("mnuSaveAs", [this] { saving_->saveAs(); });
    on("mnuResave", [this] { saving_->resaveAll(); });
    on("mnuMaxComp", [this] { saving_->maxCompression(); });
    on("mnuSearchablePdf", [this] { searchablePdf_->save(); });
    on("mnuTextExport", [this] { textExport_->exportText(); });
    on("mnuQuelle", [this] { scanning_->chooseSource(); });
    on("mnuErfassen", [this] { scanning_->capture(); });
    on("mnuScanPeferences", [this] { scanning_->settings(); });
    on("mnuVerketten", [this] { imageJoin_->verketten(); });
    on("mnuWebsite", [this] { webImport_->website(); });
    // Closes the enclosing widget when the window has a parent, otherwise the window itself;
    // mnuExit instead ends the whole program through the frame.
    on("mnuQuit", [this] {
        if (QWidget* sub = parentWidget())
            sub->close();
        else
            close();
    });
    on("mnuExit", [this] { frame_.exitProgram(); });

    // "&Bearbeiten"
    on("mnuCut", [this] { cutCopyPaste_->cut(); });
    on("mnuCopy", [this] { cutCopyPaste_->copy(); });
    on("mnuCopyPage", [this] { cutCopyPaste_->copyPage(); });
    on("mnuPaste", [this] { cutCopyPaste_->paste(); });

    // "&Ansicht"
    on("mnuOnePage", [this] { layouts_->viewOnePage(); });
    on("mnuThumbnail", [this] { layouts_->viewThumbnails(); });
    on("mnuPageThumbnail", [this] { layouts_->viewPageAndThumbnails(); });
    on("mnuFullScreen", [this] { layouts_->fullScreen(); });
    on("mnuToolbar", [this] { notYetAvailable(); });
    on("mnuOptions", [this] { notYetAvailable(); });

    // "&Seite"
    on("mnuFirst", [this] { navigation_->firstPage(); });
    on("mnuLast", [this] { navigation_->lastPage(); });
    on("mnuNext", [this] { navigation_->nextPage(); });
    on("mnuPrevious", [this] { navigation_->previousPage(); });
    on("mnuBack", [this] { navigation_->backPage(); });
    on("mnuGoTo", [this] { navigation_->goToDialog(); });
    on("mnuPaginierung", [this] { navigation_->paginationOffset(); });
    on("mnuVersetzenAnfang", [this] { movePage_->toStart(); });
    on("mnuVersetzenSeite", [this] { movePage_->toPage(); });
    on("mnuVersetzenEnde", [this] { movePage_->toEnd(); });
    on("mnuInsertFile", [this] { pageEdit_->insertFile(); });
    on("mnuInsertClip", [this] { pageEdit_->insertClip(); });
    on("mnuInsertLeer", [this] { pageEdit_->insertBlank(); });
    on("mnuInsertTwain", [this] { scanning_->insertScan(); });
    on("mnuAppendFile", [this] { pageEdit_->appendFile(); });
    on("mnuAppendClip", [this] { pageEdit_->appendClip(); });
    on("mnuAppendTwain", [this] { scanning_->appendScan(); });
    // The empty path makes replaceFile ask for the source and the page count.
    on("mnuRescanFile", [this] { pageEdit_->replaceFile(QString()); });
    on("mnuRescanClip", [this] { pageEdit_->replaceClip(); });
    on("mnuRescanTwain", [this] { scanning_->rescan(); });
    on("mnuDeletePage", [this] { pageEdit_->deletePage(); });
    on("mnuInfo", [this] { pageInfo(this, *edit_); });

    // "&Vergrößerung"
    on("mnuFitHeight", [this] { zoom_->fitHeight(); });
    on("mnuFitWidth", [this] { zoom_->fitWidth(); });
    on("mnuBestFit", [this] { zoom_->fitWhole(); });
    on("mnuActual", [this] { zoom_->actualSize(); });
    // Builds the entry names from the percentages: "mnu" + "200" gives mnu200, which calls
    // zoomFixed(200).
    for (int percent : {25, 50, 75, 100, 200, 400})
        connect(action(QStringLiteral("mnu") + QString::number(percent)), &QAction::triggered, this,
                [this, percent] { zoom_->zoomFixed(percent); });
    on("mnuZoomIn", [this] { zoom_->zoomIn(); });
    on("mnuZoomOut", [this] { zoom_->zoomOut(); });
    on("mnuZoomToSelection", [this] { zoom_->zoomToSelection(); });

    on("mnuOCR", [this] { recognition_->mnuOCR_Click(); });
    on("mnuOcrSeite", [this] { bookRecognition_->recognisePage(); });
    on("mnuOcrBuch", [this] { bookRecognition_->recogniseBook(); });
    on("mnuSuchen", [this] { search_->open(); });
    on("mnuSeitentext", [this] { textOfPage_->show(); });
    on("mnuHelpAbout", [this] { prompt::showAboutDialog(this); });
}

// A press records the first corner of a marking and a release records the second. A release
// reported with button 2 records no corner.
void frmSample::wireControls()
{
    connect(thumbs_, &imaging::ImgThumbnail::thumbClick, this, [this](int32_t page) { navigation_->thumbnailClicked(page); });
    connect(edit_, &imaging::ImgEdit::mouseDown, this,
            [this](int, int, double x, double y) { marking_->recordCorner(true, x, y); });
    connect(edit_, &imaging::ImgEdit::mouseUp, this, [this](int button, int, double x, double y) {
        if (button != 2)
            marking_->recordCorner(false, x, y);
    });
    connect(edit_, &imaging::ImgEdit::markingMoved, this, [this] { marking_->followMarking(); });
    // Only the size decides: a rectangle of width 0 and height 0 clears the selection flag, and
    // any other size sets it.
    connect(edit_, &imaging::ImgEdit::rectDrawn, this, [this](int32_t, int32_t, int32_t width, int32_t height) {
        marking_->setSelectionFlag(width != 0 || height != 0);
    });
    // Another page or other pixels on view: the viewer has let go of the rectangle.
    connect(edit_, &imaging::ImgEdit::markingDropped, this, [this] { marking_->setSelectionFlag(false); });
}

// These four forward to DocumentMenus, which holds the menus, the recent-file entries and the
// named actions.
QVector<QMenu*> frmSample::menus() const
{
    return menus_->menus();
}

QVector<QAction*> frmSample::recentActions() const
{
    return menus_->recentActions();
}

QAction* frmSample::action(const QString& name) const
{
    return menus_->action(name);
}

void frmSample::insertMenu(QMenu* menu, const QString& beforeName)
{
    menus_->insertMenu(menu, beforeName);
}

void frmSample::oeffnen()
{
    opening_->open();
}

void frmSample::GehZuSeite(const QString& sSeite)
{
    navigation_->GehZuSeite(sSeite);
}

void frmSample::Neustart(int16_t format)
{
    opening_->newBook(format);
}

// Every image command is enabled first. With no file bound it stops there and leaves the paging
// commands as they were. Otherwise, several is true when the book has a page 2. The paging
// commands and the three view radios follow several. For a one-page book, all of them are disabled
// and einzeln is checked. For a longer book, einzeln is checked only when none of the three was
// checked.
void frmSample::Bild_vorhanden()
{
    for (const char* name : kImageCommands)
        enableCommand(name, true);
    // Trimming needs a marked rectangle as well: it follows the selection flag.
    transforms_->enableTrim(state_.marked.selected);
    if (!bookBound())
        return;
    const bool several = edit_->hasPage(2);
    for (const char* name : kNavigationCommands)
        enableCommand(name, several);
    QRadioButton* einzeln = panel_->einzeln();
    for (QRadioButton* b : {einzeln, panel_->kombination(), panel_->album()})
        b->setEnabled(several);
    if (!several || (!einzeln->isChecked() && !panel_->kombination()->isChecked() && !panel_->album()->isChecked()))
        einzeln->setChecked(true);
}

bool frmSample::bookBound() const
{
    return !edit_->fileName().isEmpty();
}

// A menu action of that name takes precedence. A child widget is used only when no action matches,
// and a name matching neither is ignored.
void frmSample::enableCommand(const char* name, bool on)
{
    if (QAction* a = action(QString::fromLatin1(name)))
        a->setEnabled(on);
    else if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name)))
        w->setEnabled(on);
}

void frmSample::layoutChanged()
{
    layouts_->layoutViews();
    zoom_->refit();
}

// The label is centred on the viewer's geometry. For a viewer at 0,0 of 800×600, QRect::center
// gives (399,299); a 200×40 label then moves to (299,279). raise() keeps it above the viewer, and
// letEventsRun gives it a chance to be painted before the caller's work starts.
void frmSample::showWaitLabel(bool shown)
{
    if (shown) {
        waitLabel_->adjustSize();
        const QRect v = edit_->geometry();
        waitLabel_->move(v.center() - QPoint(waitLabel_->width() / 2, waitLabel_->height() / 2));
        waitLabel_->raise();
    }
    waitLabel_->setVisible(shown);
    if (shown)
        prompt::RunGuard::letEventsRun(prompt::Input::Held);
}

// A failed showPage is reported and returns before the refit.
void frmSample::showCurrentPage()
{
    try {
        edit_->showPage();
    } catch (const imaging::ImageError& e) {
        showFailure(e.description(), e.status());
        return;
    }
    // A fit mode fits every page: a landscape spread after a portrait page must not be cut.
    if (zoom_->fitting())
        zoom_->refit();
}

// Any ImageError is swallowed, so callers never see a strip failure.
void frmSample::bindStrip(const QString& path)
{
    try {
        thumbs_->setThumbFile(path);
    } catch (const imaging::ImageError&) {
        // The strip stays empty; the viewer reports what is wrong with the file.
    }
}

// The caption takes only the part after the last '/': "/books/band.tif" gives "Folianta -
// band.tif", and a path without '/' is used whole because lastIndexOf returns -1.
void frmSample::showBookName(const QString& path)
{
    frame_.setBookPath(bookIndex(), path);
    action(QStringLiteral("mnuAktuell"))->setText(path);
    setWindowTitle(QStringLiteral("Folianta - ") + path.mid(path.lastIndexOf('/') + 1));
}

void frmSample::notYetAvailable()
{
    prompt::current().message(this, QStringLiteral("Funktion noch nicht verfügbar"), prompt::Buttons::Ok,
                              prompt::Icon::None);
}

void frmSample::showFailure(const QString& description, int32_t status)
{
    prompt::current().message(this, imaging::failureMessage(description, status), prompt::Buttons::Ok,
                              prompt::Icon::Critical);
}

// The handover check runs after the base class has painted.
void frmSample::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    frame_.lookForHandover(*this);
}

// Never filters: every event still goes on to its target after the check.
bool frmSample::eventFilter(QObject* watched, QEvent* event)
{
    // The window's face is mostly its viewer and panel: their repaints are the window's repaints.
    if (event->type() == QEvent::Paint)
        frame_.lookForHandover(*this);
    return QWidget::eventFilter(watched, event);
}

// A minimized window or one with zero width or height skips relayout, so the views are never
// fitted into an empty area.
void frmSample::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isMinimized() || width() < 1 || height() < 1)
        return;
    layouts_->layoutViews();
    // A resize puts the page back into its fit mode; a percentage gives way to the whole page.
    zoom_->refit();
}

// Dragging starts only when the window has a parent that is not maximized; the press is then
// consumed and not passed to QWidget.
void frmSample::mousePressEvent(QMouseEvent* event)
{
    // A press on the window's own background moves the window, as its title bar would.
    if (event->button() == Qt::LeftButton && parentWidget() && !parentWidget()->isMaximized()) {
        draggingWindow_ = true;
        dragFrom_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The parent moves by the change since the last event, and dragFrom_ follows. A move from
// (100,100) to (105,98) shifts the parent by (+5,−2), and the next move is measured from (105,98).
void frmSample::mouseMoveEvent(QMouseEvent* event)
{
    if (draggingWindow_ && parentWidget()) {
        QPoint now = event->globalPosition().toPoint();
        parentWidget()->move(parentWidget()->pos() + (now - dragFrom_));
        dragFrom_ = now;
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void frmSample::mouseReleaseEvent(QMouseEvent* event)
{
    // Any button's release ends the drag.
    draggingWindow_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace viewer
