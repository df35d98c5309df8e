#include "platform/imaging/BoundPage.h"
#include "platform/imaging/AnnotationPainter.h"
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageTextGeometry.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageTransform.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <new>

namespace imaging {

namespace {

// The error undo raises when there is nothing to undo; callers test its number.
constexpr int32_t kNothingToUndo = 5;

// Runs operation; a page too large for the memory left raises OutOfMemory instead of ending the
// program.
template <typename F> decltype(auto) withinMemory(F&& operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        raise(status::OutOfMemory);
    }
}

QImage blankOfType(int32_t width, int32_t height, int16_t pageType)
{
    QImage image;
    switch (pageType) {
    case pagetype::BlackWhite:
        image = QImage(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image.fill(0);
        break;
    case pagetype::Gray4:
    case pagetype::Gray8:
        image = QImage(width, height, QImage::Format_Grayscale8);
        image.fill(255);
        break;
    case pagetype::Palette4:
    case pagetype::Palette8: {
        image = QImage(width, height, QImage::Format_Indexed8);
        int colours = pageType == pagetype::Palette4 ? 16 : 256;
        QVector<QRgb> table;
        for (int i = 0; i < colours; ++i) {
            int v = i * 255 / (colours - 1);
            table << qRgb(v, v, v);
        }
        image.setColorTable(table);
        image.fill(uint(colours - 1));
        break;
    }
    default:
        image = QImage(width, height, QImage::Format_RGB888);
        image.fill(Qt::white);
        break;
    }
    return image;
}

} // namespace

BoundPage::BoundPage(QObject* parent) : QObject(parent)
{
    counter_ = new QTimer(this);
    counter_->setInterval(0);
    connect(counter_, &QTimer::timeout, this, [this] {
        if (!book_ || book_->countSome(kCountSliceMs)) {
            counter_->stop();
            if (book_)
                emit pagesCounted();
        }
    });
}

BoundPage::~BoundPage() = default;

void BoundPage::bind(const QString& path)
{
    dropUnreadable_ = false;
    skippedPages_ = 0;
    if (path.isEmpty()) {
        book_.reset();
        countInBackground();
        loadedFrom_.reset();
        searchedIn_.reset();
        fileName_.clear();
        fileType_ = 0;
        loadedPage_ = 0;
        pageGone_ = false;
        return;
    }
    book_ = withinMemory([&] { return std::shared_ptr<BookFile>(BookFile::open(path)); });
    // What a save of this book left behind when it was killed goes now.
    detail::AtomicFile::removeStaleTemporaries(path);
    fileName_ = path;
    startOnReadBook();
}

void BoundPage::bindUnnamed(const QString& path)
{
    dropUnreadable_ = false;
    skippedPages_ = 0;
    book_ = withinMemory([&] { return std::shared_ptr<BookFile>(BookFile::open(path)); });
    fileName_.clear();
    startOnReadBook();
}

void BoundPage::countInBackground()
{
    if (book_ && !book_->counted())
        counter_->start();
    else
        counter_->stop();
}

void BoundPage::startOnReadBook()
{
    countInBackground();
    fileType_ = book_->fileType();
    loadedFrom_ = book_;
    searchedIn_.reset();
    loadedPage_ = 0;
    pageGone_ = false;
    dirty_ = false;
}

void BoundPage::ensureCurrentBinding()
{
    // Books are rewritten by replacing the file: a binding to the old file would go on showing
    // pages that are no longer there.
    if (book_ && book_->changedOnDisk()) {
        try {
            book_ = BookFile::open(book_->path());
            fileType_ = book_->fileType();
            countInBackground();
        } catch (const ImageError&) {
            // The file vanished or is being replaced: keep the old binding until it is back.
        } catch (const std::bad_alloc&) {
        }
    }
}

BoundPage::FileChange BoundPage::followFile()
{
    if (!book_)
        return FileChange::None;
    ensureCurrentBinding();
    if (book_->changedOnDisk())
        return FileChange::Unreadable;
    if (!loadedFrom_ || loadedPage_ == 0 || loadedFrom_ == book_ || searchedIn_ == book_)
        return FileChange::None;
    // The page on view was read from an earlier state of the file.
    const int32_t found = locatePage(*loadedFrom_, loadedPage_, *book_);
    if (found > 0) {
        if (shownPage_ == loadedPage_)
            shownPage_ = found;
        loadedPage_ = found;
        loadedFrom_ = book_;
        searchedIn_.reset();
        pageGone_ = false;
        // Its pixels are as they were, but its text may have been stored since (a book run).
        if (!textChanged_)
            loadText();
        return FileChange::Followed;
    }
    searchedIn_ = book_;
    if (dirty_) {
        pageGone_ = true; // the changes stay; the book they belong to is loadedFrom_
        return FileChange::PageGone;
    }
    shownPage_ = std::clamp(shownPage_, 1, std::max(1, book_->pageCount()));
    try {
        showPage();
    } catch (const ImageError& e) {
        // The page now at that number cannot be shown either; pageFailure says why.
        pageFailure_ = e.status();
    }
    return FileChange::PageGone;
}

int32_t BoundPage::pageTotal()
{
    if (!book_)
        return 0;
    ensureCurrentBinding();
    return book_->pageCount();
}

bool BoundPage::hasPage(int32_t page)
{
    if (!book_)
        return false;
    ensureCurrentBinding();
    return book_->hasPage(page);
}

void BoundPage::showPage()
{
    if (!book_)
        raise(status::NoImage);
    ensureCurrentBinding();
    if (!book_->hasPage(shownPage_))
        raise(status::InvalidPage);
    try {
        withinMemory([&] {
            QImage image = book_->decode(shownPage_);
            info_ = book_->info(shownPage_);
            image_ = std::move(image);
        });
    } catch (const ImageError& e) {
        // Nothing is on view rather than another page under this page's number.
        image_ = QImage();
        info_ = PageInfo{};
        loadedPage_ = 0;
        loadedFrom_ = book_;
        pageGone_ = false;
        dirty_ = false;
        pageFailure_ = e.status();
        resetEdits();
        replaced();
        throw;
    }
    loadedPage_ = shownPage_;
    loadedFrom_ = book_;
    searchedIn_.reset();
    pageGone_ = false;
    pageFailure_ = 0;
    dirty_ = false;
    replaced();
    loadAnnotations();
    loadText();
}

void BoundPage::blankView()
{
    image_ = QImage();
    loadedPage_ = 0;
    dirty_ = false;
    resetEdits();
    replaced();
}

void BoundPage::blankImage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                           int16_t pageType)
{
    if (width < 1 || height < 1 || pageType < pagetype::BlackWhite || pageType > pagetype::Bgr24)
        raise(status::InvalidOptions);
    image_ = blankOfType(width, height, pageType);
    image_.setDotsPerMeterX(int(std::lround(xResolution / 0.0254)));
    image_.setDotsPerMeterY(int(std::lround(yResolution / 0.0254)));
    info_ = PageInfo{width, height, double(xResolution), double(yResolution), pageType,
                     pageType == pagetype::BlackWhite ? compression::Group4 : compression::Lzw,
                     pageType == pagetype::BlackWhite ? kGroup4Options : 0};
    loadedPage_ = 0;
    dirty_ = true;
    resetEdits();
    replaced();
}

