#pragma once
// The recognised text as the worker reports it (lines of words of symbols), and the records that
// carry it over the socket.
#include "platform/ocrengine/Protocol.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tocr {

struct Symbol {
    wire::Box box;
    float confidence = 0;
    std::string utf8;
};

struct Word {
    wire::Box box;
    float confidence = 0;
    std::vector<Symbol> symbols;
};

struct Line {
    wire::Box box;
    std::vector<Word> words;
};

// Reads the records of a worker reply. False when they are malformed.
bool parseRecords(const char* data, size_t size, std::vector<Line>& lines);
// The inverse, used by the worker.
void appendLine(std::string& out, const wire::Box& box);
void appendWord(std::string& out, const wire::Box& box, float confidence);
void appendSymbol(std::string& out, const wire::Box& box, float confidence, const std::string& utf8);

} // namespace tocr
