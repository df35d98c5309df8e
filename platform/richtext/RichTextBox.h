#pragma once
// The rich-text box of the recognition window: one font, characters in colours, and the small set
// of operations the window and the text layout work through. Positions count characters of
// text(), in which a line break is the one character "\n".
//
// The caret and selection that the operations read and move are the widget's own, so that what
// the user selects is what "Kopieren" copies. Every change makes the widget lay its text out
// again, a whole paragraph at a time; a run of operations therefore works on a cursor of its own,
// in one edit block, and hands the result to the widget once control returns to the event loop
// (or sooner, when the user touches the box).
#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QWidget>

class QTextEdit;

namespace richtext {

class RichTextBox : public QWidget {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget* parent = nullptr);
    ~RichTextBox() override;

    // The whole text. Setting it replaces everything and puts the caret at 0.
    QString text() const;
    void setText(const QString& text);

    // Caret position (start of the selection); setting it clears the selection. Clamped to the text.
    int selStart() const;
    void setSelStart(int position);
    int selLength() const;
    void setSelLength(int length);
    QString selText() const;
    // Replaces the selection (inserts at the caret when nothing is selected) in the colour for
    // inserted text; the caret stands after the new text.
    void setSelText(const QString& text);
    // Colour of text inserted from now on; also recolours a selection.
    void setSelColor(const QColor& color);
    QColor selColor() const { return insertFormat_.foreground().color(); }

    QFont font() const;
    void setFont(const QFont& font);

    // Searches from start for s; on a match selects it and returns its position, else -1.
    int find(const QString& s, int start, bool matchCase);

    // Writes the text as plain UTF-8 text, atomically. False when the file could not be written.
    bool saveFile(const QString& path) const;

    // The widget behind, for focus and context menus.
    QTextEdit* editor() const { return edit_; }

signals:
    // The content changed, by typing or by an operation.
    void changed();
    void keyDown();
    void mouseDown(Qt::MouseButton button, QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The cursor the operations work on: the widget's, or the one handed over later.
    QTextCursor& cursor() const;
    void handOver();
    int length() const;

    QTextEdit* edit_;
    mutable QTextCursor cursor_;
    mutable bool pending_ = false;
    bool handingOver_ = false;
    bool handOverQueued_ = false;
    QTextCharFormat insertFormat_;
};

} // namespace richtext
