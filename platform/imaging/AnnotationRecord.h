#pragma once
// The annotations of a page as they are kept in the book file: one private TIFF tag per page,
// read when the page is shown and written with it. Other readers ignore the tag, so they show
// the page as scanned; a page copied byte for byte keeps its tag.
//
// Tag 65022, type UNDEFINED, count = length of the record in bytes. All numbers little-endian.
//
//   Record header, 16 bytes
//     0   4  magic "FANN"
//     4   2  major version, 1. A reader refuses a record of another major version.
//     6   2  minor version, 0. Later minors only append fields to the end of an entry's body,
//            which readers of an earlier minor skip through the entry's length.
//     8   4  number of entries
//    12   4  CRC-32 (IEEE, as in zip) of every byte after the header
//   Entries, one after the other
//     0   2  kind (AnnotationKind: 1 free-hand ... 11 linked picture)
//     2   4  length of the body that follows
//     6      body:
//              4 × i32  left, top, width, height of the box, page pixels; every corner and
//                       point within ±kMaxAnnotationCoordinate (Annotation.h), width and height
//                       not negative: a record beyond that is damaged
//              u32      colour as 0xAARRGGBB; u32 background (a note's paper) as 0xAARRGGBB
//              u16      line width in page pixels; u16 quarter turns clockwise (0..3)
//              u32      number of points, then per point i32 x, i32 y
//              3 × str  font (Qt's font description), text, picture path (a linked picture's
//                       source; empty for all other kinds, which readers ignore if set)
//              blob     embedded picture (PNG), empty for all other kinds
//            str and blob: u32 byte length, then the bytes (str: UTF-8)
#include "platform/imaging/Annotation.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace imaging {

class BookFile;

constexpr uint32_t kAnnotationTag = 65022;

QByteArray encodeAnnotations(const Annotations& list);
// nullopt when the record is damaged or of a version this program does not read.
std::optional<Annotations> decodeAnnotations(const QByteArray& record);

// The page's record as stored, or nullopt when the page has none (bitmaps never have one).
// Throws ImageError InvalidPage or InvalidFile as BookFile::info does.
std::optional<QByteArray> annotationRecord(const BookFile& book, int32_t page);

} // namespace imaging
