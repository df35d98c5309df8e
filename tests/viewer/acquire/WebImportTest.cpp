// "&Website einlesen" against a web server in this process: the prompts, the list, joining into a
// book, storing one by one, and a page that tries to make the import write where it must not.
#include "platform/imaging/BookFile.h"
#include "tests/support/HttpServer.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/acquire/WebImport.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// A picture with a dark block whose place tells the pictures apart.
QByteArray jpeg(int variant)
{
    // The block is 8 pixels wide at x = 5 + 10·variant and covers y 10..39. It is saved as JPEG at
    // quality 95.
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(qRgb(235, 225, 200));
    QPainter p(&image);
    p.fillRect(5 + 10 * variant, 10, 8, 30, qRgb(30, 30, 30));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Which picture of jpeg() a page shows; -1 for none.
int variantOf(const QImage& page)
{
    // For variant v the pixel at x = 9 + 10v, y = 25 lies inside its own block and outside its
    // neighbours'. For v = 2 the block spans x 25..32 and the sample is x 29. The first dark hit
    // wins, and -1 means no block was found.
    for (int v = 0; v < 7; ++v)
        if (qGray(page.pixel(9 + 10 * v, 25)) < 128)
            return v;
    return -1;
}

const QString kAddressPrompt = "Web-Adresse des Quellverzeichnisses angeben (als http://)";
const QString kTypePrompt = "Datei-Typ der Quelle angeben (Extension mit Punkt z.B.  .jpg)";
const QString kStemPrompt =
    "Wenn die Dateien mit Fortlaufender Nummer gespeichert werden sollen, geben Sie einen Stammnamen ein";

class Web : public Window {
protected:
    HttpServer server;
    viewer::ImageJoin* join = nullptr;
    viewer::WebImport* web = nullptr;

    // Both views come from the same window. The joining list is shared by the web import and the
    // folder join.
    void openWindow()
    {
        open(2);
        join = &w->imageJoin();
        web = &w->webImport();
    }
    // The menu command with these answers; book names the new book of the joining form.
    void website(const QString& address, const QString& extension, const QString& target,
                 const QStringList& more = {})
    {
        prompts.answerInput(address);
        prompts.answerInput(extension);
        prompts.answerInput(target);
        for (const QString& answer : more)
            prompts.answerInput(answer);
        web->website();
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < join->List1->count(); ++i)
            out << join->List1->item(i)->text();
        return out;
    }
    // Hidden files, system files and folders are included, so a stray temporary file or subfolder
    // in the target also fails a comparison.
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    // The state every run must leave behind, whether it ended, failed or was cancelled.
    void runEnded()
    {
        EXPECT_FALSE(join->List1->isVisible());
        EXPECT_FALSE(join->Frame3->isVisible());
        EXPECT_EQ(join->List1->count(), 0);
        EXPECT_TRUE(w->action("mnuWebsite")->isEnabled());
    }
};

} // namespace

