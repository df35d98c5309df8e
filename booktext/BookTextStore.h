#pragma once
// The text a book run recognised, kept in the book itself: each batch in one crash-safe change of
// the book (the page-text record of each page; where the book allows, in place, its pictures left
// where they lie, else the book written anew with its pictures moved untouched), so that a
// cancel, a crash or a kill loses at most the pages not yet handed on.
#include "booktext/TextSink.h"

#include <QString>

namespace booktext {

class BookTextStore : public TextSink {
public:
    explicit BookTextStore(QString book);
    // False, with error a German message naming the book and the disk's complaint, when the book
    // could not be written; the book then is as it was before the batch.
    bool store(const std::vector<RecognisedPage>& batch, QString& error) override;

private:
    QString book_;
};

} // namespace booktext