void BoundPage::replaced()
{
    dropPaste();
    emit pageReplaced();
}

// Edits of the page on view.

void BoundPage::setEditedImage(const QImage& image)
{
    image_ = image;
    text_.reset();
    textChanged_ = true;
    pixelsChanged_ = true;
    lastingEdit_ = true;
    info_.width = image.width();
    info_.height = image.height();
    dirty_ = true;
    replaced();
}

void BoundPage::replacePage(const QImage& image, const Annotations& annotations)
{
    setEditedImage(image);
    setAnnotations(annotations);
    annotationsChanged_ = true;
    undo_.clear();
}

void BoundPage::invertPage()
{
    if (image_.isNull())
        raise(status::NoImage);
    // The words stand where they stood.
    std::optional<PageText> text = text_;
    const bool textChanged = textChanged_;
    replacePage(invertedPage(image_), annotations_);
    text_ = std::move(text);
    textChanged_ = textChanged;
}

void BoundPage::cropPage(const QRect& area)
{
    if (image_.isNull())
        raise(status::NoImage);
    const QRect kept = area.intersected(image_.rect());
    if (kept.isEmpty())
        raise(status::InvalidOptions);
    Annotations notes = annotations_;
    cropAnnotations(notes, kept);
    std::optional<PageText> text = text_;
    const bool textChanged = textChanged_;
    replacePage(image_.copy(kept), notes);
    text_ = std::move(text);
    textChanged_ = textChanged;
    textFollows([&](PageText& t) { cropPageText(t, kept); });
}

