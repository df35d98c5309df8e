#pragma once
// The real dialogs behind the Qt prompt's print, tool-property and page-range questions.
#include "platform/prompt/Prompt.h"

namespace prompt {

PrintAnswer showPrintDialog(QWidget* parent, const PrintRequest& request);
bool showToolDialog(QWidget* parent, ToolProperties& properties);
std::optional<PageRangeAnswer> showPageRangeDialog(QWidget* parent, const PageRangeRequest& request);

} // namespace prompt
