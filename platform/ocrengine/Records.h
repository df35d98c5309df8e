#pragma once
// The recognised text as the worker reports it (blocks of paragraphs of lines of words of
// symbols, in reading order), and the records that carry it over the socket.
#include "platform/ocrengine/Protocol.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ocrengine {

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

struct Paragraph {
    wire::Box box;
    std::vector<Line> lines;
};

struct Block {
    wire::Box box;
    std::vector<Paragraph> paragraphs;
};

// The lines of every block, in reading order.
std::vector<Line> linesOf(const std::vector<Block>& blocks);

// Reads the records of a worker reply. False when they are malformed.
bool parseRecords(const char* data, size_t size, std::vector<Block>& blocks);
// The inverse, used by the worker.
void appendBlock(std::string& out, const wire::Box& box);
void appendParagraph(std::string& out, const wire::Box& box);
void appendLine(std::string& out, const wire::Box& box);
void appendWord(std::string& out, const wire::Box& box, float confidence);
void appendSymbol(std::string& out, const wire::Box& box, float confidence, const std::string& utf8);

} // namespace ocrengine
