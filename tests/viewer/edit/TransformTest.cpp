// Turning, inverting and trimming pages, one or all, with the results in the book file.
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/PageTextGeometry.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageTransform.h"
#include "tests/viewer/edit/AnnotateFixture.h"
#include "viewer/edit/PageTransforms.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace imaging;

namespace {

QImage rgb(const QImage& i)
{
    return i.convertToFormat(QImage::Format_RGB32);
}

bool trimEnabled(viewer::frmSample* w)
{
    // The two trim menu entries and the "Zuschnitt" tool button must always be enabled together.
    // Each mismatch is reported, and the menu entry's state is returned.
    const bool menu = w->action(QStringLiteral("mnuTrimPage"))->isEnabled();
    EXPECT_EQ(w->action(QStringLiteral("mnuTrimPage180"))->isEnabled(), menu);
    EXPECT_EQ(w->findChild<QToolButton*>(QStringLiteral("Zuschnitt"))->isEnabled(), menu);
    return menu;
}

} // namespace

TEST(TrimArea, TwipsBecomePagePixels)
{
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        double zoom;
        QPointF origin;
        QRect expected;
    };
    const QSize page(1000, 800);
    const std::vector<Case> cases = {
        {"600 x 300 twips at 200 %", 0, 0, 600, 300, 200, {}, QRect(0, 0, 20, 10)},
        {"dragged the other way", 600, 300, 0, 0, 200, {}, QRect(0, 0, 20, 10)},
        {"bottom left to top right", 0, 300, 600, 0, 200, {}, QRect(0, 0, 20, 10)},
        {"at 50 %", 150, 300, 750, 600, 50, {}, QRect(20, 40, 80, 40)},
        {"the page further right on the screen", 1500, 1500, 3000, 3000, 100, QPointF(50, 60), QRect(50, 40, 100, 100)},
        {"beyond the page's edges", -3000, -3000, 30000, 30000, 100, {}, QRect(0, 0, 1000, 800)},
    };
    // The two 15s are twips per screen pixel. Twips become screen pixels, the origin is
    // subtracted, and the result is divided by zoom / 100. For example, at 50 %, 150 twips is 10
    // screen pixels and 20 page pixels, and a width of 600 twips is 40 screen pixels and 80 page
    // pixels. Corners in any order give the same rectangle, and the result is cut to the page's
    // 1000 x 800.
    for (const Case& c : cases)
        EXPECT_EQ(viewer::trimArea(c.x1, c.y1, c.x2, c.y2, 15, 15, c.zoom, c.origin, page), c.expected) << c.name;
}

TEST_F(Annotate, TrimCommandsFollowTheMarkedRectangle)
{
    openFramedBook(1);
    EXPECT_FALSE(trimEnabled(w));
    // An empty rectangle leaves trimming off.
    emit viewer()->rectDrawn(0, 0, 0, 0);
    EXPECT_FALSE(trimEnabled(w));
    // From (5, 5) to (10, 0) is a 5 x 5 rectangle drawn upwards, which enables trimming.
    emit viewer()->rectDrawn(5, 5, 10, 0);
    EXPECT_TRUE(trimEnabled(w));
    // Switching to the hand tool drops the mark and disables trimming again.
    w->panel().hand()->click();
    EXPECT_FALSE(trimEnabled(w));
    EXPECT_FALSE(w->state().marked.selected);
}

