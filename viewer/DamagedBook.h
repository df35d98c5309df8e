#pragma once
// A partly damaged book (truncated, a page's data cut off, a broken chain of pages) opens with
// the pages that can be read. It is never written unless the user saves it, and then only after
// agreeing that it keeps its readable pages alone.
#include <QString>
#include <cstdint>

class QWidget;

namespace viewer::damaged {

// After opening: how many pages could not be read, and that the book stays untouched.
// atLeast: unreadable is the least there may be.
void tellOnOpen(QWidget* owner, const QString& path, int32_t unreadable, bool atLeast, int32_t readable);
// Before such a book is written in place: true when the user agrees that it keeps only the
// readable pages.
bool mayKeepReadableOnly(QWidget* owner, const QString& path, int32_t unreadable, bool atLeast, int32_t readable);
// After a book was saved under a new name without pages that could no longer be read.
void tellLeftOut(QWidget* owner, const QString& path, int32_t leftOut);

} // namespace viewer::damaged
