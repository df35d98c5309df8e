// The engine through its C interface, on rendered German text, with the real worker and Tesseract.
#include "tests/platform/ocrengine/EngineFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTransform>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tiffio.h>

namespace ocrtest {
namespace {

// Builds the text the tests compare against: the drawn lines joined by newlines, with a newline
// after the last line as well.
QString expectedText(const ocrengine::sample::Rendered& r)
{
    return r.lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Scans the item's box, clipped to the picture, for any pixel darker than mid grey (value below
// 128), and stops at the first one found.
bool hasInk(const QImage& grey, const TOCRRESULTSITEM& it)
{
    for (int y = it.Top; y < it.Top + it.Height && y < grey.height(); ++y)
        for (int x = it.Left; x < it.Left + it.Width && x < grey.width(); ++x)
            if (grey.pixelColor(x, y).value() < 128)
                return true;
    return false;
}

// Every item lies on its line of the page as drawn, every character on ink, every line ends where
// the line's ink ends, and there are as many lines as drawn.
void expectOnTheLines(const ocrengine::sample::Rendered& page, const std::vector<TOCRRESULTSITEM>& items,
                      const std::string& what)
{
    // line counts the line-end items seen so far. Each item is checked against the ink rectangle
    // of the current line, and every line end moves the check on to the next line.
    size_t line = 0;
    for (const TOCRRESULTSITEM& it : items) {
        ASSERT_LT(line, page.lineInk.size()) << what << ": more lines than drawn";
        const QRect ink = page.lineInk[line];
        // Only the vertical overlap is tested: the item must start above the ink's bottom and
        // reach below its top.
        EXPECT_TRUE(it.Top < ink.bottom() && it.Top + it.Height > ink.top()) << what << ": item " << it.Code << " off line " << line;
        if (it.Code == TOCRCHAR_LINEEND) {
            // ink.right() + 1 is the first column after the ink; the line end may lie up to 6
            // pixels away from it.
            EXPECT_NEAR(it.Left, ink.right() + 1, 6) << what << ": line " << line;
            ++line;
        } else if (it.Code != TOCRCHAR_SPACE) {
            EXPECT_TRUE(QRect(it.Left, it.Top, it.Width, it.Height).intersects(ink)) << what;
            EXPECT_TRUE(hasInk(page.picture, it)) << what << ": character " << it.Code << " at " << it.Left;
            EXPECT_GT(it.Confidence, 0.0f) << what;
            EXPECT_LE(it.Confidence, 1.0f) << what;
        }
    }
    // Equal counts show that every drawn line ended with exactly one line-end item.
    EXPECT_EQ(line, page.lines.size()) << what;
}

TEST_F(EngineTest, ReadsGermanTextWithBoxesOnTheCharactersAndLineEndsWhereTheLinesEnd)
{
    const auto page = germanPage();
    QImage blank(200, 100, QImage::Format_Grayscale8);
    blank.fill(255);
    const QString tiff = dir_.file(QStringLiteral("buch.tif"));
    // The blank first page puts the text on page 1, so a correct reading shows that the page
    // number picks the TIFF directory.
    writeTiff(tiff, {blank, page.picture});

    const JobRun r = runFile(tiff, TOCRJOBTYPE_TIFFFILE, 1);
    ASSERT_EQ(r.doJob, TOCR_OK);
    ASSERT_EQ(r.jobStatus, TOCRJOBSTATUS_DONE);
    ASSERT_EQ(r.results, TOCR_OK);
    // The tolerance is a character error rate below 3% against the drawn text; the reading is
    // printed when the check fails.
    EXPECT_LT(ocrengine::sample::characterErrorRate(expectedText(page), r.text()), 0.03) << r.text().toStdString();
    EXPECT_EQ(r.header.StructId, 0);
    // 300 follows from the resolution that writeTiff stored from the rendered picture.
    EXPECT_EQ(r.header.XPixelsPerInch, 300);
    EXPECT_GT(r.header.MeanConfidence, 0.8f);
    // A successful run must not send any message to the user.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    expectOnTheLines(page, r.items, "upright");
}

TEST_F(EngineTest, APictureOnItsSideIsTurnedUprightWithItsBoxesOnTheTurnedPicture)
{
    // Read as one block, text on its side reads as nothing: its orientation is found, and the
    // picture turned by a quarter. The boxes are those of the picture after the turn, the page
    // upright, however the picture was scaled to be read.
    const auto page = germanPage();
    TOCRPROCESSOPTIONS automatic{};
    automatic.Orientation = TOCRORIENT_AUTO;
    for (const int degrees : {90, 270}) {
        const std::string what = std::to_string(degrees) + "°";
        // The turned picture is read, but expectOnTheLines compares against the upright page's
        // ink, so the boxes must come back in upright coordinates.
        const JobRun r = runPicture(page.picture.transformed(QTransform().rotate(degrees)), automatic);
        ASSERT_EQ(r.jobStatus, TOCRJOBSTATUS_DONE) << what;
        EXPECT_LT(ocrengine::sample::characterErrorRate(expectedText(page), r.text()), 0.03) << what << ": " << r.text().toStdString();
        expectOnTheLines(page, r.items, what);
    }
}

TEST_F(EngineTest, TheClipboardPictureIsReadInTheCallingProcess)
{
    const auto page = germanPage();
    TOCRJOBINFO info{};
    info.JobType = TOCRJOBTYPE_DIBCLIPBOARD;

    QGuiApplication::clipboard()->clear();
    // With the clipboard empty, the job is refused at submission with exactly one message.
    EXPECT_EQ(run(info).doJob, TOCRERR_CLIPBOARDEMPTY);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("Texterkennung: Die Zwischenablage enthält kein Bild."));

    QGuiApplication::clipboard()->setImage(page.picture);
    // The same job number is used again after the refused submission.
    const JobRun r = run(info);
    ASSERT_EQ(r.jobStatus, TOCRJOBSTATUS_DONE);
    EXPECT_LT(ocrengine::sample::characterErrorRate(expectedText(page), r.text()), 0.03) << r.text().toStdString();
    QGuiApplication::clipboard()->clear();
}

TEST_F(EngineTest, OptionsThatChangeWhatIsRead)
{
    const auto page = germanPage();
    const QString expected = expectedText(page);
    const QImage upsideDown = page.picture.transformed(QTransform().rotate(180));
    QImage negative = page.picture;
    negative.invertPixels();

    TOCRPROCESSOPTIONS noE{};
    // DisableCharacter is indexed by character code; only the lower-case 'e' is switched off.
    noE.DisableCharacter['e'] = TOCRTRUE;
    const QString withoutE = runPicture(page.picture, noE).text();
    EXPECT_FALSE(withoutE.contains(QLatin1Char('e'))) << withoutE.toStdString();
    // Everything else is still read: every line, every number.
    EXPECT_EQ(withoutE.count(QLatin1Char('\n')), 4) << withoutE.toStdString();
    // The numbers confirm that blocking one letter does not lose the digits near it.
    EXPECT_TRUE(withoutE.contains(QStringLiteral("1872")) && withoutE.contains(QStringLiteral("36")));

    // Builds options with the given orientation and sets to TOCRTRUE each int16 field named by a
    // member pointer in on.
    auto options = [](uint8_t orientation, std::initializer_list<int16_t TOCRPROCESSOPTIONS::*> on = {}) {
        TOCRPROCESSOPTIONS o{};
        o.Orientation = orientation;
        for (auto field : on)
            o.*field = TOCRTRUE;
        return o;
    };
    using O = TOCRPROCESSOPTIONS;
    const struct {
        const char* what;
        QImage picture;
        TOCRPROCESSOPTIONS options;
        bool readable;
    } cases[] = {
        {"upside down, turned by 180°", upsideDown, options(TOCRORIENT_180), true},
        {"upside down, orientation found", upsideDown, options(TOCRORIENT_AUTO), true},
        {"upside down, never turned", upsideDown, options(TOCRORIENT_OFF), false},
        {"negative, whole page inverted", negative, options(TOCRORIENT_OFF, {&O::InvertWholePage, &O::InvertOff}), true},
        {"negative, left as it is", negative, options(TOCRORIENT_OFF, {&O::InvertOff}), false},
        // The switches without a visible effect on clean text still give a sound reading.
        {"without dictionaries, in sections", page.picture, options(TOCRORIENT_AUTO, {&O::LexOff, &O::SectioningOn}), true},
        {"no clean-up, nothing rejected", page.picture,
         options(TOCRORIENT_OFF, {&O::DeskewOff, &O::NoiseRemoveOff, &O::LineRemoveOff, &O::DeshadeOff, &O::MergeBreakOff,
                                  &O::LineRejectOff, &O::CharacterRejectOff}),
         true},
    };
    for (const auto& c : cases) {
        // Each case goes through the same bitmap file and the same job number one after another.
        const JobRun r = runPicture(c.picture, c.options);
        ASSERT_EQ(r.jobStatus, TOCRJOBSTATUS_DONE) << c.what;
        const double cer = ocrengine::sample::characterErrorRate(expected, r.text());
        // Unreadable cases must exceed a 0.5 error rate, which shows that the option, not the
        // picture, is what makes the readable cases pass.
        if (c.readable)
            EXPECT_LT(cer, 0.03) << c.what << ": " << r.text().toStdString();
        else
            EXPECT_GT(cer, 0.5) << c.what << ": " << r.text().toStdString();
    }
}

TEST_F(EngineTest, AWorkerKilledDuringAJobFailsTheJobAndTheNextJobGetsAFreshOne)
{
    const auto page = germanPage();
    const std::vector<pid_t> before = workers();
    // The test needs exactly one worker already running after SetUp, so that it knows which
    // process to stop.
    ASSERT_EQ(before.size(), 1u);
    // Stopped first, so that the job is surely still running when the worker dies.
    kill(before[0], SIGSTOP);
    const JobRun killed = [&] {
        const QString path = dir_.file(QStringLiteral("bild.bmp"));
        page.picture.save(path, "BMP");
        // name holds the path bytes for as long as the lambda runs, keeping info.InputFile valid.
        const QByteArray name = QFile::encodeName(path);
        TOCRJOBINFO info{};
        info.JobType = TOCRJOBTYPE_DIBFILE;
        info.InputFile = name.constData();
        JobRun r;
        r.doJob = TOCRDoJob(job_, &info);
        // The kill comes only after submission, so the library sees its worker die during the job.
        kill(before[0], SIGKILL);
        r.jobStatus = waitFor(job_);
        int32_t size = 0;
        // This is only the size query; it must already report the crash code instead of a size.
        r.results = TOCRGetJobResults(job_, &size, nullptr);
        return r;
    }();
    EXPECT_EQ(killed.doJob, TOCR_OK);
    EXPECT_EQ(killed.jobStatus, TOCRJOBSTATUS_ERROR);
    EXPECT_EQ(killed.results, TOCRERR_ENGINECRASHED);
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("abgestürzt"))) << messages_[0].toStdString();
    // With zombies excluded, the dead worker is gone, and no replacement is running yet.
    EXPECT_TRUE(workers().empty());

