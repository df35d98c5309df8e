#pragma once
// The real dialogs behind the Qt prompt's print and tool-property questions.
#include "platform/prompt/Prompt.h"

namespace prompt {

PrintAnswer showPrintDialog(QWidget* parent, const PrintRequest& request);
bool showToolDialog(QWidget* parent, ToolProperties& properties);

} // namespace prompt
