// Cut and paste within the displayed page. The pasted picture is a small widget above the
// viewport, so it moves under the mouse without the page being redrawn, and the page's pixels
// change only when it is fixed.
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/Threshold.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <cmath>
#include <cstring>

namespace img {

namespace {

// The index of the lightest colour of a palette page: what paper is on it.
int paperIndex(const QImage& page)
{
    const auto table = page.colorTable();
    int best = 0;
    for (int i = 1; i < table.size(); ++i)
        if (qGray(table[i]) > qGray(table[best]))
            best = i;
    return best;
}

// Leaves paper in r (within the page).
void fillPaper(QImage& page, QRect r)
{
    r = r.intersected(page.rect());
    if (r.isEmpty())
        return;
    switch (page.format()) {
    case QImage::Format_Mono:
        for (int y = r.top(); y <= r.bottom(); ++y) {
            uchar* line = page.scanLine(y);
            for (int x = r.left(); x <= r.right(); ++x)
                line[x / 8] &= uchar(~(0x80 >> (x % 8)));
        }
        break;
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(page.scanLine(y) + r.left() * page.depth() / 8, 255, size_t(r.width()) * page.depth() / 8);
        break;
    case QImage::Format_Indexed8: {
        const uchar paper = uchar(paperIndex(page));
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(page.scanLine(y) + r.left(), paper, size_t(r.width()));
        break;
    }
    default: {
        QPainter p(&page);
        p.fillRect(r, Qt::white);
        break;
    }
    }
}

// The clipboard picture in the form of the page it goes onto, so fixing it copies pixels.
QImage inFormOf(const QImage& page, int16_t pageType, const QImage& picture)
{
    if (page.format() == QImage::Format_Indexed8) {
        QImage out = detail::onWhitePaper(picture).convertToFormat(QImage::Format_Indexed8, page.colorTable(),
                                                                   Qt::ThresholdDither | Qt::AvoidDither);
        if (out.isNull())
            raise(status::OutOfMemory);
        return out;
    }
    if (pageType >= pagetype::BlackWhite && pageType <= pagetype::Bgr24)
        return detail::toPageImage(picture, pageType);
    return picture.convertToFormat(page.format());
}

// Copies picture onto page with its top left at `at`; both are of one format and palette.
void place(QImage& page, const QImage& picture, QPoint at)
{
    const QRect r = QRect(at, picture.size()).intersected(page.rect());
    if (r.isEmpty())
        return;
    const int dx = r.left() - at.x(), dy = r.top() - at.y();
    if (page.format() == QImage::Format_Mono) {
        for (int y = 0; y < r.height(); ++y) {
            const uchar* s = picture.constScanLine(dy + y);
            uchar* d = page.scanLine(r.top() + y);
            for (int x = 0; x < r.width(); ++x) {
                const int sx = dx + x, tx = r.left() + x;
                const bool ink = s[sx / 8] & (0x80 >> (sx % 8));
                if (ink)
                    d[tx / 8] |= uchar(0x80 >> (tx % 8));
                else
                    d[tx / 8] &= uchar(~(0x80 >> (tx % 8)));
            }
        }
        return;
    }
    const int bytes = page.depth() / 8;
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(page.scanLine(r.top() + y) + size_t(r.left()) * bytes,
                    picture.constScanLine(dy + y) + size_t(dx) * bytes, size_t(r.width()) * bytes);
}

} // namespace

// The floating picture: drawn at the page's magnification, dragged with the left button.
class PasteOverlay final : public QWidget {
public:
    PasteOverlay(ImgEdit* edit, QImage picture, QPoint at)
        : QWidget(edit->viewport()), edit_(edit), picture_(std::move(picture)), at_(at)
    {
        setCursor(Qt::SizeAllCursor);
        edit->viewport()->installEventFilter(this);
        place();
        show();
    }

    const QImage& picture() const { return picture_; }
    QPoint at() const { return at_; }