void BoundPage::leavePaper(const QRect& r)
{
    QImage changed = image_;
    paperOver(changed, r);
    setEditedImage(changed);
}

void BoundPage::resetEdits()
{
    textRecord_.reset();
    text_.reset();
    textChanged_ = false;
    undo_.clear();
    pixelsChanged_ = annotationsChanged_ = lastingEdit_ = false;
    storedTurns_ = 0;
    setAnnotations({});
}

void BoundPage::setAnnotations(Annotations list)
{
    annotations_ = std::move(list);
    emit annotationsReplaced();
}

void BoundPage::loadAnnotations()
{
    undo_.clear();
    pixelsChanged_ = annotationsChanged_ = lastingEdit_ = false;
    storedTurns_ = 0;
    Annotations list;
    bool unreadable = false;
    if (book_ && loadedPage_ >= 1) {
        std::optional<QByteArray> record;
        try {
            record = annotationRecord(*book_, loadedPage_);
        } catch (const ImageError&) {
            // The page itself was read; a directory that fails now holds no annotations we could show.
        }
        if (record) {
            if (auto decoded = decodeAnnotations(*record))
                list = std::move(*decoded);
            else
                unreadable = true;
        }
    }
    setAnnotations(std::move(list));
    if (unreadable)
        emit annotationsUnreadable(loadedPage_);
}

void BoundPage::loadText()
{
    textRecord_.reset();
    text_.reset();
    textChanged_ = false;
    if (!book_ || loadedPage_ < 1)
        return;
    try {
        textRecord_ = pageTextRecord(*book_, loadedPage_);
    } catch (const ImageError&) {
        // The page itself was read; a directory that fails now holds no text we could use.
    }
    if (textRecord_)
        text_ = decodePageText(*textRecord_);
}

void BoundPage::textFollows(const std::function<void(PageText&)>& move)
{
    if (text_) {
        move(*text_);
        textChanged_ = true;
    } else if (!textRecord_) {
        // No text came with the page: none goes with its moved pixels either, whatever the book
        // holds for the page by the time it is stored.
        textChanged_ = true;
    }
    // A record this program cannot read cannot be moved; it stays as it is, for a program that can.
}

std::optional<QByteArray> BoundPage::textToStore() const
{
    if (!textChanged_)
        return std::nullopt;
    return text_ ? encodePageText(*text_) : QByteArray();
}

void BoundPage::applyTurn(int quarters)
{
    // A picture still floating over the page belongs to it by now: it turns with it.
    finishPaste();
    const QSize before = image_.size();
    Annotations list = annotations_;
    turnAnnotations(list, before, quarters);
    image_ = turnedPage(image_, quarters);
    storedTurns_ = (((storedTurns_ + quarters) % 4) + 4) % 4;
    textFollows([&](PageText& t) { turnPageText(t, before, quarters); });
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
    replaced();
    setAnnotations(std::move(list));
}

void BoundPage::turn(int quarters)
{
    if (image_.isNull())
        raise(status::NoImage);
    applyTurn(quarters);
    undo_.push_back({quarters, {}});
}

void BoundPage::undoLast()
{
    if (undo_.empty())
        throw ImageError(kNothingToUndo, status::InvalidOptions,
                         QStringLiteral("Die Operation kann nicht rückgängig gemacht werden"));
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    if (step.quarters) {
        applyTurn(-step.quarters);
    } else {
        setAnnotations(std::move(step.annotations));
        annotationsChanged_ = true;
    }
    // Back where the page was loaded or last saved.
    if (undo_.empty() && !lastingEdit_) {
        dirty_ = pixelsChanged_ = annotationsChanged_ = false;
        textChanged_ = false;
        text_ = textRecord_ ? decodePageText(*textRecord_) : std::nullopt;
        if (loadedPage_ == 0)
            dirty_ = true; // a new page is unsaved whatever was undone
    }
}

void BoundPage::editAnnotations(Annotations list)
{
    undo_.push_back({0, annotations_});
    annotations_ = std::move(list);
    annotationsChanged_ = true;
    dirty_ = true;
    emit annotationsEdited();
}

void BoundPage::addAnnotation(const Annotation& a)
{
    if (image_.isNull())
        raise(status::NoImage);
    Annotations list = annotations_;
    list.push_back(a);
    editAnnotations(std::move(list));
}

