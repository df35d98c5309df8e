/*
 * A tabbed dialog whose pages share one SheetState: the Add…Page methods create the tabs over it,
 * the SetDefault… methods fill it before DoModal, and the Get… methods read back what the pages
 * left in it. Leaving a tab goes through the page's leave(), which may refuse, and a page is
 * activated whenever it becomes current, first when the sheet is shown. ShowPageInfo runs the
 * whole sequence in the order the setters need.
 */
#include "imgopts/PagePropSheet.h"

#include "imgopts/ImageFileOptions.h"
#include "imgopts/SheetPages.h"
#include "platform/prompt/Prompt.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace ambrel::sheet;

// current is the index of the active tab, -1 until the sheet is shown; shown keeps tab changes
// made while tabs are added from reaching the pages.
struct CPagePropSheet::Impl {
    SheetState state;
    QTabWidget* tabs = nullptr;
    std::vector<SheetPage*> pages;
    int current = -1;
    bool shown = false;
    QDialogButtonBox* buttons = nullptr;

    SheetPage* page(int index) const
    {
        // Null for -1 or any other index without a page.
        return index >= 0 && index < int(pages.size()) ? pages[size_t(index)] : nullptr;
    }
};

CPagePropSheet::CPagePropSheet(const QString& caption, QWidget* parent) : QDialog(parent), d(std::make_unique<Impl>())
{
    d->state.caption = caption;
    setWindowTitle(caption);
    // There is no help file to answer the "?" button with.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    d->tabs = new QTabWidget(this);
    d->tabs->setObjectName(QStringLiteral("tabs"));
    // One row of tabs, never stacked, and the sheet as wide as that row: no tab is hidden
    // behind scroll buttons or cut short.
    d->tabs->setUsesScrollButtons(false);
    d->tabs->setElideMode(Qt::ElideNone);
    layout->addWidget(d->tabs);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    d->buttons = buttons;
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPagePropSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPagePropSheet::reject);

    // Ignored before showing and for the current index; when the page left refuses, the tab goes
    // back with signals blocked, so this handler does not run again for that switch.
    connect(d->tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (!d->shown || index == d->current)
            return;
        if (SheetPage* from = d->page(d->current); from && !from->leave()) {
            QSignalBlocker block(d->tabs);
            d->tabs->setCurrentIndex(d->current);
            return;
        }
        d->current = index;
        if (SheetPage* to = d->page(index))
            to->activate();
    });
}

CPagePropSheet::~CPagePropSheet() = default;

int CPagePropSheet::DoModal()
{
    return exec();
}

void CPagePropSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show activates a page.
    if (d->shown)
        return;
    d->shown = true;
    d->current = d->tabs->currentIndex();
    if (SheetPage* first = d->page(d->current))
        first->activate();
}

void CPagePropSheet::accept()
{
    // The current page can refuse OK and keep the sheet open; Cancel goes to reject without asking
    // the page.
    if (SheetPage* page = d->page(d->current); page && !page->leave())
        return;
    QDialog::accept();
}

namespace {
// The pages vector grows in the order of addTab, so a tab's index is its page's index in pages.
template <typename Page>
void addPage(QTabWidget* tabs, std::vector<SheetPage*>& pages, SheetState& state, const QString& caption,
             const char* name)
{
    auto* page = new Page(state, tabs);
    page->setObjectName(QLatin1String(name));
    pages.push_back(page);
    tabs->addTab(page, caption);
}
} // namespace

void CPagePropSheet::AddFileTypePage()
{
    addPage<FileTypePage>(d->tabs, d->pages, d->state, QStringLiteral("Dateityp"), "fileTypePage");
}

void CPagePropSheet::AddColorPage()
{
    d->state.hasColorPage = true;
    addPage<ColorPage>(d->tabs, d->pages, d->state, QStringLiteral("Farbe"), "colorPage");
}