    // Follows the page when it is scrolled or magnified.
    void place()
    {
        const QRectF page = edit_->pageRectOnViewport();
        const double z = edit_->zoomPercent() / 100.0;
        const QRect r(int(std::lround(page.left() + at_.x() * z)), int(std::lround(page.top() + at_.y() * z)),
                      std::max(1, int(std::lround(picture_.width() * z))),
                      std::max(1, int(std::lround(picture_.height() * z))));
        if (r != geometry())
            setGeometry(r);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (scaled_.size() != size())
            scaled_ = QPixmap::fromImage(picture_.convertToFormat(QImage::Format_RGB32)
                                             .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap(0, 0, scaled_);
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            grabbed_ = event->globalPosition().toPoint();
            grabbedAt_ = at_;
            dragging_ = true;
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return;
        const double z = edit_->zoomPercent() / 100.0;
        const QPoint moved = event->globalPosition().toPoint() - grabbed_;
        at_ = grabbedAt_ + QPoint(int(std::lround(moved.x() / z)), int(std::lround(moved.y() / z)));
        place();
    }

    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == edit_->viewport()) {
            if (event->type() == QEvent::Paint || event->type() == QEvent::Resize)
                place();
            else if (event->type() == QEvent::MouseButtonPress)
                edit_->finishPaste(); // a click beside the picture fixes it where it lies
        }
        return false;
    }

private:
    ImgEdit* edit_;
    QImage picture_;
    QPoint at_;
    QPixmap scaled_;
    bool dragging_ = false;
    QPoint grabbed_;
    QPoint grabbedAt_;
};

void ImgEdit::cutSelection()
{
    finishPaste();
    if (image_.isNull())
        fail(status::NoImage);
    if (marked_.isEmpty())
        fail(status::InvalidOptions);
    copyRect();
    QImage changed = image_;
    fillPaper(changed, marked_);
    setEditedImage(changed);
    succeed();
}

void ImgEdit::pasteClipboard()
{
    finishPaste();
    if (image_.isNull())
        fail(status::NoImage);
    const QImage clip = QGuiApplication::clipboard()->image();
    if (clip.isNull())
        fail(status::InvalidClipboard);
    QImage picture;
    try {
        picture = inFormOf(image_, info_.pageType, clip);
    } catch (const ImageError& e) {
        fail(e.status());
    }
    // At the marked rectangle, or else at the top left of what is in view, moved back onto the
    // page as far as the picture's size allows.
    QPoint at = marked_.isEmpty() ? viewportToPage(QPoint(0, 0)).toPoint() : marked_.topLeft();
    at.setX(std::max(0, std::min(at.x(), image_.width() - picture.width())));
    at.setY(std::max(0, std::min(at.y(), image_.height() - picture.height())));
    dropMarking();
    paste_ = new PasteOverlay(this, picture, at);
    dirty_ = true;
    succeed();
}

void ImgEdit::finishPaste()
{
    if (!paste_)
        return;
    QImage changed = image_;
    if (changed.format() == paste_->picture().format() && changed.colorTable() == paste_->picture().colorTable()) {
        place(changed, paste_->picture(), paste_->at());
    } else {
        // A page in a form the picture could not take on: composed in colour, then brought back.
        QImage colour = changed.convertToFormat(QImage::Format_RGB32);
        QPainter p(&colour);
        p.drawImage(paste_->at(), paste_->picture());
        p.end();
        changed = detail::toPageImage(colour, info_.pageType);
    }
    dropPaste();
    setEditedImage(changed);
}

void ImgEdit::dropPaste()
{
    if (!paste_)
        return;
    paste_->hide();
    viewport()->removeEventFilter(paste_);
    // It may be the overlay's own event that got us here.
    paste_->deleteLater();
    paste_ = nullptr;
}

QRect ImgEdit::pastedRect() const
{
    return paste_ ? QRect(paste_->at(), paste_->picture().size()) : QRect();
}

} // namespace img