TEST_F(Annotate, TrimKeepsTheMarkedPartWhicheverWayItWasDragged)
{
    openFramedBook(1);
    const QImage original = stored(1);
    const QRect area(20, 15, 60, 40);
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "dragged from bottom right" : "dragged from top left");
        // The book is made afresh on each pass, so the second drag trims the original page rather
        // than the first result.
        testbooks::makeBook(path, {{framedPage(1), pagetype::BlackWhite, compression::Group4, 26}});
        w->showCurrentPage();
        Annotation note;
        note.kind = AnnotationKind::HollowRect;
        // Placed inside the area, so after the trim it keeps its size and moves by the area's
        // origin: (30, 20) minus (20, 15) is (10, 5).
        note.bounds = QRect(30, 20, 10, 10);
        viewer()->addAnnotation(note);
        w->panel().mark()->click();
        // QRect::bottomRight is inclusive, (79, 54) here. Ending the drag one pixel beyond it
        // marks exactly the 60 x 40 area, whichever end the drag starts from.
        if (backwards)
            drag(area.bottomRight() + QPointF(1, 1), area.topLeft());
        else
            drag(area.topLeft(), area.bottomRight() + QPointF(1, 1));
        ASSERT_TRUE(trimEnabled(w));
        // trim(false) keeps the part as it lies, while trim(true) also turns it by two quarters.
        w->transforms()->trim(false);

        EXPECT_EQ(stored(1), original.copy(area));
        EXPECT_EQ(BookFile::open(path)->info(1).compressionType, compression::Group4);
        ASSERT_EQ(viewer()->annotations().size(), 1u);
        EXPECT_EQ(viewer()->annotations()[0].bounds, QRect(10, 5, 10, 10));
        EXPECT_FALSE(trimEnabled(w));
        EXPECT_FALSE(w->state().marked.selected);
        // The trim is written to the file at once, so nothing is left unsaved.
        EXPECT_FALSE(viewer()->dirty());
    }

    // Trim and turn: the marked part, turned over.
    testbooks::makeBook(path, {{framedPage(1), pagetype::BlackWhite, compression::Group4, 26}});
    w->showCurrentPage();
    drag(area.topLeft(), area.bottomRight() + QPointF(1, 1));
    w->transforms()->trim(true);
    EXPECT_EQ(stored(1), rgb(turnedPage(original.copy(area), 2)));
}

TEST_F(Annotate, TheRecognisedTextGoesWithATrimmedOrInvertedPage)
{
    const QSize size(120, 90);
    PageText text;
    text.pageSize = size;
    TextLine line;
    // "innen" lies inside the trim area (20..79, 15..54), while "außen" at (90, 70) lies outside
    // it. The expected text after cropping shows which words remain.
    line.words = {{QRect(22, 17, 20, 10), QStringLiteral("innen"), 0.9f},
                  {QRect(90, 70, 20, 10), QStringLiteral("außen"), 0.8f}};
    line.box = QRect(22, 17, 88, 63);
    text.blocks = {{line.box, {{line.box, {line}}}}};
    const QRect area(20, 15, 60, 40);
    auto textOf = [&]() -> std::optional<PageText> {
        const auto record = pageTextRecord(*BookFile::open(path), 1);
        return record ? decodePageText(*record) : std::nullopt;
    };
    auto expected = [&](int quarters, QRect cut) {
        // Encoding and decoding once gives the same form that textOf reads back from the file, so
        // the two compare equal.
        std::optional<PageText> t = decodePageText(encodePageText(text));
        turnPageText(*t, size, quarters);
        if (!cut.isEmpty())
            cropPageText(*t, cut);
        return t;
    };
    auto fresh = [&] {
        PageContent page{framedPage(1), pagetype::BlackWhite, compression::Group4, 26};
        page.pageText = encodePageText(text);
        testbooks::makeBook(path, {page});
        w->showCurrentPage();
    };
    openFramedBook(1);

    fresh();
    w->panel().mark()->click();
    drag(area.topLeft(), area.bottomRight() + QPointF(1, 1));
    w->transforms()->trim(false);
    EXPECT_EQ(textOf(), expected(0, area));

    fresh();
    drag(area.topLeft(), area.bottomRight() + QPointF(1, 1));
    w->transforms()->trim(true);
    // Turned by a half, the area's far corner (79, 54) on the 120 x 90 page becomes (120 - 79 - 1,
    // 90 - 54 - 1) = (40, 35). The text is turned first and then cut at that 60 x 40 rectangle.
    EXPECT_EQ(textOf(), expected(2, QRect(120 - area.right() - 1, 90 - area.bottom() - 1, 60, 40)));

    // Inverted as shown, turned and not yet saved.
    fresh();
    // The turn is left unsaved. Inverting stores the page as shown, so the stored text is expected
    // turned by one quarter.
    viewer()->turnRight();
    act("mnuInvert")->trigger();
    EXPECT_EQ(textOf(), expected(1, {}));
}

