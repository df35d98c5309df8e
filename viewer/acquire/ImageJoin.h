#pragma once
// "&Bilder verketten": the pictures of a folder joined into one black-and-white book. The user
// names a folder and a file type, marks files in the list beside the page and presses "Start";
// each marked file becomes a page. The list, its frame, the Start button and the fields below
// are shared with the website import, which fills the same list from a web page.
#include <QObject>
#include <QString>
#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace viewer {

class frmSample;

class ImageJoin : public QObject {
public:
    explicit ImageJoin(frmSample& window);

    // The folder, always ending in "/", or the web address that Start reads from.
    QString sourceField;
    // The file extension with its leading dot (set by the website import).
    QString extensionField;
    // Folder into which the website import saves files one by one; joining runs while it is empty.
    QString targetFolderField;
    // Stem of the numbered files of the website import.
    QString stemField;

    QListWidget* List1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Start = nullptr;

    // The menu command.
    void verketten();
    // Fills List1 with the names of the files in folder source whose names end in extension
    // (case ignored), in name order; a folder without such files leaves the list as it was.
    void getliste(const QString& source, const QString& extension);
    // The Start button.
    void start();
    // Shows List1 and Frame3 at the right edge of the window.
    void showList();

    // Pieces shared with the website import.
    // Saves the bound book and starts a new black-and-white one; false when it got no name.
    bool startBook();
    // The picture at path replaces the new book's blank first page. A failure names the picture
    // by shownAs when given (a web picture by its address, not by the file it was fetched into).
    // False when the book could not be written (the user has been told): there is nothing to join
    // into.
    bool takeAsFirstPage(const QString& path, const QString& shownAs = QString());
    // Start's first step: both batch entries are off while a run goes on.
    void beginRun();
    // Appends every marked entry from the second on as a page, taking its picture from the file
    // pictureOf names (an entry is skipped when it names none), and saves the book. With a
    // progress text the run shows how far it is, with "Abbrechen" (a cancelled run keeps the pages
    // joined so far and saves them) and the wait cursor. The first write that fails ends the run
    // with one message, the book keeping the pages joined before it. False when the run did not
    // end in a saved book.
    bool joinMarked(const std::function<QString(int row)>& pictureOf, const QString& progressText = {});
    // Start's common end: the list cleared and hidden, the commands available again.
    void endRun();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeList();
    // Loads the file at path into the picture buffer, in two colours.
    void loadInTwoColours(const QString& path);

    frmSample& w_;
};

} // namespace viewer
