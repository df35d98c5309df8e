#pragma once
// Where the main frame stood when the program last ended: its normal size and position and
// whether it was maximised, in the per-user settings store (application Folianta, section
// Window: State, Left, Top, Width, Height; State 2 is maximised, 0 normal).
class QWidget;

namespace app {

void storePlacement(const QWidget& frame);
// Puts a hidden frame where it stood; a place no screen shows any more is brought back onto the
// primary screen. Nothing changes when nothing usable is stored.
void restorePlacement(QWidget& frame);

} // namespace app