void CPagePropSheet::AddSizePage()
{
    d->state.hasSizePage = true;
    // A size page without a given size starts from the system locale's default page size; a later
    // SetDefaultSize replaces it.
    if (!d->state.sizeGiven)
        SetDefaultSize(PageSize(defaultPageSize(QLocale::system())));
    addPage<SizePage>(d->tabs, d->pages, d->state, QStringLiteral("Größe"), "sizePage");
}

void CPagePropSheet::AddResolutionPage()
{
    d->state.hasResolutionPage = true;
    addPage<ResolutionPage>(d->tabs, d->pages, d->state, QStringLiteral("Auflösung"), "resolutionPage");
}

void CPagePropSheet::AddCompressionPage()
{
    d->state.hasCompressionPage = true;
    addPage<CompressionPage>(d->tabs, d->pages, d->state, QStringLiteral("Komprimierung"), "compressionPage");
}

void CPagePropSheet::SetDefaultFileType(int16_t fileType)
{
    d->state.fileType = fileType;
}

int16_t CPagePropSheet::GetFileType() const
{
    return d->state.fileType;
}

void CPagePropSheet::SetDefaultColor(int16_t color)
{
    d->state.color = color;
}

int16_t CPagePropSheet::GetColor() const
{
    return d->state.reportedColor();
}

void CPagePropSheet::DisableColor()
{
    d->state.colorDisabled = true;
}

void CPagePropSheet::HidePal4()
{
    d->state.pal4Hidden = true;
}

void CPagePropSheet::SetDefaultSize(int32_t width, int32_t height)
{
    SheetState& s = d->state;
    // A resolution of 0 (an image that records none) would make the size infinite.
    const int32_t xDpi = s.xDpi() > 0 ? s.xDpi() : 100;
    const int32_t yDpi = s.yDpi() > 0 ? s.yDpi() : 100;
    // The pixels are turned into inches with the resolution in the state now, so a resolution set
    // later leaves the inches as they are: 850 pixels at 100 dpi give 8.5 inches, which matchSize
    // then maps to a size type.
    s.widthInches = double(std::clamp(width, kMinPixels, kMaxPixels)) / xDpi;
    s.heightInches = double(std::clamp(height, kMinPixels, kMaxPixels)) / yDpi;
    s.sizeType = matchSize(s.widthInches, s.heightInches);
    s.sizeGiven = true;
}

void CPagePropSheet::SetDefaultSize(PageSize size)
{
    SetDefaultSizeType(size);
    // A named size takes its inches from kSizes; a custom size keeps the inches it had.
    if (d->state.sizeType < kCustomSize) {
        d->state.widthInches = kSizes[size_t(d->state.sizeType)].width;
        d->state.heightInches = kSizes[size_t(d->state.sizeType)].height;
    }
}

void CPagePropSheet::SetDefaultSizeType(PageSize size)
{
    // Any value outside Letter..Custom becomes the custom size.
    d->state.sizeType = (size >= Letter && size <= Custom) ? int16_t(size) : kCustomSize;
    d->state.sizeGiven = true;
}

void CPagePropSheet::ShowAnnotTextBox(int32_t annotated)
{
    d->state.annotShown = true;
    d->state.annotated = annotated != 0;
}

int32_t CPagePropSheet::GetWidth() const
{
    // Without a size page the width is 1, whatever was set.
    return d->state.hasSizePage ? toPixels(d->state.widthInches, d->state.xDpi()) : 1;
}

int32_t CPagePropSheet::GetHeight() const
{
    return d->state.hasSizePage ? toPixels(d->state.heightInches, d->state.yDpi()) : 1;
}

CPagePropSheet::PageSize CPagePropSheet::GetPageSize() const
{
    return d->state.hasSizePage ? PageSize(d->state.sizeType) : Custom;
}

void CPagePropSheet::SetDefaultResolution(int32_t x, int32_t y)
{
    d->state.xRes = x;
    d->state.yRes = y;
}

int32_t CPagePropSheet::GetXRes() const
{
    // Without a resolution page the resolution is 100.
    return d->state.hasResolutionPage ? d->state.xRes : 100;
}

int32_t CPagePropSheet::GetYRes() const
{
    return d->state.hasResolutionPage ? d->state.yRes : 100;
}