    const JobRun next = runPicture(page.picture);
    ASSERT_EQ(next.jobStatus, TOCRJOBSTATUS_DONE);
    EXPECT_LT(ocrengine::sample::characterErrorRate(expectedText(page), next.text()), 0.03);
    ASSERT_EQ(workers().size(), 1u);
    // The job after the crash must be served by a new process, not the one that was killed.
    EXPECT_NE(workers()[0], before[0]);
}

TEST_F(EngineTest, AJobPastTheTimeLimitIsEndedWithItsWorker)
{
    const auto page = germanPage();
    // With a 1-second limit and a stopped worker the job cannot finish, so waitFor returns only
    // once the library ends it.
    ASSERT_EQ(TOCRSetTimeLimit(1), TOCR_OK);
    // at(0) throws if no worker is running, which fails the test instead of indexing an empty
    // list.
    const pid_t hung = workers().at(0);
    kill(hung, SIGSTOP);
    const JobRun r = runPicture(page.picture);
    EXPECT_EQ(r.jobStatus, TOCRJOBSTATUS_ERROR);
    EXPECT_EQ(r.results, TOCRERR_TIMEOUT);
    EXPECT_TRUE(messages_.join('\n').contains(QStringLiteral("zu lange"))) << messages_.join('\n').toStdString();
    EXPECT_TRUE(workers().empty());

    // The default is restored here because the run below needs it; TearDown would only restore it
    // after the test ends.
    ASSERT_EQ(TOCRSetTimeLimit(TOCR_DEFAULT_TIME_LIMIT), TOCR_OK);
    EXPECT_EQ(runPicture(page.picture).jobStatus, TOCRJOBSTATUS_DONE);
}

