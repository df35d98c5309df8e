#pragma once
// Encoding one page of a book that is being written: a page moved byte for byte where it can be,
// copied strip for strip by libtiff where its directory cannot be moved, or decoded and encoded
// again; turned or inverted on the way when asked; with the private records it carries beside its
// pixels. The book operations (PageWriter.cpp) decide which pages a write holds; the pipeline
// (PagesAhead.h) encodes pages ahead of the writer through preparePage.
#include "platform/imaging/AnnotationRecord.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/PageTextRecord.h"
#include "platform/imaging/PageWriter.h"
#include "platform/imaging/TiffAssembler.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace imaging::detail {

// One page of the file being written: a page of an open book, copied (raw where it can be),
// or new content.
class TiffBookFile;

struct OutPage {
    const BookFile* book = nullptr;
    int32_t page = 0;
    std::optional<int16_t> compression; // asked for a copied page
    std::optional<int32_t> options;
    const PageContent* content = nullptr;
    std::optional<PageInfo> replaced;     // the page that content takes the place of
    const EncodedPage* encoded = nullptr; // a page encoded before the write, moved in as it is
};

// The private tags a page carries beside its pixels. libtiff does not know them, so a page that
// goes through libtiff gets them back here, and a page moved byte for byte keeps its own. A page's
// new content gives its own record of a tag (an empty record stores none) or, with nullopt, leaves
// the one the page has stored. Each tag is a member of PageContent and a reader of the stored
// record; a further tag is one more entry.
struct CarriedTag {
    uint16_t tag;
    std::optional<QByteArray> PageContent::*given;
    std::optional<QByteArray> (*stored)(const BookFile& book, int32_t page);
};
inline constexpr CarriedTag kCarriedTags[] = {
    {uint16_t(kAnnotationTag), &PageContent::annotations, &annotationRecord},
    {uint16_t(kPageTextTag), &PageContent::pageText, &pageTextRecord},
};
// One page's records of the carried tags, in the order of kCarriedTags.
using CarriedRecords = std::array<std::optional<QByteArray>, std::size(kCarriedTags)>;

// A page's new content as worked out ahead of its write: nullopt keeps the page as it is; encoded,
// when not empty, is the new page as a one-page TIFF (the content then holds no pixels).
struct PreparedPage {
    std::optional<PageContent> content;
    QByteArray encoded;
};

// Decodes what content asks of page `page` of reader (a turn, an inversion) and encodes what has
// pixels then. On any thread, with a reader that no other thread uses.
PreparedPage preparePage(const BookFile& reader, int32_t page, std::optional<PageContent> content);

// Appends page `page` as page `index` (0-based) of a book of `total` pages; buffer is room for
// raw strips, kept from page to page.
void emitPage(TiffAssembler& out, const OutPage& page, size_t index, size_t total, std::vector<uint8_t>& buffer);
// Appends a new directory for page `page` of book, its records as content gives them (null: as
// stored), to out adding to the book's own file with its strips kept in place. False when the
// page's directory cannot be moved so.
bool emitRecordsOnly(TiffAssembler& out, const TiffBookFile& book, int32_t page, const PageContent* content,
                     size_t index, size_t total);
// The same for a page whose content was prepared ahead (page.book's page page.page).
void emitPrepared(TiffAssembler& out, const OutPage& page, PreparedPage prepared, size_t index, size_t total,
                  std::vector<uint8_t>& buffer);
// Writes page as the one page of a bitmap.
void writeBmpPage(AtomicFile& file, const OutPage& page);

// Runs write; a page that cannot be written as asked becomes a PageError naming it, while
// failures of the file being written (a full disk, ...) stay what they are.
void forPage(const OutPage& page, const std::function<void()>& write);

} // namespace imaging::detail
