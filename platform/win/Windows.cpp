/*
 * Emulates a subset of the Win32 window, class, menu, property, brush, icon and cursor calls on
 * top of one in-process registry guarded by a recursive mutex. Each window is a record keyed by
 * its handle, and top-level windows are also kept in a front-first order list. Window procedures
 * are always called with the lock released, so a procedure may create, destroy or message windows.
 * Painting calls only check their arguments. A wait cursor is mapped onto Qt's override cursor.
 */
#include "platform/win/Win.h"
#include "platform/win/WinState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win {
namespace {

// Each thread has its own value. Failing calls set it and successful calls never clear it, so it
// is only meaningful right after a failure.
thread_local uint32_t lastError = 0;

// The cast to unsigned char keeps bytes above 127 valid for std::tolower. A null text gives an
// empty key, so class and property names compare case-insensitively.
std::string lowered(const char* text)
{
    std::string s = text ? text : "";
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
};

struct Window {
    std::string className;
    std::string title;
    uint32_t style = 0;
    HWND parent = 0;   // the parent of a child, the owner of a top-level window
    // Built from the position and size given at creation, so right and bottom lie one past the
    // last pixel: x 10 with width 100 gives left 10 and right 110.
    RECT rect;
    bool visible = false;
    bool iconic = false;
    WNDPROC proc = nullptr;
    std::map<std::string, HANDLE> props;   // by lowered name
    // Stays 0 until GetSystemMenu first asks for a handle. The items themselves exist from
    // creation for every WS_SYSMENU window.
    HMENU systemMenu = 0;
    std::vector<UINT> systemMenuItems;
};

struct Registry {
    // Recursive, so a thread that already holds the lock may take it again.
    std::recursive_mutex mutex;
    std::map<std::string, WindowClass> classes;   // by lowered name
    std::map<HWND, Window> windows;
    std::vector<HWND> order;                      // top-level windows, front first
    std::map<HMENU, HWND> menus;
    std::map<uint32_t, uint32_t> brushes;         // brush -> colour
    // Window handles start here and step by 2, so they stay even, nonzero and are never reused.
    // nextObject steps by 4 and is shared by menus, brushes and icons, so those handles never
    // collide with one another.
    HWND next = 0x00010002;
    uint32_t nextObject = 0x00200004;
};

Registry& registry()
{
    // A function-local static is built on first use, and C++ guarantees that this initialisation
    // is thread-safe.
    static Registry r;
    return r;
}

Window* find(Registry& r, HWND hwnd)
{
    auto it = r.windows.find(hwnd);
    return it == r.windows.end() ? nullptr : &it->second;
}

// Copies at most size-1 bytes, always terminates the buffer, and returns the number of bytes
// copied rather than the full length. For example, "Scanner" into size 4 gives "Sca" and returns
// 3. A null buffer or a size of 0 or less writes nothing.
int copyText(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    int n = std::min<int>(int(text.size()), size - 1);
    std::memcpy(buffer, text.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

// The system menu every captioned window starts with.
std::vector<UINT> standardSystemMenu()
{
    // The 0 entry is a separator, so GetMenuItemID reports it as 0, and DeleteMenu called with
    // command 0 removes it.
    return {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0 /* separator */, SC_CLOSE};
}

} // namespace

namespace detail {

void setLastError(uint32_t code)
{
    lastError = code;
}

Proc procedureOf(uint32_t hwnd)
{
    // Only reads the procedure under the lock. Callers invoke it after the lock is released.
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    return w ? w->proc : nullptr;
}

} // namespace detail

uint32_t GetLastError()
{
    return lastError;
}

uint16_t RegisterClassA(const WNDCLASSA* wc)
{
    // A missing or empty name, or a missing procedure, fails with ERROR_INVALID_HANDLE.
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
        lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::string key = lowered(wc->lpszClassName);
    if (r.classes.count(key)) {
        lastError = ERROR_CLASS_ALREADY_EXISTS;
        return 0;
    }
    r.classes[key] = WindowClass{wc->lpszClassName, wc->lpfnWndProc, wc->style};
    // The atom is 0xC000 plus the class count after insertion, so the first class gets 0xC001.
    return uint16_t(0xC000 + r.classes.size());
}

bool UnregisterClassA(const char* className)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Fails while any window of the class still exists (compared case-insensitively) and also when
    // the class is unknown. In both cases lastError is left unchanged.
    std::string key = lowered(className);
    for (const auto& [hwnd, w] : r.windows)
        if (lowered(w.className.c_str()) == key)
            return false;
    return r.classes.erase(key) > 0;
}

HWND CreateWindowExA(uint32_t, const char* className, const char* title, uint32_t style, int x, int y, int width,
                     int height, HWND parent, HMENU, void*, void*)
{
    // The extended style, menu, instance and creation parameter are ignored. The window is
    // registered under the lock, and WM_CREATE is then sent with the lock released.
    Registry& r = registry();
    HWND hwnd = 0;
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(r.mutex);
        auto cls = r.classes.find(lowered(className));
        if (cls == r.classes.end()) {
            lastError = ERROR_CANNOT_FIND_WND_CLASS;
            return 0;
        }
        if (parent && !find(r, parent)) {
            lastError = ERROR_INVALID_WINDOW_HANDLE;
            return 0;
        }
        Window w;
        w.className = cls->second.name;
        w.title = title ? title : "";
        w.style = style;
        w.parent = parent;
        // Width and height are added to the position here, so the rectangle holds edges rather
        // than a size.
        w.rect = RECT{x, y, x + width, y + height};
        w.proc = cls->second.proc;
        if (style & WS_SYSMENU)
            w.systemMenuItems = standardSystemMenu();
        hwnd = r.next;
        r.next += 2;
        proc = w.proc;
        r.windows.emplace(hwnd, std::move(w));
        // A new top-level window goes to the front of the z-order. Child windows are never placed
        // in the order list.
        if (!(style & WS_CHILD))
            r.order.insert(r.order.begin(), hwnd);
    }
    // The procedure is called directly, not through SendMessageA. A result of -1 destroys the
    // window again, and 0 is returned.
    if (proc(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    return hwnd;
}

bool DestroyWindow(HWND hwnd)
{
    Registry& r = registry();
    std::vector<HWND> dependants;
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(r.mutex);
        Window* w = find(r, hwnd);
        if (!w) {
            lastError = ERROR_INVALID_WINDOW_HANDLE;
            return false;
        }
        proc = w->proc;
        // Collects only direct dependants. Each recursive DestroyWindow call then collects its
        // own, so a whole tree is torn down depth-first.
        for (const auto& [other, ow] : r.windows)
            if (ow.parent == hwnd)
                dependants.push_back(other);
    }
    // Owned and child windows go first, as they would on Windows.
    for (HWND d : dependants)
        DestroyWindow(d);
    // Both messages are sent while the record still exists, so the procedure can still query the
    // window.
    proc(hwnd, WM_DESTROY, 0, 0);
    proc(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard lock(r.mutex);
    // Looked up again because the procedure, running unlocked, may have destroyed the window
    // already.
    Window* w = find(r, hwnd);
    if (!w)
        return true;   // the procedure destroyed it itself
    if (w->systemMenu)
        r.menus.erase(w->systemMenu);
    r.windows.erase(hwnd);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), hwnd), r.order.end());
    return true;
}