void BoundPage::placePicture(int16_t type, const QString& path, const QRectF& pageBox)
{
    if (image_.isNull())
        raise(status::NoImage);
    if (type != 5 && type != 6)
        raise(status::InvalidOptions);
    Annotation a;
    a.kind = type == 5 ? AnnotationKind::EmbeddedPicture : AnnotationKind::LinkedPicture;
    if (type == 6)
        a.picturePath = path;
    const QImage picture(path);
    if (type == 5) {
        // Embedded means the book no longer needs the file: a picture we cannot read is refused.
        if (picture.isNull())
            raise(QFileInfo::exists(path) ? status::InvalidFormat : status::FileNotFound);
        QBuffer png(&a.picture);
        png.open(QIODevice::WriteOnly);
        picture.save(&png, "PNG");
    }
    QRectF box = pageBox;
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
    addAnnotation(a);
}

void BoundPage::fixAnnotations(const std::set<size_t>& which)
{
    if (image_.isNull())
        raise(status::NoImage);
    Annotations chosen, kept;
    for (size_t i = 0; i < annotations_.size(); ++i)
        (which.count(i) ? chosen : kept).push_back(annotations_[i]);
    if (chosen.empty())
        return;
    int16_t type = info_.pageType;
    image_ = burnAnnotations(image_, chosen, type);
    info_.pageType = type;
    // Words drawn over, or under a fixed picture: what was read is no longer what is there.
    text_.reset();
    textChanged_ = true;
    setAnnotations(std::move(kept));
    undo_.clear();
    pixelsChanged_ = annotationsChanged_ = lastingEdit_ = true;
    dirty_ = true;
    emit pixelsChanged();
}

// The floating picture.

void BoundPage::paste(const QImage& picture, QPoint at)
{
    finishPaste();
    if (image_.isNull())
        raise(status::NoImage);
    try {
        pasted_.emplace(image_, info_.pageType, picture, at);
    } catch (const ImageError& e) {
        raise(e.status());
    }
    dirty_ = true;
    emit pasteChanged();
}

void BoundPage::movePaste(QPoint at)
{
    if (pasted_)
        pasted_->moveTo(at);
}

void BoundPage::finishPaste()
{
    if (!pasted_)
        return;
    const QImage changed = pasted_->fixedOnto(image_, info_.pageType);
    dropPaste();
    setEditedImage(changed);
}

void BoundPage::dropPaste()
{
    if (!pasted_)
        return;
    pasted_.reset();
    emit pasteChanged();
}

// Storing.

std::optional<QByteArray> BoundPage::annotationsToStore() const
{
    if (!annotationsChanged_ && (loadedPage_ > 0 || annotations_.empty()))
        return std::nullopt;
    return encodeAnnotations(annotations_);
}

PageContent BoundPage::contentToStore(int16_t pageType, std::optional<int16_t> compression,
                                      std::optional<int32_t> options) const
{
    PageContent content{image_, pageType, compression, options};
    content.annotations = annotationsToStore();
    content.pageText = textToStore();
    // Only the annotations changed: the stored pixels stay as they are, never encoded again.
    if (!pixelsChanged_ && loadedPage_ > 0 && book_ && book_->fileType() == filetype::Tiff
        && pageType == info_.pageType && (!compression || *compression == info_.compressionType))
        content.image = QImage();
    return content;
}

std::map<int32_t, PageContent> BoundPage::pendingEdits(int16_t pageType) const
{
    std::map<int32_t, PageContent> edits;
    if (!image_.isNull() && (dirty_ || loadedPage_ == 0)) {
        PageContent content = contentToStore(pageType, {}, {});
        if (content.image.isNull())
            content.image = image_; // the target may be another file or type
        edits[loadedPage_ == 0 ? 1 : loadedPage_] = content;
    }
    return edits;
}

void BoundPage::rebindAfterWrite(const std::vector<int32_t>& skipped)
{
    try {
        book_ = BookFile::open(fileName_);
        fileType_ = book_->fileType();
        countInBackground();
    } catch (const ImageError&) {
        return; // taken away at once by someone else: the next look at the file tells
    }
    loadedPage_ -= int32_t(std::count_if(skipped.begin(), skipped.end(), [&](int32_t p) { return p < loadedPage_; }));
    if (shownPage_ > 1 && !book_->hasPage(shownPage_))
        shownPage_ = book_->pageCount();
    loadedFrom_ = book_;
    searchedIn_.reset();
    pageGone_ = false;
}

