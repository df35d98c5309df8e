// Reading and writing the record laid out in PageTextRecord.h.
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/TiffBook.h"

#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <zlib.h>

namespace imaging {

namespace {

constexpr char kMagic[4] = {'F', 'T', 'X', 'T'};
constexpr uint16_t kMajor = 1;
constexpr uint16_t kMinor = 0;
constexpr size_t kHeader = 16;
constexpr uint32_t kMaxDpi = 1u << 20;
constexpr uint32_t kMaxLanguages = 64;
constexpr uint32_t kMaxLanguageBytes = 64;
// The fewest body bytes an element can take, so that a count is checked against what is left
// before anything is reserved for it: a box is four numbers of at least a byte each and a count,
// a word four numbers, its confidence and at least a character of its text.
constexpr size_t kLeastContainer = 5;
constexpr size_t kLeastWord = 6;

uint32_t checksum(const char* data, size_t size)
{
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data), uInt(size)));
}

int64_t bounded(int64_t v)
{
    return std::clamp<int64_t>(v, -kMaxTextCoordinate, kMaxTextCoordinate);
}

bool withinBound(int64_t v)
{
    return v >= -kMaxTextCoordinate && v <= kMaxTextCoordinate;
}

// A box whose corners and far edges all lie within the bound.
QRect boundedBox(const QRect& r)
{
    const int64_t left = bounded(r.left()), top = bounded(r.top());
    const int64_t right = bounded(left + std::max(0, r.width())), bottom = bounded(top + std::max(0, r.height()));
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

// Blanks have no place inside a stored word: search and export join words with them.
QString storedWord(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace() && c != QChar(0))
            out += c;
    return out;
}

class Writer {
public:
    void var(uint32_t v)
    {
        while (v >= 0x80) {
            out.append(char(uint8_t(v | 0x80)));
            v >>= 7;
        }
        out.append(char(uint8_t(v)));
    }
    void svar(int64_t v) { var(uint32_t((uint64_t(v) << 1) ^ uint64_t(v >> 63))); }
    void byte(uint8_t v) { out.append(char(v)); }
    void str(const QByteArray& utf8)
    {
        var(uint32_t(utf8.size()));
        out.append(utf8);
    }
    // x and y from origin; the box is bounded already.
    void box(const QRect& r, QPoint origin)
    {
        svar(int64_t(r.left()) - origin.x());
        svar(int64_t(r.top()) - origin.y());
        var(uint32_t(r.width()));
        var(uint32_t(r.height()));
    }
    QByteArray out;
};

// Every read checks what is left, so a damaged body ends in failed(), never outside the bytes.
class Reader {
public:
    Reader(const char* p, size_t n) : p_(p), left_(n) {}
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    size_t left() const { return left_; }
    uint32_t var()
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (failed_ || left_ == 0)
                break;
            const uint8_t b = uint8_t(*p_++);
            --left_;
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (v > UINT32_MAX)
                    break;
                return uint32_t(v);
            }
        }
        failed_ = true;
        return 0;
    }
    int64_t svar()
    {
        const uint32_t v = var();
        return int64_t(v >> 1) ^ -int64_t(v & 1);
    }
    uint8_t byte()
    {
        if (failed_ || left_ == 0) {
            failed_ = true;
            return 0;
        }
        --left_;
        return uint8_t(*p_++);
    }
    // Valid UTF-8 without NUL of at most most bytes.
    QString str(uint32_t most)
    {
        const uint32_t n = var();
        if (failed_ || n > left_ || n > most || std::memchr(p_, 0, n)) {
            failed_ = true;
            return {};
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = utf8.decode(QByteArrayView(p_, n));
        failed_ = utf8.hasError();
        p_ += n;
        left_ -= n;
        return s;
    }
    // A count of elements that take at least `least` bytes each.
    uint32_t count(size_t least)
    {
        const uint32_t n = var();
        if (n > left_ / least)
            failed_ = true;
        return failed_ ? 0 : n;
    }
    QRect box(QPoint origin)
    {
        const int64_t left = int64_t(origin.x()) + svar(), top = int64_t(origin.y()) + svar();
        const int64_t width = var(), height = var();
        if (!withinBound(left) || !withinBound(top) || !withinBound(left + width) || !withinBound(top + height))
            failed_ = true;
        return failed_ ? QRect() : QRect(int(left), int(top), int(width), int(height));
    }

private:
    const char* p_;
    size_t left_;
    bool failed_ = false;
};

