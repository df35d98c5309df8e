#pragma once
// A book of rendered German pages for the recognition benchmarks: A4 at 300 dpi, black and white,
// group 4, every third page in two columns, every fourth with a footnote; beside it each page as a
// picture file (for programs that read pictures) and its known text. Needs a QGuiApplication.
#include <QString>

namespace bench {

// FOLDER/buch.tif with `pages` pages, made once; empty on failure.
QString ensureRenderedBook(const QString& folder, int pages);
// FOLDER/seite-NN.png and FOLDER/seite-NN.txt of page (1-based).
QString renderedPagePicture(const QString& folder, int page);
QString renderedPageTruth(const QString& folder, int page);

} // namespace bench
