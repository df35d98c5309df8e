// Clipboard pictures entering the book, and cut, copy and paste within a page.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/Threshold.h"
#include "tests/viewer/WindowFixture.h"
#include "viewer/edit/CutCopyPaste.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/edit/PageTransforms.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <tiffio.h>

using namespace testing_support;

namespace {

// A colour picture: a dark blue bar on a light yellow ground.
QImage colourPicture(int w = 60, int h = 40)
{
    // RGB32 gives the picture real colour, so entering the book has to reduce it: the ground
    // (250,240,180) has qGray 234 and the bar (20,20,120) has qGray 35, on either side of the 128
    // split used below.
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(qRgb(250, 240, 180));
    QPainter p(&picture);
    // The bar covers x 5 to w-6 and rows 10 to 21, so at the default 60x40 it is 50 by 12 pixels
    // with ground all round.
    p.fillRect(5, 10, w - 10, 12, qRgb(20, 20, 120));
    return picture;
}

// Judges each pixel of the decoded page as dark when qGray is below 128 and requires it to match
// index 1 of the indexed expected image. The size check comes first, so pixelIndex is never read
// out of range, and expected must be an indexed image for pixelIndex to apply.
bool sameTwoColours(const QImage& page, const QImage& expected)
{
    if (page.size() != expected.size())
        return false;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((qGray(page.pixel(x, y)) < 128) != (expected.pixelIndex(x, y) == 1))
                return false;
    return true;
}

// SetUp points TMPDIR into a folder inside the test directory, so tempIsEmpty can catch any file a
// command leaves behind, and TearDown restores the saved value.
class Clipboard : public Window {
protected:
    QString temp;
    QByteArray oldTemp;
    void SetUp() override
    {
        // The private bitmaps go to the temporary folder: watched here, so leftovers show.
        temp = dir.file("tmp");
        QDir().mkpath(temp);
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.toLocal8Bit());
        // Emptied before each test so a picture left by an earlier test cannot be taken as this
        // test's clipboard.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { qputenv("TMPDIR", oldTemp); }
    // Hidden is included so that dot-files left in the folder also count as leftovers.
    bool tempIsEmpty() const { return QDir(temp).entryList(QDir::Files | QDir::Hidden).isEmpty(); }
};

} // namespace

