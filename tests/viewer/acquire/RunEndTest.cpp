// After a scan, a join or a web import ends, the book it ran in is the book in front, and the
// menus act on it. Each run is started in the middle one of three books, with the test backends:
// SANE's test scanner, a folder of pictures, a web server in this process.
//
// While a run ends, a window of its own is often in front (its progress display, a message of the
// scanner), and the window system gives the activation back to the frame only once the run has
// returned: meanwhile the run takes away the control that had the keyboard focus in its book.
#include "platform/scanning/ImgScan.h"
#include "platform/win/Win.h"
#include "tests/app/BookInFront.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestScanners.h"
#include "viewer/acquire/ImageJoin.h"
#include "viewer/acquire/Scanning.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

using namespace testing_support;

namespace {

class RunEnd : public BooksInFrame {
protected:
    TestScanners scanners;   // before anything asks SANE for devices
    std::unique_ptr<QWidget> runWindow_;

    // Three books, the middle one in front: the run's book.
    viewer::frmSample* openMiddle()
    {
        openBooks(3);
        frame->selectTab(1);
        EXPECT_TRUE(bookInFront(*frame, 2));
        return frame->documentWindow(2);
    }
    void runWindowInFront()
    {
        runWindow_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
        runWindow_->resize(200, 100);
        runWindow_->show();
        QApplication::setActiveWindow(runWindow_.get());
        QApplication::processEvents();
    }
    void runWindowGone()
    {
        runWindow_.reset();
        activateFrame();
    }
    // The run's new book is in front, and the menus change it and no other book.
    void runsBookInFront(const QString& made)
    {
        EXPECT_EQ(frame->book(2).path, made);
        EXPECT_TRUE(bookInFront(*frame, 2));
        deletingHits(made, {paths[0], made, paths[2]});
    }
    // Marks every entry of the run's list and presses Start (which takes the focus); the run's own
    // window is in front as it ends.
    void runTheList(viewer::ImageJoin& join)
    {
        join.List1->selectAll();
        join.Start->setFocus();
        runWindowInFront();
        join.Start->click();
        runWindowGone();
    }
};

QImage picture(int variant)
{
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(5 + 10 * variant, 10, 8, 30, Qt::black);
    return image;
}

} // namespace

TEST_F(RunEnd, ErfassungBeginnen)
{
    win::WriteProfileStringA("Tesmo", "Scanner", "test:0");
    viewer::frmSample* w = openMiddle();
    scanning::ImgScan* scanner = w->scanning().control();
    QElapsedTimer waited;
    waited.start();
    while (!scanner->presenceAnswered() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(w->action("mnuErfassen")->isEnabled());
    // The scanner's window is in front; the keyboard was at "Abbrechen" when the sheets came in.
    auto* cancel = w->findChild<QPushButton*>("ScanAbbrechen");
    QObject::connect(scanner, &scanning::ImgScan::pageReading, cancel, [cancel](int32_t sheet) {
        if (sheet == 2)
            cancel->setFocus();
    });
    const QString made = dir.file("scan.tif");
    prompts.answerFile(made);
    runWindowInFront();
    chooseFromMenuBar(*frame, "mnuFile", "mnuErfassen");
    runWindowGone();
    ASSERT_EQ(pageCountOf(made), 10);
    runsBookInFront(made);
}

TEST_F(RunEnd, BilderVerketten)
{
    const QString folder = dir.file("bilder");
    QDir().mkpath(folder);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(picture(i).save(folder + QString("/seite%1.png").arg(i)));
    viewer::frmSample* w = openMiddle();
    const QString made = dir.file("verkettet.tif");
    prompts.answerInput(folder);
    prompts.answerInput(".png");
    prompts.answerFile(made);
    chooseFromMenuBar(*frame, "mnuFile", "mnuVerketten");
    runTheList(w->imageJoin());
    ASSERT_EQ(pageCountOf(made), 3);
    runsBookInFront(made);
}

TEST_F(RunEnd, WebsiteEinlesen)
{
    HttpServer server;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture(1).save(&buffer, "JPG");
    server.servePage("/buch/", "<html><a href=\"a.jpg\">1</a> <a href=\"b.jpg\">2</a></html>");
    server.serveFile("/buch/a.jpg", jpeg);
    server.serveFile("/buch/b.jpg", jpeg);
    viewer::frmSample* w = openMiddle();
    const QString made = dir.file("web.tif");
    for (const QString& typed : {server.url("/buch"), QStringLiteral(".jpg"), QString(), QString()})
        prompts.answerInput(typed);
    prompts.answerFile(made);
    chooseFromMenuBar(*frame, "mnuFile", "mnuWebsite");
    runTheList(w->imageJoin());
    ASSERT_EQ(pageCountOf(made), 2);
    runsBookInFront(made);
}
