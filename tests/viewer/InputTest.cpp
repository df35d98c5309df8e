// Keys, mouse marking and the page strip of the document window.
#include "platform/imaging/ImgThumbnail.h"
#include "tests/viewer/WindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

namespace {

void activate(QWidget* window, QWidget* focus)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    focus->setFocus();
    QApplication::processEvents();
}

void wheel(QWidget* target, QPoint at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The page point under a viewport point, from the page's place in the view.
QPointF pagePointAt(imaging::ImgEdit* v, QPointF at)
{
    const double z = v->zoomPercent() / 100.0;
    const QSize vp = v->viewport()->size();
    const double w = v->imageWidth() * z, h = v->imageHeight() * z;
    const double x0 = w < vp.width() ? (vp.width() - w) / 2 : -v->horizontalScrollBar()->value();
    const double y0 = h < vp.height() ? (vp.height() - h) / 2 : -v->verticalScrollBar()->value();
    return QPointF((at.x() - x0) / z, (at.y() - y0) / z);
}

} // namespace

TEST_F(Window, KeysPageAsOnEveryDesktopAndThePageKeysKeepTheirMeaning)
{
    open(4);
    activate(frame.get(), w->viewer());
    struct Step {
        int key;
        int page;
    } steps[] = {{Qt::Key_Down, 2},  {Qt::Key_PageDown, 4}, {Qt::Key_Up, 3},        {Qt::Key_PageUp, 1},
                 {Qt::Key_End, 4},   {Qt::Key_Home, 1},     {Qt::Key_Space, 2},     {Qt::Key_Right, 3},
                 {Qt::Key_Left, 2},  {Qt::Key_Backspace, 1}};
    for (const Step& s : steps) {
        QTest::keyClick(w->viewer(), Qt::Key(s.key));
        EXPECT_EQ(page(), s.page) << QKeySequence(s.key).toString().toStdString();
    }
    // In the page field the editing keys edit.
    w->panel().seite()->setText("12");
    activate(frame.get(), w->panel().seite());
    QTest::keyClick(w->panel().seite(), Qt::Key_End);
    QTest::keyClick(w->panel().seite(), Qt::Key_Backspace);
    EXPECT_EQ(w->panel().seite()->text(), "1");
    EXPECT_EQ(page(), 1);

    // The menus show the keys.
    const std::pair<const char*, QKeySequence> shown[] = {
        {"mnuOpen", QKeySequence::Open},      {"mnuSave", QKeySequence::Save},
        {"mnuFirst", Qt::Key_PageUp},         {"mnuLast", Qt::Key_PageDown},
        {"mnuFullScreen", Qt::Key_F11},       {"mnuZoomIn", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
    };
    for (const auto& [name, keys] : shown)
        EXPECT_EQ(w->action(name)->shortcut(), keys) << name;
}

TEST_F(Window, ZoomKeysAndTheWheelZoomAroundTheCentreOrTheMouse)
{
    open(2);
    w->panel().mag()->setText("2000");   // the page far larger than the view
    w->zoom().typedMagnification();
    imaging::ImgEdit* v = w->viewer();
    activate(frame.get(), v);
    const QPointF centre = QRectF(v->viewport()->rect()).center();
    QPointF before = pagePointAt(v, centre);
    QTest::keyClick(v, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(v->zoomPercent(), 2000 * 1.3, 0.01);
    QPointF after = pagePointAt(v, centre);
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);
    QTest::keyClick(v, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(v->zoomPercent(), 2000, 0.01);

    // Ctrl+wheel: around the mouse.
    const QPoint mouse(v->viewport()->width() / 4, v->viewport()->height() / 3);
    before = pagePointAt(v, mouse);
    wheel(v->viewport(), mouse, 120, Qt::ControlModifier);
    EXPECT_NEAR(v->zoomPercent(), 2000 * 1.3, 0.01);
    after = pagePointAt(v, mouse);
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);
    EXPECT_EQ(w->panel().mag()->text(), "2600%");
}

TEST_F(Window, TheWheelTurnsPagesWhenTheWholePageIsInViewAndScrollsOtherwise)
{
    open(3);
    imaging::ImgEdit* v = w->viewer();
    const QPoint at = v->viewport()->rect().center();
    ASSERT_TRUE(w->panel().Voll()->isChecked());
    wheel(v->viewport(), at, -120);
    EXPECT_EQ(page(), 2);
    wheel(v->viewport(), at, -60);   // half a notch: not yet
    EXPECT_EQ(page(), 2);
    wheel(v->viewport(), at, -60);
    EXPECT_EQ(page(), 3);
    wheel(v->viewport(), at, 240);
    EXPECT_EQ(page(), 1);

    w->panel().mag()->setText("2000");
    w->zoom().typedMagnification();
    ASSERT_GT(v->verticalScrollBar()->maximum(), 0);
    const int top = v->verticalScrollBar()->value();
    wheel(v->viewport(), at, -120);
    EXPECT_EQ(page(), 1);
    EXPECT_GT(v->verticalScrollBar()->value(), top);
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
    EXPECT_TRUE(w->state().marked.selected);
    EXPECT_EQ(w->state().marked.x1, std::lround(from.x() * twips));
    EXPECT_EQ(w->state().marked.y1, std::lround(from.y() * twips));
    EXPECT_EQ(w->state().marked.x2, std::lround(to.x() * twips));
    EXPECT_EQ(w->state().marked.y2, std::lround(to.y() * twips));
    QRect marked = w->viewer()->markedRect();
    EXPECT_NEAR(marked.left(), 5, 1);
    EXPECT_NEAR(marked.width(), 20, 1);

    // A click without a drag marks nothing; hand mode does not mark at all.
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, from, Qt::LeftButton);
    EXPECT_FALSE(w->state().marked.selected);
    w->marking().handMode();
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    EXPECT_FALSE(w->state().marked.selected);
    EXPECT_EQ(w->viewer()->pointerShape(), 23);
}

