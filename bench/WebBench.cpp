// Importing the pictures of a web page: 100 JPEG pictures of about 200 KB on a loopback server,
// joined into one black-and-white book by "&Website einlesen", against the command-line client
// curl fetching the same 100 pictures into files in the same run. Prints
//   web_import_ratio: the import's download time / curl's time (median of several rounds)
//   web_join_ms:      the rest of the import's run: reading, converting and appending the pages
//                     and saving the book
//   web_links_100000_ms: reading a page that links 100 000 pictures into the list, from the
//                     request until the window shows the list (median of several rounds); the
//                     window waits for it, so it must stay well under a second
// The download time of the import is the time its run waits for answers from the network (the
// import requests the next picture while it converts the one before, so most of a transfer is
// not waited for). Under FOLIANTA_BENCH_TRACE the sum of the requests' own times, from their first
// to their last state as the window sees them, and where the window's time goes are printed too.
// Usage: web_bench [FOLDER]   (the pictures and books are made in FOLDER, else in a temporary one)
#include "app/frmMDI.h"
#include "platform/imaging/BookFile.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/HttpServer.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/acquire/WebImport.h"
#include "viewer/frmSample.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <tiffio.h>
#include <vector>

namespace {

constexpr int kPictures = 100;
constexpr int kRounds = 5;
constexpr int kManyLinks = 100'000;

// A photograph-like picture of about 200 KB: noise does not compress.
QByteArray picture(int variant)
{
    QImage image(520, 380, QImage::Format_RGB32);
    QRandomGenerator random(quint32(variant + 1));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(128 + int(random.bounded(100)), 120 + int(random.bounded(100)),
                                      110 + int(random.bounded(100))));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 97);
    return bytes;
}

QByteArray name(int i)
{
    return "bild" + QByteArray::number(1000 + i).mid(1) + ".jpg";
}

// The server runs in a thread of its own, as a real one runs beside the client.
class ServerThread : public QThread {
public:
    explicit ServerThread(const std::vector<QByteArray>& pictures) : pictures_(pictures) {}
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    void startAndWait()
    {
        start();
        ready_.acquire();
    }

protected:
    void run() override
    {
        testing_support::HttpServer server;
        QByteArray page = "<html><body>\n";
        for (int i = 0; i < kPictures; ++i) {
            server.serveFile("/bilder/" + name(i), pictures_[size_t(i)]);
            page += "<a href=\"" + name(i) + "\"><img src=\"klein/" + name(i) + "\"></a>\n";
        }
        server.servePage("/bilder/", page + "</body></html>");
        // A page as a large gallery writes it: every picture linked, with a thumbnail and a title.
        QByteArray many = "<html><body>\n";
        many.reserve(kManyLinks * 96);
        for (int i = 0; i < kManyLinks; ++i) {
            const QByteArray n = QByteArray::number(i);
            many += "<a href=\"scans/seite" + n + ".jpg\" title=\"Seite " + n + "\"><img src=\"klein/" + n
                  + ".png\"></a>\n";
        }
        server.servePage("/viele/", many + "</body></html>");
        port_ = server.port();
        ready_.release();
        exec();
    }

private:
    const std::vector<QByteArray>& pictures_;
    quint16 port_ = 0;
    QSemaphore ready_;
};

// Answers the import's questions: the address, the type, no target folder, the new book's name.
class Answers final : public prompt::Prompt {
public:
    std::deque<QString> inputs;
    QString book;
    prompt::Answer message(QWidget*, const QString& text, prompt::Buttons, prompt::Icon, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return prompt::Answer::No;
    }
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override
    {
        if (inputs.empty())
            return std::nullopt;
        QString answer = inputs.front();
        inputs.pop_front();
        return answer;
    }
    prompt::FileAnswer file(QWidget*, const prompt::FileRequest&) override { return {true, book, 1}; }
    prompt::PrintAnswer print(QWidget*, const prompt::PrintRequest&) override { return {}; }
};

void writeOnePageBook(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    const uint32_t width = 64, height = 48;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row(width / 8, 0);
    for (uint32_t y = 0; y < height; ++y)
        TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
}

// Under FOLIANTA_BENCH_TRACE: where the time of the window's thread goes while a request runs.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool inRequest = false;
    std::map<QByteArray, std::pair<double, int>> spent;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!inRequest || !tracing_)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const QByteArray key = QByteArray(receiver->metaObject()->className()) + " #" + QByteArray::number(event->type());
        const bool result = QApplication::notify(receiver, event);
        auto& entry = spent[key];
        entry.first += double(clock.nsecsElapsed()) / 1e6;
        entry.second += 1;
        return result;
    }

