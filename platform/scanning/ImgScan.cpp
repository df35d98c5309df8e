#include "platform/scanning/ImgScan.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ErrorText.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/PageWriter.h"
#include "platform/prompt/Prompt.h"
#include "platform/scanning/PageCoder.h"
#include "platform/twain/Twain.h"
#include "platform/win/Win.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <future>
#include <iterator>

namespace scanning {

// The page model the pages are coded and written with.
using namespace imaging;

// The functions of the scanner library the control uses.
struct ImgScan::Library {
    decltype(&IMGOpenScanner) open = nullptr;
    decltype(&IMGCloseScanner) close = nullptr;
    decltype(&IMGGetScanOpts) getOptions = nullptr;
    decltype(&IMGSaveScanOpts) saveOptions = nullptr;
    decltype(&IMGTwainScanPages) scanPages = nullptr;
    QString path;
    bool loaded() const { return open && close && getOptions && saveOptions && scanPages; }
};

// One running scan.
struct ImgScan::Scan {
    ImgScan* control = nullptr;
    QString target;            // the file the pages go into
    bool intoView = false;     // target 0: an unnamed book the viewer shows
    int32_t placement = 0;
    int32_t next = 1;          // where the next page goes
    int32_t placed = 0;
    // The first write (or coding) that failed ends the scan; the pages read by then and not
    // placed are kept, already coded, and counted when they could not even be coded.
    int32_t writeError = 0;
    QString writeText;
    std::vector<EncodedPage> unstored;
    int32_t lost = 0;
    // Pages read but not yet placed, and since when the last ones were.
    std::vector<std::future<EncodedPage>> held;
    qint64 heldBytes = 0;
    QElapsedTimer sincePlaced;
    // Codes grey and colour pages while the next page is read; joined when the scan ends.
    PageCoder coder;
};

namespace {

constexpr const char* kOwnerClass = "ImgScan";
constexpr int32_t kScannerError = 0x2403;
constexpr int32_t kSourceDialogCancelled = 0x2411;
constexpr qint64 kHeldBytesLimit = qint64(256) << 20;

ImgScan* g_scanning = nullptr;   // the control whose scan runs now: the library's callbacks find it here

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

template <typename F> void resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
}

win::LRESULT ownerProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l)
{
    // Transfers are followed through the page sink; the notifications need no answer.
    return m == 0x400 ? 0 : win::DefWindowProcA(h, m, w, l);
}

void setResolution(QImage& image, const TarnexPage& p)
{
    if (p.xResolution > 0)
        image.setDotsPerMeterX(int(std::lround(p.xResolution / 0.0254)));
    if (p.yResolution > 0)
        image.setDotsPerMeterY(int(std::lround(p.yResolution / 0.0254)));
}

QImage imageOf(const TarnexPage& p)
{
    QImage::Format format = p.pixelType == 0 ? QImage::Format_Mono
                          : p.pixelType == 1 ? QImage::Format_Grayscale8
                                             : QImage::Format_RGB888;
    QImage image(p.width, p.height, format);
    if (image.isNull())
        return image;
    if (p.pixelType == 0)
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const qsizetype rowBytes = std::min<qsizetype>(image.bytesPerLine(), p.bytesPerLine);
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.bits + qsizetype(y) * p.bytesPerLine, size_t(rowBytes));
    setResolution(image, p);
    return image;
}

} // namespace