TEST_F(EngineTest, TheWorkerStaysLoadedBetweenRuns)
{
    const auto page = germanPage();
    // The first run makes sure a worker exists before its pid is recorded.
    ASSERT_EQ(runPicture(page.picture).jobStatus, TOCRJOBSTATUS_DONE);
    const std::vector<pid_t> first = workers();
    ASSERT_EQ(first.size(), 1u);
    // The program shuts the engine down after every run and initialises it for the next.
    ASSERT_EQ(TOCRShutdown(TOCRJOBNO_ALL), TOCR_OK);
    ASSERT_EQ(TOCRInitialise(&job_), TOCR_OK);
    ASSERT_EQ(runPicture(page.picture).jobStatus, TOCRJOBSTATUS_DONE);
    // The same pid list shows that shutdown and initialisation kept the worker process alive.
    EXPECT_EQ(workers(), first);
}

TEST_F(EngineTest, PicturesSmallerAndLargerInTurnAreEachReadWhole)
{
    // The picture's memory is kept from job to job; a larger picture needs more of it, and a
    // smaller one after it must be read alone, not with what is left of the larger one.
    const auto page = germanPage();
    // The first line's ink rectangle grown by 30 pixels on each side, so the crop holds only that
    // line with a margin around it.
    const QImage firstLine = page.picture.copy(page.lineInk[0].adjusted(-30, -30, 30, 30));
    const QString lineText = page.lines[0] + QLatin1Char('\n');
    const struct {
        QImage picture;
        QString text;
    } runs[] = {{firstLine, lineText}, {page.picture, expectedText(page)}, {firstLine, lineText}};
    for (const auto& run : runs) {
        const JobRun r = runPicture(run.picture);
        ASSERT_EQ(r.jobStatus, TOCRJOBSTATUS_DONE);
        EXPECT_LT(ocrengine::sample::characterErrorRate(run.text, r.text()), 0.03) << r.text().toStdString();
    }
}

