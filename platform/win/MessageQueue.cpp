/*
 * Feeds message loops from two sources: a queue private to each thread and one input script shared
 * by the process. GetMessageW hands out queued messages first, then a pending quit, and then plays
 * script steps one at a time until a step has queued something that matches. Steps act through the
 * window functions and post to the queue of the thread that plays them. The script and the pointer
 * are guarded by one mutex, which is not held while window procedures or scripted calls run, since
 * those may queue input themselves.
 */
#include "platform/win/MessageQueue.h"

#include "platform/win/Screen.h"

#include <deque>
#include <mutex>

namespace {

// Quit is a flag and not a queued message, so messages already posted are delivered before it.
struct Queue {
    std::deque<MSG> messages;
    bool quit = false;
    int exitCode = 0;
};

Queue& threadQueue()
{
    thread_local Queue queue;
    return queue;
}

// Shared by all threads; the lock guards the steps and the pointer.
struct Input {
    std::mutex lock;
    std::deque<Platform::InputStep> steps;
    POINT pointer{0, 0};
    bool leftDown = false;
};

// Allocated once and never freed, so it can still be used while static objects are being
// destroyed.
Input& input()
{
    static Input* instance = new Input;
    return *instance;
}

// Takes the lock itself, so a caller must not hold it: the mutex is not recursive.
POINT pointerPosition()
{
    std::lock_guard<std::mutex> hold(input().lock);
    return input().pointer;
}

bool keyDown(int key)
{
    return GetKeyState(key) < 0;
}

WPARAM buttonState()
{
    WPARAM state = 0;
    if (keyDown(VK_LBUTTON))
        state |= MK_LBUTTON;
    if (keyDown(VK_SHIFT))
        state |= MK_SHIFT;
    if (keyDown(VK_CONTROL))
        state |= MK_CONTROL;
    return state;
}

// Adds to the calling thread's queue, whichever thread the window belongs to. The pointer position
// is the one at posting, not at delivery.
void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    POINT at = pointerPosition();
    threadQueue().messages.push_back(MSG{window, message, wParam, lParam, 0, at});
}

// The window the pointer's messages go to: the capture, else the one under it.
HWND mouseTarget(POINT at)
{
    HWND capture = GetCapture();
    return capture ? capture : WindowFromPoint(at);
}

// The position travels in client coordinates of the target, x in the low word and y in the high
// word. Without a target the message is dropped.
void postMouse(UINT message)
{
    POINT at = pointerPosition();
    HWND target = mouseTarget(at);
    if (!target)
        return;
    POINT client = at;
    ScreenToClient(target, &client);
    post(target, message, buttonState(), MAKELPARAM(client.x, client.y));
}

// A press first activates the window's top level, as a click would.
void press(bool doubleClick)
{
    POINT at = pointerPosition();
    HWND target = mouseTarget(at);
    // Set before the message is posted, so that buttonState reports MK_LBUTTON in it, and set even
    // when no window is hit.
    PlatformSetKeyDown(VK_LBUTTON, true);
    if (!target)
        return;
    HWND top = PlatformTopLevelOf(target);
    // Sent, not posted: the window handles it before the button message is queued. Its answer does
    // not affect the press.
    if (target != GetFocus())
        SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), 0);
    if (top && top != GetActiveWindow() && GetWindowLongPtrW(top, GWLP_WNDPROC))
        SetActiveWindow(top);
    // Only windows whose class asks for double clicks hear them.
    UINT message = doubleClick && (PlatformWindowClassStyle(target) & CS_DBLCLKS) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    // The target is looked up again here, so a capture or window change made during activation
    // decides who gets the message.
    postMouse(message);
}

void release()
{
    postMouse(WM_LBUTTONUP);
    PlatformSetKeyDown(VK_LBUTTON, false);
}

