#pragma once
// The engine reports characters by their code in the Windows-1252 code page; the program's text is
// Unicode. Lexicon files written on other systems may be in that code page as well.
#include <QByteArray>
#include <QChar>
#include <QString>

namespace ocr {

// The character of a code 0-255; codes the code page leaves undefined keep their own value.
QChar fromCp1252(uint8_t code);
QString fromCp1252(const QByteArray& bytes);
// UTF-8 when bytes are valid UTF-8 (a byte-order mark is dropped), else Windows-1252.
QString decodeText(const QByteArray& bytes);

} // namespace ocr
