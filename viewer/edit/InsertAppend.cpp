// "&Einfügen..." (before the displayed page) and "&Anfügen..." (at the end of the book), each
// "aus &Datei" and "aus &Zwischenablage", and "&Leerseite".
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTypes.h"
#include "platform/picbuf/Picbuf.h"
#include "viewer/BookRecognition.h"
#include "viewer/Navigation.h"
#include "viewer/Saving.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/edit/PrivateBitmap.h"
#include "viewer/frmSample.h"

namespace viewer {

using imaging::compression::Group4;
using imaging::kGroup4Options;

// Three checks run first, in order: a running recognition, the save question, and the choice of
// source. The first to fail stops the command before the book changes. The pages are inserted at
// the displayed page's number as group 4, and that number is then shown again.
void PageEdit::insertFile()
{
    const QString book = w_.viewer()->fileName();
    QString source;
    int32_t count = 0;
    // Unsaved changes of the displayed page would be dropped when the page is shown again.
    if (w_.bookRecognition().refuseWhileRunning() || !w_.saving().saveQuestion() || !chooseSource(source, count))
        return;
    imaging::ImgAdmin* admin = w_.admin();
    admin->setAdminFile(book);
    try {
        admin->insertPages(source, 1, w_.viewer()->shownPage(), count, Group4, kGroup4Options);
    } catch (const imaging::ImageError& e) {
        positionError(5, e);
        return;
    }
    refresh();
    w_.showCurrentPage();
}

void PageEdit::appendFile()
{
    const QString book = w_.viewer()->fileName();
    QString source;
    int32_t count = 0;
    if (w_.bookRecognition().refuseWhileRunning() || !w_.saving().saveQuestion() || !chooseSource(source, count))
        return;
    imaging::ImgAdmin* admin = w_.admin();
    try {
        // Read before the admin is pointed at the book, so it is the page type of the file the
        // admin held until now.
        const int16_t type = admin->adminPageType();
        admin->setAdminFile(book);
        // Black-and-white pages are stored with group 4; every other page type keeps its own
        // compression (a file the user chose is not dropped without a word for its colours).
        if (type == imaging::pagetype::BlackWhite)
            admin->appendPages(source, 1, count, Group4, kGroup4Options);
        else
            admin->appendPages(source, 1, count);
    } catch (const imaging::ImageError& e) {
        // Also runs when adminPageType fails, which happens before the book was set. Either way
        // the admin ends up holding the book.
        admin->setAdminFile(book);
        positionError(3, e);
        return;
    }
    refresh();
    w_.navigation().nextPage();
}

// The picture buffer is saved into a private bitmap file. Its single page is then appended, or
// inserted at the displayed page, as group 4. Errors pass to the caller, and the file lives until
// this method returns.
void PageEdit::bufferIntoBook(bool append)
{
    PrivateBitmap temp;
    saveBuffer(temp);
    imaging::ImgAdmin* admin = w_.admin();
    admin->setAdminFile(w_.viewer()->fileName());
    if (append)
        admin->appendPages(temp.path(), 1, 1, Group4, kGroup4Options);
    else
        admin->insertPages(temp.path(), 1, w_.viewer()->shownPage(), 1, Group4, kGroup4Options);
}

// position is the number positionError reports. Each command passes its own: 4 for inserting the
// clipboard, 6 for a blank page, 2 for appending the clipboard.
void PageEdit::insertPicture(int position, const std::function<void()>& fillBuffer)
{
    if (w_.bookRecognition().refuseWhileRunning() || !w_.saving().saveQuestion())
        return;
    try {
        fillBuffer();
        bufferIntoBook(false);
    } catch (const imaging::ImageError& e) {
        positionError(position, e);
        return;
    }
    refresh();
    w_.showCurrentPage();
}

void PageEdit::insertClip()
{
    insertPicture(4, [this] { takeClipboard(); });
}

void PageEdit::insertBlank()
{
    insertPicture(6, [this] { w_.Picbuf1().picNew(1, 100, 100, 1); });
}

void PageEdit::appendClip()
{
    if (w_.bookRecognition().refuseWhileRunning() || !w_.saving().saveQuestion())
        return;
    try {
        takeClipboard();
    } catch (const imaging::ImageError& e) {
        positionError(2, e);
        return;
    }
    appendPicture();
}

// For callers without their own handler. appendPictureOrRaise lets the error through instead.
void PageEdit::appendPicture()
{
    try {
        appendPictureOrRaise();
    } catch (const imaging::ImageError& e) {
        positionError(2, e);
    }
}

void PageEdit::appendPictureOrRaise()
{
    bufferIntoBook(true);
    refresh();
    w_.navigation().nextPage();
}

} // namespace viewer
