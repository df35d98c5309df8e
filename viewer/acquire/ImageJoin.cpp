#include "viewer/BookRecognition.h"
#include "viewer/acquire/ImageJoin.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/picbuf/Picbuf.h"
#include "platform/prompt/Prompt.h"
#include "viewer/Saving.h"
#include "platform/prompt/RunGuard.h"
#include "platform/os/NameOrder.h"
#include "viewer/acquire/WebImport.h"
#include "viewer/acquire/WebLinks.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/edit/PrivateBitmap.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace viewer {

namespace {
constexpr int kListWidth = 240;
constexpr int kFrameWidth = 180;

void letEventsRun()
{
    // Drawing only: a click now would start a second command in the middle of this one.
    prompt::RunGuard::letEventsRun(prompt::Input::Held);
}

// The wait cursor while a run goes on; lifted while the user is told something.
class WaitCursor {
public:
    explicit WaitCursor(bool shown)
    {
        if (shown)
            on();
    }
    ~WaitCursor() { off(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    bool shown() const { return shown_; }
    void on()
    {
        if (!shown_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        shown_ = true;
    }
    void off()
    {
        if (shown_)
            QApplication::restoreOverrideCursor();
        shown_ = false;
    }

private:
    bool shown_ = false;
};

// Why the run stopped: the book's write error, and how many marked pictures did not get in.
QString writeStopped(const QString& book, const imaging::ImageError& e, int missing)
{
    const QString why = imaging::failureMessage(e.description(), e.status());
    return QStringLiteral("Das Buch %1 kann nicht geschrieben werden: %2.\nDas Verketten wurde beendet; ").arg(book, why)
           + (missing == 1 ? QStringLiteral("1 der markierten Bilder wurde nicht angefügt.")
                           : QStringLiteral("%1 der markierten Bilder wurden nicht angefügt.").arg(missing));
}
} // namespace

ImageJoin::ImageJoin(frmSample& window) : QObject(&window), w_(window)
{
    List1 = new QListWidget(&window);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every entry is one line of text: the list need not measure each of its many thousands.
    List1->setUniformItemSizes(true);
    List1->setFixedWidth(kListWidth);
    List1->hide();
    Frame3 = new QGroupBox(&window);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setFixedWidth(kFrameWidth);
    auto* column = new QVBoxLayout(Frame3);
    Label2 = new QLabel(QStringLiteral("Gewünschte Dateien markieren und START drücken"), Frame3);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Start = new QPushButton(QStringLiteral("Start"), Frame3);
    Start->setObjectName(QStringLiteral("Start"));
    column->addWidget(Label2);
    column->addWidget(Start);
    // The wrapped label needs the height of its lines at the frame's width, which the frame's
    // plain size hint does not give: "drücken" was cut off.
    Frame3->adjustSize();
    Frame3->setFixedHeight(std::max(Frame3->height(), Frame3->heightForWidth(kFrameWidth)));
    Frame3->hide();
    connect(Start, &QPushButton::clicked, this, [this] { start(); });
    window.installEventFilter(this);
}

void ImageJoin::verketten()
{
    if (w_.bookRecognition().refuseWhileRunning())
        return;
    prompt::Prompt& ask = prompt::current();
    const auto folder = ask.input(&w_, QStringLiteral("Geben Sie das Quellverzeichnis an"),
                                  QStringLiteral("Verzeichnis"), QDir::currentPath());
    if (!folder)
        return;
    const auto extension = ask.input(&w_, QStringLiteral("Datei-Typ der Quelle angeben (Extension mit Punkt z.B.  .jpg)"),
                                     QStringLiteral("Bildtyp"), QStringLiteral(".tif"));
    if (!extension)
        return;
    if (folder->isEmpty() || !QStringLiteral(".jpg.gif.png.tif").contains(*extension, Qt::CaseInsensitive)) {
        ask.message(&w_,
                    QStringLiteral("Nur Bilder können verkettet werden; geben Sie einen Bildtyp (.jpg .gif .png .tif) an "
                                   "und wählen Sie ein Quellverzeichnis zum Speichern aus\n"
                                   "Sie müssen den Befehl 'Dateien verketten' wiederholen"),
                    prompt::Buttons::Ok, prompt::Icon::None);
        return;
    }
    sourceField = folder->endsWith(u'/') ? *folder : *folder + u'/';
    // A target folder left by a website import would make Start store the files instead.
    targetFolderField.clear();
    getliste(sourceField, *extension);
    if (!startBook())
        return;
    if (List1->count() > 0) {
        const QString first = sourceField + List1->item(0)->text();
        if (QFileInfo(first).isFile() && !takeAsFirstPage(first))
            return;
    }
    showList();
}

bool ImageJoin::startBook()
{
    imaging::ImgEdit* edit = w_.viewer();
    if (!edit->fileName().isEmpty() && !w_.saving().save())
        return false;
    w_.Neustart(1);
    // Without a name for the new book there is nothing to join into.
    return !edit->fileName().isEmpty();
}

bool ImageJoin::takeAsFirstPage(const QString& path, const QString& shownAs)
{
    // The first picture takes the place of the blank page, in two colours like the others.
    bool written = true;
    try {
        loadInTwoColours(path);
        PrivateBitmap temp;
        w_.pageEdit().saveBuffer(temp);
        written = w_.pageEdit().replaceFile(temp.path());
    } catch (const imaging::ImageError& e) {
        // A picture that cannot be read leaves the blank page; the book itself is fine.
        w_.showFailure((shownAs.isEmpty() ? path : shownAs) + u'\n' + e.description(), e.status());
    }
    letEventsRun();
    return written;
}

void ImageJoin::getliste(const QString& source, const QString& extension)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList names;
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().endsWith(extension, Qt::CaseInsensitive))
            names << entry.fileName();
    if (!names.isEmpty()) {
        os::sortNames(names);
        List1->clear();
        List1->addItems(names);
    }
    QApplication::restoreOverrideCursor();
}

void ImageJoin::loadInTwoColours(const QString& path)
{
    picbuf::Picbuf& pic = w_.Picbuf1();
    pic.setPicFile(path);
    pic.picLoad();
    if (pic.picColorKind() >= 3)
        pic.picConvert(2, false, false, true);
    pic.setPicFileFormat(0);
}

void ImageJoin::start()
{
    // A web address or a target folder is a run of the website import.
    if (!targetFolderField.isEmpty() || isWebAddress(sourceField)) {
        w_.webImport().start();
        return;
    }
    beginRun();
    joinMarked([this](int row) { return sourceField + List1->item(row)->text(); },
               QStringLiteral("Die Bilder werden verkettet ..."));
    endRun();
}

void ImageJoin::beginRun()
{
    w_.enableCommand("mnuWebsite", false);
    w_.enableCommand("mnuVerketten", false);
}

bool ImageJoin::joinMarked(const std::function<QString(int row)>& pictureOf, const QString& progressText)
{
    // The first entry is the book's first page already.
    std::vector<int> rows;
    for (int i = 1; i < List1->count(); ++i)
        if (List1->item(i)->isSelected() && !List1->item(i)->text().isEmpty())
            rows.push_back(i);
    std::unique_ptr<prompt::Progress> progress;
    if (!progressText.isEmpty())
        progress = prompt::current().progress(&w_, progressText, int(rows.size()));
    WaitCursor cursor(progress != nullptr);
    for (size_t done = 0; done < rows.size(); ++done) {
        // "Abbrechen" (or Escape in the progress display): the pages joined so far stay.
        if (progress && !progress->advance(int(done)))
            break;
        QListWidgetItem* item = List1->item(rows[done]);
        const QString path = pictureOf(rows[done]);
        if (path.isEmpty())
            continue;
        try {
            loadInTwoColours(path);
        } catch (const imaging::ImageError& e) {
            // One unreadable file does not end the run; the user learns which one it was (a web
            // entry by its address, not by the private file it was fetched into).
            const QString address = item->data(Qt::UserRole).toString();
            const bool waiting = cursor.shown();
            cursor.off();
            w_.showFailure((address.isEmpty() ? path : address) + u'\n' + e.description(), e.status());
            if (waiting)
                cursor.on();
            continue;
        }
        try {
            w_.pageEdit().appendPictureOrRaise();
        } catch (const imaging::ImageError& e) {
            // A book that cannot take this page takes no other: one message, and no save that
            // would fail the same way.
            progress.reset();
            cursor.off();
            prompt::current().message(&w_, writeStopped(w_.viewer()->fileName(), e, int(rows.size() - done)),
                                      prompt::Buttons::Ok, prompt::Icon::Critical);
            return false;
        }
        // The progress display lets every event run (input is held off by its modality); events
        // of drawing alone would keep a key press on the display waiting until the run is over.
        if (!progress)
            letEventsRun();
    }
    progress.reset();
    cursor.off();
    return w_.saving().save();
}

void ImageJoin::endRun()
{
    List1->clear();
    List1->hide();
    Frame3->hide();
    w_.enableCommand("mnuWebsite", true);
    w_.enableCommand("mnuVerketten", true);
    w_.Bild_vorhanden();
}

void ImageJoin::showList()
{
    placeList();
    List1->show();
    Frame3->show();
    List1->raise();
    Frame3->raise();
}

void ImageJoin::placeList()
{
    // Beside the page at the window's right edge, from below the tool panel to above the status bar.
    const QWidget* viewer = w_.viewer();
    const int top = viewer->geometry().top();
    const int left = std::max(0, w_.width() - kListWidth - 10);
    const int height = std::max(60, w_.height() - top - w_.statusBar()->height());
    List1->setGeometry(left, top, kListWidth, height);
    Frame3->move(std::max(0, left - Frame3->width()), top);
}

bool ImageJoin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &w_ && event->type() == QEvent::Resize && List1->isVisible())
        placeList();
    return false;
}

} // namespace viewer
