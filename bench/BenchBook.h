#pragma once
// The book the benchmarks work on: 1000 pages of A4 at 300 dpi in group 4, made once and kept in
// the benchmark folder; and tiffcp of a book, the baseline the figures are measured against.
#include <QString>
#include <chrono>

namespace bench {

constexpr int kPages = 1000;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t);

// Makes the book at path unless it is there; false when it could not be made.
bool ensureBook(const QString& path);
// Milliseconds tiffcp takes to copy from to to (the copy is removed again), -1 on failure.
double timeTiffcp(const QString& from, const QString& to);

} // namespace bench