private:
    bool tracing_ = qEnvironmentVariableIsSet("FOLIANTA_BENCH_TRACE");
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));

    std::vector<QByteArray> pictures;
    pictures.reserve(kPictures);
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(picture(i));
    ServerThread server(pictures);
    server.startAndWait();

    std::vector<double> ratios;
    std::vector<double> joins;
    for (int round = 0; round < kRounds; ++round) {
        // curl: the same 100 pictures into files, one connection as a browser would keep it.
        const QString files = folder + QStringLiteral("/curl%1").arg(round);
        QDir().mkpath(files);
        QStringList arguments{"-s", "-f"};
        for (int i = 0; i < kPictures; ++i)
            arguments << "-o" << files + '/' + QString::fromLatin1(name(i)) << server.url("/bilder/" + name(i));
        QProcess curl;
        QElapsedTimer clock;
        clock.start();
        curl.start(QStringLiteral("curl"), arguments);
        if (!curl.waitForFinished(120'000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return 1;
        }
        const double curlMs = double(clock.nsecsElapsed()) / 1e6;
        QDir(files).removeRecursively();

        if (qEnvironmentVariableIsSet("FOLIANTA_BENCH_TRACE")) {
            // The transfer control alone, without a window around it.
            inet::Inet bare;
            clock.start();
            qint64 bytes = 0;
            for (int i = 0; i < kPictures; ++i)
                bytes += bare.inetFetch(server.url("/bilder/" + name(i))).size();
            std::fprintf(stderr, "round %d: transfer control alone %.1f ms for %lld bytes\n", round,
                         double(clock.nsecsElapsed()) / 1e6, bytes);
            // The same with 25 ms of other work between the requests, as the join does.
            double fetching = 0;
            for (int i = 0; i < kPictures; ++i) {
                QElapsedTimer busy;
                busy.start();
                volatile double x = 0;
                while (busy.elapsed() < 25)
                    x = x + 1;
                clock.start();
                bare.inetFetch(server.url("/bilder/" + name(i)));
                fetching += double(clock.nsecsElapsed()) / 1e6;
            }
            std::fprintf(stderr, "round %d: transfer control with work between %.1f ms\n", round, fetching);
        }

        // The import, joining into a new book.
        const QString start = folder + QStringLiteral("/start%1.tif").arg(round);
        writeOnePageBook(start);
        Answers answers;
        answers.inputs = {server.url("/bilder"), ".jpg", ""};
        answers.book = folder + QStringLiteral("/web%1.tif").arg(round);
        QFile::remove(answers.book);
        prompt::install(&answers);
        {
            app::frmMDI frame(start);
            frame.load(nullptr);
            frame.resize(1000, 800);
            frame.show();
            viewer::frmSample* window = frame.documentWindow(1);
            viewer::WebImport& web = window->webImport();
            window->webImport().website();
            window->imageJoin().List1->selectAll();

            double requestsMs = 0;
            QElapsedTimer request;
            std::vector<double> stateMs(13, 0.0);
            QObject::connect(&web.Inet0, &inet::Inet::inetState, [&](int state) {
                if (state > 1 && state < 13)
                    stateMs[size_t(state)] += double(request.nsecsElapsed()) / 1e6;
                if (state == 1) {
                    request.start();
                    app.inRequest = true;
                } else if (state == 11 || state == 12) {
                    requestsMs += double(request.nsecsElapsed()) / 1e6;
                    app.inRequest = false;
                }
            });
            clock.start();
            window->imageJoin().start();
            const double runMs = double(clock.nsecsElapsed()) / 1e6;
            const int pages = imaging::BookFile::open(answers.book)->pageCount();
            if (pages != kPictures) {
                std::fprintf(stderr, "the book has %d pages instead of %d\n", pages, kPictures);
                return 1;
            }
            const double downloadMs = web.networkWaitMs();
            ratios.push_back(downloadMs / curlMs);
            joins.push_back(runMs - downloadMs);
            if (qEnvironmentVariableIsSet("FOLIANTA_BENCH_TRACE"))
                std::fprintf(stderr, "round %d: curl %.1f ms, waited %.1f ms, requests %.1f ms, run %.1f ms\n", round,
                             curlMs, downloadMs, requestsMs, runMs);
            if (qEnvironmentVariableIsSet("FOLIANTA_BENCH_TRACE"))
                for (int state = 2; state < 13; ++state)
                    std::fprintf(stderr, "  state %d reached after %.2f ms on average\n", state,
                                 stateMs[size_t(state)] / kPictures);
            frame.close();
        }
        for (const auto& [key, entry] : app.spent)
            if (entry.first > 0.2)
                std::fprintf(stderr, "  %-50s %8.1f ms %6d events\n", key.constData(), entry.first, entry.second);
        app.spent.clear();
        prompt::install(nullptr);
        QFile::remove(start);
        QFile::remove(answers.book);
    }
    // The list of a page with 100 000 picture links.
    std::vector<double> lists;
    {
        const QString start = folder + QStringLiteral("/viele.tif");
        writeOnePageBook(start);
        app::frmMDI frame(start);
        frame.load(nullptr);
        frame.resize(1000, 800);
        frame.show();
        viewer::frmSample* window = frame.documentWindow(1);
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            window->webImport().getliste(server.url("/viele/"), QStringLiteral(".jpg"));
            // Until the window shows the list.
            window->imageJoin().showList();
            QApplication::processEvents();
            lists.push_back(double(clock.nsecsElapsed()) / 1e6);
            window->imageJoin().List1->hide();
            const int listed = window->imageJoin().List1->count();
            if (listed != kManyLinks) {
                std::fprintf(stderr, "the list has %d entries instead of %d\n", listed, kManyLinks);
                return 1;
            }
            if (qEnvironmentVariableIsSet("FOLIANTA_BENCH_TRACE"))
                std::fprintf(stderr, "list round %d: %.1f ms\n", round, lists.back());
        }
        frame.close();
        QFile::remove(start);
    }
    server.quit();
    server.wait();

    std::printf("web_import_ratio: %.3f\n", median(ratios));
    std::printf("web_join_ms: %.1f\n", median(joins));
    std::printf("web_links_100000_ms: %.1f\n", median(lists));
    return 0;
}
