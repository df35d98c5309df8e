#pragma once
// Where a book run of folianta-batch hands its text: kept in memory for the exports, and with
// --store first written into the book, so that a batch the book could not take is not exported
// as if it were kept.
#include "booktext/TextSink.h"

#include <QString>
#include <map>
#include <memory>

namespace booktext {
class BookTextStore;
}

namespace batch {

class RecognisedText : public booktext::TextSink {
public:
    // storeIn: the book to keep the text in; empty: the book is not touched.
    explicit RecognisedText(const QString& storeIn);
    ~RecognisedText() override;

    bool store(const std::vector<booktext::RecognisedPage>& batch, QString& error) override;

    std::map<int32_t, imaging::PageText> pages;

private:
    std::unique_ptr<booktext::BookTextStore> book_;
};

} // namespace batch