TEST_F(EngineTest, TheEventHandleWakesTheCallerWhenTheWorkerHasAnswered)
{
    const auto page = germanPage();
    int32_t handle = 0;
    ASSERT_EQ(TOCRGetJobEventHandle(job_, &handle), TOCR_OK);
    // With no job running the handle is -1.
    EXPECT_EQ(handle, -1);
    QGuiApplication::clipboard()->setImage(page.picture);
    TOCRJOBINFO info{};
    info.JobType = TOCRJOBTYPE_DIBCLIPBOARD;
    ASSERT_EQ(TOCRDoJob(job_, &info), TOCR_OK);
    ASSERT_EQ(TOCRGetJobEventHandle(job_, &handle), TOCR_OK);
    // During a job the handle is a descriptor that poll can wait on.
    ASSERT_GE(handle, 0);
    // Only waiting on the handle, never sleeping: every wake-up brings the job nearer its end.
    int32_t status = TOCRJOBSTATUS_BUSY;
    // The cap of 1000 wake-ups ends the loop if the handle keeps waking without the job finishing;
    // each poll waits at most 120000 ms, two minutes.
    for (int wakeups = 0; status == TOCRJOBSTATUS_BUSY && wakeups < 1000; ++wakeups) {
        pollfd watched{handle, POLLIN, 0};
        // Anything but 1 fails at once: 0 means the two minutes passed, and -1 means poll itself
        // failed.
        ASSERT_EQ(::poll(&watched, 1, 120000), 1);
        ASSERT_EQ(TOCRGetJobStatus(job_, &status), TOCR_OK);
    }
    EXPECT_EQ(status, TOCRJOBSTATUS_DONE);
    ASSERT_EQ(TOCRGetJobEventHandle(job_, &handle), TOCR_OK);
    // Once the job is done the handle goes back to -1.
    EXPECT_EQ(handle, -1);
    QGuiApplication::clipboard()->clear();
}

