/*
 * Carries out the steps that the searchable-PDF and text exports share, in the order a command
 * calls them: bookReady brings the book on disk up to date, pages and target ask for the range and
 * the output file, source opens the book with its kept text and may offer recognition first, and
 * run writes under a progress display. Each step gives nothing or false when the user cancels or a
 * read or write fails, and the command then stops. The file name, page count and shown page all
 * come from the window's viewer.
 */
#include "viewer/ExportSteps.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageWriter.h"
#include "viewer/RecogniseFirst.h"
#include "viewer/SaveAsName.h"
#include "viewer/Saving.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

namespace viewer {

namespace {

void tell(frmSample& w, const QString& text)
{
    prompt::current().message(&w, text, prompt::Buttons::Ok, prompt::Icon::Critical);
}

// canonicalFilePath is empty for a file that does not exist, so a new target never counts as the
// book itself.
bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

ExportSteps::ExportSteps(frmSample& window) : w_(window) {}

bool ExportSteps::bookReady()
{
    if (!w_.bookBound())
        return w_.saving().saveAs();
    return w_.saving().saveQuestion();
}

std::optional<prompt::PageRangeAnswer> ExportSteps::pages(const QString& title, bool offerAnnotations)
{
    prompt::PageRangeRequest request;
    request.title = title;
    // An empty book (page total 0) still offers a range of 1, so the dialog never gets a total
    // below its first page.
    request.pageTotal = std::max(1, w_.viewer()->pageTotal());
    request.currentPage = std::max(1, w_.viewer()->shownPage());
    request.offerAnnotations = offerAnnotations;
    return prompt::current().pageRange(&w_, request);
}

std::optional<ExportTarget> ExportSteps::target(const QString& title, const std::vector<ExportType>& types)
{
    const QString book = w_.viewer()->fileName();
    const QFileInfo bookInfo(book);
    prompt::FileRequest request;
    request.save = true;
    request.title = title;
    for (const ExportType& type : types) {
        request.filters << type.filter;
        request.patterns << QStringLiteral("*") + type.extension;
    }
    // Filter indices count from 1, as the subtraction below shows.
    request.filterIndex = 1;
    // For a book /a/Buch.tif and a first extension of .pdf, the proposal is /a/Buch.pdf.
    request.directory = bookInfo.dir().filePath(bookInfo.completeBaseName() + types.front().extension);
    for (;;) {
        const prompt::FileAnswer answer = prompt::current().file(&w_, request);
        if (!answer.accepted || answer.path.isEmpty())
            return std::nullopt;
        ExportTarget chosen;
        chosen.type = -1;
        // The match ignores case, so "x.PDF" picks the ".pdf" type; if several extensions match,
        // the last one in the list wins.
        for (size_t i = 0; i < types.size(); ++i)
            if (answer.path.endsWith(types[i].extension, Qt::CaseInsensitive))
                chosen.type = int(i);
        if (chosen.type < 0) {
            // Without a known extension, the dialog's type decides: filter 2 of two types gives
            // index 1, and the second type's extension is added to the name. An index out of range
            // falls back to the nearest type.
            chosen.type = std::clamp(answer.filterIndex - 1, 0, int(types.size()) - 1);
            chosen.path = withExtension(answer.path, types[size_t(chosen.type)].extension);
        } else {
            chosen.path = answer.path;
        }
        // The dialog ends with the name the extension rule makes of what was typed: the
        // questions are about that name.
        if (sameFile(chosen.path, book)) {
            tell(w_, QStringLiteral("Die Datei %1 ist das Buch selbst und kann nicht überschrieben werden. "
                                    "Bitte einen anderen Namen wählen.")
                         .arg(chosen.path));
        } else if (mayReplace(chosen.path, QString(), &w_)) {
            return chosen;
        }
        // After a refusal or a "no", the dialog opens again at the name that was just rejected.
        request.directory = chosen.path;
    }
}

std::optional<ExportSource> ExportSteps::source(int32_t first, int32_t last, const QString& withoutText)
{
    const QString path = w_.viewer()->fileName();
    ExportSource source;
    auto load = [&]() -> bool {
        try {
            source.book = imaging::BookFile::open(path);
            source.text = booktext::loadBookText(*source.book);
        } catch (const imaging::ImageError& e) {
            tell(w_, QStringLiteral("Das Buch %1 kann nicht gelesen werden: %2")
                         .arg(path, imaging::failureMessage(e.description(), e.status())));
            return false;
        }
        return true;
    };
    if (!load())
        return std::nullopt;
    int32_t missing = 0;
    // Pages past the end of the kept text are not counted as missing, but they still count in
    // total below. Page numbers start at 1, because page p reads entry p - 1.
    const int32_t end = std::min<int32_t>(last, int32_t(source.text.pages.size()));
    for (int32_t page = first; page <= end; ++page)
        if (!source.text.pages[size_t(page - 1)])
            ++missing;
    if (missing == 0)
        return source;
    const int32_t total = last - first + 1;
    // For pages 3..5 with two missing, total is 3 and the message reads "2 von 3 Seiten haben
    // keinen erkannten Text".
    const QString how = missing == 1 && total == 1 ? QStringLiteral("Die Seite hat keinen erkannten Text")
                        : missing == total         ? QStringLiteral("Keine der %1 Seiten hat erkannten Text").arg(total)
                        : missing == 1             ? QStringLiteral("Eine von %1 Seiten hat keinen erkannten Text").arg(total)
                              : QStringLiteral("%1 von %2 Seiten haben keinen erkannten Text").arg(missing).arg(total);
    const QString ask = missing == 1 ? QStringLiteral(" Soll sie zuerst erkannt werden?")
                                     : QStringLiteral(" Sollen sie zuerst erkannt werden?");
    switch (prompt::current().message(&w_, how + QStringLiteral(". ") + withoutText + ask,
                                      prompt::Buttons::YesNoCancel, prompt::Icon::Question)) {
    case prompt::Answer::Yes:
        if (!recogniseFirst(w_, first, last))
            return std::nullopt;
        // The recognition wrote the text into the book: read it as it is now.
        source = {};
        if (!load())
            return std::nullopt;
        return source;
    case prompt::Answer::No: return source;
    default: return std::nullopt;
    }
}

bool ExportSteps::run(const QString& progressText, int total, const QString& target, const Work& work)
{
    auto progress = prompt::current().progress(&w_, progressText, total);
    QString problem; // said once the progress is gone; a cancelled run says nothing
    bool written = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The second argument is not used; the display's total was fixed when it was created.
        work([&progress](int32_t done, int32_t) { return progress->advance(done); });
        written = true;
    } catch (const imaging::PageError& e) {
        problem = QStringLiteral("Seite %1 von %2 kann nicht exportiert werden: %3. Die Datei %4 wurde nicht geschrieben.")
                      .arg(e.page())
                      .arg(w_.viewer()->fileName(), imaging::failureMessage(e.description(), e.status()), target);
    } catch (const imaging::ImageError& e) {
        // A cancel comes as an ImageError with the cancel number: it shows no message, but written
        // stays false, so the command still reports failure.
        if (e.number() != imaging::kCancelNumber)
            problem = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(target, imaging::failureMessage(e.description(), e.status()));
    }
    // The cursor is restored and the progress display closed before any message, so the message
    // box does not appear under them.
    QApplication::restoreOverrideCursor();
    progress.reset();
    if (!problem.isEmpty())
        tell(w_, problem);
    if (!written)
        return false;
    // The notice stays in the status bar for 10000 ms (10 seconds).
    w_.statusBar()->showMessage(QStringLiteral("Gespeichert: %1").arg(target), 10000);
    return true;
}

} // namespace viewer
