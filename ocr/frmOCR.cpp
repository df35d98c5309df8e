/*
 * Builds the recognition window: a button bar, the rich text box and a status bar carrying a
 * second pair of symbol buttons, plus menus whose actions are found again by object name. open()
 * builds a window only when theWindow holds none. Construction places the window, reads the stored
 * settings and shows them as check marks. unload, reached from closeEvent or the destructor, shuts
 * the engine down and writes the settings back once. appendMode_ decides whether the next layout
 * appends or replaces: edits, hiding and appended runs set it, while new runs, closing and
 * relayout clear it.
 */
#include "ocr/frmOCR.h"
#include "ocr/Formatting.h"
#include "ocr/TextLayout.h"
#include "platform/prompt/Prompt.h"
#include "platform/richtext/RichTextBox.h"
#include "platform/textmetrics/TextMetrics.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace ocr {
namespace {
// A QPointer clears itself when the window is deleted on close, so open() then builds a fresh one.
QPointer<frmOCR> theWindow;
}

// Order matters here. formatting_ exists before buildMenus connects to it; showChecks needs both
// the actions and the settings loadSettings has read; and the measuring font is taken only after
// the stored font is set.
frmOCR::frmOCR(QWidget* parent, QWidget* anchor)
    : QMainWindow(parent), formatting_(new Formatting(*this)), anchor_(anchor)
{
    setObjectName(QStringLiteral("frmOCR"));
    setWindowTitle(QStringLiteral("Texterkennung"));
    // A window of its own beside the frame, above the other windows, so that the text stays in
    // view while the user marks the next rectangle.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    // The window is deleted once closed; its destructor calls unload again, which the guard there
    // turns into nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    buildMenus();
    theWindow = this;

    // Load. Without a stored placement the window stands beside the document window.
    placeBeside(anchor);
    loadSettings();
    showChecks();
    measuringFont_ = RTF0->font();
}

frmOCR::~frmOCR()
{
    unload();
}

frmOCR* frmOCR::instance()
{
    return theWindow;
}

// The constructor registers itself in theWindow, so the returned pointer is the new window.
frmOCR* frmOCR::open(QWidget* frame, QWidget* anchor)
{
    if (!theWindow)
        new frmOCR(frame, anchor);
    return theWindow;
}