TEST_F(Window, TheStripRendersOnlyWhatIsSeen)
{
    open(1000);
    w->layouts().viewPageAndThumbnails();
    QApplication::processEvents();
    imaging::ImgThumbnail* strip = w->strip();
    // The pages beyond the first are counted while the window waits for events, or at once when
    // the count is asked for; the strip follows.
    EXPECT_EQ(w->viewer()->pageTotal(), 1000);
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
    // Thumbnails of black-and-white pages are kept at a byte a pixel.
    EXPECT_EQ(strip->model()->index(0, 0).data(Qt::DecorationRole).value<QImage>().format(),
              QImage::Format_Grayscale8);
    w->navigation().lastPage();
    EXPECT_TRUE(strip->thumbMarked(1000));
    strip->viewport()->grab();
    settle();
    EXPECT_LT(strip->renderedCount(), 120);
}

TEST_F(Window, TheThumbnailViewOfAThousandPagesShowsAtOnceAndFillsIn)
{
    open(1000);
    imaging::ImgThumbnail* strip = w->strip();
    w->layouts().viewThumbnails();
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

// The strip keeps the page on view in sight when it changes shape: from a column beside the page
// to rows filling the window, whose old scroll offset would show the end of the book instead.
TEST_F(Window, TheStripKeepsThePageOnViewInSightWhenItChangesShape)
{
    open(300);
    imaging::ImgThumbnail* strip = w->strip();
    const auto inSight = [&](int32_t page) {
        strip->doItemsLayout();
        return strip->visualRect(strip->model()->index(page - 1, 0)).intersects(strip->viewport()->rect());
    };
    w->layouts().viewPageAndThumbnails();
    w->navigation().GehZuSeite(QStringLiteral("150"));
    ASSERT_TRUE(strip->thumbMarked(150));
    EXPECT_TRUE(inSight(150));
    w->layouts().viewThumbnails();
    EXPECT_TRUE(inSight(150));
    w->layouts().viewPageAndThumbnails();
    EXPECT_TRUE(inSight(150));
}
