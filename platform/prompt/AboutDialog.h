#pragma once
// "&Info" of the document window's and the recognition window's help menus: the program's title
// and version, with the maker's addresses handed to the desktop.
class QWidget;

namespace prompt {

// Shown modal over parent.
void showAboutDialog(QWidget* parent);

} // namespace prompt