TEST_F(Annotate, TurningLeftThenRightRestoresThePage)
{
    openFramedBook(2);
    const QImage original = stored(1);
    // "links" turns the page left. The 120 x 90 page becomes 90 wide.
    w->findChild<QToolButton*>("links")->click();
    EXPECT_TRUE(viewer()->dirty());
    EXPECT_EQ(viewer()->imageWidth(), 90);
    w->saving().save();
    EXPECT_EQ(stored(1), rgb(turnedPage(original, -1)));
    act("mnuright")->trigger();
    w->saving().save();
    EXPECT_EQ(stored(1), original);

    // A half turn followed by undo leaves the view on the original pixels, with nothing left to
    // save.
    act("mnuFlip")->trigger();
    act("mnuUndo")->trigger();
    EXPECT_FALSE(viewer()->dirty());
    EXPECT_EQ(rgb(viewer()->image()), original);
}

// What the book keeps of a page in its stored pixels (the words of its text, a search hit) is
// found on the page on view through turns not yet saved, undone, or saved.
TEST_F(Annotate, ThePageAsStoredIsFoundOnThePageTurnedButNotSaved)
{
    openFramedBook(1);
    const QImage original = stored(1);
    const QRect part(5, 10, 20, 7);
    const auto partOnView = [&] {
        // storedToPage maps a rectangle in the stored page onto the page as it is shown after
        // unsaved turns. The part found there must be the stored part, turned the same way.
        return rgb(viewer()->image()).copy(viewer()->storedToPage().mapRect(QRectF(part)).toRect());
    };
    struct Step {
        const char* command;
        int turns; // clockwise quarter turns from the page as stored
    };
    // Quarter turns add up clockwise: left gives 3, right gives 0, flip gives 2, and right gives 3
    // again. The undo steps go back to 2 and then 0, and a final right gives 1.
    for (const Step& step : {Step{"mnuLeft", 3}, Step{"mnuright", 0}, Step{"mnuFlip", 2}, Step{"mnuright", 3},
                             Step{"mnuUndo", 2}, Step{"mnuUndo", 0}, Step{"mnuright", 1}}) {
        act(step.command)->trigger();
        EXPECT_EQ(partOnView(), rgb(turnedPage(original.copy(part), step.turns))) << step.command;
    }
    w->saving().save();
    // After saving, the stored page is the one shown, so the mapping is the identity.
    EXPECT_TRUE(viewer()->storedToPage().isIdentity());
    EXPECT_EQ(partOnView(), stored(1).copy(part));
}

TEST_F(Annotate, InvertingTwiceRestoresThePageAndLeavesTheClipboardAlone)
{
    openFramedBook(2);
    // Inverting must not go through the clipboard. The text placed here is checked after two
    // inversions.
    QGuiApplication::clipboard()->setText(QStringLiteral("Merkzettel"));
    const QImage original = stored(1);
    // The raw strips as stored. Inverting a group 4 page is expected to leave them unchanged.
    const QByteArray strips = testbooks::rawPage(path, 1).strips;
    QImage inverted = original;
    inverted.invertPixels();

    act("mnuInvert")->trigger();
    EXPECT_EQ(stored(1), inverted);
    EXPECT_EQ(rgb(viewer()->image()), inverted);
    EXPECT_EQ(testbooks::rawPage(path, 1).strips, strips); // the bits stayed, their meaning changed
    act("mnuInvert")->trigger();
    EXPECT_EQ(stored(1), original);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Merkzettel"));

    // A page with unsaved changes is inverted as it is shown.
    viewer()->turnRight();
    act("mnuInvert")->trigger();
    QImage turned = rgb(turnedPage(original, 1));
    turned.invertPixels();
    EXPECT_EQ(stored(1), turned);
    EXPECT_FALSE(viewer()->dirty());
}

