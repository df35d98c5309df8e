#include "ocr/Results.h"
#include "ocr/Cp1252.h"

#include <cstring>

namespace ocr {

QChar itemChar(const TOCRRESULTSITEM& item)
{
    if (item.Code < 0 || item.Code > 255)
        return QChar(QChar::ReplacementCharacter);
    return fromCp1252(uint8_t(item.Code));
}

bool isLineEnd(const TOCRRESULTSITEM& item)
{
    return item.Code == TOCRCHAR_LINEEND;
}

ResultsCheck parseResults(const QByteArray& bytes, Results& results)
{
    results = Results{};
    // Only what the buffer really holds is read: a short buffer is no header, and a piece of an
    // item at the end is no item.
    if (bytes.size() < qsizetype(sizeof(TOCRRESULTSHEADER)))
        return ResultsCheck::Ok;
    std::memcpy(&results.header, bytes.constData(), sizeof(TOCRRESULTSHEADER));
    size_t count = (size_t(bytes.size()) - sizeof(TOCRRESULTSHEADER)) / sizeof(TOCRRESULTSITEM);
    if (count >= 1) {
        results.items.resize(count);
        std::memcpy(results.items.data(), bytes.constData() + sizeof(TOCRRESULTSHEADER),
                    count * sizeof(TOCRRESULTSITEM));
    }
    if (results.header.StructId != 0)
        return ResultsCheck::WrongHeaderId;
    if (!results.items.empty() && results.items.front().StructId != 0) {
        results.header.NumItems = 0;
        return ResultsCheck::WrongItemId;
    }
    return ResultsCheck::Ok;
}

} // namespace ocr
