// The viewer's annotations, turning and undo: the parts of ImgEdit that work on top of the page
// drawing and are stored beside the page's pixels.
#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAnnotationLayer.h"
#include "platform/imaging/ImgAnnotationTools.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageTransform.h"
#include "platform/prompt/Prompt.h"

#include <QBuffer>
#include <QFileInfo>
#include <QCloseEvent>
#include <QGridLayout>
#include <QToolButton>
#include <cmath>
#include <functional>

namespace img {

namespace {

// The error undo raises when there is nothing to undo; callers test its number.
constexpr int32_t kNothingToUndo = 5;

// The viewer's own tool palette: a small window of tool buttons that reports being closed.
class ToolPalette : public QWidget {
public:
    ToolPalette(QWidget* owner, std::function<void(int16_t)> pick, std::function<void()> closed)
        : QWidget(owner, Qt::Tool), closed_(std::move(closed))
    {
        setObjectName(QStringLiteral("toolPalette"));
        setWindowTitle(QStringLiteral("Anmerkungen"));
        auto* grid = new QGridLayout(this);
        const char* names[] = {"Kein Werkzeug", "Zeiger", "Freihandlinie", "Textmarker", "Gerade Linie", "Rahmen",
                               "Fläche", "Text", "Notiz", "Text aus Datei", "Stempel"};
        for (int16_t t = tool::None; t <= tool::Stamp; ++t) {
            auto* b = new QToolButton(this);
            b->setText(QString::fromUtf8(names[t]));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            connect(b, &QToolButton::clicked, this, [pick, t] { pick(t); });
            grid->addWidget(b, t / 2, t % 2);
        }
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        closed_();
    }

private:
    std::function<void()> closed_;
};

} // namespace

void ImgEdit::resetEdits()
{
    undo_.clear();
    pixelsChanged_ = annotationsChanged_ = lastingEdit_ = false;
    layer_->setAnnotations({});
}

void ImgEdit::loadAnnotations()
{
    resetEdits();
    if (!book_ || loadedPage_ < 1)
        return;
    std::optional<QByteArray> record;
    try {
        record = annotationRecord(*book_, loadedPage_);
    } catch (const ImageError&) {
        // The page itself was read; a directory that fails now holds no annotations we could show.
    }
    if (!record)
        return;
    if (auto list = decodeAnnotations(*record)) {
        layer_->setAnnotations(std::move(*list));
        return;
    }
    // The record stays in the file as it is (it is written back unchanged unless the user
    // draws new annotations on this page).
    prompt::current().message(this,
                              QStringLiteral("Die Anmerkungen der Seite %1 konnten nicht gelesen werden. "
                                             "Die Seite wird ohne Anmerkungen angezeigt.")
                                  .arg(loadedPage_),
                              prompt::Buttons::Ok, prompt::Icon::Warning);
}

std::optional<QByteArray> ImgEdit::annotationsToStore() const
{
    if (!annotationsChanged_ && (loadedPage_ > 0 || layer_->annotations().empty()))
        return std::nullopt;
    return encodeAnnotations(layer_->annotations());
}

PageContent ImgEdit::contentToStore(int16_t pageType, std::optional<int16_t> compression,
                                    std::optional<int32_t> options) const
{
    PageContent content{image_, pageType, compression, options};
    content.annotations = annotationsToStore();
    // Only the annotations changed: the stored pixels stay as they are, never encoded again.
    if (!pixelsChanged_ && loadedPage_ > 0 && book_ && book_->fileType() == filetype::Tiff
        && pageType == info_.pageType && (!compression || *compression == info_.compressionType))
        content.image = QImage();
    return content;
}

void ImgEdit::applyTurn(int quarters)
{
    // A picture still floating over the page belongs to it by now: it turns with it.
    finishPaste();
    const QSize before = image_.size();
    Annotations list = layer_->annotations();
    turnAnnotations(list, before, quarters);
    image_ = turnedPage(image_, quarters);
    info_.width = image_.width();
    info_.height = image_.height();
    if (quarters % 2)
        std::swap(info_.xResolution, info_.yResolution);
    pixelsChanged_ = true;
    // Turned annotations are stored turned. An empty list leaves the record as it is: the page had
    // none, or one this program cannot read, which stays for a program that can.
    if (!list.empty())
        annotationsChanged_ = true;
    dirty_ = true;
    pageReplaced();
    layer_->setAnnotations(std::move(list));
}

void ImgEdit::turnLeft()
{
    if (image_.isNull())
        fail(status::NoImage);
    applyTurn(-1);
    undo_.push_back({-1, {}});
    succeed();
}

void ImgEdit::turnRight()
{
    if (image_.isNull())
        fail(status::NoImage);
    applyTurn(1);
    undo_.push_back({1, {}});
    succeed();
}

void ImgEdit::turnOver()
{
    if (image_.isNull())
        fail(status::NoImage);
    applyTurn(2);
    undo_.push_back({2, {}});
    succeed();
}

void ImgEdit::undoLast()
{
    if (undo_.empty()) {
        imageStatus_ = status::InvalidOptions;
        throw ImageError(kNothingToUndo, status::InvalidOptions,
                         QStringLiteral("Die Operation kann nicht rückgängig gemacht werden"));
    }
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    if (step.quarters) {
        applyTurn(-step.quarters);
    } else {
        layer_->setAnnotations(std::move(step.annotations));
        annotationsChanged_ = true;
    }
    // Back where the page was loaded or last saved.
    if (undo_.empty() && !lastingEdit_) {
        dirty_ = pixelsChanged_ = annotationsChanged_ = false;
        if (loadedPage_ == 0)
            dirty_ = true; // a new page is unsaved whatever was undone
    }
    succeed();
}

void ImgEdit::pickTool(int16_t tool)
{
    if (tool < tool::None || tool > tool::TextFromFile)
        fail(status::InvalidOptions);
    layer_->setTool(tool);
    if (drawsAnnotations(tool))
        viewport()->setCursor(Qt::CrossCursor);
    else
        setPointerShape(pointerShape_);
    succeed();
    emit toolReported(tool);
}

void ImgEdit::pickStamp()
{
    layer_->setTool(tool::Stamp);
    viewport()->setCursor(Qt::CrossCursor);
    succeed();
    emit toolReported(tool::Stamp);
}

int16_t ImgEdit::currentTool() const
{
    return layer_->tool();
}

void ImgEdit::toolDialog(int16_t dialogNumber)
{
    const int16_t tool = toolOfDialog(dialogNumber);
    if (tool == tool::None)
        fail(status::InvalidOptions);
    if (!editToolProperties(this, tool))
        fail(status::Cancelled);
    succeed();
}

void ImgEdit::placePicture(int16_t type, const QString& path, const QRect& viewRect)
{
    if (image_.isNull())
        fail(status::NoImage);
    if (type != 5 && type != 6)
        fail(status::InvalidOptions);
    Annotation a;
    a.kind = type == 5 ? AnnotationKind::EmbeddedPicture : AnnotationKind::LinkedPicture;
    if (type == 6)
        a.picturePath = path;
    const QImage picture(path);
    if (type == 5) {
        // Embedded means the book no longer needs the file: a picture we cannot read is refused.
        if (picture.isNull())
            fail(QFileInfo::exists(path) ? status::InvalidFormat : status::FileNotFound);
        QBuffer png(&a.picture);
        png.open(QIODevice::WriteOnly);
        picture.save(&png, "PNG");
    }
    QRectF box = pageToView().inverted().mapRect(QRectF(viewRect));
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
        const QSizeF shaped = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        box.setSize(shaped);
    }
    // Inside the page, wherever the view stands.
    const QRectF page(0, 0, image_.width(), image_.height());
    box.setSize(box.size().boundedTo(page.size()));
    box.moveLeft(std::clamp(box.left(), 0.0, page.width() - box.width()));
    box.moveTop(std::clamp(box.top(), 0.0, page.height() - box.height()));
    a.bounds = QRect(int(std::lround(box.left())), int(std::lround(box.top())), std::max(1, int(std::lround(box.width()))),
                     std::max(1, int(std::lround(box.height()))))
                   .intersected(page.toRect());
    layer_->add(a);
    succeed();
}

