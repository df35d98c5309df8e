// folianta-batch: searchable PDF, plain text and hOCR from books, without a window.
#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"
#include "batch/Interruption.h"
#include "batch/Progress.h"
#include "platform/ocrengine/PagePool.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    // Help is printed to standard output with status kAllDone; a usage error goes to standard
    // error with a hint and kUsageError.
    const batch::ParsedArguments parsed = batch::parseArguments(args);
    switch (parsed.outcome) {
    case batch::ParsedArguments::Outcome::Help:
        std::fputs(batch::helpText(ocrengine::PagePool::defaultWorkers()).toUtf8().constData(), stdout);
        return batch::kAllDone;
    case batch::ParsedArguments::Outcome::UsageError:
        std::fprintf(stderr, "folianta-batch: %s\nHilfe: folianta-batch --help\n", parsed.error.toUtf8().constData());
        return batch::kUsageError;
    case batch::ParsedArguments::Outcome::Run:
        break;
    }

    // On a terminal progress overwrites one line, anywhere else each step gets a line of its own.
    batch::Progress progress(stderr, ::isatty(STDERR_FILENO) != 0);
    batch::BatchRun run(parsed.options, progress);
    // Made after run, so it is destroyed first and the default signal handlers return before the
    // run goes.
    batch::Interruption interruption;
    QObject::connect(&interruption, &batch::Interruption::arrived, &run, [&](int) { run.interrupt(); });
    QObject::connect(&run, &batch::BatchRun::finished, &app, [](int status) { QCoreApplication::exit(status); });
    // finished never comes from within start, so the exit it triggers is reached inside exec,
    // which then returns the run's status.
    run.start();
    return QCoreApplication::exec();
}
