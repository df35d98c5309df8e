// The recognised text stored with each page through every page operation: it moves with a moved
// page, comes along with pages from another book, turns with a turned page, is cut with a trimmed
// one, stays through inversions and new compressions, and goes when the page's pixels are
// replaced. A record this program cannot read is never changed and never dropped by a move.
#include "platform/imaging/BookFile.h"
#include "platform/imaging/BoundPage.h"
#include "platform/imaging/PageTextGeometry.h"
#include "platform/imaging/PageTextRecord.h"
#include "tests/platform/imaging/TestBooks.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextPages.h"
#include "viewer/edit/PageTransforms.h"

#include <functional>
#include <gtest/gtest.h>

using namespace imaging;
using Records = std::vector<std::optional<QByteArray>>;

namespace {

// Every page in both books has this size. The text records are made for it, and turnPageText uses
// it as the size of the page before the turn.
const QSize kPage(400, 300);

// Builds one black-and-white group 4 page whose pixels are set by variant. Its text record is
// text, or there is none when text is std::nullopt.
PageContent page(int variant, std::optional<QByteArray> text)
{
    PageContent c = testbooks::content(pagetype::BlackWhite, compression::Group4, variant, kPage.width(), kPage.height());
    c.options = kGroup4Options;
    c.pageText = std::move(text);
    return c;
}

// Reads the text record of each page from 1 to pageCount. A page without a record gives
// std::nullopt, so the vector lines up with the page order that every case compares.
Records recordsOf(const QString& path)
{
    const auto book = BookFile::open(path);
    Records records;
    for (int32_t p = 1; p <= book->pageCount(); ++p)
        records.push_back(pageTextRecord(*book, p));
    return records;
}

// The record a page should carry after it is moved: decoded, changed by move, then encoded again.
// The decode result is dereferenced, so this is only used on records this program can read, never
// on foreign.
QByteArray moved(const QByteArray& record, const std::function<void(PageText&)>& move)
{
    PageText text = *decodePageText(record);
    move(text);
    return encodePageText(text);
}

// The page on view in a page model bound to the book, edited and stored in place.
void onView(const QString& book, int32_t number, const std::function<void(BoundPage&)>& edit)
{
    BoundPage view;
    view.bind(book);
    view.setShownPage(number);
    view.showPage();
    // The edit runs while the page is on view. Only saveImageAs afterwards writes the page and its
    // record back into the same file.
    edit(view);
    view.saveImageAs();
}

} // namespace