// Runs on the thread that called GetMessageW, with the input lock free.
void play(const Platform::InputStep& step)
{
    using Platform::InputStep;
    switch (step.kind) {
    case InputStep::kMove:
        // The pointer moves first, because postMouse reads the position back to find the window
        // and its coordinates.
        SetCursorPos(step.x, step.y);
        postMouse(WM_MOUSEMOVE);
        break;
    case InputStep::kLeftDown:
        press(false);
        break;
    case InputStep::kLeftUp:
        release();
        break;
    case InputStep::kDoubleClick:
        press(false);
        release();
        press(true);
        release();
        break;
    // Queues just the two key messages; WM_CHAR comes from TranslateMessage if the loop calls it.
    // With neither focus nor active window the key is lost.
    case InputStep::kKey: {
        HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
        if (target) {
            post(target, WM_KEYDOWN, step.key, 1);
            post(target, WM_KEYUP, step.key, 1);
        }
        break;
    }
    case InputStep::kModifier:
        PlatformSetKeyDown(int(step.key), step.down);
        break;
    case InputStep::kPost:
        post(step.window, step.message, step.wParam, step.lParam);
        break;
    // With the script call, A, B and a call that queues X and Y, the order becomes X, Y, A, B. The
    // lock is released while the action runs because queueInput takes it. Meanwhile A and B are
    // set aside: a message loop inside the action sees X and Y alone and ends after them, and
    // clearInput does not reach A and B.
    case InputStep::kCall: {
        // What the call queues comes next, before the rest of the script.
        std::deque<Platform::InputStep> rest;
        {
            std::lock_guard<std::mutex> hold(input().lock);
            rest.swap(input().steps);
        }
        if (step.action)
            step.action();
        std::lock_guard<std::mutex> hold(input().lock);
        for (Platform::InputStep& later : rest)
            input().steps.push_back(std::move(later));
        break;
    }
    }
}

// The step leaves the script before it is played, so a nested loop cannot play it twice.
bool nextStep(Platform::InputStep& step)
{
    std::lock_guard<std::mutex> hold(input().lock);
    if (input().steps.empty())
        return false;
    step = std::move(input().steps.front());
    input().steps.pop_front();
    return true;
}

bool isWithin(HWND window, HWND filter)
{
    for (HWND w = window; w; w = GetParent(w))
        if (w == filter)
            return true;
    return false;
}

// A window filter also lets through messages of its descendants, but not those posted with a null
// window. A range of 0 to 0 means no range filter; otherwise both ends are included.
bool matches(const MSG& m, HWND window, UINT first, UINT last)
{
    if (window && !isWithin(m.hwnd, window))
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

// Takes the oldest match and leaves earlier messages that do not match in place. The erase
// invalidates the iterator, so the loop must end there.
bool take(MSG* out, HWND window, UINT first, UINT last, bool remove)
{
    std::deque<MSG>& messages = threadQueue().messages;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!matches(*it, window, first, last))
            continue;
        *out = *it;
        if (remove)
            messages.erase(it);
        return true;
    }
    return false;
}

// Clears the flag, so one PostQuitMessage ends one loop and the thread can run another.
MSG quitMessage()
{
    Queue& q = threadQueue();
    q.quit = false;
    return MSG{nullptr, WM_QUIT, WPARAM(q.exitCode), 0, 0, pointerPosition()};
}

} // namespace

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsWindow(window))
        return FALSE;
    post(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    threadQueue().quit = true;
    threadQueue().exitCode = exitCode;
}

// Quit ignores the filters. The queue is searched again after each step, since a step may post
// nothing, as a modifier does, or something the filter holds back. The bad-pointer result -1 is
// nonzero, so a loop that tests for FALSE alone does not stop on it.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last)
{
    if (!message)
        return -1;
    for (;;) {
        if (take(message, window, first, last, true))
            return TRUE;
        if (threadQueue().quit) {
            *message = quitMessage();
            return FALSE;
        }
        Platform::InputStep step;
        if (!nextStep(step)) {
            threadQueue().exitCode = 0;
            *message = quitMessage();
            return FALSE;
        }
        play(step);
    }
}