void frmOCR::buildControls()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Picture1 = new QWidget(central);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto* bar = new QHBoxLayout(Picture1);
    bar->setContentsMargins(4, 4, 4, 4);
    // Buttons take no focus, so clicking them leaves the keyboard focus and the caret in the text
    // box.
    auto button = [this](const char* name, const QString& caption, const QString& tip = {}) {
        auto* b = new QPushButton(caption, Picture1);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    cNeu = button("cNeu", QStringLiteral("&Neu"), QStringLiteral("Markierten Bereich neu erkennen"));
    cPlus = button("cPlus", QStringLiteral("&Anfügen"), QStringLiteral("Markierten Bereich erkennen und anfügen"));
    cCopy = button("cCopy", QStringLiteral("&Kopieren"));
    cAbbruch = button("cAbbruch", QStringLiteral("&Verbergen"));
    cEnde = button("cEnde", QStringLiteral("&Schließen"));
    cMaennchen = button("cMaennchen", QString(QChar(kMale)), QStringLiteral("Männchen"));
    cWeibchen = button("cWeibchen", QString(QChar(kFemale)), QStringLiteral("Weibchen"));
    for (QPushButton* b : {cNeu, cPlus, cCopy, cAbbruch, cEnde})
        bar->addWidget(b);
    bar->addSpacing(12);
    for (QPushButton* b : {cMaennchen, cWeibchen}) {
        // Symbol buttons are made about as wide as they are high.
        b->setFixedWidth(b->sizeHint().height() + 8);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    column->addWidget(Picture1);

    RTF0 = new richtext::RichTextBox(central);
    RTF0->setObjectName(QStringLiteral("RTF0"));
    column->addWidget(RTF0, 1);
    setCentralWidget(central);

    stb = new QStatusBar(this);
    stb->setObjectName(QStringLiteral("stb"));
    setStatusBar(stb);
    // The second pair of symbol buttons sits at the foot of the text, beside the status bar.
    cMaennchen2 = new QPushButton(QString(QChar(kMale)), stb);
    cMaennchen2->setObjectName(QStringLiteral("cMaennchen2"));
    cWeibchen2 = new QPushButton(QString(QChar(kFemale)), stb);
    cWeibchen2->setObjectName(QStringLiteral("cWeibchen2"));
    for (QPushButton* b : {cMaennchen2, cWeibchen2}) {
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(b->sizeHint().height() + 4);
        stb->addPermanentWidget(b);
    }
    cMaennchen2->setToolTip(QStringLiteral("Männchen"));
    cWeibchen2->setToolTip(QStringLiteral("Weibchen"));
    // The window never gets narrower than its button bar.
    central->setMinimumWidth(Picture1->sizeHint().width());

    connect(cNeu, &QPushButton::clicked, this, &frmOCR::newRun);
    connect(cPlus, &QPushButton::clicked, this, &frmOCR::appendRun);
    connect(cCopy, &QPushButton::clicked, this, &frmOCR::copyText);
    connect(cAbbruch, &QPushButton::clicked, this, &frmOCR::hideText);
    connect(cEnde, &QPushButton::clicked, this, &frmOCR::closeText);
    for (QPushButton* b : {cMaennchen, cMaennchen2})
        connect(b, &QPushButton::clicked, this, [this] { formatting_->insertSymbol(QChar(kMale)); });
    for (QPushButton* b : {cWeibchen, cWeibchen2})
        connect(b, &QPushButton::clicked, this, [this] { formatting_->insertSymbol(QChar(kFemale)); });

    // Whatever changes the text makes a later layout append rather than replace.
    connect(RTF0, &richtext::RichTextBox::changed, this, [this] { appendMode_ = true; });
    // Typed text is never red.
    connect(RTF0, &richtext::RichTextBox::keyDown, this, [this] { RTF0->setSelColor(Qt::black); });
    // A right click opens the context menu with the two symbol entries.
    connect(RTF0, &richtext::RichTextBox::mouseDown, this, [this](Qt::MouseButton button, QPoint at) {
        if (button == Qt::RightButton)
            mnuPopup1->popup(at);
    });
}

// Looks actions up by the object name buildMenus gave them, which gives null for a name never set.
QAction* frmOCR::action(const QString& name) const
{
    return findChild<QAction*>(name);
}

// Every entry gets an object name so action() and showChecks can find it later; checkable entries
// carry the layout switches that Formatting handles.
void frmOCR::buildMenus()
{
    auto entry = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto checkable = [&](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = entry(menu, name, caption);
        a->setCheckable(true);
        return a;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(entry(file, "mnuFileSave", QStringLiteral("&Speichern ...")), &QAction::triggered, this,
            &frmOCR::saveText);
    file->addSeparator();
    connect(entry(file, "mnuFileExit", QStringLiteral("OCR Be&enden")), &QAction::triggered, this,
            [this] { close(); });

    // This command sits directly on the menu bar, without a submenu.
    QAction* options = menuBar()->addAction(QStringLiteral("&OCR Optionen"));
    options->setObjectName(QStringLiteral("mnuOptionsProcess"));
    connect(options, &QAction::triggered, this, &frmOCR::processOptions);

    QMenu* format = menuBar()->addMenu(QStringLiteral("&Formatierung"));
    format->setObjectName(QStringLiteral("mnuOptionsResultsFormat"));
    connect(entry(format, "mnuOptionsResultsFont", QStringLiteral("&Zeichensatz ...")), &QAction::triggered, this,
            &frmOCR::chooseFont);
    format->addSeparator();
    // Check marks are set by hand: a command reads the mark it inverts.
    connect(checkable(format, "mnuBuchstaben", QStringLiteral("&Buchstaben einzeln")), &QAction::triggered, formatting_,
            &Formatting::characterMode);
    connect(checkable(format, "mnuWort", QStringLiteral("&Worte")), &QAction::triggered, formatting_, &Formatting::wordMode);
    connect(checkable(format, "mnuRand", QStringLiteral("&Rand links")), &QAction::triggered, formatting_,
            &Formatting::toggleLeftMargin);
    connect(checkable(format, "mnuZeilen", QStringLiteral("&Leerzeilen zulassen")), &QAction::triggered, formatting_,
            &Formatting::toggleBlankLines);
    format->addSeparator();
    connect(checkable(format, "mnuAbsatz", QStringLiteral("&Absätze zusammenfassen")), &QAction::triggered, formatting_,
            &Formatting::toggleParagraphs);
    connect(checkable(format, "mnuKlammern", QStringLiteral("&Klammern umwandeln [ { -> (")), &QAction::triggered,
            formatting_, &Formatting::toggleBrackets);
    connect(checkable(format, "mnuZahlwort", QStringLiteral("&Zahlwort umwandeln 3fach -> 3-fach")),
            &QAction::triggered, formatting_, &Formatting::toggleNumberWords);
    connect(checkable(format, "mnuLex", QStringLiteral("Eigenes Lexikon")), &QAction::triggered, formatting_,
            &Formatting::toggleLexicon);
    format->addSeparator();
    connect(entry(format, "mnuSchwelle", QStringLiteral("&Schwellenwert für Fehleranzeige")), &QAction::triggered,
            formatting_, &Formatting::askThreshold);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(entry(help, "mnuHelpTopics", QStringLiteral("&Inhalt")), &QAction::triggered, this,
            &frmOCR::helpTopics);
    help->addSeparator();
    connect(entry(help, "mnuHelpAbout", QStringLiteral("&Info")), &QAction::triggered, this, &frmOCR::helpAbout);

    // Shown only from the text box's right-click handler.
    mnuPopup1 = new QMenu(QStringLiteral("Popup2"), this);
    mnuPopup1->setObjectName(QStringLiteral("mnuPopup1"));
    connect(entry(mnuPopup1, "mnuMann", QStringLiteral("Männchen")), &QAction::triggered, this,
            [this] { formatting_->insertSymbol(QChar(kMale)); });
    connect(entry(mnuPopup1, "mnuWeib", QStringLiteral("Weibchen")), &QAction::triggered, this,
            [this] { formatting_->insertSymbol(QChar(kFemale)); });
}

// Mirrors settings_ into the menu. Buchstaben and Worte both derive from Format, so exactly one of
// them is ticked. Zeilen shows the inverse of CollapseY, and Rand and Zeilen are enabled only in
// word mode.
void frmOCR::showChecks()
{
    action("mnuSchwelle")->setText(formatting_->thresholdCaption());
    action("mnuKlammern")->setChecked(settings_.Klammern);
    action("mnuZahlwort")->setChecked(settings_.Zahlwort);
    action("mnuLex")->setChecked(settings_.Lexikon);
    action("mnuAbsatz")->setChecked(settings_.Absatz);
    action("mnuWort")->setChecked(settings_.Format);
    action("mnuRand")->setChecked(settings_.LeftMargin);
    action("mnuBuchstaben")->setChecked(!settings_.Format);
    action("mnuZeilen")->setChecked(!settings_.CollapseY);
    action("mnuRand")->setEnabled(settings_.Format);
    action("mnuZeilen")->setEnabled(settings_.Format);
}

// Example: a screen area of 1920 by 1040 at the origin and a document window 700 high at y = 500
// give width 960, x = 960 and y = min(500, 1039 - 700) = 339, which keeps the window on screen.
void frmOCR::placeBeside(QWidget* anchor)
{
    QScreen* s = anchor ? anchor->screen() : screen();
    // Without any screen a 1280 by 800 area stands in.
    QRect area = s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
    int width = area.width() / 2;
    int height = anchor ? std::min(anchor->window()->height(), area.height()) : area.height() / 2;
    int top = anchor ? anchor->window()->y() : area.top();
    // The right half of the screen, level with the document window.
    move(area.left() + area.width() - width, std::clamp(top, area.top(), area.bottom() - height));
    resize(width, height);
}

// The current placement, font and settings serve as defaults for readStoredSettings. A stored
// placement that is negative, empty or larger than the screen is rejected in favour of
// placeBeside.
void frmOCR::loadSettings()
{
    StoredSettings now;
    now.left = x();
    now.top = y();
    now.width = width();
    now.height = height();
    now.font = RTF0->font();
    now.layout = settings_;
    now.options = configured_.ProcessOptions;
    const StoredSettings s = readStoredSettings(now);

    QScreen* screen = anchor_ ? anchor_->screen() : this->screen();
    const QSize screenSize = screen ? screen->size() : QSize(1280, 800);
    if (s.left < 0 || s.top < 0 || s.width <= 0 || s.height <= 0 || s.width > screenSize.width() ||
        s.height > screenSize.height()) {
        placeBeside(anchor_);
    } else {
        move(s.left, s.top);
        resize(s.width, s.height);
    }
    // A maximised window keeps its last normal placement underneath.
    if (s.state == kStateMaximised)
        setWindowState(Qt::WindowMaximized);
    sourcePath_ = s.sourcePath;
    resultsPath_ = s.resultsPath;
    RTF0->setFont(s.font);
    settings_ = s.layout;
    configured_.ProcessOptions = s.options;
}

void frmOCR::saveSettings()
{
    const Qt::WindowStates state = windowState();
    const bool maximised = state & Qt::WindowMaximized;
    // Minimised, maximised and full-screen states all count as not normal, and writeStoredSettings
    // receives that flag together with the geometry.
    const bool normal = !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    StoredSettings s;
    s.state = maximised ? kStateMaximised : 0;
    s.left = x();
    s.top = y();
    s.width = width();
    s.height = height();
    s.sourcePath = sourcePath_;
    s.resultsPath = resultsPath_;
    s.font = RTF0->font();
    s.layout = settings_;
    s.options = configured_.ProcessOptions;
    writeStoredSettings(s, normal);
}

// Returns true to cancel the caller's step. It asks only when there is text and appendMode_ is
// set, and only the answer No cancels.
bool frmOCR::confirmDiscard()
{
    if (RTF0->text().isEmpty() || !appendMode_)
        return false;
    return prompt::current().message(this, QStringLiteral("Änderungen gehen verloren! Fortsetzen?"),
                                     prompt::Buttons::YesNo, prompt::Icon::Warning) == prompt::Answer::No;
}

// Clearing append mode makes the layout replace the text rather than extend it.
void frmOCR::relayout()
{
    appendMode_ = false;
    layOut();
}

// The font chosen in the box becomes the measuring font only here, so layouts keep measuring in
// the old font until this runs.
void frmOCR::takeMeasuringFont()
{
    measuringFont_ = RTF0->font();
}

// The surface is built from measuringFont_, and the page resolution is rounded to whole pixels per
// metre. The lexicon runs only when the layout wrote something and Lexikon is on.
void frmOCR::layOut()
{
    textmetrics::DeviceContext surface(measuringFont_, this);
    if (ocr::layOut(*RTF0, surface, results_, settings_, int32_t(std::lround(pageResolution_)), appendMode_) &&
        settings_.Lexikon)
        lexicon_.apply(*RTF0, this);
}

// A run goes through the recogniseAgain_ callback; with none set, nothing happens.
void frmOCR::runOnActiveDocument()
{
    if (recogniseAgain_)
        recogniseAgain_();
}

// unload runs before the event is accepted, so settings are saved before the window goes away.
void frmOCR::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

// The flag makes the engine shutdown and the settings save happen once, whichever of closeEvent
// and the destructor comes first. unloading is emitted before the engine is shut down.
void frmOCR::unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    emit unloading();
    engine_->Shutdown(TOCRJOBNO_ALL);
    saveSettings();
}

} // namespace ocr
