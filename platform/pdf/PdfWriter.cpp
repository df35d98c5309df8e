#include "platform/pdf/PdfWriter.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/Group4.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/pdf/SinkBuffer.h"

#include <podofo/podofo.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <vector>

namespace pdf {

namespace {

using namespace PoDoFo;

// The rows of a picture without the padding QImage keeps at their ends.
class RowStream final : public PdfInputStream {
public:
    RowStream(const QImage& image, size_t rowBytes) : image_(image), rowBytes_(rowBytes) {}
    pdf_long Read(char* buffer, pdf_long len, pdf_long* totalRead = nullptr) override
    {
        pdf_long done = 0;
        while (done < len && row_ < image_.height()) {
            const size_t n = std::min(size_t(len - done), rowBytes_ - offset_);
            std::memcpy(buffer + done, image_.constScanLine(row_) + offset_, n);
            done += pdf_long(n);
            offset_ += n;
            if (offset_ == rowBytes_) {
                offset_ = 0;
                ++row_;
            }
        }
        if (totalRead)
            *totalRead = done;
        return done;
    }

private:
    const QImage& image_;
    size_t rowBytes_;
    int row_ = 0;
    size_t offset_ = 0;
};

PdfString utf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return PdfString(reinterpret_cast<const pdf_utf8*>(bytes.constData()));
}

std::mutex& contentFilterMutex()
{
    static std::mutex mutex;
    return mutex;
}

double plausibleDpi(double dpi)
{
    return dpi >= 50 && dpi <= 2400 ? dpi : 300;
}

// A two-colour picture whose colours are black and white, as set bits for black; empty when the
// picture is anything else.
QImage blackBits(const QImage& picture)
{
    if (picture.format() != QImage::Format_Mono && picture.format() != QImage::Format_MonoLSB)
        return {};
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const QList<QRgb> table = picture.colorTable();
    if (table.size() != 2)
        return {};
    const QRgb c0 = table[0] | 0xff000000u, c1 = table[1] | 0xff000000u;
    QImage bits = picture.convertToFormat(QImage::Format_Mono);
    if (c0 == white && c1 == black)
        return bits;
    if (c0 == black && c1 == white) {
        bits.invertPixels();
        bits.setColorTable({white, black});
        return bits;
    }
    return {};
}

} // namespace

struct PdfWriter::State {
    explicit State(const QString& path) : file(path), buffer(file), stream(&buffer), device(&stream) {}

    imaging::detail::AtomicFile file;
    SinkBuffer buffer;
    std::ostream stream;
    PdfOutputDevice device;
    // The font's encoding outlives the document that refers to it.
    PdfIdentityEncoding encoding{0, 0xffff, false};
    std::unique_ptr<PdfStreamedDocument> document;
    PdfFont* font = nullptr;   // made with the first page that has text; owned by the document
    // The pages so far, put into the document's page tree all at once at the end: PoDoFo's tree
    // looks for the last page and copies the list of pages on every page added one by one, which
    // made a thousand pages cost three times what writing their pictures does.
    std::vector<PdfObject*> pageObjects;
    // The object numbers set aside for streams, [streamNext, streamEnd) (see numberNextStream).
    uint32_t streamNext = 0;
    uint32_t streamEnd = 0;
    uint32_t streamsNumbered = 0;
    double ascent = 0;         // of the font at size 1, in points
    double descent = 0;        // negative
    int pages = 0;

    [[noreturn]] void failWrite(int32_t fallback) const { file.fail(fallback); }
    // A failed write shows as the sink's error; anything else the library raised is ours.
    [[noreturn]] void failLibrary() const { file.fail(imaging::status::InternalError); }

    // Raises the error of a write that failed; at the end, after writing what is buffered.
    void checkSink(bool atEnd = false)
    {
        if ((atEnd && !stream.flush()) || file.error() || !stream.good())
            failWrite(imaging::status::DiskFull);
    }

    PdfFont* textFont();
    void numberNextStream();
    void releaseStreamNumbers();
    void writePicture(PdfImage& image, const CodedPicture& coded);
    void writePicture(PdfImage& image, const QImage& pixels);
    void writeText(PdfPainter& painter, const imaging::PageText& text, QSize picture, double dpiX, double dpiY,
                   double pageHeight);
};

PdfFont* PdfWriter::State::textFont()
{
    if (font)
        return font;
    // A plain sans serif that every installation of the program has; only its glyphs' widths and
    // its Unicode map matter, since the text is never shown.
    font = document->CreateFontSubset("DejaVu Sans", false, false, false, &encoding);
    if (!font)
        imaging::raise(imaging::status::InternalError);
    font->SetFontScale(100);
    font->SetFontSize(1);
    ascent = font->GetFontMetrics()->GetAscent();
    descent = font->GetFontMetrics()->GetDescent();
    if (ascent - descent <= 0) {
        ascent = 0.8;
        descent = -0.2;
    }
    return font;
}