uint8_t confidenceByte(float c)
{
    if (!(c > 0)) // NaN as well
        return 0;
    return uint8_t(std::lround(std::min(c, 1.0f) * 255));
}

// The width a word of this many characters is expected to have, from its paragraph's mean
// width of a character (in sixteenths of a pixel): the stored width is only the difference.
int64_t expectedWidth(qsizetype characters, uint32_t perCharacter)
{
    return std::min<int64_t>((int64_t(characters) * perCharacter + 8) >> 4, 2 * int64_t(kMaxTextCoordinate));
}

uint32_t meanCharacterWidth(const TextParagraph& paragraph)
{
    int64_t width = 0, characters = 0;
    for (const TextLine& line : paragraph.lines)
        for (const TextWord& word : line.words) {
            const QRect box = boundedBox(word.box);
            width += box.width();
            characters += storedWord(word.text).size();
        }
    return characters ? uint32_t(std::min<int64_t>((16 * width + characters / 2) / characters, kMaxTextCoordinate)) : 0;
}

int64_t bottomOf(const QRect& r)
{
    return int64_t(r.top()) + r.height();
}

// The body, and where its parts begin that deflate best each in blocks of their own.
struct Body {
    QByteArray bytes;
    std::vector<qsizetype> parts;
};

Body encodeBody(const PageText& text)
{
    Writer w;
    w.var(uint32_t(std::clamp<int64_t>(text.pageSize.width(), 0, kMaxTextCoordinate)));
    w.var(uint32_t(std::clamp<int64_t>(text.pageSize.height(), 0, kMaxTextCoordinate)));
    w.var(uint32_t(std::clamp<int64_t>(text.dpiX, 0, kMaxDpi)));
    w.var(uint32_t(std::clamp<int64_t>(text.dpiY, 0, kMaxDpi)));
    std::vector<QByteArray> languages;
    for (const QString& l : text.languages) {
        const QByteArray utf8 = storedWord(l).toUtf8();
        if (!utf8.isEmpty() && uint32_t(utf8.size()) <= kMaxLanguageBytes && languages.size() < kMaxLanguages)
            languages.push_back(utf8);
    }
    w.var(uint32_t(languages.size()));
    for (const QByteArray& l : languages)
        w.str(l);

    // The structure first, then the words' text, then their fields, each field of every word in
    // a run of its own, so that deflate finds like beside like.
    Writer dx, dy, width, bottom, confidence;
    QByteArray words;
    w.var(uint32_t(text.blocks.size()));
    for (const TextBlock& block : text.blocks) {
        const QRect blockBox = boundedBox(block.box);
        w.box(blockBox, QPoint(0, 0));
        w.var(uint32_t(block.paragraphs.size()));
        int64_t paragraphTop = blockBox.top();
        for (const TextParagraph& paragraph : block.paragraphs) {
            const QRect paragraphBox = boundedBox(paragraph.box);
            const uint32_t perCharacter = meanCharacterWidth(paragraph);
            w.box(paragraphBox, QPoint(blockBox.left(), int(paragraphTop)));
            w.var(perCharacter);
            w.var(uint32_t(paragraph.lines.size()));
            paragraphTop = bottomOf(paragraphBox);
            int64_t lineTop = paragraphBox.top();
            for (const TextLine& line : paragraph.lines) {
                const QRect lineBox = boundedBox(line.box);
                w.box(lineBox, QPoint(paragraphBox.left(), int(lineTop)));
                lineTop = bottomOf(lineBox);
                uint32_t stored = 0;
                int64_t x = lineBox.left();
                for (const TextWord& word : line.words) {
                    const QString wordText = storedWord(word.text);
                    if (wordText.isEmpty())
                        continue;
                    const QRect box = boundedBox(word.box);
                    dx.svar(box.left() - x);
                    dy.svar(int64_t(box.top()) - lineBox.top());
                    width.svar(box.width() - expectedWidth(wordText.size(), perCharacter));
                    bottom.svar(bottomOf(lineBox) - bottomOf(box));
                    confidence.byte(confidenceByte(word.confidence));
                    if (!words.isEmpty())
                        words += ' ';
                    words += wordText.toUtf8();
                    x = int64_t(box.left()) + box.width();
                    ++stored;
                }
                w.var(stored);
            }
        }
    }
    // Text, numbers of each kind and confidences each deflate best with codes of their own: a
    // third less than with the codes shared.
    Body body;
    body.parts.push_back(w.out.size());
    w.str(words);
    for (const Writer* column : {&dx, &dy, &width, &bottom, &confidence}) {
        body.parts.push_back(w.out.size());
        w.out += column->out;
    }
    body.bytes = std::move(w.out);
    return body;
}

