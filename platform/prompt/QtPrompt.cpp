/*
 * Implements the Prompt interface with Qt's standard dialogs: message boxes, text input, file
 * choosers, a font picker and item lists, and hands print, tool-property and page-range requests
 * on to separate dialog functions. One static QtPrompt is the default, install() can put another
 * Prompt in front of it, and current() returns whichever is in effect. Progress comes either from
 * DialogProgress, a CancelOnly RunGuard with a delayed display, or from the base class's silent
 * variant, which never reports a cancel. Message, input and choose fall back on programTitle()
 * when the title is empty.
 */
#include "platform/prompt/Prompt.h"
#include "platform/prompt/Dialogs.h"
#include "platform/prompt/RunGuard.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <algorithm>

namespace prompt {
namespace {

// Icon::None and any value the switch does not name end at NoIcon.
QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A progress display that shows itself only when the work lasts longer than a moment, and keeps
// the windows answering in between: at every step the run's guard lets the pending events run,
// of the user's input only the cancel.
class DialogProgress final : public Progress {
public:
    // A total of 0 or less becomes 1, so the display always keeps a count. The empty cancel
    // callback means a cancel only sets the guard's flag, and the display appears only after 500
    // ms of work.
    DialogProgress(QWidget* parent, const QString& text, int total)
        : guard_(parent, text, std::max(1, total), {}, 500)
    {
    }
    // The value is set before pending events run, so the repaint shows it. The flag is read after
    // them, so an Escape or a click on the display during this call already stops the caller. Once
    // it returns false, every later call also returns false.
    bool advance(int done) override
    {
        guard_.step(done);
        guard_.runPending();
        return !guard_.cancelled();
    }

private:
    RunGuard guard_;
};

class QtPrompt final : public Prompt {
public:
    Answer message(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                   const QString& title) override
    {
        QMessageBox box(toQt(icon), title.isEmpty() ? programTitle() : title, text,
                        QMessageBox::NoButton, parent);
        switch (buttons) {
        case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        // No is both the Enter default and the Escape result, so a stray key press declines.
        case Buttons::YesNoDefaultNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
        }
        // Any result other than Yes, No or Ok, Cancel included, is reported as Answer::Cancel.
        switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Ok: return Answer::Ok;
        default: return Answer::Cancel;
        }
    }

    std::optional<QString> input(QWidget* parent, const QString& text, const QString& title,
                                 const QString& defaultText) override
    {
        // ok stays false when the dialog is dismissed, which gives nullopt. An accepted empty text
        // still comes back as an empty string.
        bool ok = false;
        QString answer = QInputDialog::getText(parent, title.isEmpty() ? programTitle() : title, text,
                                               QLineEdit::Normal, defaultText, &ok);
        if (!ok)
            return std::nullopt;
        return answer;
    }

    FileAnswer file(QWidget* parent, const FileRequest& request) override
    {
        // Pairs each label with the pattern of the same index: "Images" with "*.png *.jpg" gives
        // "Images (*.png *.jpg)". A label that already holds '(' is used as it is, and a missing
        // pattern gives "Label ()".
        QStringList entries;
        for (qsizetype i = 0; i < request.filters.size(); ++i) {
            QString pattern = i < request.patterns.size() ? request.patterns[i] : QString();
            QString label = request.filters[i];
            entries << (label.contains('(') ? label : label + " (" + pattern + ")");
        }
        QString filter = entries.join(";;");
        // filterIndex is 1-based, with 0 or less meaning the first entry. value() yields an empty
        // selection for an index past the end.
        QString selected = entries.value(request.filterIndex > 0 ? request.filterIndex - 1 : 0);
        // DontConfirmOverwrite keeps the save dialog from asking about an existing file.
        QString path = request.save
            ? QFileDialog::getSaveFileName(parent, request.title, request.directory, filter, &selected,
                                           QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(parent, request.title, request.directory, filter, &selected);
        FileAnswer answer;
        // A cancelled dialog returns an empty path, so accepted is false then.
        answer.accepted = !path.isEmpty();
        answer.path = path;
        // Reports the filter 1-based: with three entries and the second chosen, indexOf gives 1
        // and the answer is 2. No entries gives 0, and a selected text not among the entries gives
        // -1 + 1 = 0.
        answer.filterIndex = entries.isEmpty() ? 0 : int(entries.indexOf(selected)) + 1;
        return answer;
    }

    std::unique_ptr<Progress> progress(QWidget* parent, const QString& text, int total) override
    {
        return std::make_unique<DialogProgress>(parent, text, total);
    }

    std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& title) override
    {
        bool ok = false;
        QFont chosen = QFontDialog::getFont(&ok, initial, parent, title);
        if (!ok)
            return std::nullopt;
        return chosen;
    }

    PrintAnswer print(QWidget* parent, const PrintRequest& request) override
    {
        return showPrintDialog(parent, request);
    }

    bool toolProperties(QWidget* parent, ToolProperties& properties) override
    {
        return showToolDialog(parent, properties);
    }

    std::optional<PageRangeAnswer> pageRange(QWidget* parent, const PageRangeRequest& request) override
    {
        return showPageRangeDialog(parent, request);
    }

    std::optional<int> choose(QWidget* parent, const QString& text, const QString& title, const QStringList& items,
                              int current) override
    {
        bool ok = false;
        // The false argument makes the list non-editable, so the text returned is one of items.
        // With duplicate items, indexOf yields the first match.
        QString item = QInputDialog::getItem(parent, title.isEmpty() ? programTitle() : title, text, items,
                                             current, false, &ok);
        if (!ok)
            return std::nullopt;
        return int(items.indexOf(item));
    }
};

// A function-local static, built on first use and kept until the program exits.
QtPrompt& qtPrompt()
{
    static QtPrompt instance;
    return instance;
}

// Stays null until install() is called, and install(nullptr) brings back the Qt dialogs. The
// pointer is never deleted here.
Prompt* installed = nullptr;

} // namespace

// The default for Prompts that do not override progress: every advance() returns true, so loops
// run to their end with no way to cancel.
std::unique_ptr<Progress> Prompt::progress(QWidget*, const QString&, int)
{
    struct Silent final : Progress {
        bool advance(int) override { return true; }
    };
    return std::make_unique<Silent>();
}

Prompt& current()
{
    return installed ? *installed : qtPrompt();
}

void install(Prompt* p)
{
    installed = p;
}

QString programTitle()
{
    return QStringLiteral("Folianta");
}

} // namespace prompt
