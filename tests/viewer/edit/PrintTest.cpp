// "&Drucken...", "Seite &Drucken" and "&Senden...": what reaches the paper, printed into PDF files
// and read back with poppler's pdftoppm.
#include "tests/viewer/edit/AnnotateFixture.h"
#include "platform/prompt/Dialogs.h"
#include "viewer/edit/PrintCommands.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QStandardPaths>
#include <QTimer>

using namespace imaging;

namespace {

const QString kSaveFirst = QStringLiteral(
    "Die Datei muß erst gespeichert werden, bevor Änderungen gedruckt werden können. Jetzt speichern ?");

// The pages of a PDF file rasterised at dpi, black and white.
std::vector<QImage> printedPages(const QString& pdf, int dpi)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    EXPECT_FALSE(pdftoppm.isEmpty()) << "poppler-utils is missing";
    const QString prefix = QFileInfo(pdf).absolutePath() + QStringLiteral("/seite");
    QProcess run;
    run.start(pdftoppm, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-mono"), QStringLiteral("-aa"),
                         QStringLiteral("no"), pdf, prefix});
    EXPECT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    std::vector<QImage> pages;
    QDir folder(QFileInfo(pdf).absolutePath());
    for (const QString& name : folder.entryList({QStringLiteral("seite*.pbm")}, QDir::Files, QDir::Name)) {
        pages.push_back(QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32));
        folder.remove(name);
    }
    return pages;
}

// The part of the sheet the page was printed on: the box around everything black.
QImage printedArea(const QImage& sheet)
{
    QRect box;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            if (qGray(sheet.pixel(x, y)) < 128)
                box = box.united(QRect(x, y, 1, 1));
    return sheet.copy(box);
}

// Share of pixels that differ. The sheet may hold the page a pixel larger where it did not start
// on a whole pixel of the raster: it is brought to the page's size first.
double differing(QImage a, const QImage& b, bool fitted = false)
{
    if (!fitted && (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1)) {
        ADD_FAILURE() << a.width() << "x" << a.height() << " against " << b.width() << "x" << b.height();
        return 1.0;
    }
    a = a.scaled(b.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (qGray(a.pixel(x, y)) < 128) != (qGray(b.pixel(x, y)) < 128);
    return double(n) / (a.width() * a.height());
}

class Printing : public Annotate {
protected:
    QString pdf = dir.file("druck.pdf");

    prompt::PrintAnswer toPdf(int from, int to)
    {
        prompt::PrintAnswer a;
        a.accepted = true;
        a.from = from;
        a.to = to;
        a.format = 1; // actual size, so that the sheet holds the page's own pixels
        a.flag = false;
        a.outputFile = pdf;
        return a;
    }
};

} // namespace

TEST_F(Printing, ARangePrintsThosePagesAsStored)
{
    openFramedBook(4);
    prompts.answerPrint(toPdf(2, 4));
    w->findChild<QToolButton*>("druck")->click();
    EXPECT_TRUE(prompts.messages().isEmpty()) << "no changes, no question";
    EXPECT_EQ(prompts.lastPrint().pageTotal, 4);
    EXPECT_EQ(prompts.lastPrint().currentPage, 1);

    const auto sheets = printedPages(pdf, 100);
    ASSERT_EQ(sheets.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QImage printed = printedArea(sheets[size_t(i)]);
        for (int p = 1; p <= 4; ++p) {
            if (p == i + 2)
                EXPECT_LT(differing(printed, stored(p)), 0.03) << "sheet " << i + 1;
            else
                EXPECT_GT(differing(printed, stored(p)), 0.06) << "sheet " << i + 1 << " against page " << p;
        }
    }
}

// The pictures of a PDF file as poppler's pdfimages lists them, and the first one extracted without
// change.
struct PdfPicture {
    QString colour;
    int bitsPerComponent = 0;
    QString encoding;
    QSize size;
};
std::vector<PdfPicture> picturesIn(const QString& pdf)
{
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    EXPECT_FALSE(pdfimages.isEmpty()) << "poppler-utils is missing";
    QProcess run;
    run.start(pdfimages, {QStringLiteral("-list"), pdf});
    EXPECT_TRUE(run.waitForFinished(60000));
    std::vector<PdfPicture> pictures;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() >= 9)
            pictures.push_back({f[5], f[7].toInt(), f[8], QSize(f[3].toInt(), f[4].toInt())});
    }
    return pictures;
}

