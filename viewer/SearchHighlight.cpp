/*
 * Draws the boxes of a search hit on a transparent child of the viewer's viewport. `show` stores a
 * page and its boxes and asks for a repaint, and `clear` empties them. `paintEvent` maps each box
 * from stored-page pixels to view pixels, and draws only while `drawn()` holds. The event filter
 * on the viewport keeps the layer the same size as the viewport.
 */
#include "viewer/SearchHighlight.h"
#include "platform/imaging/ImgEdit.h"

#include <QEvent>
#include <QPainter>

namespace viewer {

SearchHighlight::SearchHighlight(imaging::ImgEdit* viewer) : QWidget(viewer->viewport()), viewer_(viewer)
{
    setObjectName(QStringLiteral("searchHighlight"));
    // A layer over the page: the mouse and the page's own drawing go on beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The size is set once here; after that, the event filter follows every resize of the
    // viewport.
    setGeometry(viewer->viewport()->rect());
    viewer->viewport()->installEventFilter(this);
    QWidget::show();
}

void SearchHighlight::show(int32_t page, std::vector<QRect> boxes)
{
    page_ = page;
    boxes_ = std::move(boxes);
    // Puts the layer above any sibling widget in the viewport, so the boxes are not painted under
    // them.
    raise();
    update();
}

void SearchHighlight::clear()
{
    page_ = 0;
    boxes_.clear();
    update();
}

bool SearchHighlight::drawn() const
{
    return page_ > 0 && !boxes_.empty() && viewer_->hasImage() && viewer_->shownPage() == page_;
}

bool SearchHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(viewer_->viewport()->rect());
    // Returning false lets the viewport handle its own resize as usual.
    return false;
}

void SearchHighlight::paintEvent(QPaintEvent*)
{
    if (!drawn())
        return;
    QPainter painter(this);
    const QTransform toView = viewer_->storedToPage() * viewer_->pageToView();
    painter.setPen(QPen(QColor(230, 120, 0), 2));
    painter.setBrush(QColor(255, 200, 0, 90));
    for (const QRect& box : boxes_)
        painter.drawRect(toView.mapRect(QRectF(box)).adjusted(-2, -2, 2, 2));
}

} // namespace viewer