TEST_F(Clipboard, ColourPicturesEnterInTwoColours)
{
    open(3);
    const QImage picture = colourPicture();
    // The expected image comes from the same two-colour conversion the book uses, so the test
    // checks that the conversion is applied rather than fixing its threshold here.
    const QImage expected = imaging::detail::toTwoColours(picture);
    QGuiApplication::clipboard()->setImage(picture);
    w->pageEdit().appendClip();
    auto book = imaging::BookFile::open(path);
    ASSERT_EQ(book->pageCount(), 4);
    EXPECT_EQ(book->info(4).pageType, imaging::pagetype::BlackWhite);
    EXPECT_EQ(compressionTag(path, 4), COMPRESSION_CCITTFAX4);
    EXPECT_TRUE(sameTwoColours(book->decode(4), expected));
    // As with appending a file, the view goes to the page after the one shown, here 2, not to the
    // appended page 4.
    EXPECT_EQ(page(), 2);
    EXPECT_TRUE(tempIsEmpty());

    w->GehZuSeite("2");
    w->pageEdit().insertClip();
    book = imaging::BookFile::open(path);
    ASSERT_EQ(book->pageCount(), 5);
    // Inserting before page 2 gives the clip number 2 and moves the old pages 2 to 4 up to 3 to 5;
    // the view stays on number 2, now the 60-pixel-wide clip.
    EXPECT_TRUE(sameTwoColours(book->decode(2), expected));
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(w->viewer()->imageWidth(), 60);

    w->GehZuSeite("4");
    w->pageEdit().replaceClip();
    book = imaging::BookFile::open(path);
    ASSERT_EQ(book->pageCount(), 5);
    // After the insert, number 4 is the original page 3, so replacing it leaves the count at 5 and
    // keeps that page's 300 resolution rather than the picture's.
    EXPECT_TRUE(sameTwoColours(book->decode(4), expected));
    EXPECT_DOUBLE_EQ(book->info(4).xResolution, 300);   // the resolution of the page it replaced
    EXPECT_FALSE(w->findChild<QLabel*>("Label1")->isVisible());
    // The replacement is written straight into the book, so the view has nothing unsaved.
    EXPECT_FALSE(w->viewer()->dirty());
    EXPECT_TRUE(tempIsEmpty());
    // Checks the working directory as well as the watched temporary folder for a leftover bitmap.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("tempx.bmp")));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(Clipboard, AnEmptyClipboardSaysWhere)
{
    open(2);
    w->pageEdit().appendClip();
    w->pageEdit().insertClip();
    // Each command reports on its own, and the two messages begin with different positions, so the
    // message shows which command met the empty clipboard; the icon is None and no page is added.
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_TRUE(prompts.messages()[0].startsWith("Pos.2 ")) << qPrintable(prompts.messages()[0]);
    EXPECT_TRUE(prompts.messages()[1].startsWith("Pos.4 ")) << qPrintable(prompts.messages()[1]);
    EXPECT_EQ(prompts.asked()[0].icon, prompt::Icon::None);
    EXPECT_EQ(pageCountOf(path), 2);
    EXPECT_TRUE(tempIsEmpty());
}

TEST_F(Clipboard, CutAndCopyNeedAMarkedRectangle)
{
    open(2);
    QGuiApplication::clipboard()->setImage(colourPicture(7, 7));
    w->cutCopyPaste().copy();
    w->cutCopyPaste().cut();
    // Without a marked rectangle, copy and cut leave the 7x7 picture on the clipboard and the page
    // unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(7, 7));
    EXPECT_FALSE(w->viewer()->dirty());

    // Page 2 has two black rows at the top: the rectangle takes them.
    w->GehZuSeite("2");
    w->viewer()->setMarkedRect(QRect(0, 0, 10, 4));
    // The rectangle is set on the viewer and also announced through rectDrawn, as a drawn
    // rectangle would be, so both the viewer and whatever listens to the signal see the mark.
    emit w->viewer()->rectDrawn(0, 0, 10, 4);
    w->cutCopyPaste().copy();
    QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(10, 4));
    EXPECT_LT(qGray(copied.pixel(0, 1)), 128);
    // Rows 0 and 1 are the page's dark rows and row 2 is paper, so the 10x4 copy holds exactly the
    // marked part.
    EXPECT_GT(qGray(copied.pixel(0, 2)), 128);
    EXPECT_FALSE(w->viewer()->dirty());

    w->cutCopyPaste().cut();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(10, 4));
    EXPECT_TRUE(w->viewer()->dirty());
    EXPECT_GT(qGray(w->viewer()->image().pixel(0, 0)), 128);   // paper where the rows were
    // The rectangle spans x 0 to 9, so x 20 lies outside it and keeps its dark row after the cut.
    EXPECT_LT(qGray(w->viewer()->image().pixel(20, 0)), 128);  // untouched beside it
    EXPECT_FALSE(w->state().marked.selected);
}