bool IsWindow(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return hwnd && find(r, hwnd);
}

HWND GetParent(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    return w ? w->parent : 0;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w) {
        // The buffer is still emptied when the window is unknown, provided it has room.
        copyText({}, buffer, size);
        return 0;
    }
    return copyText(w->title, buffer, size);
}

int GetWindowTextLengthA(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    return w ? int(w->title.size()) : 0;
}

bool SetWindowTextA(HWND hwnd, const char* text)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w)
        return false;
    w->title = text ? text : "";
    return true;
}

int GetClassNameA(HWND hwnd, char* buffer, int size)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    return w ? copyText(w->className, buffer, size) : 0;
}

bool ShowWindow(HWND hwnd, int command)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w)
        return false;
    bool wasVisible = w->visible;
    // Any command other than SW_HIDE shows the window. The iconic flag is recomputed on every
    // call, so any showing command not listed on the next line clears it.
    w->visible = command != SW_HIDE;
    w->iconic = command == SW_SHOWMINNOACTIVE || command == 6 /* minimise */ || command == 2;
    // Returns the previous visibility, not whether the call succeeded.
    return wasVisible;
}

bool IsIconic(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    return w && w->iconic;
}

bool GetWindowRect(HWND hwnd, RECT* rect)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w || !rect)
        return false;
    *rect = w->rect;
    return true;
}

