// Keys, mouse marking and the page strip of the document window.
#include "platform/imaging/ImgThumbnail.h"
#include "tests/viewer/WindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>

namespace {

void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(Window, PageKeysPageThroughTheBook)
{
    open(4);
    w->activateWindow();
    w->viewer()->setFocus();
    QApplication::processEvents();
    struct Step {
        int key;
        int page;
    } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_PageDown, 4}, {Qt::Key_Up, 3}, {Qt::Key_PageUp, 1}};
    for (const Step& s : steps) {
        w->firstPage();
        if (s.key == Qt::Key_Up)
            w->GehZuSeite("4");
        for (QShortcut* sc : w->findChildren<QShortcut*>())
            if (sc->key() == QKeySequence(s.key))
                emit sc->activated();
        EXPECT_EQ(page(), s.page) << s.key;
    }
}

TEST_F(Window, DraggingMarksARectangleAndRecordsTheCornersInTwips)
{
    open(2);
    w->action("mnu100")->trigger();
    QWidget* view = w->viewer()->viewport();
    const double twips = w->viewer()->twipsPerPixel();
    QRectF page = QRectF(0, 0, w->viewer()->imageWidth(), w->viewer()->imageHeight());
    QPoint origin((view->width() - int(page.width())) / 2, (view->height() - int(page.height())) / 2);
    QPoint from = origin + QPoint(5, 6);
    QPoint to = origin + QPoint(25, 30);
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    EXPECT_TRUE(w->selectionFlag());
    EXPECT_EQ(w->x1(), std::lround(from.x() * twips));
    EXPECT_EQ(w->y1(), std::lround(from.y() * twips));
    EXPECT_EQ(w->x2(), std::lround(to.x() * twips));
    EXPECT_EQ(w->y2(), std::lround(to.y() * twips));
    QRect marked = w->viewer()->markedRect();
    EXPECT_NEAR(marked.left(), 5, 1);
    EXPECT_NEAR(marked.width(), 20, 1);

    // A click without a drag marks nothing; hand mode does not mark at all.
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, from, Qt::LeftButton);
    EXPECT_FALSE(w->selectionFlag());
    w->handMode();
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    EXPECT_FALSE(w->selectionFlag());
    EXPECT_EQ(w->viewer()->pointerShape(), 23);
}

TEST_F(Window, TheStripRendersOnlyWhatIsSeen)
{
    open(1000);
    w->viewPageAndThumbnails();
    QApplication::processEvents();
    img::ImgThumbnail* strip = w->strip();
    EXPECT_EQ(strip->thumbCount(), 1000);
    strip->doItemsLayout();
    // The strip shows at once: thumbnails follow between other events.
    strip->viewport()->grab();
    EXPECT_EQ(strip->renderedCount(), 0);
    EXPECT_GT(strip->pendingCount(), 0);
    auto settle = [&] {
        for (int i = 0; i < 1000 && strip->pendingCount() > 0; ++i)
            QApplication::processEvents();
    };
    settle();
    EXPECT_GT(strip->renderedCount(), 0);
    EXPECT_LT(strip->renderedCount(), 60);
    w->lastPage();
    EXPECT_TRUE(strip->thumbMarked(1000));
    strip->viewport()->grab();
    settle();
    EXPECT_LT(strip->renderedCount(), 120);
}

TEST_F(Window, TheThumbnailViewOfAThousandPagesShowsAtOnceAndFillsIn)
{
    open(1000);
    img::ImgThumbnail* strip = w->strip();
    w->viewThumbnails();
    strip->viewport()->grab();
    EXPECT_EQ(strip->renderedCount(), 0); // nothing decoded before the view is on screen
    for (int i = 0; i < 1000 && strip->pendingCount() > 0; ++i)
        QApplication::processEvents();
    const int seen = strip->renderedCount();
    EXPECT_GT(seen, 0);
    // What is in view is rendered, and nothing beyond it.
    const QRect view = strip->viewport()->rect();
    int inView = 0;
    for (int row = 0; row < strip->thumbCount(); ++row)
        inView += strip->visualRect(strip->model()->index(row, 0)).intersects(view);
    EXPECT_EQ(seen, inView);
}
