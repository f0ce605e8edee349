// Windows, message queues, input state, painting and a few system settings of the stand-in platform.
// Included by windows.h. Windows live in this process only; the host (SDL2 or headless) shows one of them.
#pragma once

#include <cstdarg>

// ---- basic records -------------------------------------------------------------------------------------------
struct RECT {
  // The right and bottom edges lie just outside the rectangle, so a width is right - left with
  // nothing added: left 10 and right 110 cover the 100 columns 10 to 109. An empty rectangle has
  // right <= left or bottom <= top.
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;
struct SIZE {
  LONG cx;
  LONG cy;
};

// The cast to WORD keeps the low 16 bits, and the number then travels in place of a name: 32512
// becomes the pointer value 0x7F00. There is no string behind it, so code that takes such a name
// must recognise a value below 0x10000 before it reads characters.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// MAKELONG yields a signed LONG. The step through DWORD stops the sign from spreading when WPARAM
// is 64 bits wide: l = 0, h = 0x8000 gives 0x80000000 and not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// LPARAM is signed, but on a 64-bit build the packed value is never negative: MAKELPARAM(-1, -1)
// is 4294967295, not -1. Take the halves out again instead of comparing the whole with a negative
// number.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// The cast to short brings the sign back. An x of -5 is packed as 0xFFFB, which LOWORD alone would
// read as 65531. Coordinates outside -32768..32767 do not survive the packing.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

struct MSG {
  // Null for a message posted to a thread and not to a window.
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // A 32-bit millisecond count wraps after about 49.7 days, so measure spans by unsigned
  // subtraction: from 0xFFFFFFF0 to 0x00000010 is 0x20, or 32 ms. Comparing two times with < goes
  // wrong at the wrap.
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;
using PMSG = MSG*;

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Room kept for each window of the class, which GetWindowLongA and SetWindowLongA reach with
  // indexes from 0 up. An index counts bytes, so a value at index 4 needs at least 8 here.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
using LPWNDCLASSA = WNDCLASSA*;

// BeginPaint fills this record and EndPaint takes the same one back, so keep it unchanged between
// the two calls.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// What WM_NCCREATE and WM_CREATE point to.
struct CREATESTRUCTA {
  // The last argument of CreateWindowExA. It lets a window procedure find its own object during
  // creation, before anything could be stored under GWL_USERDATA.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // The sizes and positions run cy, cx, y, x, the reverse of the CreateWindowExA arguments.
  // Filling the record by position in the usual order would swap width with height and x with y.
  int cy;
  int cx;
  int y;
  int x;
  // Signed here, while CreateWindowExA takes a DWORD: a WS_POPUP window shows a negative style.
  // Test bits with & and do not compare magnitudes.
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTA = CREATESTRUCTA*;

// ---- class styles, window styles ------------------------------------------------------------------------------
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// On the platform, only windows of a class with this style receive the double-click messages; the
// others see a second plain button press.
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_NOCLOSE 0x0200

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits together, WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). A plain style & WS_CAPTION
// is also nonzero for a window with just a border, so compare the masked value with WS_CAPTION
// itself.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX. Which meaning
// holds depends on the window: a control in a dialog, or a framed window with a caption.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Adds up to 0x00CF0000. WS_OVERLAPPED contributes nothing, being 0, and so cannot be tested for
// with &.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_APPWINDOW 0x00040000L

// The smallest int, -2147483648, which no real position or size would use.
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// ---- ShowWindow, SetWindowPos ---------------------------------------------------------------------------------------
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
// Same value as SW_SHOWNORMAL, as SW_MAXIMIZE is the same as SW_SHOWMAXIMIZED. A switch cannot
// have a case for both names of a pair.
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// The SWP_NO... bits switch parts of SetWindowPos off, so 0 asks for size, position and order at
// once. To move a window and nothing else in its geometry or order, pass SWP_NOSIZE | SWP_NOZORDER
// (0x0005).
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Needed after a frame style is changed through SetWindowLongA: the platform keeps using the old
// frame measurements until SetWindowPos is called with this flag.
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200

// These are markers in handle form and do not point to a window. HWND_TOP equals a null handle,
// and HWND_TOPMOST has the same value, -1, that PeekMessageA takes as "thread messages only"; the
// call decides the meaning.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xffff))

// The fixed slots have negative indexes so that they cannot collide with the class's own window
// bytes, which start at index 0.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)

// ---- messages ---------------------------------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// Ends a message loop: GetMessageA returns 0 when it takes this message, and no window procedure
// is meant to receive it.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
// The older name of WM_SETTINGCHANGE, with the same value; handle one of them in a switch, not
// both.
#define WM_WININICHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCACTIVATE 0x0086
// WM_KEYFIRST and WM_KEYLAST bound the range 0x0100..0x0108 for the filter arguments of
// PeekMessageA and GetMessageA. A filter of 0, 0 means no filtering.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// Closes the mouse range 0x0200..0x0209. A message numbered above it would be missed by filters
// written with this pair.
#define WM_MOUSELAST 0x0209
#define WM_POWERBROADCAST 0x0218
// By the platform's convention a window class numbers its private messages from here to 0x7FFF,
// and an application its own from WM_APP up, so the two do not clash.
#define WM_USER 0x0400
#define WM_APP 0x8000

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// In WM_SYSCOMMAND the platform uses the low four bits of wParam itself, so mask before comparing:
// 0xF012 & 0xFFF0 is 0xF010, SC_MOVE.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

#define PBT_APMQUERYSUSPEND 0x0000
#define PBT_APMSUSPEND 0x0004
#define PBT_APMRESUMESUSPEND 0x0007
// What a window procedure returns to refuse PBT_APMQUERYSUSPEND. Returning FALSE is not the
// platform's refusal.
#define BROADCAST_QUERY_DENY 0x424D5144

// Mouse-message key flags.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// ---- PeekMessage and waits ------------------------------------------------------------------------------------------
#define PM_NOREMOVE 0x0000
// Without this bit a message stays queued, and a loop that peeks again finds the same one.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
// The wake masks nest: QS_MOUSE is 0x0006, QS_INPUT 0x0007, QS_ALLEVENTS 0x00BF and QS_ALLINPUT
// 0x00FF. The last two differ only in QS_SENDMESSAGE (0x0040), so a wait that must also wake for
// messages sent from other threads needs QS_ALLINPUT.
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

// ---- virtual keys (US layout) -----------------------------------------------------------------------------------------
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The keypad digits are consecutive, so the digit is the code minus VK_NUMPAD0: 0x67 - 0x60 = 7.
// The function keys from VK_F1 can be numbered the same way.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// The codes for one side. Keyboard messages on the platform carry the general VK_SHIFT, VK_CONTROL
// or VK_MENU; the sided codes serve the key state queries.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA       // ;:
#define VK_OEM_PLUS 0xBB    // =+
#define VK_OEM_COMMA 0xBC   // ,<
#define VK_OEM_MINUS 0xBD   // -_
#define VK_OEM_PERIOD 0xBE  // .>
#define VK_OEM_2 0xBF       // /?
#define VK_OEM_3 0xC0       // `~
#define VK_OEM_4 0xDB       // [{
#define VK_OEM_5 0xDC       // \|
#define VK_OEM_6 0xDD       // ]}
#define VK_OEM_7 0xDE       // '"

#define KEYEVENTF_EXTENDEDKEY 0x0001
// Without this bit keybd_event reports a press. Follow each simulated press with a release, or the
// key stays down in the input state.
#define KEYEVENTF_KEYUP 0x0002

#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
#define MAPVK_VSC_TO_VK_EX 3

// ---- hooks -----------------------------------------------------------------------------------------------------------------
#define WH_KEYBOARD 2
#define HC_ACTION 0
// Tells the hook that the message was only peeked at and stays queued, so the same keystroke will
// come again. A hook that acts on both codes would count it twice.
#define HC_NOREMOVE 3

// ---- system metrics and parameters ----------------------------------------------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME 7
#define SM_CYFIXEDFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_SWAPBUTTON 23
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME 32
#define SM_CYSIZEFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CMOUSEBUTTONS 43

#define SPI_GETSCREENSAVEACTIVE 0x0010
#define SPI_SETSCREENSAVEACTIVE 0x0011
#define SPI_GETLOWPOWERACTIVE 0x0053
#define SPI_GETPOWEROFFACTIVE 0x0054
#define SPI_SETLOWPOWERACTIVE 0x0055
#define SPI_SETPOWEROFFACTIVE 0x0056
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDWININICHANGE 0x0002
#define SPIF_SENDCHANGE SPIF_SENDWININICHANGE

// ---- resources and GDI objects ------------------------------------------------------------------------------------------------
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
// The same number as IDC_ARROW. Only the function it is given to, LoadIcon or LoadCursorA, tells
// the icon from the cursor.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5

#define MB_ICONBEEP 0xFFFFFFFF

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_HOOK_HANDLE 1404L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
// The same value as ERROR_ACCESS_DENIED in windows.h, so the two cannot be told apart in
// GetLastError.
#define ERROR_ACCESS_DENIED_WINDOW 5L

// ---- window classes and windows --------------------------------------------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
// The window procedure already runs during this call, for WM_NCCREATE and WM_CREATE, so it must
// not rely on a handle that the caller stores from the return value.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
#define CreateWindowA(className, windowName, style, x, y, width, height, parent, menu, instance, param) \
  CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance, param)
// Only the window's own thread may destroy it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// The rectangle is both input and answer: the wanted client area goes in and the outer window
// rectangle comes out. Starting from 0, 0 the left and top can turn negative, so take the window's
// width as right - left and not as right.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
int GetClassNameA(HWND window, LPSTR className, int maxCount);
// Index 0 and up reads the class's window bytes (cbWndExtra) as 32-bit values.
LONG_PTR GetWindowLongA(HWND window, int index);
// Returns the previous value, and 0 can be either a previous value or a failure. To tell them
// apart, call SetLastError(0) first and look at GetLastError afterwards.
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
HWND GetDesktopWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL IsIconic(HWND window);
BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
BOOL ValidateRect(HWND window, LPCRECT rect);
// Marks the update area as painted. A WM_PAINT handler that neither calls this nor validates the
// window is sent WM_PAINT over and over. Each call is paired with EndPaint.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For a window whose GWL_WNDPROC was replaced: the new procedure passes what it does not handle to
// the old one, which SetWindowLongA returned.
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int GetSystemMetrics(int index);
// Whether the point lies in the rectangle, its right and bottom edges left out.
BOOL PtInRect(const RECT* rect, POINT point);
BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
// The names are mapped in opposite directions: LoadIcon is the real function and LoadIconA the
// macro, while LoadCursorA is the function and LoadCursor the macro.
#define LoadIconA LoadIcon
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
#define LoadCursor LoadCursorA
HGDIOBJ GetStockObject(int object);
BOOL MessageBeep(UINT type);

// ---- messages ---------------------------------------------------------------------------------------------------------------
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Such a message has no window, so DispatchMessageA has no procedure to call for it. The receiving
// loop must handle it before dispatching.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Across threads the message runs on the window's thread while the sender waits (and serves messages sent
// to it meanwhile); on the window's own thread it is a direct call.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// window NULL: any message of this thread; (HWND)-1: thread messages only.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// BOOL is an int and there are three outcomes on the platform: positive for a message, 0 for
// WM_QUIT and -1 for an error. A loop that tests only for nonzero keeps running on an error.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WaitMessage();
// A result of WAIT_OBJECT_0 + count means that input arrived: with 2 handles, 0 and 1 name a
// handle and 2 means messages. Empty the queue before waiting again, since input already seen and
// left there does not end a new wait on the platform.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
DWORD GetQueueStatus(UINT flags);
LRESULT DispatchMessageA(const MSG* msg);
// Call it before DispatchMessageA: it makes the WM_CHAR messages from key presses and leaves the
// key message itself as it was.
BOOL TranslateMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
LONG GetMessageTime();
// With a null window the platform picks the identifier, so KillTimer needs the returned value and
// not the id passed in.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- keyboard and mouse ------------------------------------------------------------------------------------------------------
SHORT GetKeyState(int virtualKey);
// The top bit means the key is down. SHORT is signed, so a held key gives a negative number; test
// with & 0x8000 or < 0.
SHORT GetAsyncKeyState(int virtualKey);
// The buffer must hold 256 bytes, one for each virtual key code.
BOOL GetKeyboardState(LPBYTE keyState);
BOOL SetKeyboardState(LPBYTE keyState);
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR extraInfo);
UINT MapVirtualKeyA(UINT code, UINT mapType);
int GetKeyboardType(int typeFlag);
HHOOK SetWindowsHookExA(int idHook, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// A hook that does not pass the call on keeps it from the hooks installed before it.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
UINT GetDoubleClickTime();

// ---- text --------------------------------------------------------------------------------------------------------------------------
// The platform's small formatter: %d %i %u %x %X %c %s %% with flags, width and precision; 'l' and 'h'
// size prefixes; no floating point. Writes at most 1024 bytes with the terminator.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
// The buffer's size is not passed, so the caller must provide room for the longest result, up to
// the 1024 bytes. The argument list is used up by the call; start it again before another use.
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
#include "winapi_dialogs.h"
