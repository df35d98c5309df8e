#pragma once
class QWidget;

namespace viewer {

// The program's about dialog, modal over parent: title, version and the maker's addresses.
void showAboutDialog(QWidget* parent);

} // namespace viewer