void CPagePropSheet::SetDefaultCompType(int16_t type)
{
    d->state.compType = normalizedCompType(type);
}

int16_t CPagePropSheet::GetCompType()
{
    if (!d->state.hasCompressionPage)
        return 0;
    // Validation may ask for reversed bit order, which is why this getter is not const.
    ValidatedType v = validatedCompType(d->state.fileType, GetColor(), d->state.compType, d->state.optionsColor);
    if (v.setReversed)
        d->state.reversed = true;
    return v.type;
}

void CPagePropSheet::SetDefaultCompOpts(int32_t options)
{
    SheetState& s = d->state;
    s.compOptions = options;
    s.optionsGiven = true;
    const int16_t color = GetColor();
    // The color at the time the options were given, which validatedCompType later compares with.
    s.optionsColor = color;
    const bool jpegLists = s.compType == comp::Jpeg
        && (s.fileType == 6 || (s.fileType == filetype::Tiff && (color == 3 || color == 6)));
    // Options 0 leave both JPEG lists unset (-1); otherwise, for JPEG with the listed file type
    // and color, the options are read into the two lists.
    if (options == 0) {
        s.jpegResolution = s.jpegCompression = -1;
    } else if (jpegLists) {
        ambrel::sheet::jpegLists(options, s.jpegResolution, s.jpegCompression);
    }
    // Reversed follows the absence of kLeftToRight, only for TIFF with color 1 and not PackBits.
    if (s.fileType == filetype::Tiff && color == 1 && s.compType != comp::PackBits)
        s.reversed = !(options & kLeftToRight);
}

int32_t CPagePropSheet::GetCompOpts()
{
    SheetState& s = d->state;
    if (!s.hasCompressionPage)
        return 0;
    // Called before reversed is read below, since it may set it.
    const int16_t type = GetCompType();
    if (type == comp::Jpeg)
        return jpegOption(s.jpegResolution, s.jpegCompression);
    // The JPEG and bit-order bits are stripped; when an image file is named and stored with this
    // type, its own layout replaces the options.
    int32_t options = s.compOptions & ~(kJpegBits | kLeftToRight);
    if (!m_strImageFile.isEmpty()) {
        if (auto stored = readFileCompression(m_strImageFile); stored && stored->type == type)
            options = optionsFromFileBits(stored->fileBits);
    }
    // Any compression but None gets kLeftToRight unless reversed.
    if (type != comp::None && !s.reversed)
        options |= kLeftToRight;
    return options;
}

void CPagePropSheet::SetReadOnly(bool readOnly)
{
    d->state.readOnly = readOnly;
    // A sheet that changes nothing has nothing to cancel: one button closes it.
    d->buttons->button(QDialogButtonBox::Cancel)->setVisible(!readOnly);
}

void CPagePropSheet::InstallPrompt(prompt::Prompt* p)
{
    prompt::install(p);
}

// The order matters: the size page is added before the size is set, the resolution is set before
// the size that is converted with it, and file type, color and compression type are set before
// SetDefaultCompOpts, which reads them.
int CPagePropSheet::ShowPageInfo(QWidget* parent, const QString& imageFile, int16_t fileType, int16_t color,
                                 int32_t width, int32_t height, int32_t xRes, int32_t yRes, int16_t compType,
                                 int32_t compOpts, bool readOnly)
{
    CPagePropSheet sheet(QStringLiteral("Seiteneigenschaften"), parent);
    sheet.AddFileTypePage();
    sheet.AddColorPage();
    sheet.AddSizePage();
    sheet.AddResolutionPage();
    sheet.AddCompressionPage();
    sheet.SetReadOnly(readOnly);
    sheet.SetDefaultFileType(fileType);
    sheet.SetDefaultColor(color);
    sheet.SetDefaultResolution(xRes, yRes);
    sheet.SetDefaultSize(width, height);
    sheet.m_strImageFile = imageFile;
    sheet.SetDefaultCompType(compType);
    sheet.SetDefaultCompOpts(compOpts);
    return sheet.DoModal();
}