TEST_F(EngineTest, BadPicturesAreRefusedWithACodeAndAMessage)
{
    const auto page = germanPage();
    const QString tiff = dir_.file(QStringLiteral("zwei.tif"));
    // Two pages make page 2 lie beyond the file, while page 1 is read at the end of the test.
    writeTiff(tiff, {page.picture, page.picture});
    const QString bmp = dir_.file(QStringLiteral("seite.bmp"));
    page.picture.save(bmp, "BMP");
    const QString dot = dir_.file(QStringLiteral("punkt.bmp"));
    // A 1 x 1 picture, too small to read.
    QImage(1, 1, QImage::Format_Grayscale8).save(dot, "BMP");
    const QString text = dir_.file(QStringLiteral("text.tif"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Dies ist keine TIFF-Datei.\n");
    }
    // A picture far beyond the limit: its header says so, no pixel needs reading.
    const QString huge = dir_.file(QStringLiteral("riesig.tif"));
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(huge).constData(), "w");
        ASSERT_NE(tif, nullptr);
        // At 1 bit per pixel an 8000-pixel row takes 8000 / 8 = 1000 bytes, hence the 1000-byte
        // row. Zero bytes are white in MINISWHITE, so Group 4 packs the whole page into very
        // little space.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8000u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8000u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8000u);
        std::vector<uchar> row(1000, 0);
        for (uint32_t y = 0; y < 8000; ++y)
            TIFFWriteScanline(tif, row.data(), y);
        TIFFClose(tif);
    }

    const struct {
        const char* what;
        QString path;
        int32_t jobType;
        int32_t page;
        int32_t expected;
    } cases[] = {
        {"1 x 1 pixel", dot, TOCRJOBTYPE_DIBFILE, 0, TOCRERR_IMAGETOOSMALL},
        {"8000 x 8000 pixels", huge, TOCRJOBTYPE_TIFFFILE, 0, TOCRERR_IMAGETOOLARGE},
        {"a TIFF that is not one", text, TOCRJOBTYPE_TIFFFILE, 0, TOCRERR_BADINPUTFILE},
        {"a bitmap as TIFF", bmp, TOCRJOBTYPE_TIFFFILE, 0, TOCRERR_BADINPUTFILE},
        {"a TIFF as bitmap", tiff, TOCRJOBTYPE_DIBFILE, 0, TOCRERR_BADINPUTFILE},
        {"a missing file", dir_.file(QStringLiteral("fehlt.tif")), TOCRJOBTYPE_TIFFFILE, 0, TOCRERR_OPENINPUT},
        {"no file name", QString(), TOCRJOBTYPE_TIFFFILE, 0, TOCRERR_OPENINPUT},
        {"page beyond the file", tiff, TOCRJOBTYPE_TIFFFILE, 2, TOCRERR_BADPAGENO},
        {"negative page", tiff, TOCRJOBTYPE_TIFFFILE, -1, TOCRERR_BADPAGENO},
        {"unknown job type", bmp, 7, 0, TOCRERR_BADJOBTYPE},
    };
    for (const auto& c : cases) {
        // Messages are cleared for each case, so each refusal must produce exactly one message of
        // its own.
        messages_.clear();
        const JobRun r = runFile(c.path, c.jobType, c.page);
        EXPECT_EQ(r.doJob, c.expected) << c.what;
        ASSERT_EQ(messages_.size(), 1) << c.what;
        EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("Texterkennung: "))) << c.what;
        int32_t size = 0;
        // A refused submission leaves no job behind, so asking for results reports NOJOB.
        EXPECT_EQ(TOCRGetJobResults(job_, &size, nullptr), TOCRERR_NOJOB) << c.what;
    }
    messages_.clear();
    runFile(dir_.file(QStringLiteral("fehlt.tif")), TOCRJOBTYPE_TIFFFILE);
    ASSERT_EQ(messages_.size(), 1);
    // The missing-file message is checked word for word, including the full path.
    EXPECT_EQ(messages_[0], QStringLiteral("Texterkennung: Die Datei „%1“ kann nicht geöffnet werden.")
                                .arg(dir_.file(QStringLiteral("fehlt.tif"))));

    // The second page of the same file still reads.
    EXPECT_EQ(runFile(tiff, TOCRJOBTYPE_TIFFFILE, 1).jobStatus, TOCRJOBSTATUS_DONE);
}

