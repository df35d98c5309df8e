#pragma once
// The annotation tools of the viewer: their numbers, the kind each draws, and the properties the
// user chose for each in its dialog, kept in the per-user settings store.
#include "platform/imaging/Annotation.h"
#include "platform/prompt/Prompt.h"

#include <cstdint>

class QWidget;

namespace imaging {

// Tool numbers as pickTool takes them; the stamp has none there and is chosen by pickStamp.
namespace tool {
constexpr int16_t None = 0;
constexpr int16_t Pointer = 1;
constexpr int16_t FreeHand = 2;
constexpr int16_t Highlighter = 3;
constexpr int16_t Line = 4;
constexpr int16_t HollowRect = 5;
constexpr int16_t FilledRect = 6;
constexpr int16_t Text = 7;
constexpr int16_t Note = 8;
constexpr int16_t TextFromFile = 9;
constexpr int16_t Stamp = 10;
} // namespace tool

// toolDialog numbers the drawing tools from 1 (free-hand) to 9 (stamp): one below pickTool's.
int16_t toolOfDialog(int16_t dialogNumber);
bool drawsAnnotations(int16_t tool);
AnnotationKind kindOfTool(int16_t tool);

prompt::ToolProperties toolProperties(int16_t tool);
void saveToolProperties(int16_t tool, const prompt::ToolProperties& properties);
// Opens the tool's dialog; the choice is stored when the user confirms it. False on Cancel.
bool editToolProperties(QWidget* parent, int16_t tool);
// A new annotation of the tool's kind drawn in the tool's properties.
Annotation styledAnnotation(int16_t tool);

} // namespace imaging
