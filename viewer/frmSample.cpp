#include "viewer/frmSample.h"
#include "viewer/edit/AnnotationCommands.h"
#include "viewer/edit/PageMouse.h"
#include "viewer/edit/PageTransforms.h"
#include "viewer/edit/PrintCommands.h"
#include "viewer/input/DesktopInput.h"
#include "app/RecentFiles.h"
#include "app/RecentMenu.h"
#include "app/Request.h"
#include "app/frmMDI.h"
#include "ocr/DocumentRecognition.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "platform/imaging/ImageError.h"
#include "platform/picbuf/Picbuf.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/acquire/WebImport.h"
#include "viewer/acquire/Scanning.h"
#include "viewer/edit/PageEdit.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QStyle>
#include <QToolButton>
#include <cmath>

namespace viewer {

void PageField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit entered();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PageField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit focused();
}

namespace {

// The commands that need an image: disabled when the window starts, enabled by Bild_vorhanden.
constexpr const char* kImageCommands[] = {
    "mnuSaveAs", "mnuSave", "mnuPrint", "mnuEdit", "mnuView", "mnuPage", "mnuZoom", "mnuAnnotation",
    "mnuDeletePage", "Zuschnitt", "mnuTrimPage", "mnuTrimPage180", "seite", "buchseite", "rechts", "links",
    "gross", "klein", "speichern", "druck", "AddScan", "hand", "zeiger", "freihand", "high", "linie",
    "rechtoffen", "rechtvoll", "bemerkung", "notiz", "dtext", "stempel", "bildein", "bildref", "mark",
    "mnuRescan", "mnuAppend", "mnuInsert"};
// The paging commands, enabled only for a book of two pages or more.
constexpr const char* kNavigationCommands[] = {"mnuBack", "mnuFirst", "mnuGoTo", "mnuLast",
                                               "mnuNext", "mnuPrevious", "rueck", "vor"};

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip,
                        QStyle::StandardPixmap icon = QStyle::SP_CustomBase)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    if (icon != QStyle::SP_CustomBase)
        b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