std::optional<PageText> decodeBody(Reader& r)
{
    PageText text;
    const uint32_t width = r.var(), height = r.var(), dpiX = r.var(), dpiY = r.var();
    if (width > uint32_t(kMaxTextCoordinate) || height > uint32_t(kMaxTextCoordinate) || dpiX > kMaxDpi || dpiY > kMaxDpi)
        return std::nullopt;
    text.pageSize = QSize(int(width), int(height));
    text.dpiX = int(dpiX);
    text.dpiY = int(dpiY);
    const uint32_t languages = r.var();
    if (languages > kMaxLanguages)
        return std::nullopt;
    for (uint32_t i = 0; i < languages && !r.failed(); ++i) {
        text.languages << r.str(kMaxLanguageBytes);
        if (text.languages.back().isEmpty())
            r.fail();
    }

    // The structure, with room for the words each line claims: all of them must still fit in
    // what follows, so that a forged count is found before anything is reserved for it.
    struct Line {
        TextLine* line;
        uint32_t perCharacter;
    };
    std::vector<Line> lines;
    size_t total = 0;
    const uint32_t blocks = r.count(kLeastContainer);
    text.blocks.reserve(blocks);
    for (uint32_t b = 0; b < blocks && !r.failed(); ++b) {
        TextBlock& block = text.blocks.emplace_back();
        block.box = r.box(QPoint(0, 0));
        const uint32_t paragraphs = r.count(kLeastContainer);
        block.paragraphs.reserve(paragraphs);
        int64_t paragraphTop = block.box.top();
        for (uint32_t p = 0; p < paragraphs && !r.failed(); ++p) {
            TextParagraph& paragraph = block.paragraphs.emplace_back();
            paragraph.box = r.box(QPoint(block.box.left(), int(paragraphTop)));
            paragraphTop = bottomOf(paragraph.box);
            const uint32_t perCharacter = r.var();
            const uint32_t count = r.count(kLeastContainer);
            paragraph.lines.resize(count);
            int64_t lineTop = paragraph.box.top();
            for (uint32_t l = 0; l < count && !r.failed(); ++l) {
                TextLine& line = paragraph.lines[l];
                line.box = r.box(QPoint(paragraph.box.left(), int(lineTop)));
                lineTop = bottomOf(line.box);
                const uint32_t words = r.var();
                total += words;
                if (total > r.left() / kLeastWord)
                    return std::nullopt;
                line.words.resize(words);
                lines.push_back({&line, perCharacter});
            }
        }
    }
    // The words' text: separated by one blank, none empty, no other white space in them.
    const QString words = r.str(UINT32_MAX);
    if (r.failed() || (total == 0 && !words.isEmpty()))
        return std::nullopt;
    qsizetype at = 0;
    size_t done = 0;
    for (const Line& line : lines) {
        for (TextWord& word : line.line->words) {
            qsizetype end = at;
            while (end < words.size() && !words[end].isSpace())
                ++end;
            const bool last = ++done == total;
            if (end == at || (last ? end != words.size() : end == words.size() || words[end] != u' '))
                return std::nullopt;
            word.text = words.mid(at, end - at);
            at = end + 1;
        }
    }

    // The fields of the words, run by run, checked once they are all known.
    struct Fields {
        int64_t dx, dy, width, bottom;
    };
    std::vector<Fields> fields(total);
    for (Fields& f : fields)
        f.dx = r.svar();
    for (Fields& f : fields)
        f.dy = r.svar();
    for (Fields& f : fields)
        f.width = r.svar();
    for (Fields& f : fields)
        f.bottom = r.svar();
    size_t i = 0;
    for (const Line& line : lines) {
        const QRect lineBox = line.line->box;
        int64_t x = lineBox.left();
        for (TextWord& word : line.line->words) {
            const Fields& f = fields[i++];
            const int64_t left = x + f.dx, top = lineBox.top() + f.dy, bottom = bottomOf(lineBox) - f.bottom;
            const int64_t w = expectedWidth(word.text.size(), line.perCharacter) + f.width;
            if (w < 0 || bottom < top || !withinBound(left) || !withinBound(top) || !withinBound(left + w)
                || !withinBound(bottom))
                return std::nullopt;
            word.box = QRect(int(left), int(top), int(w), int(bottom - top));
            word.confidence = float(r.byte()) / 255.0f;
            x = left + w;
        }
    }
    if (r.failed())
        return std::nullopt;
    return text;
}