TEST_F(Annotate, EveryPageTurnsOrInvertsInOneGo)
{
    // Page 2 is an 80 x 50 grey page in LZW between two black-and-white group 4 pages. Each page
    // must keep its own compression through the commands for every page.
    openBook({{framedPage(1), pagetype::BlackWhite, compression::Group4, 26},
              {testbooks::pattern(80, 50, pagetype::Gray8, 2, 100), pagetype::Gray8, compression::Lzw, {}},
              {framedPage(3), pagetype::BlackWhite, compression::Group4, 26}});
    const QImage pages[3] = {stored(1), stored(2), stored(3)};
    Annotation note;
    note.kind = AnnotationKind::FilledRect;
    note.bounds = QRect(10, 20, 30, 5);
    w->navigation().nextPage();
    viewer()->addAnnotation(note);
    w->saving().save();
    w->navigation().firstPage();

    act("mnuRightAll")->trigger();
    EXPECT_EQ(page(), 1);
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(stored(p), rgb(turnedPage(pages[p - 1], 1))) << p;
    EXPECT_EQ(BookFile::open(path)->info(2).compressionType, compression::Lzw);
    EXPECT_EQ(BookFile::open(path)->info(3).compressionType, compression::Group4);
    const auto notes = decodeAnnotations(*annotationRecord(*BookFile::open(path), 2));
    ASSERT_TRUE(notes && notes->size() == 1);
    // A right turn of the 80 x 50 page maps the note (10, 20, 30, 5) to x = 50 - 20 - 5 = 25 and y
    // = 10, with width and height swapped.
    EXPECT_EQ((*notes)[0].bounds, QRect(50 - 25, 10, 5, 30));

    // Turning left undoes the right turn, so after inverting every page is its original, inverted.
    act("mnuLeftAll")->trigger();
    act("mnuInvertAll")->trigger();
    for (int p = 1; p <= 3; ++p) {
        QImage inverted = pages[p - 1];
        inverted.invertPixels();
        EXPECT_EQ(stored(p), inverted) << p;
    }
    EXPECT_EQ(page(), 1);
}

// Inverting stores a black-and-white page in group 4 with options 26, as every page command does:
// a scan stored uncompressed no longer stays a megabyte a page. A page already in group 4 keeps its
// bits and changes only which bit value is black.
TEST_F(Annotate, InvertingStoresBlackAndWhitePagesInGroupFour)
{
    // Page 1 is an uncompressed black-and-white page, page 2 a group 4 one, and page 3 a grey LZW
    // page that stays in LZW.
    openBook({{framedPage(1), pagetype::BlackWhite, compression::None, {}},
              {framedPage(2), pagetype::BlackWhite, compression::Group4, 26},
              {testbooks::pattern(80, 50, pagetype::Gray8, 2, 100), pagetype::Gray8, compression::Lzw, {}}});
    const QImage pages[3] = {stored(1), stored(2), stored(3)};
    const QByteArray groupFour = testbooks::rawPage(path, 2).strips;
    auto inverted = [](QImage i) {
        i.invertPixels();
        return i;
    };
    auto storedAs = [this](int page, int16_t compression, int32_t options) {
        const PageInfo info = BookFile::open(path)->info(page);
        EXPECT_EQ(info.compressionType, compression) << page;
        EXPECT_EQ(info.compressionInfo, options) << page;
    };

    act("mnuInvert")->trigger();
    EXPECT_EQ(stored(1), inverted(pages[0]));
    storedAs(1, compression::Group4, 26);

    act("mnuInvertAll")->trigger();
    // Page 1 is inverted twice and so is back to its pixels, but it is now stored in group 4.
    EXPECT_EQ(stored(1), pages[0]);
    EXPECT_EQ(stored(2), inverted(pages[1]));
    EXPECT_EQ(stored(3), inverted(pages[2]));
    storedAs(1, compression::Group4, 26);
    storedAs(2, compression::Group4, 26);
    // Page 2 was already in group 4, so its bits stay as they were.
    EXPECT_EQ(testbooks::rawPage(path, 2).strips, groupFour);
    storedAs(3, compression::Lzw, 0);
}