void BoundPage::stored()
{
    if (textChanged_) {
        textRecord_ = textToStore();
        if (textRecord_ && textRecord_->isEmpty())
            textRecord_.reset();
        textChanged_ = false;
    }
    dirty_ = false;
    pixelsChanged_ = annotationsChanged_ = lastingEdit_ = false;
    storedTurns_ = 0;
    undo_.clear();
}

void BoundPage::checkWritableInPlace(FileChange change, bool displayedPage)
{
    if (change == FileChange::Unreadable)
        raise(QFileInfo::exists(fileName_) ? status::InvalidFile : status::FileNotFound);
    // The page on view was changed here and removed elsewhere: where would it go?
    if (pageGone_ && displayedPage)
        raise(status::PageInUse);
    // A damaged book keeps only its readable pages when it is written: the user must have agreed.
    if (book_->unreadablePages() > 0 && !dropUnreadable_)
        raise(status::InvalidFile);
}

void BoundPage::saveImage(const QString& path, int16_t fileType, int16_t pageType,
                          std::optional<int16_t> compression, std::optional<int32_t> options, int32_t page)
{
    finishPaste();
    const bool inPlace = book_ && path == fileName_;
    std::vector<int32_t> skipped;
    withinMemory([&] {
        if (image_.isNull() && !book_)
            raise(status::NoImage);
        // The page number is the caller's; it follows the displayed page if the file changed.
        const int32_t shownBefore = loadedPage_;
        const FileChange change = followFile();
        if (shownBefore > 0 && page == shownBefore)
            page = loadedPage_;
        if (inPlace)
            checkWritableInPlace(change, page == loadedPage_);
        QImage content;
        // A blank image made over a bound book stands for the page on view.
        const bool blankForPage = loadedPage_ == 0 && !image_.isNull() && page == (book_ ? shownPage_ : 1);
        const BookFile* source = pageGone_ || change == FileChange::Unreadable ? loadedFrom_.get() : book_.get();
        if (page == loadedPage_ || blankForPage)
            content = image_;
        else if (source)
            content = source->decode(page);
        if (content.isNull())
            raise(status::NoImage);
        std::map<int32_t, PageContent> edits;
        if (page == loadedPage_ || blankForPage)
            edits[page] = contentToStore(pageType, compression, options);
        else
            edits[page] = PageContent{content, pageType, compression, options};
        // Another file, or a book that changed on disk since it was read, gets the pixels: what is
        // stored cannot be kept by reference there.
        if (edits[page].image.isNull() && (!inPlace || fileType != filetype::Tiff || source != book_.get()))
            edits[page].image = content;
        skipped = writeBookFrom(source, path, fileType, edits, !inPlace || dropUnreadable_);
        if (inPlace && loadedPage_ == 0 && !image_.isNull() && page == shownPage_)
            loadedPage_ = page;
    });
    skippedPages_ = int32_t(skipped.size());
    if (inPlace) {
        const bool shownSaved = page == loadedPage_;
        rebindAfterWrite(skipped);
        if (shownSaved) {
            dirty_ = false;
            info_ = book_->info(loadedPage_);
            stored();
        }
    } else if (!book_) {
        dirty_ = false;
    }
}

void BoundPage::saveImageAs()
{
    finishPaste();
    if (!book_)
        raise(status::NoImage);
    std::vector<int32_t> skipped;
    withinMemory([&] {
        checkWritableInPlace(followFile(), dirty_);
        skipped = writeBookFrom(book_.get(), fileName_, fileType_, pendingEdits(info_.pageType), dropUnreadable_);
    });
    skippedPages_ = int32_t(skipped.size());
    rebindAfterWrite(skipped);
    stored();
}

void BoundPage::saveImageAsTyped(const QString& path, int16_t fileType)
{
    finishPaste();
    if (!book_ && image_.isNull())
        raise(status::NoImage);
    withinMemory([&] {
        // A book changed, truncated or removed on disk is written as it was read, with every
        // page that can still be read.
        const FileChange change = book_ ? followFile() : FileChange::None;
        const BookFile* source = pageGone_ || change == FileChange::Unreadable ? loadedFrom_.get() : book_.get();
        const std::vector<int32_t> skipped = writeBookFrom(source, path, fileType, pendingEdits(info_.pageType), true);
        // Pages the file had lost already when it was read again count as left out as well.
        skippedPages_ = int32_t(skipped.size()) + (source ? source->unreadablePages() : 0);
    });
    dirty_ = false;
}

} // namespace imaging