TEST_F(Web, PromptsTypeCheckAndTheTrailingSlash)
{
    openWindow();
    server.servePage("/leer/", "<html></html>");
    const QString refused = "Nur Bilder können verkettet werden; geben Sie einen Bildtyp (.jpg .gif .png .tif) an oder "
                            "wählen Sie ein Verzeichnis zum Speichern aus\nSie müssen den Befehl 'Website einlesen' "
                            "wiederholen";
    struct Case {
        QString address, extension, target;
        bool accepted;
        QString source;
    } cases[] = {
        {server.url("/leer"), ".bmp", "", false, ""},
        {server.url("/leer"), ".bmp", dir.file("ziel"), true, server.url("/leer/")},   // any type to store
        {server.url("/leer/"), ".JPG", dir.file("ziel"), true, server.url("/leer/")},  // no second slash
    };
    for (const Case& c : cases) {
        prompts.clear();
        // Cleared so a refused case cannot pass on a source left over from the round before.
        join->sourceField.clear();
        // Accepted cases get an empty stem; refused cases stop before that prompt.
        website(c.address, c.extension, c.target, c.accepted ? QStringList{""} : QStringList{});
        const auto& asked = prompts.asked();
        ASSERT_GE(asked.size(), 3u);
        EXPECT_EQ(asked[0].text, kAddressPrompt);
        EXPECT_EQ(asked[0].title, "Web Adresse");
        EXPECT_EQ(asked[1].text, kTypePrompt);
        EXPECT_EQ(asked[1].title, "Bildtyp");
        EXPECT_EQ(asked[2].text, "Geben Sie ein Zielverzeichnis an, wenn die Dateien einzeln gespeichert werden "
                                 "sollen\nGeben Sie nichts ein, wenn Sie Bilddateien verketten wollen bzw. von einer CD "
                                 "oder aus einem Verzeichnis einlesen wollen\nDas aktuelle Verzeichnis ist "
                                     + QDir::currentPath());
        EXPECT_EQ(asked[2].title, "Verzeichnis");
        EXPECT_EQ(prompts.messages(), c.accepted ? QStringList{} : QStringList{refused}) << qPrintable(c.extension);
        EXPECT_EQ(join->sourceField, c.source);
        if (c.accepted) {
            // An empty stem means no start number is asked for.
            ASSERT_EQ(asked.size(), 4u);   // an empty stem asks for no number
            EXPECT_EQ(asked[3].text, kStemPrompt);
            EXPECT_EQ(asked[3].title, "Stammname");
            EXPECT_EQ(w->statusBar()->currentMessage(), "(12) Completed");
        }
    }
}

