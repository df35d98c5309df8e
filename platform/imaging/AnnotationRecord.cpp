// Reading and writing the record laid out in AnnotationRecord.h.
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/TiffBook.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace imaging {

namespace {

// Header of kHeader bytes: these four, major, minor, entry count and the checksum of the body.
constexpr char kMagic[4] = {'F', 'A', 'N', 'N'};
constexpr uint16_t kMajor = 1;
constexpr uint16_t kMinor = 0;
constexpr size_t kHeader = 16;
// Far beyond any real page, small enough that a forged count cannot make us allocate without end.
constexpr uint32_t kMaxEntries = 1'000'000;

// A table-driven checksum over the body only; the table is built once, on first use.
uint32_t crc32(const char* data, size_t size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ uint8_t(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Numbers are written least significant byte first; blobs and strings carry a 32-bit length before
// their bytes.
class Writer {
public:
    void u16(uint16_t v) { number(v, 2); }
    void u32(uint32_t v) { number(v, 4); }
    // Negative values go out as their two's-complement bits and come back through Reader::i32.
    void i32(int32_t v) { u32(uint32_t(v)); }
    void blob(const QByteArray& b)
    {
        u32(uint32_t(b.size()));
        out.append(b);
    }
    void str(const QString& s) { blob(s.toUtf8()); }
    void bytes(const char* p, size_t n) { out.append(p, qsizetype(n)); }
    QByteArray out;

private:
    void number(uint32_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            out.append(char(uint8_t(v >> (8 * i))));
    }
};

// Every read checks what is left, so a damaged record ends in failed(), never outside the bytes.
class Reader {
public:
    Reader(const char* p, size_t n) : p_(p), left_(n) {}
    bool failed() const { return failed_; }
    size_t left() const { return left_; }
    uint16_t u16() { return uint16_t(take(2)); }
    uint32_t u32() { return uint32_t(take(4)); }
    int32_t i32() { return int32_t(u32()); }
    QByteArray blob()
    {
        const uint32_t n = u32();
        // The length is checked against what is left before copying, so a forged length fails
        // instead of reading past the record.
        if (failed_ || n > left_) {
            failed_ = true;
            return {};
        }
        QByteArray b(p_, qsizetype(n));
        skip(n);
        return b;
    }
    QString str() { return QString::fromUtf8(blob()); }
    void skip(size_t n)
    {
        // Skipping past the end marks the reader failed and stops at the end.
        if (n > left_) {
            failed_ = true;
            n = left_;
        }
        p_ += n;
        left_ -= n;
    }
    const char* at() const { return p_; }

private:
    uint64_t take(int n)
    {
        if (failed_ || size_t(n) > left_) {
            failed_ = true;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(uint8_t(p_[i])) << (8 * i);
        skip(size_t(n));
        return v;
    }
    const char* p_;
    size_t left_;
    bool failed_ = false;
};

bool withinBound(int64_t v)
{
    return v >= -kMaxAnnotationCoordinate && v <= kMaxAnnotationCoordinate;
}

int32_t bounded(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, -kMaxAnnotationCoordinate, kMaxAnnotationCoordinate));
}

QByteArray encodeBody(const Annotation& a)
{
    Writer w;
    // Whatever a change left in memory, what is stored can be read again.
    const int32_t left = bounded(a.bounds.left()), top = bounded(a.bounds.top());
    w.i32(left);
    w.i32(top);
    w.i32(bounded(int64_t(a.bounds.left()) + a.bounds.width()) - left);
    w.i32(bounded(int64_t(a.bounds.top()) + a.bounds.height()) - top);
    w.u32(a.colour.rgba());
    w.u32(a.background.rgba());
    // Fitted to 16 bits: a line width above 65535 is stored as 65535; turns keep only their low
    // two bits.
    w.u16(uint16_t(std::clamp(a.lineWidth, 0, 0xFFFF)));
    w.u16(uint16_t(a.quarterTurns & 3));
    // Each point takes 8 bytes, which decodeBody relies on to reject impossible counts.
    w.u32(uint32_t(a.points.size()));
    for (const QPoint& p : a.points) {
        w.i32(bounded(p.x()));
        w.i32(bounded(p.y()));
    }
    w.str(a.font);
    w.str(a.text);
    // Only a linked picture needs its source: anyone reading the book would see where an
    // embedded one's file lay.
    w.str(a.kind == AnnotationKind::LinkedPicture ? a.picturePath : QString());
    w.blob(a.kind == AnnotationKind::EmbeddedPicture ? a.picture : QByteArray());
    return w.out;
}

// The reader is a copy limited to this entry's length, so a body cannot read into the next entry;
// bytes after the fields it knows are ignored.
std::optional<Annotation> decodeBody(uint16_t kind, Reader r)
{
    if (kind < uint16_t(AnnotationKind::FreeHand) || kind > uint16_t(AnnotationKind::LinkedPicture))
        return std::nullopt;
    Annotation a;
    a.kind = AnnotationKind(kind);
    const int32_t left = r.i32(), top = r.i32(), width = r.i32(), height = r.i32();
    // Mirrors encodeBody: negative sizes or any edge beyond the bound mean a damaged record.
    if (width < 0 || height < 0 || !withinBound(left) || !withinBound(top) || !withinBound(int64_t(left) + width)
        || !withinBound(int64_t(top) + height))
        return std::nullopt;
    a.bounds = QRect(left, top, width, height);
    a.colour = QColor::fromRgba(r.u32());
    a.background = QColor::fromRgba(r.u32());
    a.lineWidth = r.u16();
    a.quarterTurns = r.u16() & 3;
    const uint32_t points = r.u32();
    // Rejected before reserving, so a forged count cannot allocate more than the bytes could hold.
    if (r.failed() || points > r.left() / 8)
        return std::nullopt;
    a.points.reserve(qsizetype(points));
    for (uint32_t i = 0; i < points; ++i) {
        const int32_t x = r.i32(), y = r.i32();
        if (!withinBound(x) || !withinBound(y))
            return std::nullopt;
        a.points << QPoint(x, y);
    }
    a.font = r.str();
    a.text = r.str();
    a.picturePath = r.str();
    if (a.kind != AnnotationKind::LinkedPicture)
        a.picturePath.clear(); // earlier records kept an embedded picture's source too
    a.picture = r.blob();
    if (r.failed())
        return std::nullopt;
    return a;
}

} // namespace

// Each entry is its kind, its body's length and the body; the body is built first so the header
// can carry its checksum.
QByteArray encodeAnnotations(const Annotations& list)
{
    Writer body;
    for (const Annotation& a : list) {
        const QByteArray b = encodeBody(a);
        body.u16(uint16_t(a.kind));
        body.u32(uint32_t(b.size()));
        body.out.append(b);
    }
    Writer w;
    w.bytes(kMagic, 4);
    w.u16(kMajor);
    w.u16(kMinor);
    w.u32(uint32_t(list.size()));
    w.u32(crc32(body.out.constData(), size_t(body.out.size())));
    w.out.append(body.out);
    return w.out;
}

std::optional<Annotations> decodeAnnotations(const QByteArray& record)
{
    // Anything shorter than the header, or without the magic bytes, is not a record.
    if (size_t(record.size()) < kHeader || std::memcmp(record.constData(), kMagic, 4) != 0)
        return std::nullopt;
    Reader head(record.constData() + 4, kHeader - 4);
    const uint16_t major = head.u16();
    head.u16(); // minor: newer minors only append to entry bodies
    const uint32_t count = head.u32();
    const uint32_t crc = head.u32();
    const char* body = record.constData() + kHeader;
    const size_t bodySize = size_t(record.size()) - kHeader;
    // An unknown major, too many entries or a checksum mismatch rejects the whole record.
    if (major != kMajor || count > kMaxEntries || crc32(body, bodySize) != crc)
        return std::nullopt;
    Reader r(body, bodySize);
    Annotations list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t kind = r.u16();
        const uint32_t length = r.u32();
        // A single bad entry gives nullopt for the whole record, never a partial list.
        if (r.failed() || length > r.left())
            return std::nullopt;
        auto a = decodeBody(kind, Reader(r.at(), length));
        if (!a)
            return std::nullopt;
        list.push_back(std::move(*a));
        // The outer reader moves by the stated length, whatever the body's reader consumed.
        r.skip(length);
    }
    if (r.left() != 0)
        return std::nullopt; // more bytes than entries: not a record this program wrote
    return list;
}

std::optional<QByteArray> annotationRecord(const BookFile& book, int32_t page)
{
    // Only TIFF books carry the record; any other book, or a page without the tag, gives nullopt.
    const auto* tiff = dynamic_cast<const detail::TiffBookFile*>(&book);
    if (!tiff)
        return std::nullopt;
    TIFF* tif = tiff->select(page);
    uint32_t count = 0;
    const void* data = nullptr;
    if (!TIFFGetField(tif, kAnnotationTag, &count, &data) || !data)
        return std::nullopt;
    // The tag's bytes are copied into the array that is returned.
    return QByteArray(static_cast<const char*>(data), qsizetype(count));
}

} // namespace imaging