// Without PM_REMOVE the quit flag stays set as well, so the next call reports it again.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    if (!message)
        return FALSE;
    if (take(message, window, first, last, (remove & PM_REMOVE) != 0))
        return TRUE;
    if (threadQueue().quit) {
        *message = MSG{nullptr, WM_QUIT, WPARAM(threadQueue().exitCode), 0, 0, pointerPosition()};
        if (remove & PM_REMOVE)
            threadQueue().quit = false;
        return TRUE;
    }
    return FALSE;
}

// Letter keys arrive as upper-case codes: 'A' is 65 and types 'a', 97, unless Shift is down.
// WM_CHAR goes to the end of the queue, behind messages already waiting.
BOOL TranslateMessage(const MSG* message)
{
    if (!message || message->message != WM_KEYDOWN)
        return FALSE;
    UINT key = UINT(message->wParam);
    char16_t typed = 0;
    if ((key >= '0' && key <= '9') || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK)
        typed = char16_t(key);
    else if (key >= 'A' && key <= 'Z')
        typed = keyDown(VK_SHIFT) ? char16_t(key) : char16_t(key + 32);
    else if (key == ' ')
        typed = u' ';
    if (!typed)
        return FALSE;
    post(message->hwnd, WM_CHAR, typed, message->lParam);
    return TRUE;
}

// A message without a window, such as WM_QUIT, has no procedure to go to.
LRESULT DispatchMessageW(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

// Moves the pointer without posting WM_MOUSEMOVE; the script's move step does that itself.
BOOL SetCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> hold(input().lock);
    input().pointer = POINT{x, y};
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    *point = pointerPosition();
    return TRUE;
}

namespace Platform {

InputStep InputStep::moveTo(LONG x, LONG y)
{
    InputStep step;
    step.kind = kMove;
    step.x = x;
    step.y = y;
    return step;
}

InputStep InputStep::leftDown()
{
    InputStep step;
    step.kind = kLeftDown;
    return step;
}

InputStep InputStep::leftUp()
{
    InputStep step;
    step.kind = kLeftUp;
    return step;
}

InputStep InputStep::doubleClick()
{
    InputStep step;
    step.kind = kDoubleClick;
    return step;
}

InputStep InputStep::pressKey(UINT key)
{
    InputStep step;
    step.kind = kKey;
    step.key = key;
    return step;
}

InputStep InputStep::modifier(int key, bool down)
{
    InputStep step;
    step.kind = kModifier;
    step.key = UINT(key);
    step.down = down;
    return step;
}

InputStep InputStep::post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    InputStep step;
    step.kind = kPost;
    step.window = window;
    step.message = message;
    step.wParam = wParam;
    step.lParam = lParam;
    return step;
}

// The function is kept in the step and runs on whichever thread plays it.
InputStep InputStep::call(std::function<void()> what)
{
    InputStep step;
    step.kind = kCall;
    step.action = std::move(what);
    return step;
}

void queueInput(InputStep step)
{
    std::lock_guard<std::mutex> hold(input().lock);
    input().steps.push_back(std::move(step));
}

void queueClick(LONG x, LONG y)
{
    queueInput(InputStep::moveTo(x, y));
    queueInput(InputStep::leftDown());
    queueInput(InputStep::leftUp());
}

// Letters become key codes, 'a' 97 to 'A' 65. No Shift steps are added, so the case typed depends
// on the Shift state when the step is played.
void queueText(const std::u16string& text)
{
    for (char16_t c : text)
        queueInput(InputStep::pressKey(c >= u'a' && c <= u'z' ? UINT(c - 32) : UINT(c)));
}

// Drops steps not yet played; messages already posted, the pointer and the key states stay.
void clearInput()
{
    std::lock_guard<std::mutex> hold(input().lock);
    input().steps.clear();
}

size_t pendingInput()
{
    std::lock_guard<std::mutex> hold(input().lock);
    return input().steps.size();
}

} // namespace Platform