// A pipe would hold the caller in open() until something writes into it, for ever if nothing does;
// a folder or a device is no picture either. Only a regular file is read.
TEST_F(EngineTest, AnythingButARegularFileIsRefusedAtOnce)
{
    const QString pipe = dir_.file(QStringLiteral("rohr.tif"));
    // A named pipe with no writer; opening it for reading would block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = dir_.file(QStringLiteral("verweis.bmp"));
    // The link tests whether a pipe reached through a link is refused as well.
    ASSERT_TRUE(QFile::link(pipe, link));
    const QString folder = dir_.file(QStringLiteral("ordner.tif"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* what;
        QString path;
        int32_t jobType;
    } cases[] = {
        {"a pipe as TIFF", pipe, TOCRJOBTYPE_TIFFFILE},
        {"a pipe as bitmap", pipe, TOCRJOBTYPE_DIBFILE},
        {"a link to a pipe", link, TOCRJOBTYPE_DIBFILE},
        {"a folder", folder, TOCRJOBTYPE_TIFFFILE},
        {"a device", QStringLiteral("/dev/zero"), TOCRJOBTYPE_DIBFILE},
    };
    for (const auto& c : cases) {
        messages_.clear();
        const QByteArray name = QFile::encodeName(c.path);
        TOCRJOBINFO info{};
        info.JobType = c.jobType;
        info.InputFile = name.constData();
        // TOCRDoJob runs on its own thread, so a call stuck in open() is noticed after 20 seconds
        // instead of hanging the whole test.
        auto call = std::async(std::launch::async, [&] { return TOCRDoJob(job_, &info); });
        if (call.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.what << ": the call still waits for a writer";
            // A writer that comes and goes lets the waiting open return.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            call.wait();
            if (writer >= 0)
                ::close(writer);
            continue;
        }
        // Every case must be refused with the same open error and the same message naming the
        // path.
        EXPECT_EQ(call.get(), TOCRERR_OPENINPUT) << c.what;
        ASSERT_EQ(messages_.size(), 1) << c.what;
        EXPECT_EQ(messages_[0], QStringLiteral("Texterkennung: Die Datei „%1“ kann nicht geöffnet werden.").arg(c.path))
            << c.what;
        int32_t status = 0;
        // A refused file leaves no job, so the status query reports NOJOB.
        EXPECT_EQ(TOCRGetJobStatus(job_, &status), TOCRERR_NOJOB) << c.what;
    }
}

TEST_F(EngineTest, CallsOutOfOrderAreRefusedWithACode)
{
    const auto page = germanPage();
    int32_t status = 0, size = 0;
    TOCRJOBINFO info{};
    info.JobType = TOCRJOBTYPE_DIBCLIPBOARD;

    // Job numbers never handed out, or already given back.
    for (const int32_t bad : {0, -5, 17, job_ + 1}) {
        // Each bad number is refused by all four calls that take a job number.
        EXPECT_EQ(TOCRDoJob(bad, &info), TOCRERR_ILLEGALJOBNO) << bad;
        EXPECT_EQ(TOCRGetJobStatus(bad, &status), TOCRERR_ILLEGALJOBNO) << bad;
        EXPECT_EQ(TOCRGetJobResults(bad, &size, nullptr), TOCRERR_ILLEGALJOBNO) << bad;
        EXPECT_EQ(TOCRShutdown(bad), TOCRERR_ILLEGALJOBNO) << bad;
    }
    EXPECT_EQ(TOCRGetJobStatus(job_, &status), TOCRERR_NOJOB);
    EXPECT_EQ(TOCRDoJob(job_, nullptr), TOCRERR_NULLPOINTER);
    EXPECT_EQ(TOCRGetJobStatus(job_, nullptr), TOCRERR_NULLPOINTER);
    EXPECT_EQ(TOCRInitialise(nullptr), TOCRERR_NULLPOINTER);
    // 2 is not an accepted error mode.
    EXPECT_EQ(TOCRSetErrorMode(job_, 2), TOCRERR_BADERRORMODE);
    TOCRJOBINFO wrong = info;
    // A structure id other than 0 is refused before the job's contents are looked at.
    wrong.StructId = 1;
    EXPECT_EQ(TOCRDoJob(job_, &wrong), TOCRERR_BADSTRUCTID);
    wrong = info;
    // An orientation value outside those the library accepts is refused as bad options.
    wrong.ProcessOptions.Orientation = 4;
    EXPECT_EQ(TOCRDoJob(job_, &wrong), TOCRERR_BADOPTIONS);
    // 4 bad numbers times 4 calls make 16 refusals, plus the 7 single refusals from the NOJOB
    // status query through BADOPTIONS; each one produced exactly one message.
    EXPECT_EQ(messages_.size(), 4 * 4 + 7);

    // Error mode 0 says nothing.
    messages_.clear();
    // The error mode is set for this job only and is switched back right after the silent check.
    ASSERT_EQ(TOCRSetErrorMode(job_, TOCRERRORMODE_NONE), TOCR_OK);
    EXPECT_EQ(TOCRDoJob(job_, nullptr), TOCRERR_NULLPOINTER);
    EXPECT_TRUE(messages_.isEmpty());
    ASSERT_EQ(TOCRSetErrorMode(job_, TOCRERRORMODE_MSGBOX), TOCR_OK);

    // One job at a time, also across job numbers; results only once it has finished.
    const pid_t worker = workers().at(0);
    // Stopping the worker keeps the job BUSY for every check below, until SIGCONT lets it finish.
    kill(worker, SIGSTOP);
    QGuiApplication::clipboard()->setImage(page.picture);
    int32_t other = 0;
    // A second job number shows that the limit of one running job holds across job numbers.
    ASSERT_EQ(TOCRInitialise(&other), TOCR_OK);
    ASSERT_EQ(TOCRDoJob(job_, &info), TOCR_OK);
    EXPECT_EQ(TOCRDoJob(job_, &info), TOCRERR_BUSY);
    EXPECT_EQ(TOCRDoJob(other, &info), TOCRERR_BUSY);
    EXPECT_EQ(TOCRGetJobStatus(job_, &status), TOCR_OK);
    EXPECT_EQ(status, TOCRJOBSTATUS_BUSY);
    // Results are refused while the job is still running.
    EXPECT_EQ(TOCRGetJobResults(job_, &size, nullptr), TOCRERR_BUSY);
    kill(worker, SIGCONT);
    ASSERT_EQ(waitFor(job_), TOCRJOBSTATUS_DONE);
    QGuiApplication::clipboard()->clear();

    // The buffer must be exactly as large as the results.
    ASSERT_EQ(TOCRGetJobResults(job_, &size, nullptr), TOCR_OK);
    // The buffer is one byte larger than needed, so the size + 1 case can pass a real buffer.
    std::vector<char> buffer(size_t(size) + 1);
    // Too small, too large and zero are all refused; only the exact size is accepted.
    for (const int32_t given : {size - 1, size + 1, 0}) {
        int32_t s = given;
        EXPECT_EQ(TOCRGetJobResults(job_, &s, buffer.data()), TOCRERR_BADRESULTSSIZE) << given;
    }
    EXPECT_EQ(TOCRGetJobResults(job_, &size, buffer.data()), TOCR_OK);

    // Every number in use: no more.
    std::vector<int32_t> more;
    int32_t n = 0;
    // The bound of TOCR_MAX_JOBS + 1 ends the loop even if the library never refuses a number.
    while (more.size() <= size_t(TOCR_MAX_JOBS) && TOCRInitialise(&n) == TOCR_OK)
        more.push_back(n);
    // job_ and other already hold two numbers, so the loop can only obtain the rest; with 8 slots,
    // for example, it would get 6.
    EXPECT_EQ(more.size() + 2, size_t(TOCR_MAX_JOBS));
    EXPECT_EQ(TOCRInitialise(&n), TOCRERR_NOFREEJOBSLOTS);
}

} // namespace
} // namespace ocrtest
