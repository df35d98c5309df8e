#pragma once
// What the benchmark programs share: the 1000-page book they measure on, the bare libtiff decode
// they compare against, and the "name: value" output.
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

struct tiff;

class QPainter;
class QRect;

namespace bench {

constexpr int kPages = 1000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t);
// CPU time of the whole process (all its threads) in milliseconds: on a busy machine a better
// measure of work done than the time on the clock.
double cpuMs();
double median(std::vector<double> v);
// Peak resident memory of this process so far.
double peakMb();
void print(const char* name, double value, const char* unit = "");

// The data folder: the first argument, or $TMPDIR/folianta-bench.
// A densely set German text, different for each variant number, over an A4 page at 300 dpi.
void drawPageText(QPainter& p, const QRect& page, int variant);

QString dataFolder(int argc, char** argv);
// A book of `pages` A4 300 dpi group 4 pages in folder (the same eight pages over and over), made
// once (in a child process, so that making it does not count towards the caller's peak memory).
// Returns its path, or empty on failure.
QString ensureBook(const QString& folder, int pages = kPages);
// Milliseconds tiffcp takes to copy from to to (the copy is removed again), -1 on failure: the
// baseline for work on every page of a book.
double timeTiffcp(const QString& from, const QString& to);
// Times op on a fresh, flushed copy of book at work (the copy is not timed).
double timeOnCopy(const QString& book, const QString& work, const std::function<void()>& op);

// libtiff alone decoding the strips of page (1-based) of an open file, directory already chosen:
// the least any reader can spend on a page.
class BareDecoder {
public:
    explicit BareDecoder(const QString& path);
    ~BareDecoder();
    // CPU time of decoding the page's strips.
    double decodeMs(int page);

private:
    ::tiff* tif_ = nullptr;
    std::vector<unsigned char> buffer_;
};

} // namespace bench
