#pragma once
// What a call of folianta-batch asks for, read from its arguments, and its German help.
//
// Two forms: one book with an output file per format (--pdf OUT.pdf, --txt OUT.txt,
// --hocr OUT.hocr), or --out-dir DIR with any number of books and folders, where --pdf, --txt and
// --hocr take no file name and each book gives DIR/NAME.pdf, .txt, .hocr.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace batch {

struct BatchOptions {
    QString languages;          // "deu+frk"; empty: the engine's default
    int jobs = 0;               // workers; 0: one per processor core
    bool recognise = false;
    bool store = false;
    bool force = false;
    int32_t first = 1;          // the pages, 1-based; last 0: to the book's end
    int32_t last = 0;
    QString pages;              // as given, for messages; empty: every page
    bool pdf = false;
    bool txt = false;
    bool hocr = false;
    // Without outDir: the output files of the one book.
    QString pdfPath;
    QString txtPath;
    QString hocrPath;
    QString outDir;             // empty: one book
    QStringList inputs;         // books, and with outDir folders of books

    bool anyFormat() const { return pdf || txt || hocr; }
};

struct ParsedArguments {
    enum class Outcome { Run, Help, UsageError };
    Outcome outcome = Outcome::Run;
    BatchOptions options;
    QString error;              // German, for UsageError
};

// args without the program's name.
ParsedArguments parseArguments(const QStringList& args);

// The text of --help; defaultJobs: what --jobs is without the option on this machine.
QString helpText(int defaultJobs);

// Exit status of a call: every book done, some failed (the others done), a usage error.
enum ExitStatus { kAllDone = 0, kSomeFailed = 1, kUsageError = 2 };

} // namespace batch