// Black-and-white pages reach the PDF file as their own bits, not as a photograph of them.
TEST_F(Printing, BlackAndWhitePagesArePrintedIntoAPdfAsTheirOwnBits)
{
    openFramedBook(3);
    prompts.answerPrint(toPdf(1, 3));
    act("mnuPrint")->trigger();
    const auto pictures = picturesIn(pdf);
    ASSERT_EQ(pictures.size(), 3u);
    for (const PdfPicture& p : pictures) {
        EXPECT_EQ(p.bitsPerComponent, 1) << p.colour.toStdString() << " " << p.encoding.toStdString();
        EXPECT_NE(p.encoding, QStringLiteral("jpeg"));
        EXPECT_EQ(p.size, QSize(120, 90));
    }
    // Lossless: taken out of the file again, each is its page, pixel for pixel.
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    QProcess extract;
    extract.start(pdfimages, {QStringLiteral("-png"), pdf, dir.file(QStringLiteral("bild"))});
    ASSERT_TRUE(extract.waitForFinished(60000));
    for (int page = 1; page <= 3; ++page) {
        const QImage taken(dir.file(QStringLiteral("bild-%1.png").arg(page - 1, 3, 10, QLatin1Char('0'))));
        ASSERT_FALSE(taken.isNull()) << page;
        EXPECT_EQ(taken.convertToFormat(QImage::Format_RGB32), stored(page)) << page;
    }
    EXPECT_EQ(prompts.lastPrint().pdfFile, dir.file(QStringLiteral("buch.pdf")));
}

// The print dialog itself offers that file when the user chooses to print into a PDF file.
TEST(PrintDialog, OffersThePdfFileItWasGiven)
{
    prompt::PrintRequest request;
    request.pageTotal = 3;
    request.pdfFile = QStringLiteral("/irgendwo/Bücher/Chronik 1811.pdf");
    QString offered;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
            offered = file->text();
        QMetaObject::invokeMethod(dialog, "reject");
    });
    // Should the dialog not be found, it still ends.
    QTimer::singleShot(20000, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
    });
    EXPECT_FALSE(prompt::showPrintDialog(nullptr, request).accepted);
    EXPECT_EQ(offered, request.pdfFile);
}

TEST_F(Printing, UnsavedChangesPrintOnlyWhenSaved)
{
    openFramedBook(2);
    const QImage asStored = stored(1);
    makeDirty();
    prompts.answer(prompt::Answer::No);
    prompts.answerPrint(toPdf(1, 1));
    act("mnuPrint")->trigger();
    ASSERT_EQ(prompts.messages(), QStringList{kSaveFirst});
    EXPECT_EQ(prompts.asked()[0].buttons, prompt::Buttons::YesNo);
    auto sheets = printedPages(pdf, 100);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_LT(differing(printedArea(sheets[0]), asStored), 0.03);
    EXPECT_TRUE(viewer()->dirty());

    // Print page: the page as stored (fitted to the paper), without a question, even with changes on view.
    prompts.answer(prompt::Answer::No); // the save question of leaving page 1
    w->navigation().nextPage();
    ASSERT_EQ(page(), 2);
    prompts.clear();
    makeDirty();
    act("mnuPrintPage")->trigger();
    EXPECT_TRUE(prompts.messages().isEmpty());
    sheets = printedPages(pdf, 100);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_LT(differing(printedArea(sheets[0]), stored(2), true), 0.05);
}

TEST_F(Printing, CtrlPPrintsAndCancelIsSilentAndSendingIsNotOfferedYet)
{
    openFramedBook(1);
    // The key works wherever the book's window has the focus; the unscripted dialog is cancelled.
    EXPECT_EQ(act("mnuPrint")->shortcut(), QKeySequence(QKeySequence::Print));
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    viewer()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(viewer(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].kind, testing_support::Asked::Kind::Print);
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pdf));
    act("mnuSend")->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Funktion noch nicht verfügbar")});
}