// On a big book the commands for every page take a while: they show how far they are, and
// "Abbrechen" leaves the book as it was, byte for byte, without a word.
TEST_F(Annotate, CommandsForEveryPageShowHowFarTheyAreAndCanBeCancelled)
{
    openFramedBook(4);
    const QByteArray bytes = testbooks::readAll(path);
    const std::pair<const char*, QString> commands[] = {
        {"mnuRightAll", QStringLiteral("Alle Seiten werden nach rechts gedreht ...")},
        {"mnuLeftAll", QStringLiteral("Alle Seiten werden nach links gedreht ...")},
        {"mnuInvertAll", QStringLiteral("Alle Seiten werden invertiert ...")},
    };
    for (const auto& [command, text] : commands) {
        SCOPED_TRACE(command);
        prompts.clear();
        w->navigation().lastPage();
        // The progress display cancels when it reaches step 2. The file must then be unchanged
        // byte for byte, with one progress prompt and no message.
        prompts.cancelProgressAt(2);
        act(command)->trigger();
        EXPECT_EQ(testbooks::readAll(path), bytes);
        ASSERT_EQ(prompts.asked().size(), 1u);
        EXPECT_EQ(prompts.asked()[0].kind, testing_support::Asked::Kind::Progress);
        EXPECT_EQ(prompts.asked()[0].text, text);
        // The prompt's title is the page count of the four-page book.
        EXPECT_EQ(prompts.asked()[0].title, QStringLiteral("4"));
        EXPECT_EQ(prompts.progressSteps().back(), 2);
        // The command was started from the last page, yet afterwards the view is on page 1.
        EXPECT_EQ(page(), 1);
        EXPECT_FALSE(viewer()->dirty());
    }
    // Not cancelled, the display is told every page.
    act("mnuInvertAll")->trigger();
    // The last step reported equals the page count.
    EXPECT_EQ(prompts.progressSteps().back(), 4);
    EXPECT_NE(testbooks::readAll(path), bytes);
}

TEST_F(Annotate, GreyDisplaySwitchesTheViewOnly)
{
    openFramedBook(1);
    const QByteArray bytes = testbooks::readAll(path);
    // Grey levels on screen, scaled down, only while the entry is checked.
    auto greysShown = [this] {
        // At 37 %, scaling to grey levels gives visible mid-grey pixels.
        viewer()->setZoomPercent(37);
        viewer()->repaint();
        const QImage shown = viewer()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The page's rectangle on screen, shrunk by one pixel on each side, so the border of the
        // page is not counted.
        const QRect page = viewer()->pageToView().mapRect(QRectF(0, 0, 120, 90)).toAlignedRect().adjusted(1, 1, -1, -1);
        int greys = 0;
        for (int y = page.top(); y <= page.bottom(); ++y)
            for (int x = page.left(); x <= page.right(); ++x)
                greys += qGray(shown.pixel(x, y)) > 20 && qGray(shown.pixel(x, y)) < 235;
        return greys;
    };
    EXPECT_FALSE(act("mnuScaleToGray")->isChecked());
    EXPECT_EQ(greysShown(), 0);
    act("mnuScaleToGray")->trigger();
    EXPECT_TRUE(act("mnuScaleToGray")->isChecked());
    // Mode 2 while the entry is checked and 0 when it is not. The file is never written.
    EXPECT_EQ(viewer()->grayScaleMode(), 2);
    EXPECT_GT(greysShown(), 0);
    act("mnuScaleToGray")->trigger();
    EXPECT_FALSE(act("mnuScaleToGray")->isChecked());
    EXPECT_EQ(viewer()->grayScaleMode(), 0);
    EXPECT_EQ(greysShown(), 0);
    EXPECT_EQ(testbooks::readAll(path), bytes);
}