QRadioButton* option(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

PageField* field(QWidget* parent, const char* name, int width)
{
    auto* f = new PageField(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFixedWidth(width);
    return f;
}

} // namespace

frmSample::frmSample(app::frmMDI* frame) : QWidget(nullptr), frame_(frame)
{
    setObjectName(QStringLiteral("frmSample"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    edit_ = new img::ImgEdit(this);
    thumbs_ = new img::ImgThumbnail(this);
    admin_ = new img::ImgAdmin(this);
    recognition_ = new ocr::DocumentRecognition(this);
    picbuf_ = std::make_unique<picbuf::Picbuf>();
    pageEdit_ = std::make_unique<PageEdit>(*this);
    Label1 = new QLabel(QStringLiteral("Bitte warten ..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFrameShape(QFrame::Box);
    Label1->setAutoFillBackground(true);
    Label1->setMargin(12);
    Label1->hide();
    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setSizeGripEnabled(false);
    buildPanel();
    buildMenus();
    annotations_ = std::make_unique<AnnotationCommands>(this);
    transforms_ = std::make_unique<PageTransforms>(this);
    printing_ = std::make_unique<PrintCommands>(this);
    imageJoin_ = new ImageJoin(*this);
    webImport_ = new WebImport(*this, *imageJoin_);
    scanning_ = new Scanning(*this);
    edit_->viewport()->installEventFilter(this);
    thumbs_->viewport()->installEventFilter(this);
    panel_->installEventFilter(this);

    connect(thumbs_, &img::ImgThumbnail::thumbClick, this, &frmSample::thumbnailClicked);
    connect(edit_, &img::ImgEdit::mouseDown, this, [this](int, int, double x, double y) { recordCorner(true, x, y); });
    connect(edit_, &img::ImgEdit::mouseUp, this, [this](int button, int, double x, double y) {
        if (button != 2)
            recordCorner(false, x, y);
    });
    connect(edit_, &img::ImgEdit::markingMoved, this, [this] { followMarking(); });
    connect(edit_, &img::ImgEdit::rectDrawn, this, [this](int32_t, int32_t, int32_t width, int32_t height) {
        setSelectionFlag(width != 0 || height != 0);
    });
    // Another page or other pixels on view: the viewer has let go of the rectangle.
    connect(edit_, &img::ImgEdit::markingDropped, this, [this] { setSelectionFlag(false); });
    // After the corners are recorded above: hand scrolling moves the first one on.
    mouse_ = std::make_unique<PageMouse>(this);

    new DesktopInput(*this);

    // Window start.
    action("mnuAktuell")->setText(QStringLiteral("leer"));
    previousPage = 1;
    openedPageTotal = 1;
    if (QScreen* s = screen())
        screenBits = int16_t(s->depth());
    for (const char* name : kImageCommands)
        enableCommand(name, false);
    for (const char* name : kNavigationCommands)
        enableCommand(name, false);
    app::showRecentFiles(recentActions_, app::recentFiles());
    resize(900, 700);
}

frmSample::~frmSample() = default;

void frmSample::insertMenu(QMenu* menu, const QString& beforeName)
{
    for (qsizetype i = 0; i < menus_.size(); ++i) {
        if (menus_[i]->objectName() == beforeName) {
            menus_.insert(i, menu);
            return;
        }
    }
    menus_ << menu;
}

void frmSample::addToPanel(int row, QWidget* control)
{
    QHBoxLayout* layout = panelRows_[std::clamp(row, 0, 2)];
    // Before the stretch that closes the row.
    layout->insertWidget(std::max(0, layout->count() - 1), control);
    panel_->setMinimumWidth(panel_->sizeHint().width());
    panel_->setFixedHeight(panel_->sizeHint().height());
}

QAction* frmSample::action(const QString& name) const
{
    for (QMenu* m : menus_) {
        if (m->objectName() == name)
            return m->menuAction();
        for (QAction* a : m->findChildren<QAction*>(name))
            return a;
        for (QMenu* sub : m->findChildren<QMenu*>(name))
            return sub->menuAction();
    }
    return nullptr;
}

QAction* frmSample::addAction(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = new QAction(caption, menu);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    return a;
}

void frmSample::buildPanel()
{
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("panel"));
    // Two rows: paging and magnification above, layouts, views and tools below.
    auto* rows = new QVBoxLayout(panel_);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(6);
    rows->addLayout(row);
    rows->addLayout(lower);

    speichern = toolButton(panel_, "speichern", QStringLiteral("Speichern"), QStringLiteral("Datei speichern"),
                           QStyle::SP_DialogSaveButton);
    rueck = toolButton(panel_, "rueck", QStringLiteral("◀"), QStringLiteral("vorige Seite"), QStyle::SP_ArrowBack);
    seite = field(panel_, "seite", 56);
    buchseite = field(panel_, "buchseite", 56);
    buchseite->tag = QStringLiteral("0");
    buchseite->setVisible(false);
    auto* Command1 = toolButton(panel_, "Command1", QStringLiteral("Anfügen"),
                                QStringLiteral("Seiten aus Zwischenablage anfügen"), QStyle::SP_FileDialogNewFolder);
    auto* AddScan = toolButton(panel_, "AddScan", QStringLiteral("Scannen"), QStringLiteral("Scanner Seiten anfügen"),
                               QStyle::SP_DriveHDIcon);
    vor = toolButton(panel_, "vor", QStringLiteral("▶"), QStringLiteral("nächste Seite"), QStyle::SP_ArrowForward);
    klein = toolButton(panel_, "klein", QStringLiteral("−"), QStringLiteral("verkleinern"));
    mag = field(panel_, "mag", 64);
    gross = toolButton(panel_, "gross", QStringLiteral("+"), QStringLiteral("vergrößern"));
    for (QWidget* w : std::initializer_list<QWidget*>{speichern, Command1, AddScan, rueck, seite, buchseite, vor, klein, mag, gross})
        row->addWidget(w);

    auto* fitFrame = new QGroupBox(panel_);
    fitFrame->setObjectName(QStringLiteral("fitFrame"));
    auto* fitRow = new QHBoxLayout(fitFrame);
    fitRow->setContentsMargins(4, 0, 4, 0);
    Voll = option(fitFrame, "Voll", QStringLiteral("Voll"));
    Hoch = option(fitFrame, "Hoch", QStringLiteral("Hoch"));
    Breit = option(fitFrame, "Breit", QStringLiteral("Breit"));
    fitGroup_ = new QButtonGroup(this);
    // The three fit options may all be cleared by a percentage zoom.
    fitGroup_->setExclusive(false);
    for (QRadioButton* b : {Voll, Hoch, Breit}) {
        b->setAutoExclusive(false);
        fitRow->addWidget(b);
        fitGroup_->addButton(b);
    }
    row->addWidget(fitFrame);
    row->addStretch(1);

    auto* layoutFrame = new QGroupBox(panel_);
    layoutFrame->setObjectName(QStringLiteral("layoutFrame"));
    auto* layoutRow = new QHBoxLayout(layoutFrame);
    layoutRow->setContentsMargins(4, 0, 4, 0);
    einzel = option(layoutFrame, "einzel", QStringLiteral("Einzelseiten"));
    Doppel = option(layoutFrame, "Doppel", QStringLiteral("Doppelseiten (Buch)"));
    einzel->setChecked(true);
    layoutRow->addWidget(einzel);
    layoutRow->addWidget(Doppel);
    lower->addWidget(layoutFrame);

    auto* viewFrame = new QGroupBox(panel_);
    viewFrame->setObjectName(QStringLiteral("viewFrame"));
    auto* viewRow = new QHBoxLayout(viewFrame);
    viewRow->setContentsMargins(4, 0, 4, 0);
    einzeln = option(viewFrame, "einzeln", QStringLiteral("Seite"));
    album = option(viewFrame, "album", QStringLiteral("Kleinbild"));
    kombination = option(viewFrame, "kombination", QStringLiteral("Seite und Kleinbild"));
    for (QRadioButton* b : {einzeln, album, kombination})
        viewRow->addWidget(b);
    lower->addWidget(viewFrame);

    auto* toolFrame = new QGroupBox(panel_);
    toolFrame->setObjectName(QStringLiteral("toolFrame"));
    auto* toolRow = new QHBoxLayout(toolFrame);
    toolRow->setContentsMargins(4, 0, 4, 0);
    mark = option(toolFrame, "mark", QStringLiteral("Markieren"));
    hand = option(toolFrame, "hand", QStringLiteral("Verschieben"));
    hand->setToolTip(QStringLiteral("verschieben"));
    toolRow->addWidget(mark);
    toolRow->addWidget(hand);
    toolRow->addStretch(1);
    lower->addStretch(1);
    // The tools have a row of their own: the annotation tools join hand and mark there.
    auto* tools = new QHBoxLayout;
    tools->setSpacing(6);
    tools->addWidget(toolFrame);
    tools->addStretch(1);
    rows->addLayout(tools);
    panelRows_[0] = row;
    panelRows_[1] = lower;
    panelRows_[2] = toolRow;
    // A fixed arrangement: a narrow window cuts the panel off at the right instead of squeezing it.
    for (QGroupBox* frame : {fitFrame, layoutFrame, viewFrame, toolFrame})
        frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    panel_->setMinimumWidth(panel_->sizeHint().width());
    panel_->setFixedHeight(panel_->sizeHint().height());

    connect(speichern, &QToolButton::clicked, this, [this] { save(); });
    connect(Command1, &QToolButton::clicked, this, [this] { pageEdit_->appendClip(); });
    connect(AddScan, &QToolButton::clicked, this, [this] { scanning_->addScan(); });
    connect(vor, &QToolButton::clicked, this, [this] { nextPage(); });
    connect(rueck, &QToolButton::clicked, this, [this] { previousPageCommand(); });
    connect(gross, &QToolButton::clicked, this, [this] { zoomIn(); });
    connect(klein, &QToolButton::clicked, this, [this] { zoomOut(); });
    connect(seite, &PageField::entered, this, [this] { pageFieldEntered(); });
    connect(buchseite, &PageField::entered, this, [this] { bookPageFieldEntered(); });
    connect(mag, &PageField::entered, this, [this] { typedMagnification(); });
    connect(mag, &PageField::focused, this, [this] { QMetaObject::invokeMethod(mag, &QLineEdit::selectAll, Qt::QueuedConnection); });
    // The fit options behave as one group, yet a percentage zoom may clear all three.
    auto fitOption = [this](QRadioButton* chosen, void (frmSample::*handler)()) {
        connect(chosen, &QRadioButton::clicked, this, [this, chosen, handler] {
            for (QRadioButton* b : {Voll, Hoch, Breit})
                b->setChecked(b == chosen);
            (this->*handler)();
        });
    };
    fitOption(Voll, &frmSample::fitWhole);
    fitOption(Hoch, &frmSample::fitHeight);
    fitOption(Breit, &frmSample::fitWidth);
    connect(einzel, &QRadioButton::clicked, this, [this] { singlePageLayout(); });
    connect(Doppel, &QRadioButton::clicked, this, [this] { doublePageLayout(); });
    connect(einzeln, &QRadioButton::clicked, this, [this] { viewOnePage(); });
    connect(album, &QRadioButton::clicked, this, [this] { viewThumbnails(); });
    connect(kombination, &QRadioButton::clicked, this, [this] { viewPageAndThumbnails(); });
    connect(hand, &QRadioButton::clicked, this, [this] { handMode(); });
    connect(mark, &QRadioButton::clicked, this, [this] { markMode(); });
}

void frmSample::buildMenus()
{
    auto menu = [this](const char* name, const QString& caption) {
        auto* m = new QMenu(caption, this);
        m->setObjectName(QString::fromLatin1(name));
        menus_ << m;
        return m;
    };

    QMenu* file = menu("mnuFile", QStringLiteral("&Datei"));
    QMenu* neu = file->addMenu(QStringLiteral("&Neu"));
    neu->setObjectName(QStringLiteral("mnuNeu"));
    const QString kinds[] = {QStringLiteral("Schwarz-Weiß"), QStringLiteral("Grau 4"),    QStringLiteral("Grau 8"),
                             QStringLiteral("Palette 4"),    QStringLiteral("Palette 8"), QStringLiteral("RGB 24"),
                             QStringLiteral("BGR 24")};
    for (int kind = 1; kind <= 7; ++kind) {
        QAction* a = addAction(neu, "", kinds[kind - 1]);
        a->setObjectName(QStringLiteral("mnuNeu") + QString::number(kind));
        connect(a, &QAction::triggered, this, [this, kind] { frame_->newBook(kind); });
    }
    connect(addAction(file, "mnuOpen", QStringLiteral("&Öffnen...")), &QAction::triggered, this,
            [this] { frame_->open(); });
    QAction* current = addAction(file, "mnuAktuell", QStringLiteral("leer"));
    current->setEnabled(false);
    file->addSeparator();
    connect(addAction(file, "mnuSave", QStringLiteral("&Speichern")), &QAction::triggered, this, [this] { save(); });
    connect(addAction(file, "mnuSaveAs", QStringLiteral("Speichern &als...")), &QAction::triggered, this,
            [this] { saveAs(); });
    connect(addAction(file, "mnuResave", QStringLiteral("alle &neu speichern")), &QAction::triggered, this,
            [this] { resaveAll(); });
    connect(addAction(file, "mnuMaxComp", QStringLiteral("&Max. Kompression (S/W)")), &QAction::triggered, this,
            [this] { maxCompression(); });
    file->addSeparator();
    connect(addAction(file, "mnuQuelle", QStringLiteral("Twain-&Quelle wählen")), &QAction::triggered, this,
            [this] { scanning_->chooseSource(); });
    connect(addAction(file, "mnuErfassen", QStringLiteral("Er&fassung beginnen")), &QAction::triggered, this,
            [this] { scanning_->capture(); });
    connect(addAction(file, "mnuScanPeferences", QStringLiteral("Ein&stellungen")), &QAction::triggered, this,
            [this] { scanning_->settings(); });
    connect(addAction(file, "mnuVerketten", QStringLiteral("&Bilder verketten")), &QAction::triggered, this,
            [this] { imageJoin_->verketten(); });
    connect(addAction(file, "mnuWebsite", QStringLiteral("&Website einlesen")), &QAction::triggered, this,
            [this] { webImport_->website(); });
    recentActions_ = app::addRecentItems(file, [this](const QString& caption) { frame_->openRecent(caption); });
    file->addSeparator();
    connect(addAction(file, "mnuQuit", QStringLiteral("&Quit")), &QAction::triggered, this, [this] {
        if (QWidget* sub = parentWidget())
            sub->close();
        else
            close();
    });
    connect(addAction(file, "mnuExit", QStringLiteral("Programm beenden")), &QAction::triggered, this,
            [this] { frame_->exitProgram(); });

    QMenu* editMenu = menu("mnuEdit", QStringLiteral("&Bearbeiten"));
    // Entries whose command is a page command without arguments.
    auto pageCommand = [this](QMenu* in, const char* name, const QString& caption, void (PageEdit::*handler)()) {
        connect(addAction(in, name, caption), &QAction::triggered, this, [this, handler] { (*pageEdit_.*handler)(); });
    };
    pageCommand(editMenu, "mnuCut", QStringLiteral("&Ausschneiden"), &PageEdit::cut);
    pageCommand(editMenu, "mnuCopy", QStringLiteral("&Kopieren"), &PageEdit::copy);
    pageCommand(editMenu, "mnuCopyPage", QStringLiteral("&Seite kopieren"), &PageEdit::copyPage);
    pageCommand(editMenu, "mnuPaste", QStringLiteral("&Einfügen"), &PageEdit::paste);

    QMenu* view = menu("mnuView", QStringLiteral("&Ansicht"));
    viewGroup_ = new QActionGroup(this);
    viewGroup_->setExclusive(true);
    auto viewEntry = [&](const char* name, const QString& caption, void (frmSample::*handler)()) {
        QAction* a = addAction(view, name, caption);
        a->setCheckable(true);
        viewGroup_->addAction(a);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    viewEntry("mnuOnePage", QStringLiteral("&Eine Seite"), &frmSample::viewOnePage)->setChecked(true);
    viewEntry("mnuThumbnail", QStringLiteral("&Kleinbild"), &frmSample::viewThumbnails);
    viewEntry("mnuPageThumbnail", QStringLiteral("&Seite und Kleinbild"), &frmSample::viewPageAndThumbnails);
    view->addSeparator();
    QAction* full = addAction(view, "mnuFullScreen", QStringLiteral("ganzer &Bildschirm"));
    full->setCheckable(true);
    connect(full, &QAction::triggered, this, [this] { fullScreen(); });
    connect(addAction(view, "mnuToolbar", QStringLiteral("&Werkzeugleiste")), &QAction::triggered, this,
            [this] { notYetAvailable(); });
    connect(addAction(view, "mnuOptions", QStringLiteral("Optionen...")), &QAction::triggered, this,
            [this] { notYetAvailable(); });

    QMenu* page = menu("mnuPage", QStringLiteral("&Seite"));
    QAction* first = addAction(page, "mnuFirst", QStringLiteral("&Erste"));
    QAction* last = addAction(page, "mnuLast", QStringLiteral("&Letzte"));
    QAction* next = addAction(page, "mnuNext", QStringLiteral("&Nächste"));
    QAction* prev = addAction(page, "mnuPrevious", QStringLiteral("&Vorige"));
    connect(first, &QAction::triggered, this, [this] { firstPage(); });
    connect(last, &QAction::triggered, this, [this] { lastPage(); });
    connect(next, &QAction::triggered, this, [this] { nextPage(); });
    connect(prev, &QAction::triggered, this, [this] { previousPageCommand(); });
    connect(addAction(page, "mnuBack", QStringLiteral("&Zurück")), &QAction::triggered, this, [this] { backPage(); });
    connect(addAction(page, "mnuGoTo", QStringLiteral("&Gehe zu ...")), &QAction::triggered, this,
            [this] { goToDialog(); });
    connect(addAction(page, "mnuPaginierung", QStringLiteral("Beginn Paginierung ...")), &QAction::triggered, this,
            [this] { paginationOffset(); });
    QMenu* move = page->addMenu(QStringLiteral("&Versetzen"));
    move->setObjectName(QStringLiteral("mnuVersetzen"));
    connect(addAction(move, "mnuVersetzenAnfang", QStringLiteral("&Anfang")), &QAction::triggered, this,
            [this] { movePageToStart(); });
    connect(addAction(move, "mnuVersetzenSeite", QStringLiteral("&Seite...")), &QAction::triggered, this,
            [this] { movePageTo(); });
    connect(addAction(move, "mnuVersetzenEnde", QStringLiteral("&Ende")), &QAction::triggered, this,
            [this] { movePageToEnd(); });
    page->addSeparator();
    auto submenu = [&](const char* name, const QString& caption) {
        QMenu* sub = page->addMenu(caption);
        sub->setObjectName(QString::fromLatin1(name));
        return sub;
    };
    QMenu* insert = submenu("mnuInsert", QStringLiteral("&Einfügen..."));
    pageCommand(insert, "mnuInsertFile", QStringLiteral("aus &Datei"), &PageEdit::insertFile);
    pageCommand(insert, "mnuInsertClip", QStringLiteral("aus &Zwischenablage"), &PageEdit::insertClip);
    pageCommand(insert, "mnuInsertLeer", QStringLiteral("&Leerseite"), &PageEdit::insertBlank);
    connect(addAction(insert, "mnuInsertTwain", QStringLiteral("&Twain-Schnittstelle")), &QAction::triggered, this,
            [this] { scanning_->insertScan(); });
    QMenu* append = submenu("mnuAppend", QStringLiteral("&Anfügen..."));
    pageCommand(append, "mnuAppendFile", QStringLiteral("aus &Datei"), &PageEdit::appendFile);
    pageCommand(append, "mnuAppendClip", QStringLiteral("aus &Zwischenablage"), &PageEdit::appendClip);
    connect(addAction(append, "mnuAppendTwain", QStringLiteral("&Twain-Schnittstelle")), &QAction::triggered, this,
            [this] { scanning_->appendScan(); });
    QMenu* rescan = submenu("mnuRescan", QStringLiteral("&Seite neu einlesen"));
    connect(addAction(rescan, "mnuRescanFile", QStringLiteral("&aus &Datei")), &QAction::triggered, this,
            [this] { pageEdit_->replaceFile(QString()); });
    pageCommand(rescan, "mnuRescanClip", QStringLiteral("aus &Zwischenablage"), &PageEdit::replaceClip);
    connect(addAction(rescan, "mnuRescanTwain", QStringLiteral("&Twain-Schnittstelle")), &QAction::triggered, this,
            [this] { scanning_->rescan(); });
    pageCommand(page, "mnuDeletePage", QStringLiteral("Seite l&öschen"), &PageEdit::deletePage);
    page->addSeparator();
    connect(addAction(page, "mnuInfo", QStringLiteral("&Eigenschaften")), &QAction::triggered, this,
            [this] { pageInfo(); });

    QMenu* zoom = menu("mnuZoom", QStringLiteral("&Vergrößerung"));
    auto zoomEntry = [&](const char* name, const QString& caption) {
        QAction* a = addAction(zoom, name, caption);
        a->setCheckable(true);
        return a;
    };
    connect(zoomEntry("mnuFitHeight", QStringLiteral("an &Höhe anpassen")), &QAction::triggered, this, [this] {
        Hoch->setChecked(true);
        fitHeight();
    });
    connect(zoomEntry("mnuFitWidth", QStringLiteral("an &Breite anpassen")), &QAction::triggered, this, [this] {
        Breit->setChecked(true);
        fitWidth();
    });
    connect(zoomEntry("mnuBestFit", QStringLiteral("Beste &Anpassung")), &QAction::triggered, this, [this] {
        Voll->setChecked(true);
        fitWhole();
    });
    connect(zoomEntry("mnuActual", QStringLiteral("Akt&uellle Größe")), &QAction::triggered, this,
            [this] { actualSize(); });
    const std::pair<const char*, int> fixed[] = {{"mnu25", 25},   {"mnu50", 50},   {"mnu75", 75},
                                                 {"mnu100", 100}, {"mnu200", 200}, {"mnu400", 400}};
    const QString fixedCaptions[] = {QStringLiteral("&25%"),  QStringLiteral("&50%"),  QStringLiteral("&75%"),
                                     QStringLiteral("&100%"), QStringLiteral("2&00%"), QStringLiteral("&400%")};
    for (int i = 0; i < 6; ++i) {
        int percent = fixed[i].second;
        connect(zoomEntry(fixed[i].first, fixedCaptions[i]), &QAction::triggered, this,
                [this, percent] { zoomFixed(percent); });
    }
    zoom->addSeparator();
    connect(addAction(zoom, "mnuZoomIn", QStringLiteral("Ver&größern")), &QAction::triggered, this,
            [this] { zoomIn(); });
    connect(addAction(zoom, "mnuZoomOut", QStringLiteral("Ver&kleinern")), &QAction::triggered, this,
            [this] { zoomOut(); });
    connect(addAction(zoom, "mnuZoomToSelection", QStringLiteral("&Auswahl vergrößern")), &QAction::triggered, this,
            [this] { zoomToSelection(); });

    QMenu* recognition = menu("mnuTexterkennung", QStringLiteral("&Texterkennung"));
    QAction* ocr = addAction(recognition, "mnuOCR", QStringLiteral("Markierten Bereich &erkennen"));
    ocr->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(ocr, &QAction::triggered, recognition_, &ocr::DocumentRecognition::mnuOCR_Click);

    QMenu* help = menu("mnuHelp", QStringLiteral("&Hilfe"));
    connect(addAction(help, "mnuHelpAbout", QStringLiteral("&Info")), &QAction::triggered, this,
            [this] { aboutDialog(); });
}

bool frmSample::bookBound() const
{
    return !edit_->fileName().isEmpty();
}

void frmSample::resetAdminDialog()
{
    admin_->setAdminDialogFlags(0);
    admin_->setAdminFilter(QString());
}

void frmSample::enableCommand(const char* name, bool on)
{
    if (QAction* a = action(QString::fromLatin1(name)))
        a->setEnabled(on);
    else if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name)))
        w->setEnabled(on);
}

void frmSample::Bild_vorhanden()
{
    for (const char* name : kImageCommands)
        enableCommand(name, true);
    // Trimming needs a marked rectangle as well: it follows the selection flag.
    transforms_->enableTrim(selectionFlag_);
    if (!bookBound())
        return;
    const bool several = edit_->pageTotal() >= 2;
    for (const char* name : kNavigationCommands)
        enableCommand(name, several);
    for (QRadioButton* b : {einzeln, kombination, album})
        b->setEnabled(several);
    if (!several || (!einzeln->isChecked() && !kombination->isChecked() && !album->isChecked()))
        einzeln->setChecked(true);
}

void frmSample::showWaitLabel(bool shown)
{
    if (shown) {
        Label1->adjustSize();
        const QRect v = edit_->geometry();
        Label1->move(v.center() - QPoint(Label1->width() / 2, Label1->height() / 2));
        Label1->raise();
    }
    Label1->setVisible(shown);
    if (shown)
        prompt::RunGuard::letEventsRun(prompt::Input::Held);
}

void frmSample::showCurrentPage()
{
    try {
        edit_->showPage();
    } catch (const img::ImageError& e) {
        showFailure(e.description(), e.status());
        return;
    }
    // A fit mode fits every page: a landscape spread after a portrait page must not be cut.
    if (Voll->isChecked() || Hoch->isChecked() || Breit->isChecked())
        refit();
}

void frmSample::bindStrip(const QString& path)
{
    try {
        thumbs_->setThumbFile(path);
    } catch (const img::ImageError&) {
        // The strip stays empty; the viewer reports what is wrong with the file.
    }
}

void frmSample::showBookName(const QString& path)
{
    frame_->setBookPath(bookIndex(), path);
    const app::BookRecord& record = frame_->book(bookIndex());
    action(QStringLiteral("mnuAktuell"))->setText(path);
    setWindowTitle(QStringLiteral("Folianta - ") + record.shortName);
    bool hasDot = false;
    QString stem = app::nameBeforeDot(record.shortName, &hasDot);
    if (hasDot)
        frame_->tabStrip()->setTabText(bookIndex() - 1, stem);
}

void frmSample::refit()
{
    if (Hoch->isChecked())
        fitHeight();
    else if (Breit->isChecked())
        fitWidth();
    else
        fitWhole();
}

void frmSample::notYetAvailable()
{
    prompt::current().message(this, QStringLiteral("Funktion noch nicht verfügbar"), prompt::Buttons::Ok,
                              prompt::Icon::None);
}

void frmSample::showFailure(const QString& description, int32_t status)
{
    prompt::current().message(this, img::failureMessage(description, status), prompt::Buttons::Ok,
                              prompt::Icon::Critical);
}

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
    draggingWindow_ = false;
    QWidget::mouseReleaseEvent(event);
}

void frmSample::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}

} // namespace viewer