bool GetClientRect(HWND hwnd, RECT* rect)
{
    RECT outer;
    if (!rect || !GetWindowRect(hwnd, &outer))
        return false;
    *rect = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
    return true;
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w)
        return false;
    // A move keeps the current size, and a resize keeps the current left and top. Only HWND_TOP
    // reorders, and only for top-level windows. Every other insertAfter value and every other flag
    // is ignored.
    if (!(flags & SWP_NOMOVE)) {
        int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        w->rect = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
    }
    if (insertAfter == HWND_TOP && !(w->style & WS_CHILD)) {
        r.order.erase(std::remove(r.order.begin(), r.order.end(), hwnd), r.order.end());
        r.order.insert(r.order.begin(), hwnd);
    }
    return true;
}

HWND GetTopWindow(HWND parent)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Only top-level windows are ordered, so any nonzero parent yields 0.
    if (parent)
        return 0;
    return r.order.empty() ? 0 : r.order.front();
}

HWND FindWindowA(const char* className, const char* title)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::string cls = lowered(className);
    // Searches top-level windows front to back, so the frontmost match wins. A null class or title
    // matches anything. The class compares case-insensitively and the title exactly. at() relies
    // on DestroyWindow removing a handle from both the window map and the order list.
    for (HWND hwnd : r.order) {
        const Window& w = r.windows.at(hwnd);
        if (className && lowered(w.className.c_str()) != cls)
            continue;
        if (title && w.title != title)
            continue;
        return hwnd;
    }
    return 0;
}

HMENU GetSystemMenu(HWND hwnd, bool revert)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w || !(w->style & WS_SYSMENU))
        return 0;
    // Revert restores the standard items and returns 0, as it does for windows without WS_SYSMENU.
    // Otherwise one handle is created lazily, then mapped back to its window and reused on later
    // calls.
    if (revert) {
        w->systemMenuItems = standardSystemMenu();
        return 0;
    }
    if (!w->systemMenu) {
        w->systemMenu = r.nextObject;
        r.nextObject += 4;
        r.menus[w->systemMenu] = hwnd;
    }
    return w->systemMenu;
}

bool DeleteMenu(HMENU menu, UINT item, UINT flags)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto m = r.menus.find(menu);
    if (m == r.menus.end())
        return false;
    std::vector<UINT>& items = r.windows.at(m->second).systemMenuItems;
    // MF_BYPOSITION indexes the item list. Otherwise the first item with the given command id is
    // removed.
    if (flags & MF_BYPOSITION) {
        if (item >= items.size())
            return false;
        items.erase(items.begin() + item);
        return true;
    }
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

bool RemoveMenu(HMENU menu, UINT item, UINT flags)
{
    // Same as DeleteMenu, since these menus have no submenus to keep.
    return DeleteMenu(menu, item, flags);
}

int GetMenuItemCount(HMENU menu)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto m = r.menus.find(menu);
    // Returns -1 for a menu handle that is unknown or already released.
    return m == r.menus.end() ? -1 : int(r.windows.at(m->second).systemMenuItems.size());
}

UINT GetMenuItemID(HMENU menu, int position)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto m = r.menus.find(menu);
    if (m == r.menus.end())
        return UINT(-1);
    const auto& items = r.windows.at(m->second).systemMenuItems;
    // Returns UINT(-1) for an unknown menu or a position outside 0..count-1.
    return position >= 0 && size_t(position) < items.size() ? items[size_t(position)] : UINT(-1);
}

