#pragma once
// The results of the last recognition run: the engine's header and its items, kept until the next
// run so that every re-layout starts from the same recognition.
#include "platform/ocrengine/TOCRDll.h"

#include <QByteArray>
#include <QChar>
#include <algorithm>
#include <vector>

namespace ocr {

struct Results {
    TOCRRESULTSHEADER header{};
    std::vector<TOCRRESULTSITEM> items;

    // The items the layout walks: as many as the header announces, but never more than arrived.
    int count() const { return std::clamp(int(header.NumItems), 0, int(items.size())); }
};

// The character of an item's code; codes outside the code page read as the replacement character.
QChar itemChar(const TOCRRESULTSITEM& item);
bool isLineEnd(const TOCRRESULTSITEM& item);

// How the header and the first item identified themselves.
enum class ResultsCheck { Ok, WrongHeaderId, WrongItemId };

// Takes header and whole items out of the engine's result bytes. A wrong header id keeps the
// results; a wrong id of the first item drops all items.
ResultsCheck parseResults(const QByteArray& bytes, Results& results);

} // namespace ocr
