/*
 * Provides helpers for the engine tests: a writer for multi-page greyscale TIFFs, a /proc scan for
 * the worker processes that this test process started, a known German page, and the EngineTest
 * fixture. SetUp sends every library message into messages_, turns message reporting on for all
 * jobs and takes one job number. TearDown resets every global setting a test may change. run()
 * submits a job, polls it with waitFor() and splits the results buffer into a header and items;
 * runFile and runPicture only prepare the input path for it.
 */
#include "tests/platform/ocrengine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstring>
#include <thread>
#include <tiffio.h>
#include <unistd.h>

namespace ocrtest {

void writeTiff(const QString& path, const std::vector<QImage>& pages)
{
    // An ASSERT in this void helper only returns from the helper; the calling test goes on unless
    // it checks for a fatal failure.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (const QImage& page : pages) {
        // Converted to 8-bit grey so each scanline has one byte per pixel, matching the 8 bits and
        // single sample declared below.
        const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(grey.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(grey.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Dots per metre times 0.0254 gives dots per inch; for example 11811 dots per metre
        // becomes about 300 dpi.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(grey.dotsPerMeterX() * 0.0254));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(grey.dotsPerMeterY() * 0.0254));
        for (int y = 0; y < grey.height(); ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, const_cast<uchar*>(grey.constScanLine(y)), uint32_t(y)), 1);
        // Closes the current page so the next pass starts a new directory; directory N of the file
        // holds pages[N].
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

std::vector<pid_t> workers()
{
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray comm = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        // close + 2 skips the ") " after the name; rest[0] is then the process state and rest[1]
        // the parent pid.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        // Zombies are left out, so a killed worker that has not yet been reaped no longer counts;
        // only children of this process are listed.
        if (comm == "tocr-worker" && rest.size() > 1 && rest[0] != "Z" && rest[1].toInt() == getpid())
            found.push_back(pid);
    }
    return found;
}

ocrengine::sample::Rendered germanPage()
{
    return ocrengine::sample::render(
        {QStringLiteral("Größere Bibliotheken führen Verzeichnisse über"),
         QStringLiteral("ihre Bestände (seit 1872), kleinere verlas-"),
         QStringLiteral("sen sich auf das Gedächtnis [S. 14–15] der"),
         QStringLiteral("Bibliothekarin. Fünf Bäcker überprüfen 36 Öfen.")},
        QSize(1800, 700));
}

void EngineTest::SetUp()
{
    // A lambda without captures converts to a plain function pointer; messages_ lives as long as
    // the fixture, and TearDown removes the handler before the fixture goes away.
    TOCRSetMessageHandler(
        [](const char* text, void* context) { static_cast<QStringList*>(context)->append(QString::fromUtf8(text)); },
        &messages_);
    // Message-box mode for every job is what makes refusals reach the handler; several tests count
    // these messages exactly.
    ASSERT_EQ(TOCRSetErrorMode(TOCRJOBNO_ALL, TOCRERRORMODE_MSGBOX), TOCR_OK);
    ASSERT_EQ(TOCRInitialise(&job_), TOCR_OK);
}

void EngineTest::TearDown()
{
    // Everything a test may change goes back to its default here, so the next test starts with no
    // jobs, the default time limit, no languages, silent errors and no handler.
    TOCRShutdown(TOCRJOBNO_ALL);
    TOCRSetTimeLimit(TOCR_DEFAULT_TIME_LIMIT);
    TOCRSetLanguages(nullptr);
    TOCRSetErrorMode(TOCRJOBNO_ALL, TOCRERRORMODE_NONE);
    TOCRSetMessageHandler(nullptr, nullptr);
}

int32_t EngineTest::waitFor(int32_t job)
{
    // The engine ends a job at its time limit; a little beyond the longest a test sets, the test
    // stops waiting and fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TOCR_DEFAULT_TIME_LIMIT + 30);
    int32_t status = TOCRJOBSTATUS_BUSY;
    // Stops as soon as the status call fails or the job leaves BUSY; if the very first call fails,
    // BUSY is what gets returned.
    while (TOCRGetJobStatus(job, &status) == TOCR_OK && status == TOCRJOBSTATUS_BUSY) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "job " << job << " still running past its time limit";
            break;
        }
        // A 5 ms pause keeps the polling loop from spinning while the worker runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

JobRun EngineTest::run(TOCRJOBINFO info)
{
    JobRun r;
    r.doJob = TOCRDoJob(job_, &info);
    if (r.doJob != TOCR_OK)
        return r;
    r.jobStatus = waitFor(job_);
    int32_t size = 0;
    // The first call, with a null buffer, only asks for the size; the second fills a buffer of
    // exactly that size, the only size the library accepts.
    r.results = TOCRGetJobResults(job_, &size, nullptr);
    if (r.results != TOCR_OK)
        return r;
    std::vector<char> bytes(static_cast<size_t>(size));
    r.results = TOCRGetJobResults(job_, &size, bytes.data());
    EXPECT_GE(size, int32_t(sizeof(TOCRRESULTSHEADER)));
    std::memcpy(&r.header, bytes.data(), sizeof r.header);
    // The item count is whatever fits after the header, with any incomplete trailing item dropped;
    // the count is then checked against NumItems.
    r.items.resize((bytes.size() - sizeof r.header) / sizeof(TOCRRESULTSITEM));
    std::memcpy(r.items.data(), bytes.data() + sizeof r.header, r.items.size() * sizeof(TOCRRESULTSITEM));
    EXPECT_EQ(r.header.NumItems, int32_t(r.items.size()));
    return r;
}

JobRun EngineTest::runFile(const QString& path, int32_t jobType, int32_t page, const TOCRPROCESSOPTIONS& options)
{
    // The path bytes are stored in a member so the pointer placed in info stays valid for the
    // whole job, not only for this statement.
    pathBytes_ = QFile::encodeName(path).toStdString();
    TOCRJOBINFO info{};
    info.JobType = jobType;
    info.InputFile = pathBytes_.c_str();
    info.PageNo = page;
    info.ProcessOptions = options;
    return run(info);
}

JobRun EngineTest::runPicture(const QImage& picture, const TOCRPROCESSOPTIONS& options)
{
    // Every picture goes to the same file name, overwritten by each call.
    const QString path = dir_.file(QStringLiteral("bild.bmp"));
    EXPECT_TRUE(picture.save(path, "BMP"));
    return runFile(path, TOCRJOBTYPE_DIBFILE, 0, options);
}

} // namespace ocrtest
