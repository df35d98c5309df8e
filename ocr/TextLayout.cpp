/*
 * Turns recognised items into coloured text in a rich text box, in one of two ways.
 * characterStream copies the items character by character and turns each line end into a line
 * break or, when paragraphs are joined, a space. words groups the items into words with page-pixel
 * boxes and measures them in the surface's font, which gives how many font pixels stand for one
 * page pixel. It then rebuilds each line with spaces and blank lines that copy the page's gaps.
 * Both write through a Writer, which batches text of one colour, and layOut empties or extends the
 * box before either runs.
 */
#include "ocr/TextLayout.h"
#include "platform/richtext/RichTextBox.h"
#include "platform/textmetrics/TextMetrics.h"

#include <QColor>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace ocr {
namespace {

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);

// A line that ends in one of these keeps its line break even when paragraphs are joined.
bool endsSentence(QChar c)
{
    // Digits and a closing parenthesis count too, so a line ending in a number or a list mark such
    // as "1)" keeps its break.
    return QStringView(u".!?1234567890)").contains(c);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Gathers what is written in one colour, so that the box takes one insertion per run of colour
// instead of one per character.
class Writer {
public:
    explicit Writer(richtext::RichTextBox& box) : box_(box) {}
    // The destructor flushes as well, so nothing pending is lost; flushing an empty buffer does
    // nothing.
    ~Writer() { flush(); }

    // Switching colour first writes out what is pending in the old colour, so each run is inserted
    // in the colour it was gathered under. Asking for the current colour does nothing.
    void colour(bool red)
    {
        if (red != red_) {
            flush();
            red_ = red;
        }
    }
    void write(const QString& s) { pending_ += s; }
    void write(QChar c) { pending_ += c; }
    void flush()
    {
        if (pending_.isEmpty())
            return;
        // The colour is set on the selection before inserting, so the inserted run takes it. Where
        // it lands is wherever layOut left the caret.
        box_.setSelColor(red_ ? kRed : kBlack);
        box_.setSelText(pending_);
        pending_.clear();
    }

private:
    richtext::RichTextBox& box_;
    QString pending_;
    bool red_ = false;
};

// Holds references to the box, surface, items and settings, which must outlive it. words() fills
// words_ and the abc_ cache as it goes.
class Layout {
public:
    Layout(richtext::RichTextBox& box, const textmetrics::DeviceContext& dc, const Results& results,
           const LayoutSettings& settings, int32_t resolution)
        : box_(box), dc_(dc), items_(results.items), count_(results.count()), s_(settings), resolution_(resolution)
    {
    }

    void characterStream(Writer& out) const;
    void words(Writer& out);

private:
    // One output word: its text, its output line and the union of its items' page-pixel boxes,
    // which stay INT_MAX/INT_MIN until the first item narrows them. It also holds the lead, body
    // width, trail and height measured in font pixels.
    struct WordBox {
        QString text;
        int32_t line = 0;
        int32_t firstItem = -1;
        int32_t left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
        float lead = 0, width = 0, trail = 0;
        float height = 0;
        bool doubtful = false;
    };
    struct Abc {
        textmetrics::AbcFloat abc;
        bool fetched = false;
    };

    QChar charAt(int i) const
    {
        QChar c = itemChar(items_[i]);
        // With Klammern on, square and curly brackets read as parentheses in both layouts.
        if (s_.Klammern) {
            if (c == u'{' || c == u'[')
                return u'(';
            if (c == u'}' || c == u']')
                return u')';
        }
        return c;
    }
    bool lineEndAt(int i) const { return isLineEnd(items_[i]); }
    bool doubtful(int i) const
    {
        // A confidence of 0 never marks a character; only values above 0 and below Schwelle do.
        float p = items_[i].Confidence;
        return p > 0 && p < s_.Schwelle;
    }

    void buildWords();
    void measure(double& sumX, int& countX, double& sumY, int& countY);
    const Abc& abcOf(QChar c);

    richtext::RichTextBox& box_;
    const textmetrics::DeviceContext& dc_;
    const std::vector<TOCRRESULTSITEM>& items_;
    const int count_;
    const LayoutSettings& s_;
    const int32_t resolution_;
    std::vector<WordBox> words_;
    std::unordered_map<char16_t, Abc> abc_;
};

void Layout::characterStream(Writer& out) const
{
    QChar prev;
    for (int i = 0; i < count_; ++i) {
        QChar c = charAt(i);
        bool lineEnd = lineEndAt(i);
        if (!lineEnd) {
            // A doubtful character goes out red on its own, and the colour returns to black at
            // once.
            if (doubtful(i)) {
                out.colour(true);
                out.write(c);
                out.colour(false);
            } else if (c == u'-' && s_.Absatz) {
                // A hyphen at the end of a line joins the word with the next line.
                if (i + 1 < count_ && lineEndAt(i + 1))
                    ++i;
                else if (i + 1 < count_)
                    out.write(c);
            } else {
                out.write(c);
            }
        } else {
            // prev is the last character written, or a line break after a line end. With
            // paragraphs joined, an empty line therefore becomes a space as well.
            out.write(endsSentence(prev) || !s_.Absatz ? QChar(kLineBreak) : QChar(u' '));
        }
        prev = lineEnd ? QChar(kLineBreak) : c;
    }
}

// Splits the items into words at spaces and line ends. The list starts with one empty word that
// characters extend, and a separator opens a new word only when the current one has text. Runs of
// spaces thus make no empty words, and an empty last word is dropped at the end.
void Layout::buildWords()
{
    words_.clear();
    words_.reserve(size_t(count_) / 4 + 1);
    words_.emplace_back();
    int32_t line = 0;
    auto append = [&](QChar c, int item, bool fromItem) {
        WordBox& w = words_.back();
        if (w.text.isEmpty())
            w.firstItem = item;
        w.text += c;
        w.line = line;
        if (fromItem) {
            const TOCRRESULTSITEM& it = items_[item];
            w.left = std::min<int32_t>(w.left, it.Left);
            w.right = std::max<int32_t>(w.right, it.Left + it.Width - 1);
            w.top = std::min<int32_t>(w.top, it.Top);
            w.bottom = std::max<int32_t>(w.bottom, it.Top + it.Height - 1);
        }
        if (doubtful(item))
            w.doubtful = true;
    };
    for (int i = 0; i < count_; ++i) {
        QChar c = charAt(i);
        bool lineEnd = lineEndAt(i);
        // For the last two items next reads as '0', a digit, so no hyphen is inserted there.
        QChar next = i < count_ - 2 ? charAt(i + 1) : QChar(u'0');
        if (c == u' ' || lineEnd) {
            if (!words_.back().text.isEmpty())
                words_.emplace_back();
            if (words_.size() > 1 && lineEnd)
                ++line;
        } else if (c == u'-' && s_.Absatz) {
            if (i == count_ - 1)
                continue;
            if (lineEndAt(i + 1)) {
                // The word goes on with the next line's first characters, on this line.
                ++i;
                // Skipping the line-end item also leaves line unchanged, so the next line's
                // characters extend this same word.
                continue;
            }
            append(c, i, true);
        } else if (isDigit(c) && s_.Zahlwort && !isDigit(next) && next.toUpper() != next.toLower()) {
            append(c, i, true);
            append(u'-', i, false);
        } else {
            append(c, i, true);
        }
    }
    if (words_.back().text.isEmpty())
        words_.pop_back();
}

// Caches ABC widths per character; fetched records whether the surface reported them.
const Layout::Abc& Layout::abcOf(QChar c)
{
    Abc& entry = abc_[c.unicode()];
    if (entry.abc.b == 0)
        entry.fetched = textmetrics::GetCharABCWidthsFloat(dc_, c.unicode(), c.unicode(), &entry.abc);
    return entry;
}

// For each word with a positive width and box, adds font width over page width to sumX. For words
// tall enough, it also adds font height over page height to sumY. A word of several characters
// takes its text extent minus the first character's a and the last character's c; a single
// character takes its ABC widths and no height.
void Layout::measure(double& sumX, int& countX, double& sumY, int& countY)
{
    // Words lower than this (6 pixels at 300 dots per inch) say nothing reliable about height.
    const int32_t minHeight = int32_t(std::floor(resolution_ * 6.0 / 11811.0 + 0.9999));
    for (WordBox& w : words_) {
        if (w.text.size() > 1) {
            textmetrics::Size extent;
            if (textmetrics::GetTextExtentPoint32(dc_, w.text, &extent)) {
                float width = float(extent.cx);
                const Abc& first = abcOf(w.text.front());
                if (first.fetched) {
                    w.lead = first.abc.a;
                    width -= first.abc.a;
                }
                const Abc& last = abcOf(w.text.back());
                if (last.fetched) {
                    w.trail = last.abc.c;
                    width -= last.abc.c;
                }
                w.width = width;
                w.height = float(extent.cy);
            }
        } else {
            const Abc& one = abcOf(w.text.front());
            w.lead = one.abc.a;
            w.width = one.abc.b;
            w.trail = one.abc.c;
            w.height = 0;
        }
        long m = std::lround(w.width);
        int32_t boxWidth = w.right - w.left + 1;
        int32_t boxHeight = w.bottom - w.top + 1;
        if (m > 0 && boxWidth > 0) {
            sumX += double(m) / boxWidth;
            ++countX;
            if (boxHeight >= minHeight && boxHeight > 0 && w.height > 0) {
                sumY += w.height / boxHeight;
                ++countY;
            }
        }
    }
}

void Layout::words(Writer& out)
{
    buildWords();
    const int n = int(words_.size());
    double sumX = 0, sumY = 0;
    int countX = 0, countY = 0;
    // Without Rand links every box and width is zero, so measure is skipped and both ratios fall
    // back to 1 below. Every word then follows the one before it with a single space.
    if (s_.LeftMargin) {
        measure(sumX, countX, sumY, countY);
    } else {
        for (WordBox& w : words_) {
            w.left = w.right = w.top = w.bottom = 0;
            w.lead = w.width = w.trail = 0;
        }
    }
    if (sumX == 0 && countX == 0) {
        sumX = sumY = 1;
        countX = countY = 1;
    }
    if (sumX <= 0 || countX == 0) {
        characterStream(out);
        return;
    }
    // rx is font pixels per page pixel: a word 120 font pixels wide over a 400-pixel box gives
    // 0.3. Without any height ratio, ry is taken as twice rx.
    const double rx = sumX / countX;
    const double ry = sumY > 0 && countY > 0 ? sumY / countY : 2 * rx;

    const double sx = textmetrics::textWidth(dc_, QStringLiteral(" "));
    const double wx = textmetrics::textWidth(dc_, QStringLiteral("W"));
    const double hy = textmetrics::textHeight(dc_, QStringLiteral("H"));
    // A gap counts as a jump to a position when it exceeds fx times the word's page width. gy is
    // MinYSpaceFac lines of H height, expressed in page pixels.
    const double fx = sx * s_.MinXSpaceFac / rx / wx;
    const double gy = s_.MinYSpaceFac / ry * hy;
    // One text line in page pixels; never 0, or the blank lines below would never end.
    const long d = std::max(1L, std::lround(hy / ry));

    // Blank lines reproduce the page, so there are never more of them than the page is tall in
    // lines. Lines read out of order (far down, far up, far down again) would otherwise bring the
    // page's height in blank lines with every jump.
    long blankLines = 0;
    if (n > 0) {
        // Both ends start at 0, the page's top. Bottoms up to 3000 with d = 200 allow 3000 / 200 +
        // 1 = 16 blank lines.
        long highest = 0, lowest = 0;
        for (const WordBox& w : words_) {
            highest = std::min<long>(highest, w.top);
            lowest = std::max<long>(lowest, w.bottom);
        }
        blankLines = (lowest - highest) / d + 1;
    }

    // When the first word's top lies below gy, one break is written per d page pixels from that
    // top up to the page top.
    if (n > 0 && !s_.CollapseY && words_.front().top > gy) {
        for (long t = words_.front().top; t > 0 && blankLines > 0; t -= d, --blankLines)
            out.write(QChar(kLineBreak));
    }

    // A pool of spaces that GetTextExtentExPoint counts into a pixel width, so a word is padded
    // with at most 1000 of them.
    static const QString kSpaces(1000, u' ');
    for (int i = 0, previousFirst = -1; i < n;) {
        int end = i;
        // A line's words are consecutive, because buildWords numbers lines in reading order.
        while (end < n && words_[end].line == words_[i].line)
            ++end;
        if (previousFirst >= 0) {
            // The gap runs from the previous line's first-word bottom to this line's first-word
            // top. A line read out of order upward gives a negative gap and no breaks.
            long gap = long(words_[i].top) - words_[previousFirst].bottom;
            if (gap > gy) {
                if (!s_.CollapseY) {
                    for (; gap >= d && blankLines > 0; gap -= d, --blankLines)
                        out.write(QChar(kLineBreak));
                } else {
                    out.write(QChar(kLineBreak));
                }
            }
        }
        QString line;
        // The extent of the line so far: measured only when a word is placed by position.
        int32_t extent = 0;
        qsizetype measured = 0;
        for (int k = i; k < end; ++k) {
            const WordBox& w = words_[k];
            int base = k > i ? 1 : 0;
            long gap = k > i ? long(w.left) - words_[k - 1].right : long(w.left);
            int spaces = base;
            // The line so far is re-measured only when it has grown since the last measurement.
            // The target x is rx times the word's left edge minus its lead, and as many spaces are
            // added as fit the distance: 120 font pixels at 6 per space give 20. If the line
            // already reaches x, or nothing fits, the base spacing stays.
            if (fx * (w.right - w.left + 1) < gap) {
                textmetrics::Size size;
                if (measured != line.size() && textmetrics::GetTextExtentPoint32(dc_, line, &size)) {
                    extent = size.cx;
                    measured = line.size();
                }
                long x = std::lround(rx * w.left - w.lead);
                if (x > extent) {
                    int32_t fit = 0;
                    bool ok = textmetrics::GetTextExtentExPoint(dc_, kSpaces, int32_t(x - extent), &fit);
                    spaces = ok && fit > 0 ? fit : base;
                }
            }
            QString pad(spaces, u' ');
            line += pad;
            line += w.text;
            // The padding goes out before the switch to red, so only the word itself is red.
            if (w.doubtful) {
                out.write(pad);
                out.colour(true);
                out.write(w.text);
                out.colour(false);
            } else {
                out.colour(false);
                out.write(pad);
                out.write(w.text);
            }
        }
        out.write(!line.isEmpty() && (endsSentence(line.back()) || !s_.Absatz) ? QChar(kLineBreak) : QChar(u' '));
        previousFirst = i;
        i = end;
    }
    out.flush();
    // Removes the final line break so the text ends with its last word.
    if (box_.text().endsWith(kLineBreak)) {
        box_.setSelStart(int(box_.text().size()) - 1);
        box_.setSelLength(1);
        box_.setSelText(QString());
    }
}

} // namespace

// Returns false with the box untouched when there are no items. In append mode the caret moves to
// the end and a black line break separates the new text; otherwise the box is emptied. Format
// chooses word placement over the character stream.
bool layOut(richtext::RichTextBox& box, const textmetrics::DeviceContext& surface, const Results& results,
            const LayoutSettings& settings, int32_t resolution, bool appendMode)
{
    if (results.count() < 1)
        return false;
    if (appendMode) {
        box.setSelStart(int(box.text().size()));
        box.setSelColor(kBlack);
        box.setSelText(QString(kLineBreak));
    } else {
        box.setText(QString());
        box.setSelStart(0);
        box.setSelColor(kBlack);
    }
    Layout layout(box, surface, results, settings, resolution);
    Writer out(box);
    if (settings.Format)
        layout.words(out);
    else
        layout.characterStream(out);
    out.flush();
    return true;
}

} // namespace ocr