bool SetPropA(HWND hwnd, const char* name, HANDLE value)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    // An empty name is refused. An existing property of the same name in any case is overwritten.
    if (!w || !name || !*name)
        return false;
    w->props[lowered(name)] = value;
    return true;
}

HANDLE GetPropA(HWND hwnd, const char* name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w || !name)
        return 0;
    auto it = w->props.find(lowered(name));
    return it == w->props.end() ? 0 : it->second;
}

HANDLE RemovePropA(HWND hwnd, const char* name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(r, hwnd);
    if (!w || !name)
        return 0;
    auto it = w->props.find(lowered(name));
    if (it == w->props.end())
        return 0;
    // Returns the removed value, or 0 when the property is absent, so a stored 0 cannot be told
    // apart from a missing property.
    HANDLE value = it->second;
    w->props.erase(it);
    return value;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure runs without any lock held: it may create, destroy and message windows.
    detail::Proc proc = detail::procedureOf(hwnd);
    if (!proc) {
        lastError = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    return proc(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    // WM_CLOSE destroys the window, WM_QUERYOPEN answers 1 so an iconic window may be opened, and
    // every other message answers 0.
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_QUERYOPEN:
        return 1;
    default:
        return 0;
    }
}

uint32_t GetSysColor(int index)
{
    // The desktop of a plain Windows installation; other entries grey.
    return index == COLOR_DESKTOP ? 0x00A56E3A : 0x00C0C0C0;
}

HBRUSH CreateSolidBrush(uint32_t colour)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The colour is kept only so that FillRect and DeleteObject can recognise the handle.
    HBRUSH brush = r.nextObject;
    r.nextObject += 4;
    r.brushes[brush] = colour;
    return brush;
}

bool DeleteObject(uint32_t object)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Only brushes are known here, so menu and icon handles return false and stay allocated.
    return r.brushes.erase(object) > 0;
}

HICON LoadIconA(void*, const char* name)
{
    // Icons are resources of a module; the stand-in hands out one number per name.
    static std::map<std::string, HICON> icons;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::string key = lowered(name);
    auto it = icons.find(key);
    if (it != icons.end())
        return it->second;
    HICON icon = r.nextObject;
    r.nextObject += 4;
    icons[key] = icon;
    return icon;
}

HCURSOR LoadCursorA(void*, int id)
{
    // The cursor handle is the id itself. Any id other than the wait and arrow ids yields 0.
    return id == IDC_WAIT || id == IDC_ARROW ? HCURSOR(id) : 0;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    static HCURSOR current = HCURSOR(IDC_ARROW);
    HCURSOR previous = current;
    // Repeating the current cursor returns early, so Qt's override cursor is never pushed twice by
    // this function.
    if (cursor == current)
        return previous;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui) {
        // Leaving the wait cursor pops the override pushed on entering it, so at most one override
        // from here is active. Without a QGuiApplication only the recorded cursor changes.
        if (current == HCURSOR(IDC_WAIT))
            QGuiApplication::restoreOverrideCursor();
        if (cursor == HCURSOR(IDC_WAIT))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    current = cursor;
    return previous;
}

bool InvalidateRect(HWND hwnd, const RECT*, bool)
{
    // Nothing is repainted; the result only tells whether the window exists.
    return IsWindow(hwnd);
}

bool UpdateWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return false;
    // WM_PAINT is delivered synchronously, regardless of any earlier InvalidateRect call.
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    return true;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint || !GetClientRect(hwnd, &paint->rcPaint))
        return 0;
    // The device context is the window handle itself, and rcPaint covers the whole client area.
    paint->hdc = hwnd;
    return paint->hdc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    // Succeeds only when the paint structure carries the context that BeginPaint returned for this
    // window.
    return paint && paint->hdc == hwnd;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Draws nothing. It succeeds only for a nonzero context, a rectangle and a brush still
    // registered.
    return dc && rect && r.brushes.count(brush) ? 1 : 0;
}

bool DrawIcon(HDC dc, int, int, HICON icon)
{
    return dc && icon;
}

} // namespace win