ImgScan::ImgScan(QWidget* owner, ImgEdit* viewer) : QObject(owner), ownerWidget_(owner), viewer_(viewer)
{
    win::WNDCLASSA wc;
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = kOwnerClass;
    win::RegisterClassA(&wc);
    owner_ = win::CreateWindowExA(0, kOwnerClass, "", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
}

ImgScan::~ImgScan()
{
    if (scanning_)
        cancelScan();
    closeScanner();
    if (owner_)
        win::DestroyWindow(owner_);
    if (g_scanning == this)
        g_scanning = nullptr;
}

const ImgScan::Library& ImgScan::library()
{
    static const Library lib = [] {
        ImgScan::Library l;
        const QByteArray candidates[] = {QDir(executableDir()).filePath(QStringLiteral("libtarnex.so")).toLocal8Bit(),
                                         QByteArrayLiteral("libtarnex.so")};
        for (const QByteArray& path : candidates) {
            // Never closed: its windows and handles live as long as the process.
            void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                continue;
            resolve(handle, "IMGOpenScanner", l.open);
            resolve(handle, "IMGCloseScanner", l.close);
            resolve(handle, "IMGGetScanOpts", l.getOptions);
            resolve(handle, "IMGSaveScanOpts", l.saveOptions);
            resolve(handle, "IMGTwainScanPages", l.scanPages);
            if (l.loaded()) {
                l.path = QString::fromLocal8Bit(path);
                return l;
            }
            dlclose(handle);
            l = ImgScan::Library{};
        }
        return l;
    }();
    return lib;
}

QString ImgScan::libraryPath()
{
    return library().path;
}

void ImgScan::askPresence()
{
    if (!library().loaded()) {
        present_ = false;
        answered_ = true;
        emit presenceKnown(false);
        return;
    }
    twain::whenDiscovered(this, [this](bool present) {
        present_ = present;
        answered_ = true;
        emit presenceKnown(present);
    });
}

void ImgScan::report(int32_t status)
{
    // A dialog the user cancelled needs no word; everything else is said in German.
    if (status == 0 || status == kSourceDialogCancelled)
        return;
    prompt::current().message(ownerWidget_, translateStatus(status).description, prompt::Buttons::Ok,
                              prompt::Icon::Critical);
}

int32_t ImgScan::openScanner()
{
    if (scanner_)
        return 0;
    const Library& lib = library();
    if (!lib.loaded()) {
        status_ = kScannerError;
        report(status_);
        return status_;
    }
    // The scanner library names its application after the window's title.
    QByteArray title = ownerWidget_ ? ownerWidget_->window()->windowTitle().toUtf8() : QByteArray();
    win::SetWindowTextA(owner_, title.constData());
    char name[281] = {};
    TarnexHandle handle = 0;
    status_ = lib.open(owner_, name, &handle, 0);
    if (status_ == 0)
        scanner_ = handle;
    else
        report(status_);
    return status_;
}

void ImgScan::closeScanner()
{
    if (!scanner_ || scanning_)
        return;
    library().close(scanner_);
    scanner_ = 0;
}

void ImgScan::scanPages(bool)
{
    runScan();
}

int32_t ImgScan::startScan()
{
    // A connection opened here is closed here: left open, it would hold the device, and every
    // later scan of this or another window would find the scanner taken.
    const bool opensItself = !scanner_;
    if (opensItself && openScanner() != 0)
        return status_;
    struct Close {
        ImgScan* control;
        bool close;
        ~Close()
        {
            if (close)
                control->closeScanner();
        }
    } close{this, opensItself};
    return runScan();
}

void ImgScan::cancelScan()
{
    if (!scanning_ || !scanner_)
        return;
    // The notification window of the open source ends the transfer when asked to.
    auto* record = static_cast<TarnexScanner*>(win::GlobalLock(scanner_));
    if (!record)
        return;
    win::PostMessageA(record->targetWindow, 0x402, 0, 0);
    win::GlobalUnlock(scanner_);
}

int32_t ImgScan::unstoredPages() const
{
    return keptPages() + lost_;
}

int32_t ImgScan::keptPages() const
{
    return int32_t(kept_.size());
}

void ImgScan::dropKeptPages()
{
    kept_.clear();
    lost_ = 0;
}

void ImgScan::storeKeptPages(const QString& path)
{
    if (kept_.empty())
        return;
    // A new book: whatever is there already is not the user's scan and stays as it is.
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        raise(status::FileExists);
    placeEncodedPages(path, 0, 0, kept_);
    dropKeptPages();
}

int32_t ImgScan::takePage(TarnexClient* client, const TarnexPage* page)
{
    auto* scan = static_cast<Scan*>(client->context);
    scan->control->holdPage(*page, *scan);
    return scan->writeError ? 1 : 0;
}

void ImgScan::statusRoutine(uint32_t, const char*, int32_t flag, uint16_t page, uint16_t)
{
    if (g_scanning && flag == 2)
        emit g_scanning->pageReading(page);
}

void ImgScan::holdPage(const TarnexPage& page, Scan& scan)
{
    if (page.pixelType == 0) {
        // Group 4 coding of a black-and-white page takes less than copying it would: it is coded
        // here, straight from the scanner's buffer, and only the coded page is held.
        QImage borrowed(page.bits, page.width, page.height, page.bytesPerLine, QImage::Format_Mono);
        if (!borrowed.isNull()) {
            borrowed.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            setResolution(borrowed, page);
            std::promise<EncodedPage> coded;
            try {
                EncodedPage encoded = encodePage({borrowed, pagetype::BlackWhite, compression::Group4, kGroup4Options});
                scan.heldBytes += encoded.tiff.size();
                coded.set_value(std::move(encoded));
            } catch (...) {
                // Reported when the page would be placed, as for a page coded beside the scan.
                coded.set_exception(std::current_exception());
            }
            scan.held.push_back(coded.get_future());
            if (scan.sincePlaced.elapsed() >= placeTogetherMs || scan.heldBytes >= kHeldBytesLimit)
                placeHeld(scan);
            return;
        }
    }
    PageContent content;
    content.image = imageOf(page);
    if (content.image.isNull()) {
        ++scan.lost;
        if (!scan.writeError)
            scan.writeError = status::OutOfMemory;
        return;
    }
    // Black and white is stored as group 4 at once; grey and colour pages keep what they are.
    content.pageType = page.pixelType == 0 ? pagetype::BlackWhite : page.pixelType == 1 ? pagetype::Gray8
                                                                                      : pagetype::Rgb24;
    if (page.pixelType == 0) {
        content.compression = compression::Group4;
        content.options = kGroup4Options;
    }
    scan.heldBytes += content.image.sizeInBytes();
    // Coded beside the scan, which reads the next page meanwhile.
    scan.held.push_back(scan.coder.code(std::move(content)));
    if (scan.sincePlaced.elapsed() >= placeTogetherMs || scan.heldBytes >= kHeldBytesLimit)
        placeHeld(scan);
}

void ImgScan::placeHeld(Scan& scan)
{
    if (scan.held.empty())
        return;
    std::vector<std::future<EncodedPage>> held = std::move(scan.held);
    scan.held.clear();
    scan.heldBytes = 0;
    std::vector<EncodedPage> pages;
    pages.reserve(held.size());
    for (auto& page : held) {
        try {
            pages.push_back(page.get());
        } catch (const ImageError& e) {
            ++scan.lost;
            if (!scan.writeError) {
                scan.writeError = e.status();
                scan.writeText = e.description();
            }
        } catch (const std::bad_alloc&) {
            ++scan.lost;
            if (!scan.writeError)
                scan.writeError = status::OutOfMemory;
        }
    }
    if (scan.writeError) {
        // Once a write has failed nothing more goes into the book: the later pages would stand
        // behind a gap.
        std::move(pages.begin(), pages.end(), std::back_inserter(scan.unstored));
        return;
    }
    if (scan.placement == Replace && scan.placed == 0) {
        // The first page takes the place of the page scanned again; more pages follow it.
        std::vector<EncodedPage> rest(std::make_move_iterator(pages.begin() + 1), std::make_move_iterator(pages.end()));
        pages.resize(1);
        if (placeBatch(scan, std::move(pages), 1) && !rest.empty())
            placeBatch(scan, std::move(rest), 0);
        else
            std::move(rest.begin(), rest.end(), std::back_inserter(scan.unstored));
        return;
    }
    placeBatch(scan, std::move(pages), 0);
}

bool ImgScan::placeBatch(Scan& scan, std::vector<EncodedPage> pages, int32_t removed)
{
    int32_t first = 0;
    try {
        first = placeEncodedPages(scan.target, scan.placement == Append ? 0 : scan.next, removed, pages);
    } catch (const ImageError& e) {
        scan.writeError = e.status();
        scan.writeText = e.description();
    } catch (const std::bad_alloc&) {
        scan.writeError = status::OutOfMemory;
        scan.writeText.clear();
    }
    if (scan.writeError) {
        std::move(pages.begin(), pages.end(), std::back_inserter(scan.unstored));
        return false;
    }
    const int32_t count = int32_t(pages.size());
    scan.sincePlaced.start();
    scan.placed += count;
    scan.next = first + count;
    if (scan.intoView && viewer_ && scan.placed == count)
        viewer_->showUnnamedBook(scan.target);
    for (int32_t page = first; page < first + count; ++page)
        emit pageScanned(page);
    return true;
}

int32_t ImgScan::runScan()
{
    if (scanning_)
        return status_;
    const Library& lib = library();
    if (!scanner_ || !lib.loaded())
        return status_ = kScannerError;
    status_ = 0;
    dropKeptPages();

    Scan scan;
    scan.control = this;
    scan.placement = scanPlacement;
    scan.intoView = scanTarget == 0 || scanFile.isEmpty();
    if (scan.intoView) {
        // A book of its own that the viewer shows; a new document starts empty, appending keeps
        // what the viewer shows first.
        scan.target = scratchDir_.filePath(QStringLiteral("scan%1.tif").arg(++scratchCount_));
        if (scanPlacement != NewDocument && viewer_ && viewer_->hasImage()) {
            try {
                PageContent shown{viewer_->image(), viewer_->pageType(), {}, {}};
                writeBook(QString(), scan.target, filetype::Tiff, {{1, shown}});
            } catch (const ImageError&) {
                // The displayed page stays in the viewer; the scanned ones start the book.
            }
        }
        scan.placement = Append;
    } else {
        scan.target = scanFile;
        scan.next = std::max<int32_t>(1, scanPage);
    }

    TarnexScanParams params{};
    params.ownerWindow = owner_;
    params.scanner = scanner_;
    params.flags = scanShowSetup ? TARNEX_SHOW_STATUS : 0;
    params.statusMode = 1;
    params.page = uint16_t(std::max<int32_t>(0, scanPage));
    TarnexClient client{};
    client.statusRoutine = statusRoutine;
    client.pageArrived = takePage;
    client.context = &scan;

    auto* record = static_cast<TarnexScanner*>(win::GlobalLock(scanner_));
    if (!record)
        return status_ = kScannerError;
    const TarnexHandle stateBlock = record->stateBlock;
    win::GlobalUnlock(scanner_);

    scanning_ = true;
    ImgScan* previous = g_scanning;
    g_scanning = this;
    scan.sincePlaced.start();
    int32_t result = lib.scanPages(stateBlock, &params, &client);
    // What came in before the end, whatever ended the scan, goes into the book.
    placeHeld(scan);
    g_scanning = previous;
    scanning_ = false;
    emit pageReading(0);

    kept_ = std::move(scan.unstored);
    lost_ = scan.lost;
    if (scan.writeError) {
        status_ = scan.writeError;
        const ImageError known = errorFor(scan.writeError);
        // The write's own words, which may name more than the status does.
        throw ImageError(known.number(), scan.writeError,
                         scan.writeText.isEmpty() ? known.description() : scan.writeText);
    }
    status_ = result;
    // The pages that came in before a fault stay; the user hears what ended the scan.
    report(result);
    return status_;
}

void ImgScan::chooseSource()
{
    const Library& lib = library();
    if (!lib.loaded() || scanning_)
        return;
    closeScanner();
    char name[281] = "TWAIN";
    TarnexHandle handle = 0;
    int32_t error = lib.open(owner_, name, &handle, 0);
    if (error) {
        report(error);
        return;
    }
    // The chosen source is the one every later scan opens.
    win::WriteProfileStringA("Tesmo", "Scanner", name);
    lib.close(handle);
}

void ImgScan::scanSettingsDialog()
{
    const Library& lib = library();
    if (!lib.loaded() || scanning_)
        return;
    closeScanner();
    char name[281] = {};
    TarnexHandle handle = 0;
    int32_t error = lib.open(owner_, name, &handle, 0);
    if (error) {
        report(error);
        return;
    }
    lib.getOptions(handle);
    const bool accepted = twain::sourceOptionsDialog(owner_, ownerWidget_, QStringLiteral("OK"));
    lib.close(handle);
    if (!accepted)
        return;
    // Opened again, the source starts from what was chosen; those settings become the stored
    // options every scan applies.
    std::memset(name, 0, sizeof name);
    if (lib.open(owner_, name, &handle, 0) == 0) {
        lib.saveOptions(handle);
        lib.close(handle);
    }
}

} // namespace scanning