TEST_F(Web, PicturesOfAPageBecomeOneBlackAndWhiteBook)
{
    // A temporary folder of this test's own: other programs' runs in the machine's one must not count.
    const QString temporary = dir.file("tmp");
    QDir().mkpath(temporary);
    const QByteArray formerTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    openWindow();
    server.servePage("/buch/", "<html><body><a href=\"a.jpg\">1</a> <A HREF=\"bilder/b.jpg\">2</A>\n"
                               "<a href=\"inhalt.htm\">Inhalt</a> <a href=\"/c.jpg\"><img src=\"c.png\"></a>"
                               "<a href=\"fehler.jpg\">4</a> <a href=\"kaputt.jpg\">5</a> <a href=\"umzug.jpg\">6</a>"
                               "<a href=\"fehlt.jpg\">7</a> <a href=\"kreis.jpg\">8</a> <a href=\"ftp.jpg\">9</a>"
                               "</body></html>");
    server.serveFile("/buch/a.jpg", jpeg(0));
    server.serveFile("/buch/bilder/b.jpg", jpeg(1));
    server.serveFile("/c.jpg", jpeg(2));
    // A server's error page, and bytes that are no picture, both sent as pictures.
    server.serveFile("/buch/fehler.jpg", "<!DOCTYPE html><HTML><body>Die Seite gibt es nicht</body></HTML>");
    server.serveFile("/buch/kaputt.jpg", QByteArray(4000, 'x'));
    server.serveFile("/neu/umzug.jpg", jpeg(3));
    server.redirect("/buch/umzug.jpg", "/neu/umzug.jpg");
    // A redirect that goes round in circles, and one to another kind of address.
    server.redirect("/buch/kreis.jpg", "/buch/kreis2.jpg");
    server.redirect("/buch/kreis2.jpg", "/buch/kreis.jpg");
    server.redirect("/buch/ftp.jpg", "ftp://127.0.0.1/ftp.jpg");

    const QString book = dir.file("web.tif");
    prompts.answerFile(book);
    website(server.url("/buch"), ".jpg", "");
    EXPECT_EQ(join->sourceField, server.url("/buch/"));
    EXPECT_EQ(listed(), (QStringList{"a.jpg", "b.jpg", "c.jpg", "fehler.jpg", "kaputt.jpg", "umzug.jpg", "fehlt.jpg",
                                     "kreis.jpg", "ftp.jpg"}));
    // The list shows the last path part, and the item keeps the full address resolved against the
    // page.
    EXPECT_EQ(join->List1->item(1)->data(Qt::UserRole).toUrl(), QUrl(server.url("/buch/bilder/b.jpg")));
    EXPECT_TRUE(join->List1->isVisible());
    EXPECT_TRUE(join->Frame3->isVisible());
    EXPECT_EQ(w->viewer()->fileName(), book);
    EXPECT_EQ(variantOf(w->viewer()->image()), 0) << "the first picture is the first page";

    // Requests are cleared here so only the run's fetches are compared; the first picture was
    // already fetched for the first page.
    server.clearRequests();
    join->List1->selectAll();
    join->start();
    // The next picture is asked for while the one before is converted, but each only once.
    EXPECT_EQ(server.requests().mid(0, 6), (QStringList{"/buch/bilder/b.jpg", "/c.jpg", "/buch/fehler.jpg",
                                                       "/buch/kaputt.jpg", "/buch/umzug.jpg", "/neu/umzug.jpg"}))
        << "the first page is not fetched again";
    // None of the pictures that did not come is passed over in silence: one word at the end.
    EXPECT_EQ(prompts.messages(),
              QStringList{"5 von 8 Bildern konnten nicht geladen werden:\n"
                          + server.url("/buch/fehler.jpg") + " (eine Web-Seite statt eines Bildes)\n"
                          + server.url("/buch/kaputt.jpg") + " (kein lesbares Bild)\n"
                          + server.url("/buch/fehlt.jpg") + " (Antwort des Servers: 404)\n"
                          + server.url("/buch/kreis.jpg") + " (zu viele Weiterleitungen)\n"
                          + server.url("/buch/ftp.jpg") + " (Weiterleitung auf eine Adresse ohne http oder https)"});
    auto joined = imaging::BookFile::open(book);
    ASSERT_EQ(joined->pageCount(), 4);
    for (int p = 1; p <= 4; ++p) {
        EXPECT_EQ(joined->info(p).pageType, imaging::pagetype::BlackWhite) << p;
        // The pages hold variants 0 to 3 in list order: a, b, c, then umzug.
        EXPECT_EQ(variantOf(joined->decode(p)), p - 1) << p;
    }
    runEnded();
    EXPECT_FALSE(w->viewer()->dirty());
    // Nothing of the run stays behind in the temporary folder.
    EXPECT_TRUE(QDir(temporary).entryList({".folianta-web-*"}, QDir::Files | QDir::Hidden).isEmpty());
    // qgetenv cannot tell an unset variable from an empty one, so an empty former value is
    // restored as unset.
    if (formerTemporary.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", formerTemporary);
}

TEST_F(Web, AHostilePageWritesOnlyPlainNamesIntoTheTargetFolder)
{
    openWindow();
    const QString target = dir.file("ziel");
    QDir().mkpath(target);
    QFile old(target + "/vorhanden.jpg");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    // The links try parent folders, absolute paths, encoded slashes, another host path, file:
    // addresses and a name that already exists in the target.
    QByteArray page = "<html>";
    for (const QByteArray& link : QList<QByteArray>{
             "a.jpg", "Seite%201.jpg", "../../x.jpg", "/etc/y.jpg", "sub/../../z.jpg", "..%2F..%2Fv.jpg",
          "http://127.0.0.1:" + QByteArray::number(server.port()) + "/voll/w.jpg", "fehlt.jpg", "fehler.jpg",
          "gross.jpg", "langsam.jpg", "vorhanden.jpg", "datei.jpg", "file:///etc/u.jpg", "danach.jpg"})
        page += "<a href=\"" + link + "\">";
    page.chop(2);   // the last link loses its closing quote and ends the search
    server.servePage("/seite/", page);
    int variant = 0;
    // Relative links resolve on the server, so "../../x.jpg" is served from "/x.jpg". Each such
    // address still yields a picture, and the stored name has to be confined to the target.
    for (const char* path : {"/seite/a.jpg", "/seite/Seite%201.jpg", "/x.jpg", "/etc/y.jpg", "/z.jpg",
                             "/seite/..%2F..%2Fv.jpg", "/voll/w.jpg", "/seite/vorhanden.jpg"})
        server.serveFile(path, jpeg(variant++ % 7));
    server.servePage("/seite/fehler.jpg", "<html><body>Fehler</body></html>");
    // A redirect to a file: address must not be followed.
    server.redirect("/seite/datei.jpg", "file:///etc/passwd");
    HttpAnswer big;
    // The body exceeds the 200000-byte limit set below.
    big.body = jpeg(0) + QByteArray(300'000, '\0');
    server.serve("/seite/gross.jpg", big);
    HttpAnswer silent;
    silent.kind = HttpAnswer::Kind::Silent;
    // This address never answers, so only the 400 ms total limit ends its wait.
    server.serve("/seite/langsam.jpg", silent);
    inet::Limits limits;
    limits.totalMs = 400;
    limits.maxBytes = 200'000;
    web->Inet0.setLimits(limits);

    website(server.url("/seite/"), ".jpg", target, {""});
    EXPECT_EQ(listed(), (QStringList{"a.jpg", "Seite%201.jpg", "x.jpg", "y.jpg", "z.jpg", "..%2F..%2Fv.jpg", "w.jpg",
                                     "fehlt.jpg", "fehler.jpg", "gross.jpg", "langsam.jpg", "vorhanden.jpg",
                                     "datei.jpg"}));
    join->List1->selectAll();
    join->start();

    // "Seite%201.jpg" is stored with its space decoded, while "..%2F..%2Fv.jpg" keeps its encoded
    // slashes as plain characters of one name. Seven fetched pictures plus the existing file make
    // eight entries.
    EXPECT_EQ(filesIn(target), (QStringList{"..%2F..%2Fv.jpg", "Seite 1.jpg", "a.jpg", "vorhanden.jpg", "w.jpg",
                                            "x.jpg", "y.jpg", "z.jpg"}));
    EXPECT_EQ(fileBytes(target + "/a.jpg"), jpeg(0));
    EXPECT_EQ(fileBytes(target + "/vorhanden.jpg"), QByteArray("alt")) << "an existing file is never replaced";
    // A stored picture gets the same read-for-others bit as the book file made by the fixture.
    EXPECT_EQ(QFileInfo(target + "/a.jpg").permissions() & QFile::ReadOther,
              QFileInfo(dir.path() + "/buch.tif").permissions() & QFile::ReadOther);
    EXPECT_FALSE(QFile::exists("/etc/y.jpg"));
    EXPECT_FALSE(QFile::exists("/x.jpg"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/x.jpg"));
    EXPECT_FALSE(QFile::exists(QDir(target).filePath("../../x.jpg")));
    // Every file under the test directory is walked: a ".jpg" anywhere outside the target would
    // mean a name escaped it.
    QDirIterator everything(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (everything.hasNext()) {
        const QString file = everything.next();
        EXPECT_TRUE(file.startsWith(target + "/") || !file.endsWith(".jpg")) << qPrintable(file);
    }
    // The first five failures by address, the others counted.
    EXPECT_EQ(prompts.messages(),
              QStringList{"6 von 13 Bildern konnten nicht geladen werden:\n"
                          + server.url("/seite/fehlt.jpg") + " (Antwort des Servers: 404)\n"
                          + server.url("/seite/fehler.jpg") + " (eine Web-Seite statt eines Bildes)\n"
                          + server.url("/seite/gross.jpg") + " (größer als 200000 Bytes)\n"
                          + server.url("/seite/langsam.jpg") + " (Zeitüberschreitung)\n"
                          + server.url("/seite/vorhanden.jpg") + " („vorhanden.jpg“ gibt es im Zielverzeichnis schon)\n"
                          "und 1 weiteres"});
    runEnded();
}

TEST_F(Web, NumberedFilesFromAStemStartWithTheGivenNumber)
{
    openWindow();
    server.servePage("/s/", "<a href=\"1.jpg\"><a href=\"2.jpg\"><a href=\"3.jpg\"><a href=\"4.jpg\">");
    for (int i = 1; i <= 4; ++i)
        server.serveFile("/s/" + QByteArray::number(i) + ".jpg", jpeg(i));
    const QString target = dir.file("nummern");   // made by the run
    // The stem "Seite" and start number 7 are the fourth and fifth answers.
    website(server.url("/s/"), ".jpg", target, {"Seite", "7"});
    ASSERT_EQ(prompts.asked().size(), 5u);
    EXPECT_EQ(prompts.asked()[4].text, "Beginnen mit Nummer:");
    EXPECT_EQ(prompts.asked()[4].title, "Startnummer");
    EXPECT_EQ(web->startNumber, 7);
    // Rows 0, 2 and 3 hold pictures 1, 3 and 4. They become Seite7 to Seite9, and the number then
    // stands at 10 for a later run.
    for (int row : {0, 2, 3})   // the first entry is stored like every other
        join->List1->item(row)->setSelected(true);
    join->start();
    EXPECT_EQ(filesIn(target), (QStringList{"Seite7.jpg", "Seite8.jpg", "Seite9.jpg"}));
    EXPECT_EQ(fileBytes(target + "/Seite7.jpg"), jpeg(1));
    EXPECT_EQ(fileBytes(target + "/Seite8.jpg"), jpeg(3));
    EXPECT_EQ(fileBytes(target + "/Seite9.jpg"), jpeg(4));
    EXPECT_EQ(web->startNumber, 10);
    EXPECT_EQ(pageCountOf(path), 2) << "the open book is left alone";
    runEnded();

    // A folder joined afterwards in the same window is joined, not stored in the target folder.
    const QString pictures = dir.file("bilder");
    QDir().mkpath(pictures);
    for (int i : {1, 2}) {
        QFile file(pictures + QStringLiteral("/%1.jpg").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg(i));
    }
    const QString book = dir.file("verkettet.tif");
    prompts.answerInput(pictures);
    prompts.answerInput(".jpg");
    prompts.answerFile(book);
    // The later folder join writes a two-page book and adds nothing to the target, so the storing
    // mode of the web run does not carry over.
    join->verketten();
    join->List1->selectAll();
    join->start();
    EXPECT_EQ(pageCountOf(book), 2);
    EXPECT_EQ(filesIn(target).size(), 3);
}

TEST_F(Web, EscapeCancelsTheRunAndNothingElseGetsThrough)
{
    openWindow();
    server.servePage("/s/", "<a href=\"1.jpg\"><a href=\"2.jpg\"><a href=\"3.jpg\">");
    server.serveFile("/s/1.jpg", jpeg(1));
    server.serveFile("/s/3.jpg", jpeg(3));
    bool closeRefused = false;
    HttpAnswer second;
    second.kind = HttpAnswer::Kind::Silent;
    // While the second picture is being fetched, the frame is asked to close and the window gets
    // Escape. The server never answers, so only the cancel can end the wait.
    second.onRequest = [&] {
        QCloseEvent close;
        QApplication::sendEvent(frame.get(), &close);
        closeRefused = !close.isAccepted();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
    };
    server.serve("/s/2.jpg", second);
    const QString target = dir.file("ziel");
    website(server.url("/s/"), ".jpg", target, {""});
    join->List1->selectAll();
    join->start();
    // Closing the frame is refused during the run, and it stays open.
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(web->cancelled());
    EXPECT_EQ(filesIn(target), QStringList{"1.jpg"});
    // After the cancel no further picture is asked for.
    EXPECT_FALSE(server.requests().contains("/s/3.jpg"));
    runEnded();
}


TEST_F(Web, TheFirstPictureOfAJoinThatFailsIsNamedByItsAddress)
{
    openWindow();
    server.servePage("/a/", "<a href=\"fehlt.jpg\"><a href=\"b.jpg\">");
    server.servePage("/b/", "<a href=\"kaputt.jpg\"><a href=\"b.jpg\">");
    // Begins as a JPEG does, so that it passes for one until it is decoded.
    const QByteArray broken = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(3000, 'x');
    server.serveFile("/b/kaputt.jpg", broken);
    struct Case {
        QString folder, first, reason;
    } cases[] = {
        {"/a/", "/a/fehlt.jpg", "Das Bild konnte nicht geladen werden:\n" + server.url("/a/fehlt.jpg")
                                    + " (Antwort des Servers: 404)"},
        {"/b/", "/b/kaputt.jpg", server.url("/b/kaputt.jpg") + '\n'},
    };
    int round = 0;
    // Each case joins into a book of its own. The first picture fails, and the message must name
    // it by its web address.
    for (const Case& c : cases) {
        prompts.clear();
        prompts.answerFile(dir.file(QStringLiteral("web%1.tif").arg(round++)));
        website(server.url(c.folder), ".jpg", "");
        ASSERT_EQ(prompts.messages().size(), 1) << qPrintable(c.first);
        EXPECT_TRUE(prompts.messages()[0].startsWith(c.reason)) << qPrintable(prompts.messages()[0]);
        // The address is named, not the temporary file the picture was read into.
        EXPECT_FALSE(prompts.messages()[0].contains(".folianta-web-")) << "not by the private file it came in";
        EXPECT_EQ(listed().size(), 2);
    }
    // A later picture that fails so is named by its address as well.
    server.serveFile("/b/b.jpg", broken);
    prompts.clear();
    join->List1->selectAll();
    join->start();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].startsWith(server.url("/b/b.jpg") + '\n')) << qPrintable(prompts.messages()[0]);
}

namespace {

// Cancels the run as a user does once its progress dialog shows: Escape on the dialog, or a
// click on its "Abbrechen".
class CancelOnDialog : public QObject {
public:
    // Every 20 ms it looks for a visible progress dialog of the window. It acts on the first one
    // it finds, once only: Escape goes to the dialog's focused widget or the dialog itself,
    // otherwise the dialog's button is clicked.
    CancelOnDialog(QWidget* window, bool escape)
    {
        connect(&watch_, &QTimer::timeout, this, [this, window, escape] {
            for (auto* dialog : window->findChildren<QProgressDialog*>()) {
                if (!dialog->isVisible() || done_)
                    continue;
                // Set before acting, so later timer ticks and other dialogs are left alone.
                done_ = true;
                if (escape) {
                    QWidget* focus = dialog->focusWidget();
                    QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
                } else {
                    QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
                }
            }
        });
        watch_.start(20);
    }
    bool done() const { return done_; }

private:
    QTimer watch_;
    bool done_ = false;
};

} // namespace

TEST_F(Web, EscapeAndAbbrechenCancelWhileAServerSendsOneByteAtATime)
{
    openWindow();
    inet::Limits limits;
    // The limit is far longer than the test runs, yet an uncancelled wait still ends eventually.
    limits.totalMs = 30'000;   // far beyond the test, but a wait that is not cancelled still ends
    web->Inet0.setLimits(limits);
    HttpAnswer slow;
    slow.kind = HttpAnswer::Kind::Trickle;
    slow.body = QByteArray(40, 'x');   // ten seconds in all
    slow.trickleMs = 250;
    server.serve("/langsam/", slow);
    server.servePage("/s/", "<a href=\"1.jpg\"><a href=\"2.jpg\"><a href=\"3.jpg\">");
    server.serveFile("/s/1.jpg", jpeg(1));
    server.serve("/s/2.jpg", slow);
    server.serveFile("/s/3.jpg", jpeg(3));
    QVector<int> states;
    // Every state the transfer reports is collected, to see which fetches completed.
    QObject::connect(&web->Inet0, &inet::Inet::inetState, [&](int state) { states << state; });

    struct Case {
        bool page;     // while the page is read, else while a picture of the run is fetched
        bool escape;   // Escape, else "Abbrechen"
    } cases[] = {{true, true}, {false, true}, {false, false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        const QString target = dir.file(QStringLiteral("ziel%1").arg(round++));
        prompts.clear();
        server.clearRequests();
        states.clear();
        std::optional<CancelOnDialog> user;
        // For the page case the canceller must watch from the start, since the slow answer is the
        // page itself.
        if (c.page)
            user.emplace(w, c.escape);
        website(server.url(c.page ? "/langsam/" : "/s/"), ".jpg", target, c.page ? QStringList{} : QStringList{""});
        if (!c.page) {
            join->List1->selectAll();
            // In the run cases the canceller is started only after the list appears, and states
            // are cleared, so the page read does not count.
            states.clear();
            user.emplace(w, c.escape);
            join->start();
        }
        ASSERT_TRUE(user->done());
        EXPECT_TRUE(web->cancelled());
        // The request was dropped, not waited for to its end.
        EXPECT_EQ(states.count(12), c.page ? 0 : 1) << "only the first picture came";
        EXPECT_FALSE(states.contains(11));
        if (c.page) {
            EXPECT_EQ(listed(), QStringList{});
            // A cancelled page read stops after the three prompts, with no stem prompt.
            EXPECT_EQ(prompts.asked().size(), 3u) << "the run ends with the page";
        } else {
            EXPECT_EQ(filesIn(target), QStringList{"1.jpg"});
            EXPECT_FALSE(server.requests().contains("/s/3.jpg"));
            EXPECT_TRUE(prompts.messages().isEmpty()) << "a cancel is no failure";
            runEnded();
        }
    }
}

namespace {

// Atomic because umask may be called from any thread while the test thread switches the watch on
// and off.
std::atomic<bool> watchingUmask{false};
std::atomic<int> umaskChanges{0};

} // namespace

// Every change of the process's file mode mask while a test watches, seen where it is made: the
// mask is shared by all threads, so a change for a moment is a change under all of them. The
// call itself is the system's.
extern "C" mode_t umask(mode_t mask)
{
    // This definition takes the place of the library's umask, so the system call is made directly.
    // Calling umask here would call this function again.
    const auto former = mode_t(::syscall(SYS_umask, mask));
    // Only a real change counts. A call that sets the current mask again is not counted, but a
    // "set, then put back" query counts at its first step.
    if (watchingUmask && former != mask)
        ++umaskChanges;
    return former;
}

TEST_F(Web, StoringPicturesLeavesTheUmaskOfOtherThreadsAlone)
{
    // 027 clears group write and every bit for others. The former mask is kept to be restored
    // after the run.
    const mode_t former = ::umask(027);
    openWindow();
    server.servePage("/m/", "<a href=\"1.jpg\"><a href=\"2.jpg\">");
    server.serveFile("/m/1.jpg", jpeg(1));
    server.serveFile("/m/2.jpg", jpeg(2));
    const QString target = dir.file("ziel");
    website(server.url("/m/"), ".jpg", target, {""});
    join->List1->selectAll();
    // The counter is reset and the watch switched on only around start(), so setting the mask in
    // the test itself is not counted.
    umaskChanges = 0;
    watchingUmask = true;
    join->start();
    watchingUmask = false;
    ::umask(former);

    EXPECT_EQ(umaskChanges, 0);
    ASSERT_EQ(filesIn(target), (QStringList{"1.jpg", "2.jpg"}));
    // A stored picture is the user's file like any other, with the permissions the mask gives.
    for (const char* name : {"/1.jpg", "/2.jpg"}) {
        struct stat stored {};
        ASSERT_EQ(::stat(QFile::encodeName(target + name).constData(), &stored), 0);
        // 0640 shows that the stored files got the process's mask of 027 and no other.
        EXPECT_EQ(stored.st_mode & 0777, 0640u) << name;
    }
}