TEST_F(Clipboard, APastedPictureMovesUntilFixed)
{
    open(1);
    QImage ink(6, 5, QImage::Format_RGB32);
    ink.fill(Qt::black);
    QGuiApplication::clipboard()->setImage(ink);
    w->viewer()->setMarkedRect(QRect(20, 10, 8, 8));
    emit w->viewer()->rectDrawn(20, 10, 8, 8);
    w->cutCopyPaste().paste();
    EXPECT_FALSE(w->state().marked.selected);
    ASSERT_TRUE(w->viewer()->pastePending());
    // The picture lands at the rectangle's top-left corner but keeps its own 6x5 size, not the 8x8
    // of the mark.
    EXPECT_EQ(w->viewer()->pastedRect(), QRect(20, 10, 6, 5));
    EXPECT_TRUE(w->viewer()->dirty());
    // (21,11) lies inside the pasted area yet still reads as paper, because a floating picture is
    // not drawn into the page image.
    EXPECT_GT(qGray(w->viewer()->image().pixel(21, 11)), 128);   // floating, not yet in the page

    // Dragged by the mouse, 30 screen pixels to the right.
    QWidget* floating = nullptr;
    // The floating picture is found as the visible viewport child showing the move cursor; if
    // several match, the last one wins.
    for (QWidget* child : w->viewer()->viewport()->findChildren<QWidget*>())
        if (child->isVisible() && child->cursor().shape() == Qt::SizeAllCursor)
            floating = child;
    ASSERT_NE(floating, nullptr);
    const QPointF inside(2, 2);
    const QPointF global = floating->mapToGlobal(inside);
    // These events go straight to the widget with both local and global positions, bypassing the
    // window system's routing.
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(floating, &press);
    QMouseEvent move(QEvent::MouseMove, inside + QPointF(30, 0), global + QPointF(30, 0), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(floating, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, inside + QPointF(30, 0), global + QPointF(30, 0),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(floating, &release);
    // Screen pixels are converted to page pixels by the zoom: at 50% the 30-pixel drag moves the
    // picture 60 page pixels, and at 100% it moves 30.
    const int dx = int(std::lround(30 / (w->viewer()->zoomPercent() / 100.0)));
    // Requiring a positive shift keeps the expected rectangle different from the starting one, so
    // a drag that did nothing cannot pass.
    ASSERT_GT(dx, 0);
    const QRect moved = w->viewer()->pastedRect();
    EXPECT_EQ(moved, QRect(20 + dx, 10, 6, 5));

    w->viewer()->finishPaste();
    EXPECT_FALSE(w->viewer()->pastePending());
    const QImage& page = w->viewer()->image();
    const QPoint at = moved.topLeft();
    EXPECT_LT(qGray(page.pixel(at + QPoint(1, 1))), 128);
    // Row 7 lies below the 5 rows of ink, so it must still be paper once the picture is fixed.
    EXPECT_GT(qGray(page.pixel(at + QPoint(1, 7))), 128);
    // Saving writes the fixed picture into the book.
    w->saving().save();
    // The book is reopened from disk, so this checks what was saved, not the view.
    EXPECT_LT(qGray(imaging::BookFile::open(path)->decode(1).pixel(at + QPoint(1, 1))), 128);
}

TEST_F(Clipboard, ThePastedPictureTakesTheMouseInEveryModeAndATurnKeepsIt)
{
    open(1, PageKind::BlackWhite, 1, "buch.tif");
    frame->activateWindow();
    // Both calls make the frame the active window, so mouse events sent through its QWindow reach
    // the widgets under them.
    QApplication::setActiveWindow(frame.get());
    QImage ink(12, 8, QImage::Format_RGB32);
    ink.fill(Qt::black);
    QGuiApplication::clipboard()->setImage(ink);
    struct Mode {
        const char* what;
        std::function<void()> choose;
    } modes[] = {
        {"marking", [&] { w->panel().mark()->click(); }},
        {"the hand", [&] { w->panel().hand()->click(); }},
        {"at 400 %", [&] { w->zoom().zoomFixed(400); }},
        {"a drawing tool", [&] { w->action("mnuHollowRect")->trigger(); }},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        m.choose();
        w->cutCopyPaste().paste();
        ASSERT_TRUE(w->viewer()->pastePending());
        const QRect pasted = w->viewer()->pastedRect();
        // Pressed, moved and let go as the window system delivers the mouse: to what lies under it.
        QWidget* viewport = w->viewer()->viewport();
        // The picture's centre goes from page to view coordinates and then from the viewport to
        // the frame, because QTest events on a QWindow take window coordinates.
        const QPoint grab = viewport->mapTo(frame.get(), w->viewer()->pageToView().map(QPointF(pasted.center())).toPoint());
        QWindow* window = frame->windowHandle();
        // Unlike the previous test, the events go through the window, so Qt delivers them to
        // whatever widget lies under the point in the current mode.
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grab);
        QTest::mouseMove(window, grab + QPoint(10, 6));
        QTest::mouseMove(window, grab + QPoint(20, 12));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grab + QPoint(20, 12));
        ASSERT_TRUE(w->viewer()->pastePending()) << "the press fixed the picture";
        const double zoom = w->viewer()->zoomPercent() / 100.0;
        // The 20 by 12 screen-pixel drag is divided by the zoom: at 400% it moves the picture 5
        // page pixels across and 3 down.
        EXPECT_EQ(w->viewer()->pastedRect(), pasted.translated(int(std::lround(20 / zoom)), int(std::lround(12 / zoom))));
        EXPECT_FALSE(w->state().marked.selected) << "the drag marked a rectangle";
        // The picture is fixed before the next mode, so each mode starts its paste with nothing
        // floating.
        w->viewer()->finishPaste();
    }

    // Turned while it floats, the picture turns with the page instead of vanishing.
    open(1, PageKind::BlackWhite, 1, "gedreht.tif");
    w->cutCopyPaste().paste();
    const QRect floating = w->viewer()->pastedRect();
    const QSize before(w->viewer()->imageWidth(), w->viewer()->imageHeight());
    w->transforms()->turnOver();
    EXPECT_FALSE(w->viewer()->pastePending());
    // Turning the page over maps (x,y) to (W-1-x, H-1-y); with W = 100, a centre at x = 30 lands
    // at x = 69.
    const QPoint turned(before.width() - 1 - floating.center().x(), before.height() - 1 - floating.center().y());
    EXPECT_LT(qGray(w->viewer()->image().pixel(turned)), 128);
}
