// The internet transfer control against a loopback server in this process: the states it reports,
// the body as text in parts and as bytes, redirects, and the limits that end a request.
#include "platform/inet/Inet.h"
#include "tests/support/HttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <thread>
#include <gtest/gtest.h>

using testing_support::HttpAnswer;
using testing_support::HttpServer;

namespace {

class InetFixture : public ::testing::Test {
protected:
    HttpServer server;
    inet::Inet inet;
    QVector<int> states;

    InetFixture()
    {
        QObject::connect(&inet, &inet::Inet::inetState, [this](int s) { states << s; });
    }

    // Runs a request the way the program waits for one: events run until state 11 or 12. The
    // control gives up after 120 s on its own; the test waits a little longer, not for ever.
    void execute(const QString& url)
    {
        states.clear();
        inet.inetExecute(url, "GET");
        QTimer wake; // the wait below looks at the clock at least this often
        wake.start(100);
        const QDeadlineTimer deadline(std::chrono::seconds(150));
        while (!states.contains(11) && !states.contains(12) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_FALSE(deadline.hasExpired()) << "no end of the request for " << url.toStdString();
    }

    QByteArray fetch(const QString& url)
    {
        states.clear();
        return inet.inetFetch(url);
    }
};

QByteArray binary(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

} // namespace

TEST_F(InetFixture, PageArrivesAsTextInPartsAfterStatesInOrder)
{
    // Longer than one part, in the character set the server names.
    QByteArray page = "<html>";
    for (int i = 0; i < 300; ++i)
        page += "<a href=\"b\xe4r" + QByteArray::number(i) + ".jpg\">";
    HttpAnswer a;
    a.contentType = "text/html; charset=ISO-8859-1";
    a.body = page;
    server.serve("/dir/", a);

    execute(server.url("/dir/"));
    ASSERT_EQ(states.last(), 12);
    EXPECT_FALSE(inet.inetBusy());
    EXPECT_EQ(inet.responseCode(), 200);
    for (int i = 1; i < states.size(); ++i)
        EXPECT_LT(states[i - 1], states[i]) << "states go forward";
    EXPECT_EQ(states.first(), 1);
    EXPECT_TRUE(states.contains(7)) << "receiving the response";

    QString text;
    int parts = 0;
    for (QString part; !(part = inet.inetChunk(1024)).isEmpty(); ++parts) {
        EXPECT_LE(part.size(), 1024);
        text += part;
    }
    EXPECT_GT(parts, 1);
    EXPECT_EQ(text, QString::fromLatin1(page));
    EXPECT_TRUE(text.contains(QStringLiteral("bär299.jpg")));
}

TEST_F(InetFixture, StateTexts)
{
    EXPECT_EQ(inet::Inet::stateText(0), "(0) None ");
    EXPECT_EQ(inet::Inet::stateText(7), "(7) Receiving Response ");
    EXPECT_EQ(inet::Inet::stateText(11), "(11) Error ");
    EXPECT_EQ(inet::Inet::stateText(12), "(12) Completed");
    EXPECT_EQ(inet::Inet::stateText(13), "");
    EXPECT_EQ(inet::Inet::stateText(-1), "");
}

TEST_F(InetFixture, FetchReturnsTheBytesUnchangedAndIsBusyMeanwhile)
{
    const QByteArray image = binary(300'000);
    bool busyDuringRequest = false;
    HttpAnswer a;
    a.body = image;
    a.onRequest = [&] { busyDuringRequest = inet.inetBusy(); };
    server.serve("/bild.jpg", a);

    EXPECT_EQ(fetch(server.url("/bild.jpg")), image);
    EXPECT_TRUE(busyDuringRequest);
    EXPECT_FALSE(inet.inetBusy());
    EXPECT_EQ(states.last(), 12);

    // A 404 completes too; the caller sees the status.
    EXPECT_EQ(fetch(server.url("/fehlt.jpg")), QByteArray("<html><body><h1>404 Not Found</h1></body></html>"));
    EXPECT_EQ(inet.responseCode(), 404);
    EXPECT_EQ(inet.failure(), inet::Failure::None);
}

TEST_F(InetFixture, RedirectsAreFollowedUpToTheLimit)
{
    const QByteArray image = binary(5000);
    server.serveFile("/neu/bild.jpg", image);
    server.redirect("/alt/bild.jpg", "/neu/bild.jpg");
    EXPECT_EQ(fetch(server.url("/alt/bild.jpg")), image);
    EXPECT_EQ(inet.effectiveUrl().path(), "/neu/bild.jpg");

    // A circle ends with an error, and so does a redirect to anything but http.
    server.redirect("/kreis1", "/kreis2");
    server.redirect("/kreis2", "/kreis1");
    server.redirect("/datei", "file:///etc/passwd");
    const std::pair<const char*, inet::Failure> failures[] = {{"/kreis1", inet::Failure::TooManyRedirects},
                                                               {"/datei", inet::Failure::OtherScheme}};
    for (const auto& [path, failure] : failures) {
        server.clearRequests();
        EXPECT_TRUE(fetch(server.url(path)).isEmpty()) << path;
        EXPECT_EQ(states.last(), 11) << path;
        EXPECT_FALSE(inet.completed());
        EXPECT_EQ(inet.failure(), failure) << path;
    }
    EXPECT_EQ(server.requests(), QStringList{"/datei"});
}

TEST_F(InetFixture, OnlyHttpAndHttpsAreFetched)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x.jpg", "HTTP://", "kein Ziel"}) {
        execute(QString::fromLatin1(url));
        EXPECT_EQ(states, QVector<int>{11}) << url;
        EXPECT_EQ(inet.failure(), inet::Failure::Refused) << url;
        EXPECT_FALSE(inet.inetBusy());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(InetFixture, ASilentServerMeetsTheTimeLimit)
{
    HttpAnswer silent;
    silent.kind = HttpAnswer::Kind::Silent;
    server.serve("/langsam.jpg", silent);
    inet::Limits limits;
    limits.totalMs = 300;
    inet.setLimits(limits);
    EXPECT_TRUE(fetch(server.url("/langsam.jpg")).isEmpty());
    EXPECT_EQ(states.last(), 11);
    EXPECT_EQ(inet.failure(), inet::Failure::TimedOut);
    EXPECT_FALSE(inet.errorText().isEmpty());

    // Nobody listens on a port that was just given up.
    quint16 closed = 0;
    {
        HttpServer gone;
        closed = gone.port();
    }
    EXPECT_TRUE(fetch(QStringLiteral("http://127.0.0.1:%1/x.jpg").arg(closed)).isEmpty());
    EXPECT_EQ(inet.failure(), inet::Failure::NoConnection);
}

TEST_F(InetFixture, AnAnswerAboveTheSizeLimitIsRefused)
{
    inet::Limits limits;
    limits.maxBytes = 100'000;
    inet.setLimits(limits);
    // Announced by its length, and found out while it arrives.
    for (auto kind : {HttpAnswer::Kind::Normal, HttpAnswer::Kind::NoLength}) {
        HttpAnswer big;
        big.kind = kind;
        big.body = binary(250'000);
        server.serve("/gross.jpg", big);
        EXPECT_TRUE(fetch(server.url("/gross.jpg")).isEmpty());
        EXPECT_EQ(states.last(), 11);
        EXPECT_EQ(inet.failure(), inet::Failure::TooLarge);
    }
    // Exactly at the limit is fine.
    server.serveFile("/passt.jpg", binary(100'000));
    EXPECT_EQ(fetch(server.url("/passt.jpg")).size(), 100'000);
}

TEST_F(InetFixture, CancelEndsTheRequestWithoutStateAndTheNextOneWorks)
{
    HttpAnswer silent;
    silent.kind = HttpAnswer::Kind::Silent;
    silent.onRequest = [this] { QTimer::singleShot(0, &inet, [this] { inet.inetCancel(); }); };
    server.serve("/haengt.jpg", silent);
    EXPECT_TRUE(fetch(server.url("/haengt.jpg")).isEmpty());
    EXPECT_FALSE(inet.inetBusy());
    EXPECT_FALSE(states.contains(11));
    EXPECT_FALSE(states.contains(12));

    server.serveFile("/da.jpg", "JPEG");
    EXPECT_EQ(fetch(server.url("/da.jpg")), QByteArray("JPEG"));
}

TEST_F(InetFixture, AControlThatGoesTakesItsThreadAlongAndDropsTheRequestUnderWay)
{
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    // The first thread a process starts may bring company of its own (ThreadSanitizer's): counted
    // after one has come and gone.
    std::thread([] {}).join();
    bool asked = false;
    HttpAnswer silent;
    silent.kind = HttpAnswer::Kind::Silent;
    silent.onRequest = [&] { asked = true; };
    server.serve("/haengt.jpg", silent);
    const auto before = threads();
    QElapsedTimer going;
    {
        inet::Inet control;
        control.inetExecute(server.url("/haengt.jpg"));
        QTimer wake;
        wake.start(100);
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!asked && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_TRUE(asked);
        EXPECT_GT(threads(), before);
        going.start();
    }
    EXPECT_EQ(threads(), before);
    // Waited out, the request would have held the control for its whole time limit (120 s).
    EXPECT_LT(going.elapsed(), 30'000);
}