void ImgEdit::burnAnnotations(int16_t which, int16_t)
{
    if (image_.isNull())
        fail(status::NoImage);
    const bool onlyMarked = which == 2;
    Annotations chosen;
    if (onlyMarked) {
        for (size_t i : layer_->marked())
            chosen.push_back(layer_->annotations()[i]);
    } else if (!layer_->hidden()) {
        chosen = layer_->annotations();
    }
    if (chosen.empty()) {
        succeed();
        return;
    }
    int16_t type = info_.pageType;
    image_ = img::burnAnnotations(image_, chosen, type);
    info_.pageType = type;
    layer_->removeAll(onlyMarked);
    undo_.clear();
    pixelsChanged_ = annotationsChanged_ = lastingEdit_ = true;
    dirty_ = true;
    invalidateCache();
    viewport()->update();
    succeed();
}

void ImgEdit::hideAnnotations()
{
    layer_->setHidden(true);
    succeed();
}

void ImgEdit::showAnnotations()
{
    layer_->setHidden(false);
    succeed();
}

bool ImgEdit::annotationsHidden() const
{
    return layer_->hidden();
}

void ImgEdit::deleteMarkedAnnotations()
{
    layer_->deleteMarked();
    succeed();
}

const Annotations& ImgEdit::annotations() const
{
    return layer_->annotations();
}

void ImgEdit::replacePage(const QImage& image, const Annotations& annotations)
{
    setEditedImage(image);
    layer_->setAnnotations(annotations);
    annotationsChanged_ = true;
    undo_.clear();
}

void ImgEdit::addAnnotation(const Annotation& a)
{
    if (image_.isNull())
        fail(status::NoImage);
    layer_->add(a);
    succeed();
}

void ImgEdit::showToolPalette()
{
    if (!toolPalette_)
        toolPalette_ = new ToolPalette(
            this, [this](int16_t t) { t == tool::Stamp ? pickStamp() : pickTool(t); },
            [this] { emit toolPaletteClosed(); });
    toolPalette_->show();
    toolPalette_->raise();
    succeed();
}

void ImgEdit::hideToolPalette()
{
    if (toolPalette_)
        toolPalette_->hide();
    succeed();
}

} // namespace img
