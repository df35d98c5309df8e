#pragma once
// Every question the program or an image control puts to the user goes through one Prompt:
// message boxes, input boxes, file dialogs and print dialogs. The Qt implementation shows real
// dialogs; tests install a scripted one that answers and records the exact texts.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace prompt {

enum class Icon { None, Information, Question, Warning, Critical };
// YesNoDefaultNo: Yes and No, with No as the default and the Escape answer (for questions whose
// Yes destroys something).
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
enum class Answer { Ok, Cancel, Yes, No };

// A file dialog as the file-administration control asks for it.
struct FileRequest {
    bool save = false;            // false: open dialog, true: save-as dialog
    QString title;                // empty: the dialog's default title
    QStringList filters;          // pairs already joined: "TIFF-Dateien (*.tif)" ... ; empty: all files
    QStringList patterns;         // one pattern list per filter entry ("*.tif")
    int filterIndex = 0;          // 1-based entry to preselect; 0: the first
    QString directory;            // where the dialog starts
};

struct FileAnswer {
    bool accepted = false;
    QString path;
    int filterIndex = 0;          // 1-based entry the user chose
};

// A print dialog as the file-administration control asks for it.
struct PrintRequest {
    int pageTotal = 1;
    int currentPage = 1;
    QString pdfFile; // proposed for printing into a PDF file
};

// format: 0 fitted to the paper, 1 actual size. flag: with annotations.
// printer: the printer's name, empty for the system's default; outputFile: a PDF file instead.
struct PrintAnswer {
    bool accepted = false;
    int from = 1;
    int to = 1;
    int format = 0;
    bool flag = false;
    QString printer;
    QString outputFile;
    int copies = 1;
};

// The property dialog of an annotation tool: the fields it offers (has*) and their values.
struct ToolProperties {
    QString title;
    bool hasColour = true;
    bool hasLineWidth = false;
    bool hasFont = false;
    bool hasTransparency = false;
    bool hasStamp = false;
    bool hasNote = false;
    QColor colour = Qt::black;
    int lineWidth = 4;          // page pixels
    QString font;               // QFont::toString()
    int transparency = 50;      // percent
    QString stampText;
    bool stampDate = false;     // the stamp carries the day it was set
    QColor noteBackground = Qt::yellow;
};

// Which pages of a book a command works on: all of them, the page on view or a range; for an
// export of pictures whether the annotations go along, as printing offers it; for a recognition
// whether pages that have been done before are done again.
struct PageRangeRequest {
    QString title;
    int pageTotal = 1;
    int currentPage = 1;
    bool offerAnnotations = false;
    QString redoText;             // the caption of the "do again" box; empty: no such box
};

struct PageRangeAnswer {
    int first = 1;                // 1-based, both ends included, first <= last
    int last = 1;
    bool redo = false;
    bool withAnnotations = false;
};

// Long work under way: shows how far it is and offers "Abbrechen".
class Progress {
public:
    virtual ~Progress() = default;
    // done of total steps are finished; false once the user has pressed "Abbrechen".
    virtual bool advance(int done) = 0;
};

class Prompt {
public:
    virtual ~Prompt() = default;

    // A progress display for total steps of the work text describes, shown while it lasts (the
    // Qt prompt only when the work takes longer than a moment). The default shows nothing and
    // never cancels.
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& text, int total);

    // title empty: the program title.
    virtual Answer message(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                           const QString& title = {}) = 0;
    // Returns nothing when the user cancels.
    virtual std::optional<QString> input(QWidget* parent, const QString& text, const QString& title,
                                         const QString& defaultText) = 0;
    virtual FileAnswer file(QWidget* parent, const FileRequest& request) = 0;
    virtual PrintAnswer print(QWidget* parent, const PrintRequest& request) = 0;
    // Returns false when the user cancels; properties then stay as they were. A prompt that
    // offers no such dialog cancels it.
    virtual bool toolProperties(QWidget*, ToolProperties&) { return false; }
    // A choice from a list (the scanner source dialog): the index chosen, nothing on Cancel.
    // A prompt that never expects the question cancels it.
    virtual std::optional<int> choose(QWidget*, const QString&, const QString&, const QStringList&, int)
    {
        return std::nullopt;
    }
    // The pages a command works on; nothing when the user cancels. A prompt that never expects
    // the question cancels it.
    virtual std::optional<PageRangeAnswer> pageRange(QWidget*, const PageRangeRequest&) { return std::nullopt; }
    // A font dialog preset with initial (name, size, bold, italic, effects); nothing when cancelled.
    virtual std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& title = {})
    {
        (void)parent;
        (void)initial;
        (void)title;
        return std::nullopt;
    }
};

// The prompt in use; the Qt prompt unless a test installed its own.
Prompt& current();
// Installs p (not owned) as the prompt in use; nullptr restores the Qt prompt.
void install(Prompt* p);

// The program title that message boxes carry when no other title is given.
QString programTitle();

} // namespace prompt
