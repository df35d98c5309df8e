#pragma once
// The recognised text of a page as it is kept in the book file: one private TIFF tag per page,
// beside the annotations' tag. Other readers ignore it; a page copied byte for byte keeps it.
// A page without the tag has not been recognised; a record with no blocks is a page that was
// recognised and holds no text (a blank page), which is not the same.
//
// Tag 65023, type UNDEFINED, count = length of the record in bytes. All fixed-size numbers
// little-endian.
//
//   Record header, 16 bytes
//     0   4  magic "FTXT"
//     4   2  major version, 1. A reader refuses a record of another major version.
//     6   2  minor version, 0. Later minors only append to the end of the body, which readers
//            of an earlier minor skip; a minor-0 body with bytes after the words' text is damaged.
//     8   4  length of the body once inflated, at most kMaxPageTextBody
//    12   4  CRC-32 (IEEE, as in zip) of every byte after the header
//   Then the body, deflated as one zlib stream (RFC 1950) that ends exactly at the end of the
//   record (this program starts a deflate block at each part of the body: the structure, the
//   text, each run of fields). The body is a sequence of numbers and strings:
//     var   an unsigned number in groups of 7 bits, lowest group first, the high bit of each byte
//           set when another follows (at most 5 bytes); svar a signed number as var of
//           (v << 1) ^ (v >> 31), so that small negative numbers stay small
//     str   var byte length, then that many bytes of UTF-8 (valid, no NUL)
//   Body
//     var  page width, var page height (pixels), var dpi x, var dpi y (at most 1 << 20)
//     var  number of languages (at most 64), then each as str of 1 to 64 bytes
//     var  number of blocks, then each block
//   Block:      box (absolute), var number of paragraphs, then each paragraph
//   Paragraph:  box, var mean width of a character of its words in 1/16 pixel (c below),
//               var number of lines, then each line
//   Line:       box, var number of words
//     where a box is svar x from its parent's left (the page's for a block), svar y from the
//     bottom of the element before it in its parent (from the parent's top for the first; a
//     block's from the page's top), var width, var height
//   Then the words' text as one str: the words of the page in reading order, each separated
//   from the next by one blank (U+0020), none empty, no other white space in them.
//   Then the fields of every word in reading order, each field in a run of its own (like beside
//   like deflates best), first for every word
//     svar x from the right edge of the word before it in its line (from the line's left edge
//          for the first); then for every word
//     svar y from its line's top; then
//     svar width less the expected width, (n * c + 8) >> 4 for a word of n UTF-16 characters,
//          at most 2 * kMaxTextCoordinate; then
//     svar its line's bottom less its own; then
//     1 byte confidence (0..255 for 0..1: kept to 1/255).
//   Every corner and far edge of every box lies within ±kMaxTextCoordinate (PageText.h): a
//   record beyond that is damaged, as is one whose counts claim more than its bytes could hold.
#include "platform/imaging/PageText.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace imaging {

class BookFile;

constexpr uint32_t kPageTextTag = 65023;

// The most a body may inflate to: the body of a dense newspaper page is some 50 KB; a record
// claiming more is refused before anything is allocated for it.
constexpr uint32_t kMaxPageTextBody = 4u << 20;

// What is stored can always be read again: coordinates are held within the bound, blanks inside
// a word are taken out and words left empty dropped, confidences rounded to 1/255.
QByteArray encodePageText(const PageText& text);
// nullopt when the record is damaged, foreign or of a major version this program does not read.
std::optional<PageText> decodePageText(const QByteArray& record);

// The page's record as stored, or nullopt when the page has none (bitmaps never have one).
// Throws ImageError InvalidPage or InvalidFile as BookFile::info does.
std::optional<QByteArray> pageTextRecord(const BookFile& book, int32_t page);

} // namespace imaging
