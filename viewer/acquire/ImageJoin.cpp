#include "viewer/acquire/ImageJoin.h"
#include "app/frmMDI.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/picbuf/Picbuf.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/RunGuard.h"
#include "viewer/acquire/NameOrder.h"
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

namespace viewer {

namespace {
constexpr int kListWidth = 240;
constexpr int kFrameWidth = 180;

void letEventsRun()
{
    // Drawing only: a click now would start a second command in the middle of this one.
    prompt::RunGuard::letEventsRun(prompt::Input::Held);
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
        if (QFileInfo(first).isFile())
            takeAsFirstPage(first);
    }
    showList();
}

bool ImageJoin::startBook()
{
    img::ImgEdit* edit = w_.viewer();
    if (!edit->fileName().isEmpty() && !w_.save())
        return false;
    w_.Neustart(1);
    // Without a name for the new book there is nothing to join into.
    return !edit->fileName().isEmpty();
}

void ImageJoin::takeAsFirstPage(const QString& path, const QString& shownAs)
{
    // The first picture takes the place of the blank page, in two colours like the others.
    try {
        loadInTwoColours(path);
        PrivateBitmap temp;
        w_.pageEdit().saveBuffer(temp);
        w_.pageEdit().replaceFile(temp.path());
    } catch (const img::ImageError& e) {
        w_.showFailure((shownAs.isEmpty() ? path : shownAs) + u'\n' + e.description(), e.status());
    }
    letEventsRun();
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
        sortNames(names);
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
    joinMarked([this](int row) { return sourceField + List1->item(row)->text(); });
    endRun();
}

void ImageJoin::beginRun()
{
    w_.enableCommand("mnuWebsite", false);
    w_.enableCommand("mnuVerketten", false);
}

void ImageJoin::joinMarked(const std::function<QString(int row)>& pictureOf)
{
    // The first entry is the book's first page already.
    for (int i = 1; i < List1->count(); ++i) {
        QListWidgetItem* item = List1->item(i);
        if (!item->isSelected() || item->text().isEmpty())
            continue;
        const QString path = pictureOf(i);
        if (path.isEmpty())
            continue;
        try {
            loadInTwoColours(path);
        } catch (const img::ImageError& e) {
            // One unreadable file does not end the run; the user learns which one it was (a web
            // entry by its address, not by the private file it was fetched into).
            const QString address = item->data(Qt::UserRole).toString();
            w_.showFailure((address.isEmpty() ? path : address) + u'\n' + e.description(), e.status());
            continue;
        }
        w_.pageEdit().appendPicture();
        letEventsRun();
    }
    w_.save();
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
    const int height = std::max(60, w_.height() - top - w_.Status->height());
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
