// The marked rectangle: it stays on the part of the page it marks, and the selection flag, the
// rectangle on the screen and the trim commands come and go together.
#include "tests/viewer/edit/AnnotateFixture.h"
#include "viewer/edit/PageEdit.h"
#include "viewer/edit/PageTransforms.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QRubberBand>
#include <QScrollBar>
#include <QToolButton>
#include <functional>

namespace {

// The area is in page pixels: 50 by 40, starting at (30,20).
class Marking : public Annotate {
protected:
    const QRect area{30, 20, 50, 40};

    // Takes the first rubber band under the viewport as the one showing the mark.
    QRubberBand* band() const { return viewer()->viewport()->findChild<QRubberBand*>(); }
    // Where the page shows the marked rectangle now.
    QRect whereThePageShowsIt() const
    {
        // Maps the marked page rectangle into view coordinates, and toAlignedRect rounds it
        // outward to whole pixels so it can be compared with the band's integer geometry.
        return viewer()->pageToView().mapRect(QRectF(viewer()->markedRect())).toAlignedRect();
    }
    bool trimOffered() const
    {
        return act("mnuTrimPage")->isEnabled() && act("mnuTrimPage180")->isEnabled() &&
               w->findChild<QToolButton*>("Zuschnitt")->isEnabled();
    }
    bool trimOff() const
    {
        // All three controls must be off, so a state where only some are enabled fails both this
        // check and trimOffered.
        return !act("mnuTrimPage")->isEnabled() && !act("mnuTrimPage180")->isEnabled() &&
               !w->findChild<QToolButton*>("Zuschnitt")->isEnabled();
    }
    void markArea()
    {
        w->mark->click();
        // QRect's bottomRight is (79,59), one pixel inside the area, so the drag ends one pixel
        // further on to cover the full 50 by 40.
        drag(area.topLeft(), area.bottomRight() + QPointF(1, 1));
        ASSERT_TRUE(w->selectionFlag());
        ASSERT_TRUE(trimOffered());
    }
};

} // namespace

TEST_F(Marking, TheRectangleStaysOnThePartOfThePageItMarksAndTrimTakesThatPart)
{
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"zoomed in", [&] { w->zoomIn(); }},
        {"zoomed out", [&] { w->zoomOut(); }},
        {"a smaller window, fitted again", [&] { frame->resize(700, 560); }},
        {"at 400 %, scrolled", [&] {
             w->zoomFixed(400);
             viewer()->horizontalScrollBar()->setValue(viewer()->horizontalScrollBar()->value() + 37);
             viewer()->verticalScrollBar()->setValue(viewer()->verticalScrollBar()->value() + 23);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        openFramedBook(1);
        const QImage original = stored(1);
        markArea();
        const QRect before = band()->geometry();
        c.apply();
        // Lets the resize, zoom and scroll settle before the band is measured.
        QApplication::processEvents();
        // The page must really have moved on screen, so the band's equality below shows that it
        // followed the page instead of staying put.
        ASSERT_NE(whereThePageShowsIt(), before) << "the change did not move the page";
        EXPECT_TRUE(band()->isVisible());
        EXPECT_EQ(band()->geometry(), whereThePageShowsIt());
        EXPECT_TRUE(w->selectionFlag());
        // What is trimmed is what the rectangle shows.
        w->transforms()->trim(false);
        // The trimmed page must equal the marked area of the original, whichever zoom or scroll
        // was in force.
        EXPECT_EQ(stored(1), original.copy(area));
    }
}

TEST_F(Marking, WhenTheRectangleGoesItStopsCountingAndTrimmingIsOff)
{
    struct Way {
        const char* what;
        std::function<void()> apply;
    } ways[] = {
        {"cut", [&] { w->pageEdit().cut(); }},
        {"pasted", [&] {
             QGuiApplication::clipboard()->setImage(framedPage(2, 20, 10));
             w->pageEdit().paste();
         }},
        {"the hand", [&] { w->hand->click(); }},
        {"the next page", [&] { w->nextPage(); }},
        {"turned", [&] { w->transforms()->turnRight(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        openFramedBook(2);
        markArea();
        // Answers the save prompt that follows a page change, so the changed page is left unsaved.
        prompts.answer(prompt::Answer::No);   // a changed page is left unsaved
        way.apply();
        EXPECT_FALSE(w->selectionFlag());
        EXPECT_TRUE(trimOff());
        EXPECT_TRUE(viewer()->markedRect().isEmpty());
        EXPECT_FALSE(band()->isVisible());
        // Nothing is taken from the page by a trim without a rectangle.
        const QImage shown = viewer()->image();
        w->transforms()->trim(false);
        // With no rectangle, trim leaves the image exactly as it was.
        EXPECT_EQ(viewer()->image(), shown);
    }
}
