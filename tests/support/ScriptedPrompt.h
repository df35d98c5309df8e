#pragma once
// A prompt that answers from a script and records every question, so tests can assert the
// exact German texts. Installed for its lifetime.
#include "platform/prompt/Prompt.h"

#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

struct Asked {
    enum class Kind { Message, Input, File, Print, Tool, Progress, Choice, Font, PageRange } kind;
    QString text;
    QString title;
    prompt::Buttons buttons = prompt::Buttons::Ok;
    prompt::Icon icon = prompt::Icon::None;
    prompt::FileRequest file;
    QStringList items;   // the list a choice offered
};

class ScriptedPrompt final : public prompt::Prompt {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Queued answers, used in order. An unscripted message is answered Ok/No/Cancel as a
    // careful user would (Cancel where offered, else No, else Ok); an unscripted input or file
    // dialog is cancelled.
    void answer(prompt::Answer a) { messages_.push_back(a); }
    void answerInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }
    void answerFile(QString path, int filterIndex = 1);
    void cancelFile();
    void answerPrint(const prompt::PrintAnswer& a) { prints_.push_back(a); }
    // The user changes the tool's properties as change says and presses OK.
    void answerTool(std::function<void(prompt::ToolProperties&)> change) { tools_.push_back(std::move(change)); }
    // The properties the last tool dialog was opened with.
    const prompt::ToolProperties& lastTool() const { return lastTool_; }
    // The last print dialog's request.
    const prompt::PrintRequest& lastPrint() const { return lastPrint_; }
    // The next progress display is cancelled ("Abbrechen") once done reaches step.
    void cancelProgressAt(int step) { cancelAt_.push_back(step); }
    // The highest step each progress display was told, in order.
    const std::deque<int>& progressSteps() const { return progressSteps_; }
    // An unscripted choice is cancelled.
    void answerChoice(std::optional<int> index) { choices_.push_back(index); }
    // A font dialog answered with font, or cancelled with nothing.
    void answerFont(std::optional<QFont> font) { fonts_.push_back(std::move(font)); }

    // A page-range question answered with answer, or cancelled with nothing; an unscripted one
    // is cancelled.
    void answerPageRange(std::optional<prompt::PageRangeAnswer> answer) { pageRanges_.push_back(answer); }
    // The last page-range question.
    const prompt::PageRangeRequest& lastPageRange() const { return lastPageRange_; }

    const std::vector<Asked>& asked() const { return asked_; }
    // Texts of all messages asked so far, in order.
    QStringList messages() const;
    void clear() { asked_.clear(); }

    prompt::Answer message(QWidget* parent, const QString& text, prompt::Buttons buttons, prompt::Icon icon,
                           const QString& title) override;
    std::optional<QString> input(QWidget* parent, const QString& text, const QString& title,
                                 const QString& defaultText) override;
    prompt::FileAnswer file(QWidget* parent, const prompt::FileRequest& request) override;
    prompt::PrintAnswer print(QWidget* parent, const prompt::PrintRequest& request) override;
    bool toolProperties(QWidget* parent, prompt::ToolProperties& properties) override;
    std::unique_ptr<prompt::Progress> progress(QWidget* parent, const QString& text, int total) override;
    std::optional<int> choose(QWidget* parent, const QString& text, const QString& title, const QStringList& items,
                              int current) override;
    std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& title) override;
    std::optional<prompt::PageRangeAnswer> pageRange(QWidget* parent, const prompt::PageRangeRequest& request) override;

private:
    std::deque<prompt::Answer> messages_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<prompt::FileAnswer> files_;
    std::deque<prompt::PrintAnswer> prints_;
    std::deque<std::function<void(prompt::ToolProperties&)>> tools_;
    prompt::ToolProperties lastTool_;
    prompt::PrintRequest lastPrint_;
    std::deque<int> cancelAt_;
    std::deque<int> progressSteps_; // a deque: the displays keep references into it
    std::deque<std::optional<int>> choices_;
    std::deque<std::optional<QFont>> fonts_;
    std::deque<std::optional<prompt::PageRangeAnswer>> pageRanges_;
    prompt::PageRangeRequest lastPageRange_;
    std::vector<Asked> asked_;
};

} // namespace testing_support
