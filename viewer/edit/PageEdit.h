#pragma once
// The page commands of the document window: pages inserted before the displayed page and
// appended at the end (from a file, from the clipboard, blank), the displayed page replaced or
// deleted. Page-structure changes are written to the
// book at once by the file-administration control; clipboard and blank pages go through the
// picture buffer and a private temporary bitmap.
#include <QString>
#include <cstdint>
#include <functional>

namespace imaging {
class ImageError;
}

namespace viewer {

class frmSample;
class PrivateBitmap;

class PageEdit {
public:
    explicit PageEdit(frmSample& window);

    // "&Einfügen..." of the page menu.
    void insertFile();   // "aus &Datei"
    void insertClip();   // "aus &Zwischenablage"
    void insertBlank();  // "&Leerseite"
    // "&Anfügen..." of the page menu, and the tool button Command1 (from the clipboard).
    void appendFile();
    void appendClip();
    // "&Seite neu einlesen": from a file (an empty source asks for it) or from the clipboard.
    // replaceFile is false when the page was not replaced (a failure has been told).
    bool replaceFile(const QString& source);
    void replaceClip();
    // "Seite l&öschen".
    void deletePage();

    // The picture in the picture buffer becomes the book's last page, and the window moves on
    // to the next page (the clipboard append and the joining of pictures end in this).
    void appendPicture();
    // The same for a run that reports its own failures: a failed write raises its ImageError
    // instead of a message, the book staying as it was.
    void appendPictureOrRaise();
    // The picture buffer into a private bitmap, from which it enters the book.
    void saveBuffer(PrivateBitmap& temp);

private:
    // After a change of the book's pages: the window follows the new page count.
    void refresh();
    // Asks for a source file; false when the user cancelled or the file cannot be read (said).
    bool chooseSource(QString& source, int32_t& count);
    // The clipboard's picture into the picture buffer, brought to two colours when it has more.
    void takeClipboard();
    // The picture buffer into the book, through a private bitmap: appended, or inserted before
    // the displayed page.
    void bufferIntoBook(bool append);
    // Fills the picture buffer and inserts it before the displayed page; position names the
    // command in an error message.
    void insertPicture(int position, const std::function<void()>& fillBuffer);
    // "Pos.N " and the error number.
    void positionError(int position, const imaging::ImageError& e);

    frmSample& w_;
};

} // namespace viewer
