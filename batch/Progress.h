#pragma once
// Progress and messages on the standard error output. On a terminal the progress is one line
// that each step writes over; anywhere else (a log file, a pipe, another program reading) each
// step is a line of its own, so that nothing is lost to carriage returns.
#include <QString>
#include <cstdio>

namespace batch {

class Progress {
public:
    // terminal: whether out is a terminal (isatty); decided by the caller so tests can tell.
    Progress(std::FILE* out, bool terminal);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A step of the work; on a terminal it replaces the step before it.
    void step(const QString& text);
    // A message that stays: a failure, a book done.
    void message(const QString& text);

private:
    void clearStep();

    std::FILE* out_;
    bool terminal_;
    bool stepShown_ = false;
};

} // namespace batch
