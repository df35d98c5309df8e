#pragma once
// The user's abbreviation lexicon "Lexikon.txt": lines of an abbreviation, "|", and what replaces
// it. After a layout every entry in turn replaces each case-sensitive occurrence in the text,
// also inside longer words; a later entry sees what earlier ones wrote.
#include <QString>
#include <QStringList>

class QWidget;

namespace richtext {
class RichTextBox;
}

namespace ocr {

class Lexicon {
public:
    // The folders looked in, in order: the user's config folder, then the program's own.
    Lexicon();
    explicit Lexicon(QStringList folders) : folders_(std::move(folders)) {}

    // The file that is read: the first folder that has one; empty when none has.
    QString file() const;
    // Reads the file afresh and applies it to box. A missing file, or one without any "|",
    // says "Keine gültige Abkürzungsdatei" and leaves the text as it is.
    void apply(richtext::RichTextBox& box, QWidget* parent) const;
    // The entries of the last application, in file order (lines without "|" are not entries).
    const QStringList& entries() const { return entries_; }

private:
    QStringList folders_;
    mutable QStringList entries_;
};

} // namespace ocr