// A streamed document writes each stream the moment it begins and enters it in its table of
// objects, whose sections PoDoFo keeps as runs of numbers in a sorted vector that it walks and
// sorts again for every entry that does not extend a run. Objects numbered as they are made
// alternate between streams (written at once) and dictionaries (written at the end), so every
// stream began a run of its own: the thousandth page walked and sorted a thousand runs, which cost
// more than writing the pictures. The streams take their numbers from a range set aside for them,
// growing as they come, so that they extend one run, and the dictionaries another.
//
// The next stream made takes the number put on the free list here: PoDoFo numbers a new object
// from that list first.
void PdfWriter::State::numberNextStream()
{
    PdfVecObjects* objects = document->GetObjects();
    if (streamNext == streamEnd) {
        const uint32_t chunk = std::max<uint32_t>(16, streamsNumbered);
        streamNext = uint32_t(objects->GetObjectCount());
        streamEnd = streamNext + chunk;
        objects->SetObjectCount(PdfReference(streamEnd - 1, 0));
    }
    objects->AddFreeObject(PdfReference(streamNext++, 0));
    ++streamsNumbered;
}

// The numbers set aside and not used go into the table as free entries.
void PdfWriter::State::releaseStreamNumbers()
{
    PdfVecObjects* objects = document->GetObjects();
    while (streamNext < streamEnd)
        objects->AddFreeObject(PdfReference(streamNext++, 0));
}

void PdfWriter::State::writePicture(PdfImage& image, const CodedPicture& coded)
{
    PdfDictionary& dict = image.GetObject()->GetDictionary();
    PdfDictionary parameters;
    if (coded.coding == CodedPicture::Coding::Group4) {
        image.SetImageColorSpace(ePdfColorSpace_DeviceGray);
        dict.AddKey(PdfName("Filter"), PdfName("CCITTFaxDecode"));
        parameters.AddKey(PdfName("K"), PdfVariant(pdf_int64(-1)));
        parameters.AddKey(PdfName("Columns"), PdfVariant(pdf_int64(coded.width)));
        parameters.AddKey(PdfName("Rows"), PdfVariant(pdf_int64(coded.height)));
        dict.AddKey(PdfName("DecodeParms"), parameters);
        if (coded.whiteIsCodedBlack) {
            PdfArray decode;
            decode.push_back(PdfVariant(pdf_int64(1)));
            decode.push_back(PdfVariant(pdf_int64(0)));
            dict.AddKey(PdfName("Decode"), decode);
        }
    } else {
        image.SetImageColorSpace(coded.components == 1 ? ePdfColorSpace_DeviceGray : ePdfColorSpace_DeviceRGB);
        dict.AddKey(PdfName("Filter"), PdfName("DCTDecode"));
        if (coded.components == 3 && !coded.ycc) {
            parameters.AddKey(PdfName("ColorTransform"), PdfVariant(pdf_int64(0)));
            dict.AddKey(PdfName("DecodeParms"), parameters);
        }
    }
    PdfMemoryInputStream in(coded.data.constData(), pdf_long(coded.data.size()));
    image.SetImageDataRaw(unsigned(coded.width), unsigned(coded.height), coded.coding == CodedPicture::Coding::Group4 ? 1 : 8,
                          &in);
}

void PdfWriter::State::writePicture(PdfImage& image, const QImage& pixels)
{
    const QImage bits = blackBits(pixels);
    if (!bits.isNull()) {
        // Coded by our own group 4 coder: without loss, and a fraction of what Flate makes of it.
        const std::vector<uint8_t> coded =
            imaging::detail::encodeGroup4(bits.constBits(), size_t(bits.bytesPerLine()), uint32_t(bits.width()),
                                      uint32_t(bits.height()));
        CodedPicture picture;
        picture.width = bits.width();
        picture.height = bits.height();
        picture.data = QByteArray(reinterpret_cast<const char*>(coded.data()), qsizetype(coded.size()));
        writePicture(image, picture);
        return;
    }
    const bool grey = pixels.format() == QImage::Format_Grayscale8
                      || ((pixels.format() == QImage::Format_Indexed8 || pixels.format() == QImage::Format_Mono
                           || pixels.format() == QImage::Format_MonoLSB)
                          && pixels.allGray());
    const QImage rows = pixels.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    image.SetImageColorSpace(grey ? ePdfColorSpace_DeviceGray : ePdfColorSpace_DeviceRGB);
    RowStream in(rows, size_t(rows.width()) * (grey ? 1 : 3));
    TVecFilters filters;
    filters.push_back(ePdfFilter_FlateDecode);
    image.SetImageData(unsigned(rows.width()), unsigned(rows.height()), 8, &in, filters);
}

