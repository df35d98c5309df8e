/*
 * Builds a TIFF book of black-and-white test pages, opens it in a fresh main window and sends
 * mouse events to the viewer's viewport at page coordinates. openBook writes the book to path and
 * calls reopen, which replaces the frame and the window pointer w, so a test that writes path
 * itself must call reopen before it uses w. Page points pass through the viewer's current
 * page-to-view mapping, so drag and click first process pending events and then use the layout as
 * it stands.
 */
#pragma once
// A document window on a book made for the test, with the mouse driven on the viewer.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImgEdit.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/viewer/WindowFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

class Annotate : public Window {
protected:
    // A black-and-white page with a frame along its edges and a block where variant says, so
    // pages can be told apart and found on paper.
    static QImage framedPage(int variant, int w = 120, int h = 90, double dpi = 100)
    {
        QImage page(w, h, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.setPen(Qt::black);
        p.drawRect(0, 0, w - 1, h - 1);
        // The block moves with variant, wrapped by the free width and height: variant 1 on 120x90
        // puts it at (27, 21). The ticks along the bottom number variant + 1, so each page differs
        // in two places.
        p.fillRect(10 + variant * 17 % (w - 40), 10 + variant * 11 % (h - 40), 25, 20, Qt::black);
        for (int i = 0; i <= variant; ++i)
            p.fillRect(5 + i * 6, h - 12, 3, 6, Qt::black);
        p.end();
        // The colour table lists white first and black second. The resolution is turned into dots
        // per metre, so 100 dpi gives int(3937.007) = 3937.
        QImage mono = page.convertToFormat(QImage::Format_Mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
        mono.setDotsPerMeterX(int(dpi / 0.0254));
        mono.setDotsPerMeterY(int(dpi / 0.0254));
        return mono;
    }

    void openBook(const std::vector<imaging::PageContent>& pages)
    {
        // The book is always written as buch.tif in the test folder, and reopen reads it again
        // from path.
        path = dir.file("buch.tif");
        testbooks::makeBook(path, pages);
        reopen();
    }
    void openFramedBook(int pages)
    {
        std::vector<imaging::PageContent> contents;
        for (int i = 1; i <= pages; ++i)
            contents.push_back({framedPage(i), imaging::pagetype::BlackWhite, imaging::compression::Group4, 26});
        openBook(contents);
    }
    void reopen()
    {
        // The old frame is destroyed before the new one opens the same file, so two windows never
        // hold the book at once.
        frame.reset();
        frame = std::make_unique<app::frmMDI>(path);
        frame->load(nullptr);
        frame->resize(1000, 800);
        frame->show();
        // If the book count is wrong, the ASSERT leaves only this helper and w keeps its old
        // value. The test goes on after that, and gtest records the failure.
        ASSERT_EQ(frame->bookCount(), 1);
        w = frame->documentWindow(1);
    }

    imaging::ImgEdit* viewer() const { return w->viewer(); }
    QAction* act(const char* name) const { return w->action(QString::fromLatin1(name)); }
    QImage stored(int page) const
    {
        return imaging::BookFile::open(path)->decode(page).convertToFormat(QImage::Format_RGB32);
    }
    // The mapping is read at call time, so a point refers to the view after the last zoom or
    // scroll.
    QPoint onScreen(QPointF pagePoint) const { return viewer()->pageToView().map(pagePoint).toPoint(); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QWidget* vp = viewer()->viewport();
        // The global position comes from the viewport's own mapping, so local and global
        // coordinates of the event agree.
        QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    // A left-button drag between two page points, on the view as it is laid out now.
    void drag(QPointF from, QPointF to)
    {
        QApplication::processEvents();
        mouse(QEvent::MouseButtonPress, onScreen(from), Qt::LeftButton, Qt::LeftButton);
        // One move at the midpoint comes before the move to the end, so the tool sees motion while
        // the button is held before it sees the release.
        mouse(QEvent::MouseMove, onScreen((from + to) / 2), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, onScreen(to), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, onScreen(to), Qt::LeftButton, Qt::NoButton);
    }
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        QApplication::processEvents();
        mouse(QEvent::MouseButtonPress, onScreen(at), button, button);
        mouse(QEvent::MouseButtonRelease, onScreen(at), button, Qt::NoButton);
    }
};
