#pragma once
// Kill trials: a child process works on a book (moving, deleting, appending, saving or re-saving
// its pages, storing recognised text in it) until it is killed at a random moment. The book it
// leaves must be readable, page by page, and hold what one of the states the work passes through
// holds: the old content or the new.
// Shared by the test suite (a few dozen trials) and the kill benchmark (a hundred).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace killtrial {

enum class Work { Move, Delete, Append, Save, Resave, Text };
constexpr Work kAllWork[] = {Work::Move, Work::Delete, Work::Append, Work::Save, Work::Resave, Work::Text};

QString nameOf(Work work);
std::optional<Work> workNamed(const QString& name);

// Makes the book, and what the work needs beside it, in folder (emptied of earlier books).
void prepare(const QString& folder, Work work);
QString bookIn(const QString& folder);

// The child's part: does the work on the book in folder, to and fro between its two states,
// rounds times (0: until killed). Writes one byte to standard output once it has begun.
// Returns the process exit code.
int work(const QString& folder, Work work, int rounds);

struct Verdict {
    bool intact = false;
    QString why; // when not intact
};
// What a killed child left in folder: readable by libtiff and by our reader, every row of every
// page, and in one of the work's states. Also: the next save removes what the killed one left.
Verdict check(const QString& folder, Work work);

// Starts child (the program that calls work() from its main: CHILD FOLDER WORK ROUNDS), waits
// until it has begun, and returns how long rounds rounds took in microseconds (-1 on failure).
int64_t timeRounds(const QString& child, const QString& folder, Work work, int rounds);
// One trial: the child starts on a fresh book, is killed delayUs after it began, and the book is
// checked.
Verdict trial(const QString& child, const QString& folder, Work work, int64_t delayUs);

} // namespace killtrial
