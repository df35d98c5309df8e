#pragma once
// Stand-ins for the Windows services the scanner library relies on. Handles are 32-bit numbers
// of our own that are never reused within a process, so a stale handle is recognised instead of
// reaching another object. Everything is meant for the user-interface thread; the tables are
// guarded anyway, so a stray call from another thread cannot corrupt them.
#include <cstddef>
#include <cstdint>

class QString;

namespace win {

using HWND = uint32_t;
using HGLOBAL = uint32_t;
using HANDLE = uint32_t;
using HBRUSH = uint32_t;
using HICON = uint32_t;
using HCURSOR = uint32_t;
using HMENU = uint32_t;
using HDC = uint32_t;
using UINT = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct PAINTSTRUCT {
    HDC hdc = 0;
    RECT rcPaint;
};

struct WNDCLASSA {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    const char* lpszClassName = nullptr;
};

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_QUERYOPEN = 0x0013;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_USER = 0x0400;

// Window styles and show commands.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINNOACTIVE = 7;

// System-menu entries and menu flags.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;

// Window order.
constexpr HWND HWND_TOP = 0;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;

// Memory.
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Colours, cursors, errors, message removal.
constexpr int COLOR_DESKTOP = 1;
constexpr int IDC_ARROW = 32512;
constexpr int IDC_WAIT = 32514;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_NOT_LOCKED = 158;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

uint32_t GetLastError();

// Movable memory: a block is reached through its handle; a lock gives its address and counts,
// an unlock counts down. Freeing a locked block is refused (the handle is returned), so an
// address handed out by a lock never dangles.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);
// True while the block is still locked afterwards.
bool GlobalUnlock(HGLOBAL block);
// 0 on success, the handle when it could not be freed.
HGLOBAL GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// The lock count in the low byte, as GlobalFlags gives it.
UINT GlobalFlags(HGLOBAL block);
// Blocks allocated and not freed yet (for leak checks).
size_t GlobalBlockCount();

// Window classes and windows. The windows are not drawn on any screen: they exist to carry
// titles, properties, procedures and messages.
uint16_t RegisterClassA(const WNDCLASSA* wc);
bool UnregisterClassA(const char* className);
HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, void* instance, void* param);
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
int GetWindowTextLengthA(HWND hwnd);
bool SetWindowTextA(HWND hwnd, const char* text);
int GetClassNameA(HWND hwnd, char* buffer, int size);
bool ShowWindow(HWND hwnd, int command);
bool IsIconic(HWND hwnd);
bool GetWindowRect(HWND hwnd, RECT* rect);
bool GetClientRect(HWND hwnd, RECT* rect);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// The top-level window at the top of the window order; 0 when there is none.
HWND GetTopWindow(HWND parent);
// A top-level window by class (compared without regard to case) and title; either may be null.
HWND FindWindowA(const char* className, const char* title);

// The system menu: a list of command ids per window.
HMENU GetSystemMenu(HWND hwnd, bool revert);
bool DeleteMenu(HMENU menu, UINT item, UINT flags);
bool RemoveMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);

// Properties: named handles on a window. Removed with the window.
bool SetPropA(HWND hwnd, const char* name, HANDLE value);
HANDLE GetPropA(HWND hwnd, const char* name);
HANDLE RemovePropA(HWND hwnd, const char* name);

// Messages. Sent messages call the window procedure at once; posted ones wait in the queue of
// the process until a message loop takes them, or, when none runs, until Qt's event loop does.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Waits for a message; while none is there, Qt's events are processed, so the user interface
// stays alive. Returns 0 for the quit message, 1 otherwise, -1 for a bad window filter.
int GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
bool PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
bool IsDialogMessageA(HWND dialog, MSG* msg);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Drawing objects. Nothing is drawn; the handles are checked and counted.
uint32_t GetSysColor(int index);
HBRUSH CreateSolidBrush(uint32_t colour);
bool DeleteObject(uint32_t object);
HICON LoadIconA(void* instance, const char* name);
HCURSOR LoadCursorA(void* instance, int id);
// Shows the cursor over the program's windows (the wait cursor while Qt runs); returns the previous.
HCURSOR SetCursor(HCURSOR cursor);
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
bool DrawIcon(HDC dc, int x, int y, HICON icon);

// The Windows profile file: "win.ini" in the user's config folder, written atomically. Texts are
// UTF-8. A missing key reads as the default; a key whose value is no number reads as 0.
int GetProfileIntA(const char* section, const char* key, int defaultValue);
uint32_t GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                           uint32_t size);
bool WriteProfileStringA(const char* section, const char* key, const char* value);
QString profilePath();

} // namespace win