// The books are rebuilt before each case, so the changes made by one case never reach the next.
TEST(PageTextKept, EveryPageOperationKeepsMovesOrDropsTheText)
{
    testing_support::TempDir dir;
    const QString book = dir.file(QStringLiteral("buch.tif"));
    const QString other = dir.file(QStringLiteral("andere.tif"));
    // t1 and t2 belong to the book's first two pages, and o1 to the other book's first page. t2
    // has two paragraphs, so a turned or moved record with more than one block is compared as
    // well.
    const QByteArray t1 = encodePageText(testing_support::textPage({{{"Seite eins"}}}, kPage));
    const QByteArray t2 = encodePageText(testing_support::textPage({{{"zweite Seite"}, {"mit Absatz"}}}, kPage));
    const QByteArray o1 = encodePageText(testing_support::textPage({{{"fremdes Buch"}}}, kPage));
    QByteArray foreign = t1;
    foreign[4] = '\x07'; // a later major version
    // Lies inside the 400 x 300 page, so cropPageText cuts the text without emptying the page.
    const QRect area(90, 90, 130, 60);

    // turned(quarters) gives a move that turns a record's text by that many quarter turns of
    // kPage, ready to pass to moved.
    const auto turned = [](int quarters) {
        return [quarters](PageText& t) { turnPageText(t, kPage, quarters); };
    };
    // what names the case in SCOPED_TRACE, operation changes the files, and expected is the book's
    // records afterwards, page by page.
    const struct {
        const char* what;
        std::function<void()> operation;
        Records expected;
    } cases[] = {
        {"a page moved to the end", [&] { movePage(book, 1, 4); }, {t2, foreign, std::nullopt, t1}},
        {"a page deleted", [&] { deletePages(book, 2, 1); }, {t1, foreign, std::nullopt}},
        {"pages of another book inserted in group 4", [&] { insertPages(book, other, 1, 2, 2, compression::Group4,
                                                                        kGroup4Options); },
         {t1, o1, std::nullopt, t2, foreign, std::nullopt}},
        {"pages of another book appended", [&] { appendPages(book, other, 1, 2); },
         {t1, t2, foreign, std::nullopt, o1, std::nullopt}},
        {"a page replaced by one without text", [&] { replacePages(book, other, 2, 1, 1); },
         {std::nullopt, t2, foreign, std::nullopt}},
        {"a page scanned anew", [&] { placeEncodedPages(book, 2, 1, {encodePage(page(9, std::nullopt))}); },
         {t1, std::nullopt, foreign, std::nullopt}},
        {"every page stored in another compression",
         [&] { rewritePages(book, [](int32_t, const PageInfo&) { return PageStorage{compression::Lzw, 0}; }); },
         {t1, t2, foreign, std::nullopt}},
        {"every page inverted", [&] { changePages(book, viewer::invertEveryPage()); }, {t1, t2, foreign, std::nullopt}},
        {"every page turned right", [&] { changePages(book, viewer::turnEveryPage(1)); },
         {moved(t1, turned(1)), moved(t2, turned(1)), foreign, std::nullopt}},
        {"the page on view turned left", [&] { onView(book, 2, [](BoundPage& v) { v.turn(-1); }); },
         {t1, moved(t2, turned(-1)), foreign, std::nullopt}},
        {"the page on view turned twice and once back", [&] {
             // One quarter turn, then two more. undoLast takes back only the half turn, so one
             // quarter remains and only t1 is expected turned, by one.
             onView(book, 1, [](BoundPage& v) {
                 v.turn(1);
                 v.turn(2);
                 v.undoLast();
             });
         },
         {moved(t1, turned(1)), t2, foreign, std::nullopt}},
        {"the page on view inverted", [&] { onView(book, 1, [](BoundPage& v) { v.invertPage(); }); },
         {t1, t2, foreign, std::nullopt}},
        {"the page on view trimmed", [&] { onView(book, 1, [&](BoundPage& v) { v.cropPage(area); }); },
         {moved(t1, [&](PageText& t) { cropPageText(t, area); }), t2, foreign, std::nullopt}},
        {"a foreign record turned and trimmed", [&] {
             // Page 3 holds the record this program cannot read. Turning and trimming it still
             // leaves that record byte for byte as it was.
             onView(book, 3, [&](BoundPage& v) {
                 v.turn(1);
                 v.cropPage(area);
             });
         },
         {t1, t2, foreign, std::nullopt}},
        {"a picture pasted into the page on view", [&] {
             onView(book, 1, [](BoundPage& v) {
                 // A 20 x 20 one-bit picture filled with 1. Pasting it changes the page's pixels,
                 // so page 1 is expected to lose t1.
                 QImage picture(20, 20, QImage::Format_Mono);
                 picture.fill(1);
                 v.paste(picture, QPoint(5, 5));
                 v.finishPaste();
             });
         },
         {std::nullopt, t2, foreign, std::nullopt}},
        {"annotations fixed into the page on view", [&] {
             onView(book, 2, [](BoundPage& v) {
                 // A filled rectangle on page 2. Once it is fixed into the pixels, page 2 is
                 // expected to lose t2 while the other pages keep theirs.
                 Annotation note;
                 note.kind = AnnotationKind::FilledRect;
                 note.bounds = QRect(95, 95, 50, 30);
                 v.addAnnotation(note);
                 v.fixAnnotations({0});
             });
         },
         {t1, std::nullopt, foreign, std::nullopt}},
        {"a part of the page on view cut out", [&] { onView(book, 1, [](BoundPage& v) { v.leavePaper(QRect(0, 0, 50, 50)); }); },
         {std::nullopt, t2, foreign, std::nullopt}},
        {"text stored for the page on view, then turned", [&] {
             onView(book, 4, [&](BoundPage& v) {
                 PageContent text;
                 text.pageText = o1;
                 // Stores o1 as page 4's text while that page is on view, writing the book onto
                 // itself.
                 writeBook(book, book, filetype::Tiff, {{4, text}});
                 // Lets the view take up the record just written. The turn that follows then turns
                 // o1 along with the page.
                 v.followFile(); // as the window does before each command
                 v.turn(1);
             });
         },
         {t1, t2, foreign, moved(o1, turned(1))}},
        // Text stored for the page while it was turned on view describes the page unturned.
        {"text stored for a page turned on view meanwhile", [&] {
             onView(book, 4, [&](BoundPage& v) {
                 v.turn(1);
                 PageContent text;
                 text.pageText = o1;
                 // This time the record is written after the turn and the view is not told. The
                 // saved turned page is expected to carry no text at all.
                 writeBook(book, book, filetype::Tiff, {{4, text}});
             });
         },
         {t1, t2, foreign, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Page 3 carries foreign and page 4 no record. The other book has one page with text and
        // one without.
        testbooks::makeBook(book, {page(1, t1), page(2, t2), page(3, foreign), page(4, std::nullopt)});
        testbooks::makeBook(other, {page(5, o1), page(6, std::nullopt)});
        // Checks the starting state, so a failure here is not blamed on the operation.
        ASSERT_EQ(recordsOf(book), (Records{t1, t2, foreign, std::nullopt}));
        c.operation();
        EXPECT_EQ(recordsOf(book), c.expected);
    }
}
