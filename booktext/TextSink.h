#pragma once
// Where a book run hands the text of the pages it recognised: batch by batch, on the
// user-interface thread, in page order within a batch.
#include "platform/imaging/PageText.h"

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace booktext {

struct RecognisedPage {
    int32_t page = 0;          // 1-based, in the book as the run found it
    imaging::PageText text;
};

class TextSink {
public:
    virtual ~TextSink() = default;
    // Keeps the batch. False, with error set to a German message (a full or read-only disk says
    // so), stops the run; the sink then keeps none of the batch.
    virtual bool store(const std::vector<RecognisedPage>& batch, QString& error) = 0;
};

// Keeps every page in memory, as handed on.
class CollectingSink : public TextSink {
public:
    bool store(const std::vector<RecognisedPage>& batch, QString& error) override;

    std::map<int32_t, imaging::PageText> pages;
    std::vector<std::vector<int32_t>> batches;   // the pages of each batch, as handed on
};

} // namespace booktext
