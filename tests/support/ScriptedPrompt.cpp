/*
 * Each dialog method records the question in asked_ first, then answers from the front of its own
 * queue; when that queue is empty it falls back to a cancelling or careful default. The
 * constructor installs the object as the program's prompt and the destructor removes it again, so
 * the object must outlive every call that may ask. Progress displays write back into
 * progressSteps_ by reference, which ties their lifetime to this object as well.
 */
#include "tests/support/ScriptedPrompt.h"

#include <algorithm>

namespace testing_support {

ScriptedPrompt::ScriptedPrompt()
{
    // From here on every question the code under test asks lands in this object.
    prompt::install(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    // Undoes the installation, so a later test does not reach a destroyed prompt.
    prompt::install(nullptr);
}

void ScriptedPrompt::answerFile(QString path, int filterIndex)
{
    // The leading true separates an answered dialog from the default-constructed FileAnswer that
    // cancelFile queues.
    files_.push_back(prompt::FileAnswer{true, std::move(path), filterIndex});
}

void ScriptedPrompt::cancelFile()
{
    files_.push_back(prompt::FileAnswer{});
}

QStringList ScriptedPrompt::messages() const
{
    // Only Message entries count; inputs, file dialogs and the rest are skipped.
    QStringList out;
    for (const Asked& a : asked_)
        if (a.kind == Asked::Kind::Message)
            out << a.text;
    return out;
}

prompt::Answer ScriptedPrompt::message(QWidget*, const QString& text, prompt::Buttons buttons, prompt::Icon icon,
                                       const QString& title)
{
    // An empty title is recorded as prompt::programTitle(), so assertions see a concrete title
    // rather than an empty one.
    asked_.push_back({Asked::Kind::Message, text, title.isEmpty() ? prompt::programTitle() : title, buttons, icon, {}, {}});
    if (!messages_.empty()) {
        prompt::Answer a = messages_.front();
        messages_.pop_front();
        return a;
    }
    // Reached only with no scripted answer left: Ok for an Ok-only box, No for both yes/no kinds,
    // Cancel for any other set of buttons.
    switch (buttons) {
    case prompt::Buttons::Ok: return prompt::Answer::Ok;
    case prompt::Buttons::YesNo:
    case prompt::Buttons::YesNoDefaultNo: return prompt::Answer::No;
    default: return prompt::Answer::Cancel;
    }
}

std::optional<QString> ScriptedPrompt::input(QWidget*, const QString& text, const QString& title,
                                             const QString& defaultText)
{
    Asked a{Asked::Kind::Input, text, title, prompt::Buttons::OkCancel, prompt::Icon::None, {}, {}};
    a.file.directory = defaultText; // keeps the default text for assertions
    asked_.push_back(a);
    // No scripted input left: the dialog counts as cancelled.
    if (inputs_.empty())
        return std::nullopt;
    // Taken apart rather than copied whole: the compiler's optimiser misreads a copied optional
    // string as possibly uninitialised.
    const bool answered = inputs_.front().has_value();
    QString typed = answered ? std::move(*inputs_.front()) : QString();
    inputs_.pop_front();
    if (!answered)
        return std::nullopt;
    return typed;
}

prompt::FileAnswer ScriptedPrompt::file(QWidget*, const prompt::FileRequest& request)
{
    // The whole request is kept in the file field, so tests can check its title, folder and
    // filters.
    asked_.push_back({Asked::Kind::File, request.title, {}, prompt::Buttons::OkCancel, prompt::Icon::None, request, {}});
    if (files_.empty())
        return {};
    auto answer = files_.front();
    files_.pop_front();
    return answer;
}

prompt::PrintAnswer ScriptedPrompt::print(QWidget*, const prompt::PrintRequest& request)
{
    asked_.push_back({Asked::Kind::Print, {}, {}, prompt::Buttons::OkCancel, prompt::Icon::None, {}, {}});
    // Stored before the queue is checked, so lastPrint() also holds the request of an unscripted,
    // cancelled dialog.
    lastPrint_ = request;
    if (prints_.empty())
        return {};
    auto answer = prints_.front();
    prints_.pop_front();
    return answer;
}

bool ScriptedPrompt::toolProperties(QWidget*, prompt::ToolProperties& properties)
{
    asked_.push_back({Asked::Kind::Tool, properties.title, {}, prompt::Buttons::OkCancel, prompt::Icon::None, {}, {}});
    // Copied before change runs, so lastTool() shows the properties the dialog opened with, not
    // the edited ones.
    lastTool_ = properties;
    if (tools_.empty())
        return false;
    auto change = std::move(tools_.front());
    tools_.pop_front();
    // The caller's properties are edited in place, and true reports OK.
    change(properties);
    return true;
}

std::unique_ptr<prompt::Progress> ScriptedPrompt::progress(QWidget*, const QString& text, int total)
{
    // The total is kept as text in the title field, for assertions.
    asked_.push_back({Asked::Kind::Progress, text, QString::number(total), prompt::Buttons::Ok, prompt::Icon::None, {}, {}});
    struct Scripted final : prompt::Progress {
        int& reached;
        int cancelAt;
        Scripted(int& r, int c) : reached(r), cancelAt(c) {}
        bool advance(int done) override
        {
            // Keeps the highest step, so a display told 5 and then 3 still reports 5.
            reached = std::max(reached, done);
            // With cancelAt 3, advance(2) returns true and advance(3) returns false; -1 never
            // cancels.
            return cancelAt < 0 || done < cancelAt;
        }
    };
    int cancelAt = -1;
    if (!cancelAt_.empty()) {
        cancelAt = cancelAt_.front();
        cancelAt_.pop_front();
    }
    // Each display gets its own slot, starting at 0, for the steps it reaches.
    progressSteps_.push_back(0);
    return std::make_unique<Scripted>(progressSteps_.back(), cancelAt);
}

std::optional<int> ScriptedPrompt::choose(QWidget*, const QString& text, const QString& title, const QStringList& items,
                                          int)
{
    Asked a{Asked::Kind::Choice, text, title, prompt::Buttons::OkCancel, prompt::Icon::None, {}, {}};
    // The offered items are kept for assertions on the list's contents.
    a.items = items;
    asked_.push_back(a);
    if (choices_.empty())
        return std::nullopt;
    auto answer = choices_.front();
    choices_.pop_front();
    return answer;
}

std::optional<QFont> ScriptedPrompt::font(QWidget*, const QFont&, const QString& title)
{
    asked_.push_back({Asked::Kind::Font, {}, title, prompt::Buttons::OkCancel, prompt::Icon::None, {}, {}});
    if (fonts_.empty())
        return std::nullopt;
    auto answer = fonts_.front();
    fonts_.pop_front();
    return answer;
}

std::optional<prompt::PageRangeAnswer> ScriptedPrompt::pageRange(QWidget*, const prompt::PageRangeRequest& request)
{
    asked_.push_back({Asked::Kind::PageRange, request.redoText, request.title, prompt::Buttons::OkCancel,
                      prompt::Icon::None, {}, {}});
    // Kept even when the question goes unanswered, like lastPrint_.
    lastPageRange_ = request;
    if (pageRanges_.empty())
        return std::nullopt;
    auto answer = pageRanges_.front();
    pageRanges_.pop_front();
    return answer;
}

} // namespace testing_support
