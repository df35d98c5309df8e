// The "&Anmerkung" menu and tool panel, drawing and editing annotations with the mouse, their
// life in the book file, and the viewer's mouse events (hand scrolling, right-click paging).
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/ImgAnnotationLayer.h"
#include "platform/imaging/PageWriter.h"
#include "platform/profile/SettingsStore.h"
#include "tests/viewer/edit/AnnotateFixture.h"
#include "viewer/edit/AnnotationCommands.h"
#include "viewer/edit/PageMouse.h"

#include <QFile>
#include <QScrollBar>

using namespace imaging;
using viewer::Scroll;

namespace {

// The entries are in order of tool number: the tool test expects entry t to be the checked one and
// currentTool() to return t. The properties test relies on mnuFreeHand being number 2.
const char* const kToolEntries[] = {"mnuNoTool",      "mnuSelectPointer", "mnuFreeHand",  "mnuHiLight",
                                    "mnuStraightLine", "mnuHollowRect",    "mnuFillRect",  "mnuTypedText",
                                    "mnuAttachNote",   "mnuTextFromFile",  "mnuStamp"};

// The annotation is a filled black rectangle unless a colour and kind are given. Only kind, bounds
// and colour are set.
Annotation box(QRect r, QColor colour = Qt::black, AnnotationKind kind = AnnotationKind::FilledRect)
{
    Annotation a;
    a.kind = kind;
    a.bounds = r;
    a.colour = colour;
    return a;
}

} // namespace

