#pragma once
// The picture pasted onto the viewer's page while it floats: a small widget above the viewport,
// so that it moves under the mouse without the page being drawn again. It is drawn at the page's
// magnification and dragged with the left button; a click beside it fixes it where it lies.
#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace imaging {

class BoundPage;
class ImgEdit;

class PasteOverlay final : public QWidget {
public:
    // Floats the bound page's pasted picture, which must be there.
    PasteOverlay(ImgEdit* edit, BoundPage* page);

    // Follows the page when it is scrolled or magnified.
    void place();
    // The picture no longer floats: hidden at once, deleted once its own events are over.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImgEdit* edit_;
    BoundPage* page_;
    QPixmap scaled_;
    bool dragging_ = false;
    QPoint grabbed_;
    QPoint grabbedAt_;
};

} // namespace imaging
