/*
 * Wraps a QTextEdit as a one-font box whose characters carry colours, and batches the edits made
 * through its operations. Each operation goes through cursor(), which on the first call of a run
 * copies the widget's cursor, opens an edit block and queues handOver() on the event loop.
 * handOver() closes the block and gives the cursor back to the widget. The event filter hands over
 * early on a key press, mouse press, focus or input-method event, so user input never lands inside
 * a pending run.
 */
#include "platform/richtext/RichTextBox.h"
#include "platform/profile/ConfigDir.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace richtext {

RichTextBox::RichTextBox(QWidget* parent) : QWidget(parent), edit_(new QTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    setFocusProxy(edit_);
    edit_->setAcceptRichText(false);
    edit_->setWordWrapMode(QTextOption::NoWrap);
    edit_->setLineWrapMode(QTextEdit::NoWrap);
    // The right button belongs to the window's own pop-up menu.
    edit_->setContextMenuPolicy(Qt::PreventContextMenu);
    edit_->installEventFilter(this);
    // Key presses reach the editor itself, but mouse presses reach its viewport, so both need the
    // filter.
    edit_->viewport()->installEventFilter(this);
    insertFormat_.setForeground(QColor(Qt::black));
    // What the user types is reported here; the operations report their own changes.
    connect(edit_, &QTextEdit::textChanged, this, [this] {
        // Signals raised during a run, or while its block closes, come from operations, which emit
        // changed themselves.
        if (!pending_ && !handingOver_)
            emit changed();
    });
}

RichTextBox::~RichTextBox() = default;

QTextCursor& RichTextBox::cursor() const
{
    if (!pending_) {
        cursor_ = edit_->textCursor();
        // One edit block for the whole run: the widget lays the text out once, at the hand-over,
        // and the user undoes the run in one step.
        cursor_.beginEditBlock();
        pending_ = true;
        auto* self = const_cast<RichTextBox*>(this);
        // After an early hand-over the queued call may still be waiting; a new run reuses it
        // instead of queuing a second one.
        if (!self->handOverQueued_) {
            self->handOverQueued_ = true;
            QMetaObject::invokeMethod(self, [self] {
                self->handOverQueued_ = false;
                self->handOver();
            }, Qt::QueuedConnection);
        }
    }
    return cursor_;
}

int RichTextBox::length() const
{
    // characterCount() includes the final paragraph separator: for "ab" it is 3, so the length is
    // 2.
    return edit_->document()->characterCount() - 1;
}

void RichTextBox::handOver()
{
    if (!pending_)
        return;
    pending_ = false;
    // Closing the block lets the document report the run's changes; this flag keeps that from
    // counting as typing.
    handingOver_ = true;
    cursor_.endEditBlock();
    handingOver_ = false;
    edit_->setTextCursor(cursor_);
    // setTextCursor takes the typing format from the cursor, so the insert colour is merged back
    // afterwards.
    edit_->mergeCurrentCharFormat(insertFormat_);
}

QString RichTextBox::text() const
{
    QString raw = edit_->document()->toRawText();
    // Each separator becomes one "\n", so positions in the returned string match document
    // positions.
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return raw;
}

void RichTextBox::setText(const QString& text)
{
    QTextCursor& c = cursor();
    c.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(QColor(Qt::black));
    // Replacing the whole document in plain black also clears every colour; insertFormat_ is left
    // as it is.
    c.insertText(text, plain);
    c.setPosition(0);
    emit changed();
}

int RichTextBox::selStart() const
{
    return cursor().selectionStart();
}

void RichTextBox::setSelStart(int position)
{
    QTextCursor& c = cursor();
    // Moving without KeepAnchor clears the selection; with a text length of 10, position 15
    // becomes 10.
    c.setPosition(std::clamp(position, 0, length()));
}

int RichTextBox::selLength() const
{
    const QTextCursor& c = cursor();
    return c.selectionEnd() - c.selectionStart();
}

void RichTextBox::setSelLength(int length)
{
    QTextCursor& c = cursor();
    int start = c.selectionStart();
    // With start 3, length 5 and a text length of 6, end is clamp(8, 3, 6) = 6; a negative length
    // gives an empty selection.
    int end = std::clamp(start + std::max(length, 0), start, this->length());
    // Re-anchoring at the start makes the selection run forward whichever end the anchor was on.
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
}

QString RichTextBox::selText() const
{
    QString s = cursor().selectedText();
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    s.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return s;
}

void RichTextBox::setSelText(const QString& text)
{
    cursor().insertText(text, insertFormat_);
    emit changed();
}

void RichTextBox::setSelColor(const QColor& color)
{
    insertFormat_.setForeground(color);
    QTextCharFormat f;
    f.setForeground(color);
    // Without a run of operations under way the widget's own typing format follows at once, so
    // that a key pressed right after this types in the new colour.
    QTextCursor c = pending_ ? cursor_ : edit_->textCursor();
    if (c.hasSelection()) {
        c.mergeCharFormat(f);
        emit changed();
    }
    // During a run, handOver() merges insertFormat_ into the typing format instead.
    if (!pending_)
        edit_->mergeCurrentCharFormat(f);
}

QFont RichTextBox::font() const
{
    return edit_->document()->defaultFont();
}

void RichTextBox::setFont(const QFont& font)
{
    edit_->setFont(font);
    edit_->document()->setDefaultFont(font);
}

int RichTextBox::find(const QString& s, int start, bool matchCase)
{
    if (s.isEmpty())
        return -1;
    int at = int(text().indexOf(s, std::max(start, 0), matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive));
    if (at < 0)
        return -1;
    QTextCursor& c = cursor();
    c.setPosition(at);
    c.setPosition(at + int(s.size()), QTextCursor::KeepAnchor);
    return at;
}

bool RichTextBox::saveFile(const QString& path) const
{
    return profile::writeFileAtomically(path, text().toUtf8());
}

bool RichTextBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == edit_) {
            // The run is handed over before the key reaches the editor, so the key acts at the
            // run's caret and outside its edit block.
            handOver();
            emit keyDown();
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == edit_->viewport()) {
            handOver();
            auto* me = static_cast<QMouseEvent*>(event);
            emit mouseDown(me->button(), me->globalPosition().toPoint());
        }
        break;
    case QEvent::FocusIn:
    case QEvent::InputMethod:
        handOver();
        break;
    default:
        break;
    }
    // Returns false, so every event still reaches the editor.
    return QWidget::eventFilter(watched, event);
}

} // namespace richtext