TEST(HandScroll, ATenthOfTheWayRoundedToEven)
{
    // Each case holds a starting point in twips, the point moved to, and the scroll steps
    // expected. A step pairs a code that differs by direction (up 0, down 1, left 2, right 3 in
    // these cases) with a tenth of the distance, rounded half to even.
    struct Case {
        int32_t x1, y1;
        double x, y;
        std::vector<Scroll> expected;
    };
    // A diagonal move of 46 both ways gives two steps, horizontal first, each 4.6 rounded to 5. A
    // move of zero gives no step at all.
    const std::vector<Case> cases = {
        {1000, 1000, 965, 1000, {{2, 4}}},          // 35 twips left: 3.5 rounds to 4
        {1000, 1000, 975, 1000, {{2, 2}}},          // 2.5 rounds to 2
        {1000, 1000, 1015, 1000, {{3, 2}}},         // right, 1.5 rounds to 2
        {1000, 1000, 1000, 1200, {{1, 20}}},        // down
        {1000, 1000, 1000, 956, {{0, 4}}},          // up, 4.4
        {1000, 1000, 1046, 1046, {{3, 5}, {1, 5}}}, // both ways, 4.6
        {1000, 1000, 1000, 1000, {}},               // no move, no scroll
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::handScroll(c.x1, c.y1, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(RightClick, TurnsPagesWithinTheBook)
{
    // rightClickTurn takes the click x, a width of 1000, the page and the page total. It returns
    // -1, 0 or +1 to turn back, stay or turn forward.
    struct Case {
        double x;
        int32_t page, total;
        int expected;
    };
    // The left half turns back and the right half turns forward, but never past the first or last
    // page. On a one-page book both halves give 0.
    const std::vector<Case> cases = {
        {10, 1, 5, 0},   {990, 1, 5, 1},  {500, 3, 5, -1}, // the middle itself counts as left
        {990, 5, 5, 0},  {10, 5, 5, -1},  {990, 1, 1, 0},  {10, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::rightClickTurn(c.x, 1000, c.page, c.total), c.expected) << c.x << " on " << c.page;
}

TEST_F(Annotate, RightClickAndHandDriveTheViewer)
{
    openFramedBook(3);
    // Page x 110 lies near the right edge of the 120-wide page, so the book turns forward. Page x
    // 2 lies near the left edge and turns back.
    click(QPointF(110, 45), Qt::RightButton);
    EXPECT_EQ(page(), 2);
    click(QPointF(2, 45), Qt::RightButton);
    EXPECT_EQ(page(), 1);

    // The hand drags the page: the view scrolls by a tenth of the way in twips.
    viewer()->setZoomPercent(2000);
    viewer()->repaint();
    w->panel().hand()->click();
    ASSERT_EQ(viewer()->pointerShape(), 23);
    viewer()->horizontalScrollBar()->setValue(500);
    mouse(QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::LeftButton);
    // The 100-pixel move to the left is turned into twips. handScroll from that x to 0 then gives
    // one step with the left code, and the bar must drop by exactly its amount.
    const double twips = 100 * viewer()->twipsPerPixel();
    const std::vector<Scroll> expected = viewer::handScroll(int32_t(twips), 0, 0, 0);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0].first, 2);
    EXPECT_EQ(viewer()->horizontalScrollBar()->value(), 500 - expected[0].second);
    mouse(QEvent::MouseButtonRelease, QPoint(300, 300), Qt::LeftButton, Qt::NoButton);
}

// The window keeps what it drew of the annotations from one repaint to the next: a changed list,
// zoom or visibility must show at once.
TEST_F(Annotate, WhatIsShownFollowsTheListAndTheView)
{
    openFramedBook(1);
    // The centre (75, 60) lies inside the box (60, 50, 30, 20) and on white page, away from the
    // block and the ticks of page 1.
    const QPointF centre(75, 60);
    // Events are processed before the grab, so the sample shows what the last change painted at
    // the centre's current screen position.
    auto shown = [&] {
        QApplication::processEvents();
        return viewer()->viewport()->grab().toImage().pixelColor(onScreen(centre));
    };
    viewer()->addAnnotation(box(QRect(60, 50, 30, 20), Qt::red));
    EXPECT_EQ(shown(), QColor(Qt::red));
    // The later box is drawn over the earlier one at the same place, so blue shows.
    viewer()->addAnnotation(box(QRect(60, 50, 30, 20), Qt::blue));
    EXPECT_EQ(shown(), QColor(Qt::blue));
    viewer()->setZoomPercent(300);
    EXPECT_EQ(shown(), QColor(Qt::blue));
    // Undo removes only the last box, so red shows again. Hiding then shows the white page
    // beneath.
    viewer()->undoLast();
    EXPECT_EQ(shown(), QColor(Qt::red));
    viewer()->hideAnnotations();
    EXPECT_EQ(shown(), QColor(Qt::white));
    viewer()->showAnnotations();
    EXPECT_EQ(shown(), QColor(Qt::red));
}

TEST_F(Annotate, ToolCommandsCheckOneEntryAndDeleteFollowsThePointer)
{
    openFramedBook(1);
    viewer()->addAnnotation(box(QRect(20, 20, 30, 20)));
    // Each of the eleven tool entries is triggered in turn. Exactly the one triggered must be
    // checked, and the viewer's tool number must equal its index.
    for (int t = 0; t <= 10; ++t) {
        SCOPED_TRACE(kToolEntries[t]);
        act(kToolEntries[t])->trigger();
        for (int other = 0; other <= 10; ++other)
            EXPECT_EQ(act(kToolEntries[other])->isChecked(), other == t);
        EXPECT_EQ(viewer()->currentTool(), t);
    }
    // No tool: the hand takes over unless marking is on.
    act("mnuNoTool")->trigger();
    EXPECT_TRUE(w->panel().hand()->isChecked());
    w->panel().mark()->click();
    EXPECT_TRUE(w->panel().mark()->isChecked());
    EXPECT_TRUE(act("mnuNoTool")->isChecked());

    auto* loesch = w->annotationCommands()->loesch;
    // While the free-hand tool is chosen, even a marking signal must leave delete disabled.
    w->findChild<QRadioButton*>("freihand")->click();
    emit viewer()->annotationMarked();
    EXPECT_FALSE(loesch->isEnabled());

    w->findChild<QRadioButton*>("zeiger")->click();
    EXPECT_TRUE(act("mnuSelectPointer")->isChecked());
    // Page point (35, 30) lies inside the box (20, 20, 30, 20), so the pointer marks it and delete
    // becomes enabled. Deleting removes it and disables delete again.
    click(QPointF(35, 30));
    EXPECT_EQ(viewer()->annotationLayer()->marked().size(), 1u);
    EXPECT_TRUE(loesch->isEnabled());
    loesch->click();
    EXPECT_FALSE(loesch->isEnabled());
    EXPECT_TRUE(viewer()->annotations().empty());
}

TEST_F(Annotate, DrawnAnnotationsAreStoredAndEditableWhenTheBookIsOpenedAgain)
{
    openFramedBook(2);
    // The raw strips of page 1 are kept, to prove that saving annotations leaves the scanned
    // pixels as they were.
    const QByteArray pixelsBefore = testbooks::rawPage(path, 1).strips;
    act("mnuHollowRect")->trigger();
    // Dragging from (10, 10) to (60, 40) gives the bounds (10, 10, 50, 30) checked below.
    drag(QPointF(10, 10), QPointF(60, 40));
    act("mnuFreeHand")->trigger();
    drag(QPointF(70, 60), QPointF(100, 80));
    // The text answer is queued before the text tool asks for it on the click.
    prompts.answerInput(QStringLiteral("Seite prüfen"));
    act("mnuTypedText")->trigger();
    click(QPointF(15, 60));
    ASSERT_EQ(viewer()->annotations().size(), 3u);
    EXPECT_EQ(viewer()->annotations()[0].bounds, QRect(10, 10, 50, 30));
    EXPECT_EQ(viewer()->annotations()[2].text, QStringLiteral("Seite prüfen"));
    EXPECT_TRUE(viewer()->dirty());
    const Annotations drawn = viewer()->annotations();
    w->saving().save();

    // Other readers still see the page as scanned.
    EXPECT_EQ(testbooks::rawPage(path, 1).strips, pixelsBefore);
    reopen();
    // After reopening, the drawn list reads back equal and the window starts clean.
    EXPECT_EQ(viewer()->annotations(), drawn);
    EXPECT_FALSE(viewer()->dirty());

    // Move the frame with the pointer, then undo step by step.
    act("mnuSelectPointer")->trigger();
    // The drag starts at (10, 20), on the frame's left edge, and moves it by (20, 5), so its
    // corner goes from (10, 10) to (30, 15).
    drag(QPointF(10, 20), QPointF(30, 25));
    EXPECT_EQ(viewer()->annotations()[0].bounds, QRect(30, 15, 50, 30));
    // The first undo brings back the saved list and clears dirty. A second undo has nothing left
    // to undo and must say so.
    act("mnuUndo")->trigger();
    EXPECT_EQ(viewer()->annotations(), drawn);
    EXPECT_FALSE(viewer()->dirty());
    prompts.clear();
    act("mnuUndo")->trigger();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Die Operation kann nicht rückgängig gemacht werden")});
}

TEST_F(Annotate, ToolPropertiesAreRememberedAndDrawnWith)
{
    openFramedBook(1);
    // The queued dialog answer picks green and a line width of 9.
    prompts.answerTool([](prompt::ToolProperties& p) {
        p.colour = QColor(0, 128, 0);
        p.lineWidth = 9;
    });
    auto* freehand = w->findChild<QRadioButton*>("freihand");
    // A right-button press on the free-hand button opens that tool's properties dialog.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), freehand->mapToGlobal(QPointF(2, 2)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(freehand, &right);
    EXPECT_EQ(prompts.lastTool().title, QStringLiteral("Freihandlinie"));
    EXPECT_TRUE(prompts.lastTool().hasLineWidth);
    // Free hand is tool 2, so its colour is stored under "Anmerkungswerkzeug 2" as #008000.
    EXPECT_EQ(profile::getSetting(QStringLiteral("Folianta"), QStringLiteral("Anmerkungswerkzeug 2"),
                                  QStringLiteral("Farbe")),
              QStringLiteral("#008000"));

    act("mnuFreeHand")->trigger();
    drag(QPointF(10, 10), QPointF(50, 40));
    ASSERT_EQ(viewer()->annotations().size(), 1u);
    EXPECT_EQ(viewer()->annotations()[0].colour, QColor(0, 128, 0));
    EXPECT_EQ(viewer()->annotations()[0].lineWidth, 9);

    // Cancel keeps what was chosen.
    QApplication::sendEvent(freehand, &right);
    EXPECT_EQ(prompts.lastTool().colour, QColor(0, 128, 0));
}

TEST_F(Annotate, FixedAnnotationsChangeThePixelsWhereDrawnAndNowhereElse)
{
    openFramedBook(1);
    const QImage before = stored(1);
    const QRect where(30, 20, 40, 25);
    // A white filled box over the block is burned into page 1. The list empties and nothing is
    // left unsaved.
    viewer()->addAnnotation(box(where, Qt::white));
    act("mnuBurnIn")->trigger();

    EXPECT_FALSE(viewer()->dirty());
    EXPECT_TRUE(viewer()->annotations().empty());
    const QImage after = stored(1);
    // Every pixel inside where must now be white, and every pixel outside must match the page
    // before.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            ASSERT_EQ(after.pixel(x, y), where.contains(x, y) ? qRgb(255, 255, 255) : before.pixel(x, y)) << x << "," << y;
    // A black-and-white burn keeps the page black-and-white and Group 4 compressed.
    EXPECT_EQ(BookFile::open(path)->info(1).pageType, pagetype::BlackWhite);
    EXPECT_EQ(BookFile::open(path)->info(1).compressionType, compression::Group4);

    // Only the marked ones go into the page; a coloured one makes the page a colour page.
    viewer()->addAnnotation(box(QRect(5, 5, 10, 10), Qt::red));
    viewer()->addAnnotation(box(QRect(80, 5, 10, 10), Qt::black));
    act("mnuSelectPointer")->trigger();
    // Page point (10, 10) lies only in the red box, so only that box is burned in. The black one
    // at x 80 stays in the list.
    click(QPointF(10, 10));
    act("mnuBurnInSel")->trigger();
    ASSERT_EQ(viewer()->annotations().size(), 1u);
    EXPECT_EQ(viewer()->annotations()[0].bounds.left(), 80);
    EXPECT_EQ(BookFile::open(path)->info(1).pageType, pagetype::Rgb24);
    EXPECT_EQ(stored(1).pixel(10, 10), qRgb(255, 0, 0));
}

TEST_F(Annotate, HidingTwiceShowsThemAgain)
{
    openFramedBook(1);
    viewer()->addAnnotation(box(QRect(5, 5, 10, 10)));
    act("mnuHideAnnotation")->trigger();
    EXPECT_TRUE(viewer()->annotationsHidden());
    EXPECT_TRUE(act("mnuHideAnnotation")->isChecked());
    act("mnuHideAnnotation")->trigger();
    EXPECT_FALSE(viewer()->annotationsHidden());
    EXPECT_FALSE(act("mnuHideAnnotation")->isChecked());
}

TEST_F(Annotate, DamagedRecordLetsThePageOpenAndSaysSo)
{
    path = dir.file("buch.tif");
    testbooks::makeBook(path, {{framedPage(1), pagetype::BlackWhite, compression::Group4, 26}});
    PageContent junk;
    // The length is given because the bytes contain nulls. The viewer cannot read this record.
    junk.annotations = QByteArray("FANN\x01\x00\x00\x00kaputt", 14);
    writeBook(path, path, filetype::Tiff, {{1, junk}});
    const QByteArray bytes = testbooks::readAll(path);

    reopen();
    EXPECT_TRUE(viewer()->hasImage());
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(viewer()->annotations().empty());
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_EQ(prompts.messages().back(), QStringLiteral("Die Anmerkungen der Seite 1 konnten nicht gelesen werden. "
                                                        "Die Seite wird ohne Anmerkungen angezeigt."));
    // Opening the damaged page must not write to the book.
    EXPECT_EQ(testbooks::readAll(path), bytes);

    // Turning and saving the page leaves the record for a program that can read it.
    viewer()->turnRight();
    w->saving().save();
    EXPECT_EQ(annotationRecord(*BookFile::open(path), 1), QByteArray("FANN\x01\x00\x00\x00kaputt", 14));
}

// Annotations as far from the page as a record may hold them are shown at every zoom, turned with the
// page and stored so that they read again.
TEST_F(Annotate, AnnotationsAtTheFarthestStoredPlacesAreShownTurnedAndStored)
{
    path = dir.file("buch.tif");
    testbooks::makeBook(path, {{framedPage(1), pagetype::BlackWhite, compression::Group4, 26}});
    // Every annotation reaches the largest coordinate a record holds, on both sides of the page.
    const int far = kMaxAnnotationCoordinate;
    Annotation line = box(QRect(-far, -far, 2 * far, 2 * far), Qt::red, AnnotationKind::Line);
    line.points = {QPoint(-far, far), QPoint(far, -far)};
    const Annotations notes = {box(QRect(-far, -far, 2 * far, 2 * far), Qt::blue, AnnotationKind::HollowRect),
                               box(QRect(far - 1, far - 1, 1, 1), Qt::black, AnnotationKind::Text), line};
    PageContent withNotes;
    withNotes.annotations = encodeAnnotations(notes);
    writeBook(path, path, filetype::Tiff, {{1, withNotes}});

    reopen();
    ASSERT_EQ(viewer()->annotations(), notes);
    // Drawing at the smallest zoom, at 100 percent and at the largest must each give a picture.
    for (double zoom : {ImgEdit::kMinZoom, 100.0, ImgEdit::kMaxZoom}) {
        viewer()->setZoomPercent(zoom);
        EXPECT_FALSE(viewer()->viewport()->grab().isNull()) << zoom;
    }
    viewer()->turnRight();
    Annotations turned = notes;
    // The expected list is turned with the same page size and turn the viewer applied, and it must
    // match after the turn and again after saving and reopening.
    turnAnnotations(turned, QSize(120, 90), 1);
    EXPECT_EQ(viewer()->annotations(), turned);
    // The grab paints the turned annotations once before saving.
    viewer()->viewport()->grab();
    w->saving().save();
    reopen();
    EXPECT_EQ(viewer()->annotations(), turned);
    // No message means every far annotation read back without error.
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(Annotate, PicturesAreEmbeddedOrLinked)
{
    openFramedBook(1);
    const QString picture = dir.file("bild.png");
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));

    // Each click answers its own queued file choice. The third choice is cancelled, so it adds
    // nothing and raises no message.
    prompts.answerFile(picture);
    w->findChild<QToolButton*>("bildein")->click();
    prompts.answerFile(picture);
    w->findChild<QToolButton*>("bildref")->click();
    prompts.cancelFile();
    w->findChild<QToolButton*>("bildein")->click();
    EXPECT_TRUE(prompts.messages().isEmpty());

    ASSERT_EQ(viewer()->annotations().size(), 2u);
    EXPECT_EQ(viewer()->annotations()[0].kind, AnnotationKind::EmbeddedPicture);
    EXPECT_FALSE(viewer()->annotations()[0].picture.isEmpty());
    EXPECT_EQ(viewer()->annotations()[1].kind, AnnotationKind::LinkedPicture);
    EXPECT_EQ(viewer()->annotations()[1].picturePath, picture);
    EXPECT_TRUE(viewer()->annotations()[0].picturePath.isEmpty());
    // Shaped like the picture, inside the page.
    const QRect placed = viewer()->annotations()[0].bounds;
    // The 20x10 picture keeps its shape: width over height stays within 0.25 of 2. It must also
    // lie wholly on the 120x90 page.
    EXPECT_NEAR(double(placed.width()) / placed.height(), 2.0, 0.25);
    EXPECT_TRUE(QRect(0, 0, 120, 90).contains(placed));

    // The book names the linked file and no other.
    w->saving().save();
    // The record names the picture file exactly once, for the linked annotation. The embedded one
    // carries the image itself and no path.
    EXPECT_EQ(annotationRecord(*BookFile::open(path), 1)->count(picture.toUtf8()), 1);
    // The linked file goes missing: a frame stands in for it, the embedded one still shows.
    QFile::remove(picture);
    // With the linked file gone, the page still opens, shows a picture and keeps both annotations.
    reopen();
    const QImage shown = viewer()->viewport()->grab().toImage();
    EXPECT_FALSE(shown.isNull());
    EXPECT_EQ(viewer()->annotations().size(), 2u);
}
