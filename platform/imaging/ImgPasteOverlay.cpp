/*
 * Holds none of the pasted picture itself: every paint, placement and drag asks the BoundPage for
 * the current paste, so the widget and the page cannot disagree about where the picture lies. A
 * drag turns mouse movement on screen into page pixels and hands the new spot to
 * BoundPage::movePaste. The filter on the viewport keeps the widget over the page through
 * scrolling and zooming, and sends a click beside it to ImgEdit::finishPaste.
 */
#include "platform/imaging/ImgPasteOverlay.h"
#include "platform/imaging/BoundPage.h"
#include "platform/imaging/ImgEdit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace imaging {

PasteOverlay::PasteOverlay(ImgEdit* edit, BoundPage* page) : QWidget(edit->viewport()), edit_(edit), page_(page)
{
    setCursor(Qt::SizeAllCursor);
    edit->viewport()->installEventFilter(this);
    place();
    show();
}

void PasteOverlay::place()
{
    const auto& pasted = page_->pasted();
    if (!pasted)
        return;
    // Only the top left goes through pageToView; the size is the picture's scaled by zoom, so at
    // 150% a 40×20 picture gets a 60×30 widget, and at a tiny zoom it keeps at least one pixel.
    const QPointF at = edit_->pageToView().map(QPointF(pasted->at()));
    const double z = edit_->zoomPercent() / 100.0;
    const QRect r(int(std::lround(at.x())), int(std::lround(at.y())),
                  std::max(1, int(std::lround(pasted->picture().width() * z))),
                  std::max(1, int(std::lround(pasted->picture().height() * z))));
    // place runs on every viewport paint, so the comparison keeps an unmoved overlay from being
    // set to the same geometry again each time.
    if (r != geometry())
        setGeometry(r);
}

void PasteOverlay::dismiss()
{
    hide();
    edit_->viewport()->removeEventFilter(this);
    // It may be the overlay's own event that got us here.
    deleteLater();
}

void PasteOverlay::paintEvent(QPaintEvent*)
{
    const auto& pasted = page_->pasted();
    if (!pasted)
        return;
    QPainter p(this);
    // The smoothed pixmap is rebuilt only when the widget's size changes, which follows a change
    // of zoom; dragging just moves the widget.
    if (scaled_.size() != size())
        scaled_ = QPixmap::fromImage(pasted->picture().convertToFormat(QImage::Format_RGB32)
                                         .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.drawPixmap(0, 0, scaled_);
    p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PasteOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && page_->pasted()) {
        grabbed_ = event->globalPosition().toPoint();
        grabbedAt_ = page_->pasted()->at();
        dragging_ = true;
    }
}

void PasteOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const double z = edit_->zoomPercent() / 100.0;
    const QPoint moved = event->globalPosition().toPoint() - grabbed_;
    // Measured from where the button went down, not from the last move, so rounding does not pile
    // up: at 200% a pointer 30 screen pixels right of the grab puts the picture 15 page pixels
    // right of grabbedAt_.
    page_->movePaste(grabbedAt_ + QPoint(int(std::lround(moved.x() / z)), int(std::lround(moved.y() / z))));
    place();
}

void PasteOverlay::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

bool PasteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_->viewport()) {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::MouseButtonPress)
            edit_->finishPaste(); // a click beside the picture fixes it where it lies
    }
    // Never swallows a viewport event, so the page still paints and the click still reaches the
    // viewer.
    return false;
}

} // namespace imaging