void PdfWriter::State::writeText(PdfPainter& painter, const imaging::PageText& text, QSize picture, double dpiX,
                                 double dpiY, double pageHeight)
{
    PdfFont* f = textFont();
    painter.SetTextRenderingMode(ePdfTextRenderingMode_Invisible);
    const double sx = text.pageSize.width() > 0 ? double(picture.width()) / text.pageSize.width() : 1.0;
    const double sy = text.pageSize.height() > 0 ? double(picture.height()) / text.pageSize.height() : 1.0;
    const double xPt = 72.0 / dpiX * sx, yPt = 72.0 / dpiY * sy;
    for (const imaging::TextBlock& block : text.blocks)
        for (const imaging::TextParagraph& paragraph : block.paragraphs)
            for (const imaging::TextLine& line : paragraph.lines)
                for (const imaging::TextWord& word : line.words) {
                    if (word.text.isEmpty() || word.box.isEmpty())
                        continue;
                    // The words of a line share its height, so that they stand on one baseline: PDF
                    // readers join words into lines by their baselines, and a word's own box (with
                    // or without a descender) would set its neighbours apart. The font's ascent and
                    // descent then cover the line, and a selection covers the word as printed.
                    const QRect& band = !line.box.isEmpty() && line.box.top() <= word.box.bottom()
                                                && line.box.bottom() >= word.box.top()
                                            ? line.box
                                            : word.box;
                    const double height = (band.height()) * yPt;
                    const double size = height / (ascent - descent);
                    const double baseline = pageHeight - (band.bottom() + 1) * yPt - descent * size;
                    const double left = word.box.left() * xPt;
                    const double width = word.box.width() * xPt;
                    const PdfString s = utf8(word.text);
                    f->SetFontSize(float(size));
                    f->SetFontScale(100);
                    const double natural = f->GetFontMetrics()->StringWidth(s);
                    if (natural <= 0)
                        continue;
                    f->SetFontScale(float(100 * width / natural));
                    painter.SetFont(f);
                    painter.DrawText(left, baseline, s);
                }
}

PdfWriter::PdfWriter(const QString& path, const QString& title) : state_(std::make_unique<State>(path))
{
    try {
        state_->document = std::make_unique<PdfStreamedDocument>(&state_->device, ePdfVersion_1_4);
        PdfInfo* info = state_->document->GetInfo();
        info->SetTitle(utf8(title));
        info->SetCreator(PdfString("Folianta"));
    } catch (const PdfError&) {
        state_->failLibrary();
    }
    state_->checkSink();
}

PdfWriter::~PdfWriter() = default;

int PdfWriter::pageCount() const
{
    return state_->pages;
}

double PdfWriter::points(int pixels, double dpi)
{
    return pixels * 72.0 / plausibleDpi(dpi);
}

void PdfWriter::addPage(const Page& page)
{
    State& s = *state_;
    const auto* coded = std::get_if<CodedPicture>(&page.picture);
    const auto* pixels = std::get_if<QImage>(&page.picture);
    const QSize size = coded ? QSize(coded->width, coded->height) : pixels->size();
    if (size.isEmpty() || (coded && coded->data.isEmpty()))
        imaging::raise(imaging::status::InvalidPageType);
    const double dpiX = plausibleDpi(page.dpiX), dpiY = plausibleDpi(page.dpiY);
    const double width = points(size.width(), dpiX), height = points(size.height(), dpiY);
    try {
        // The picture's stream is complete before the page's content stream opens: a streamed
        // document writes one stream at a time.
        s.numberNextStream();
        PdfImage image(s.document.get());
        if (coded)
            s.writePicture(image, *coded);
        else
            s.writePicture(image, *pixels);
        PoDoFo::PdfPage pdfPage(PdfRect(0, 0, width, height), s.document.get());
        s.numberNextStream();
        // Made now, not when the painter first asks for it, so that it takes the number.
        pdfPage.GetContentsForAppending();
        const bool withText = page.text && !page.text->isEmpty();
        {
            // A page of a picture alone says a few dozen bytes: compressing them costs a coder's
            // tables set up and freed, for every page, more than what it spares. PoDoFo takes the
            // filter of a page's content from a setting of the process, set here while the page
            // is painted.
            std::lock_guard<std::mutex> lock(contentFilterMutex());
            PdfStream::eDefaultFilter = withText ? ePdfFilter_FlateDecode : ePdfFilter_None;
            PdfPainter painter;
            painter.SetPage(&pdfPage);
            painter.DrawImage(0, 0, &image, width / size.width(), height / size.height());
            if (withText)
                s.writeText(painter, *page.text, size, dpiX, dpiY, height);
            painter.FinishPage();
            PdfStream::eDefaultFilter = ePdfFilter_FlateDecode;
        }
        s.pageObjects.push_back(pdfPage.GetObject());
    } catch (const PdfError&) {
        s.failLibrary();
    } catch (const std::bad_alloc&) {
        imaging::raise(imaging::status::OutOfMemory);
    }
    s.checkSink();
    ++s.pages;
}

void PdfWriter::finish()
{
    State& s = *state_;
    try {
        // Closing writes the font's streams with the filter of the process (see addPage).
        std::lock_guard<std::mutex> lock(contentFilterMutex());
        s.releaseStreamNumbers();
        if (!s.pageObjects.empty())
            s.document->GetPagesTree()->InsertPages(ePdfPageInsertionPoint_InsertBeforeFirstPage, s.pageObjects);
        s.document->Close();
    } catch (const PdfError&) {
        s.failLibrary();
    }
    s.checkSink(true);
    s.file.commit();
}

} // namespace pdf