// One zlib stream, each part of the body in deflate blocks of its own.
std::optional<QByteArray> deflated(const Body& body)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out(qsizetype(deflateBound(&z, uLong(body.bytes.size())) + 16 * body.parts.size() + 16), Qt::Uninitialized);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    qsizetype from = 0;
    bool ok = true;
    for (size_t i = 0; i <= body.parts.size() && ok; ++i) {
        const qsizetype to = i < body.parts.size() ? body.parts[i] : body.bytes.size();
        const bool last = i == body.parts.size();
        if (to == from && !last)
            continue; // an empty part (a page without words has no fields) needs no block
        // The words' text deflates best with matches; the structure and the runs of small numbers
        // with codes built for them, matches counting little, and the words' heights in their
        // lines with codes alone: some 3 % less than one strategy for all, on pages of print.
        // In the order encodeBody lays the parts out: structure, text, x, y, width, bottom,
        // confidence.
        static constexpr int kStrategies[] = {Z_FILTERED, Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY,
                                              Z_FILTERED, Z_FILTERED,         Z_FILTERED};
        const int best = kStrategies[std::min(i, std::size(kStrategies) - 1)];
        if (deflateParams(&z, Z_BEST_COMPRESSION, best) != Z_OK) {
            ok = false;
            break;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.bytes.constData() + from));
        z.avail_in = uInt(to - from);
        const int result = deflate(&z, last ? Z_FINISH : Z_BLOCK);
        ok = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
        from = to;
    }
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    if (!ok)
        return std::nullopt;
    return out;
}

// The body inflated into exactly size bytes; nullopt when the stream is damaged, holds more or
// less than that, or is followed by anything.
std::optional<QByteArray> inflated(const char* data, size_t n, uint32_t size)
{
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(size);
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
    inflateEnd(&z);
    if (!whole)
        return std::nullopt;
    return out;
}

void putU16(QByteArray& b, uint16_t v)
{
    b.append(char(uint8_t(v)));
    b.append(char(uint8_t(v >> 8)));
}

void putU32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(uint8_t(v >> (8 * i))));
}

uint32_t getU32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16
           | uint32_t(uint8_t(p[3])) << 24;
}

} // namespace

QByteArray encodePageText(const PageText& text)
{
    const Body body = encodeBody(text);
    const auto packed = deflated(body);
    if (!packed)
        return {}; // only when zlib lacks memory; no record is no text, never a damaged one
    QByteArray record(kMagic, 4);
    putU16(record, kMajor);
    putU16(record, kMinor);
    putU32(record, uint32_t(body.bytes.size()));
    putU32(record, checksum(packed->constData(), size_t(packed->size())));
    record.append(*packed);
    return record;
}

std::optional<PageText> decodePageText(const QByteArray& record)
{
    if (size_t(record.size()) < kHeader || std::memcmp(record.constData(), kMagic, 4) != 0)
        return std::nullopt;
    const char* p = record.constData();
    const uint16_t major = uint16_t(uint8_t(p[4]) | uint8_t(p[5]) << 8);
    const uint16_t minor = uint16_t(uint8_t(p[6]) | uint8_t(p[7]) << 8);
    const uint32_t size = getU32(p + 8);
    const char* packed = p + kHeader;
    const size_t packedSize = size_t(record.size()) - kHeader;
    if (major != kMajor || size > kMaxPageTextBody || checksum(packed, packedSize) != getU32(p + 12))
        return std::nullopt;
    const auto body = inflated(packed, packedSize, size);
    if (!body)
        return std::nullopt;
    Reader r(body->constData(), size_t(body->size()));
    auto text = decodeBody(r);
    // A later minor's additions follow the words' text; in a record of this minor, bytes there mean
    // it is not one this program wrote.
    if (text && minor <= kMinor && r.left() != 0)
        return std::nullopt;
    return text;
}

std::optional<QByteArray> pageTextRecord(const BookFile& book, int32_t page)
{
    const auto* tiff = dynamic_cast<const detail::TiffBookFile*>(&book);
    if (!tiff)
        return std::nullopt;
    uint32_t count = 0;
    const void* data = nullptr;
    if (!TIFFGetField(tiff->select(page), kPageTextTag, &count, &data) || !data)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(data), qsizetype(count));
}

} // namespace imaging
