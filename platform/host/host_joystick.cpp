/*
 * Presents joysticks, the mouse and the keyboard as devices with axes and buttons, read as a
 * snapshot of the state or as a buffered list of changes. A caller creates a device, sets its
 * format and, for buffered reading, a buffer size, then acquires it and reads. An SDL event watch
 * carries button, key and mouse changes to the open devices as they happen. Joystick axes are
 * sampled instead when a reader asks, and enter the buffer only then.
 */
#include "platform/host/host_joystick.h"

#include "platform/host/host_keymap.h"
#include "platform/host/host_os.h"
#include "platform/host/host_test.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

// One device, shared by reference count. Its per-axis and per-button vectors get their sizes from
// axes and buttons at creation and keep them, so one bounds check serves them all.
struct host_joy {
    int refs;
    int kind;
    SDL_Joystick* sdl;  // joysticks only
    // Joystick events carry this instance id, which stays the same while device indexes shift; -1
    // for the mouse and keyboard.
    SDL_JoystickID sdl_id;
    int axes;
    int buttons;

    // Acquiring is refused until a format has been set.
    bool has_format;
    bool relative;
    uint32_t data_size;
    std::vector<int> axis_offset;    // -1: not in the format
    std::vector<int> button_offset;  // -1: not in the format
    // Output limits of joystick axes, both ends included; 0..65535 until changed.
    std::vector<int> range_min, range_max;

    // The limit holds back button presses only; releases and axis elements may take the buffer
    // past it.
    uint32_t buffer_size;  // 0: immediate reads only
    bool acquired;

    // Guarded by g_mutex: the event watch fills these on the pumping thread.
    std::deque<host_joy_element> buffer;
    size_t peeked;                // front elements a reader has seen but not taken
    // This is what a reader of the buffer has been told, which differs from the real state when a
    // press found no room.
    std::vector<uint8_t> queued;  // each button's state after the last buffered element
    // Kept up to date while the device is not acquired too, so that acquiring can find what
    // changed.
    std::vector<uint8_t> held;    // mouse buttons and keys as the events left them
    // Collects only while no buffer is set; reading the state empties it.
    std::vector<int> moved;       // relative axes: movement not reported yet
    // INT_MIN, which no raw axis value equals, forces a report at the next buffered read.
    std::vector<int> reported;    // absolute axes: raw value last buffered
    // Goes up by one per element and is not reset by acquiring, so elements with equal stamps
    // still have an order.
    uint32_t sequence;
};

namespace {

const int MOUSE_AXES = 3;     // x, y, wheel
const int MOUSE_BUTTONS = 5;  // left, right, middle, two side buttons
const int WHEEL_DELTA = 120;
const int KEYBOARD_BUTTONS = 256;  // set-1 codes, extended keys at 0x80 + code

// Lock order: SDL's joystick lock (held while SDL posts joystick events to
// the watch) before this one, so no SDL call is made while holding it.
std::mutex g_mutex;
// The watch walks this list on its own thread, so a device must leave it before it is deleted.
std::vector<host_joy*> g_open;  // every device with a live reference
bool g_refuse_buffering;
bool g_watching;
int g_stamp_offset;
std::vector<SDL_Joystick*> g_virtual;  // tests: our own handles, by device index

uint32_t now_ms()
{
    // The low 32 bits wrap after about 49.7 days; in_order compares stamps in a way that allows
    // for it.
    return uint32_t(host_clock_ms());
}

std::atomic<uint32_t> g_last_stamp;

// Events reach us in the order they happened, but the two clocks of a
// conversion are read a moment apart and each rounds to whole milliseconds:
// a later event could come out a millisecond earlier. Stamps never go back.
uint32_t in_order(uint32_t stamp)
{
    // The signed difference survives the wrap: 5 after 0xFFFFFFFB gives 10, so 5 is newer. After
    // 1000, a stamp of 999 comes back as 1000. A failed exchange reloads the last stamp, and the
    // loop ends if another thread has stored one at least as late.
    uint32_t last = g_last_stamp.load();
    while (int32_t(stamp - last) > 0)
        if (g_last_stamp.compare_exchange_weak(last, stamp))
            return stamp;
    return last;
}

uint32_t stamp_of(uint32_t sdl_ticks)
{
    // The test offset is added after the ordering, so it never enters the shared last stamp.
    return in_order(uint32_t(host_sdl_stamp_ms(sdl_ticks))) + uint32_t(g_stamp_offset);
}

int raw_to_range(const host_joy* joy, int axis, int raw)
{
    // Folding -32768 into -32767 makes the raw range symmetric, with 65534 steps from end to end.
    raw = std::max(-32767, std::min(32767, raw));
    long long lo = joy->range_min[size_t(axis)], hi = joy->range_max[size_t(axis)];
    // Adding half the divisor rounds to the nearest value. With 0..65535, raw -32767 gives 0, raw
    // 0 gives 32768 and raw 32767 gives 65535. The product exceeds 32 bits, hence the wider type.
    return int(lo + ((long long)(raw + 32767) * (hi - lo) + 32767) / 65534);
}

void push_element(host_joy* joy, int offset, uint32_t data, uint32_t stamp)
{
    joy->buffer.push_back({uint32_t(offset), data, stamp, joy->sequence++});
}

// A button change while acquired and buffered. Presses wait for room in the
// buffer; a release whose press was buffered always gets in, so the reader
// never keeps a button held that was let go.
void buffer_button(host_joy* joy, int button, bool down, uint32_t stamp)
{
    // The button number comes straight from an event, so it is checked against this device's count
    // before it indexes anything.
    if (button < 0 || button >= joy->buttons || !joy->acquired || joy->buffer_size == 0)
        return;
    uint8_t value = down ? 0x80 : 0;
    // This also drops the release of a press that found no room: queued stayed 0, so the release
    // changes nothing for the reader.
    if (joy->queued[size_t(button)] == value || joy->button_offset[size_t(button)] < 0)
        return;
    // Returns before queued is updated, so the reader's view stays "up" for a press it will not
    // get.
    if (down && joy->buffer.size() >= joy->buffer_size)
        return;
    joy->queued[size_t(button)] = value;
    push_element(joy, joy->button_offset[size_t(button)], value, stamp);
}

// Axis changes go into the buffer as one element per axis, updated in place
// while unread, so movement never crowds out buttons. An element a reader
// has already seen is left as it was: taking it must not take a later move.
void buffer_axis(host_joy* joy, int axis, int value, bool add, uint32_t stamp)
{
    int offset = joy->axis_offset[size_t(axis)];
    if (offset < 0)
        return;
    // With an unseen x element of 5, a move of -2 turns it into 3; had the 5 been peeked at, a new
    // element of -2 would follow it. Unseen elements therefore number at most one per axis.
    for (size_t i = joy->peeked; i < joy->buffer.size(); i++)
        if (host_joy_element& e = joy->buffer[i]; e.offset == uint32_t(offset)) {
            // Relative movement is summed, an absolute position replaces the older one. Negative
            // values are stored as their two's complement bits.
            e.data = add ? uint32_t(int(e.data) + value) : uint32_t(value);
            e.time_ms = stamp;
            return;
        }
    push_element(joy, offset, uint32_t(value), stamp);
}

// SDL numbers the middle button before the right one, while the devices here count left, right,
// middle. Other buttons give -1 and are ignored.
int mouse_button_index(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

// SDL calls this as an event is posted, on the posting thread, before the event is taken from the
// queue. Every change to a device is made under g_mutex, since a reader may be on another thread.
int watch_events(void*, SDL_Event* event)
{
    switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        uint32_t stamp = stamp_of(event->jbutton.timestamp);
        std::lock_guard<std::mutex> lock(g_mutex);
        for (host_joy* joy : g_open)
            if (joy->kind == HOST_JOY_KIND_JOYSTICK && joy->sdl_id == event->jbutton.which)
                buffer_button(joy, event->jbutton.button, event->jbutton.state == SDL_PRESSED, stamp);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL also makes mouse events out of touches; those are not the mouse's.
        if (event->button.which == SDL_TOUCH_MOUSEID)
            break;
        int button = mouse_button_index(event->button.button);
        uint32_t stamp = stamp_of(event->button.timestamp);
        bool down = event->button.state == SDL_PRESSED;
        std::lock_guard<std::mutex> lock(g_mutex);
        for (host_joy* joy : g_open)
            if (joy->kind == HOST_JOY_KIND_MOUSE && button >= 0) {
                // Set before the buffer is tried, because buffer_button ignores a device that is
                // not acquired.
                joy->held[size_t(button)] = down ? 0x80 : 0;
                buffer_button(joy, button, down, stamp);
            }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat sends further key-downs for a key that is already down.
        if (event->key.repeat)
            break;
        int set1 = host_keymap_set1(event->key.keysym.scancode);
        if (set1 < 0)
            break;
        // Bit 8 marks an extended key and moves down to bit 7: 0x11C becomes 0x9C, while 0x1C
        // stays. The result is below 256 and so fits the keyboard's button vectors.
        int key = (set1 & 0x7F) | (set1 & 0x100 ? 0x80 : 0);
        uint32_t stamp = stamp_of(event->key.timestamp);
        bool down = event->type == SDL_KEYDOWN;
        std::lock_guard<std::mutex> lock(g_mutex);
        for (host_joy* joy : g_open)
            if (joy->kind == HOST_JOY_KIND_KEYBOARD) {
                joy->held[size_t(key)] = down ? 0x80 : 0;
                buffer_button(joy, key, down, stamp);
            }
        break;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: {
        bool motion = event->type == SDL_MOUSEMOTION;
        if ((motion ? event->motion.which : event->wheel.which) == SDL_TOUCH_MOUSEID)
            break;
        // A motion event fills x and y, a wheel event the third axis at 120 per notch; the rest
        // stay 0 and are skipped, so they add no empty elements.
        int delta[MOUSE_AXES] = {motion ? event->motion.xrel : 0, motion ? event->motion.yrel : 0,
                                 motion ? 0 : event->wheel.y * WHEEL_DELTA};
        uint32_t stamp = stamp_of(event->common.timestamp);
        std::lock_guard<std::mutex> lock(g_mutex);
        for (host_joy* joy : g_open)
            if (joy->kind == HOST_JOY_KIND_MOUSE && joy->acquired)
                for (int i = 0; i < MOUSE_AXES; i++) {
                    if (!delta[i])
                        continue;
                    // Movement goes to one store or the other, never both, so it cannot be counted
                    // twice.
                    if (joy->buffer_size)
                        buffer_axis(joy, i, delta[i], true, stamp);
                    else
                        joy->moved[size_t(i)] += delta[i];
                }
        break;
    }
    default: break;
    }
    return 1;
}

}  // namespace

bool host_joy_start()
{
    // Under Xvfb without a window manager the window may never have focus;
    // the game reads its controllers regardless.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Runs once per process; a failure is remembered and later calls return false without another
    // try.
    static bool started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    // A second watch would deliver each event twice and double the mouse movement.
    if (started && !g_watching) {
        SDL_AddEventWatch(watch_events, nullptr);
        g_watching = true;
    }
    return started;
}

namespace {

// Raw values of the absolute axes, read outside our lock.
std::vector<int> raw_axes(const host_joy* joy)
{
    // The mouse and keyboard get zeros of the right length, so callers can index the result for
    // any kind.
    std::vector<int> raw(size_t(joy->axes), 0);
    if (joy->kind == HOST_JOY_KIND_JOYSTICK && joy->sdl)
        for (int i = 0; i < joy->axes; i++)
            raw[size_t(i)] = SDL_JoystickGetAxis(joy->sdl, i);
    return raw;
}

std::vector<uint8_t> raw_buttons(const host_joy* joy)
{
    std::vector<uint8_t> raw(size_t(joy->buttons), 0);
    // A pressed button is 0x80, the same value the buffer uses, so the two compare directly.
    if (joy->kind == HOST_JOY_KIND_JOYSTICK && joy->sdl)
        for (int i = 0; i < joy->buttons; i++)
            raw[size_t(i)] = SDL_JoystickGetButton(joy->sdl, i) ? 0x80 : 0;
    return raw;
}

}  // namespace

// A callback returning 0 ends the listing early, which still counts as success; false means only
// that the joystick subsystem did not start.
bool host_joy_enumerate(bool sticks_only, int (*callback)(const host_joy_instance&, void*), void* context)
{
    if (!host_joy_start())
        return false;
    // SDL's mouse and keyboard events belong to its video subsystem, so without it these two are
    // not offered.
    if (!sticks_only && SDL_WasInit(SDL_INIT_VIDEO)) {
        const struct {
            int kind;
            const char* instance;
            const char* product;
        } SYSTEM_DEVICES[] = {
            {HOST_JOY_KIND_KEYBOARD, "Keyboard", "System keyboard"},
            {HOST_JOY_KIND_MOUSE, "Mouse", "System mouse"},
        };
        for (const auto& d : SYSTEM_DEVICES) {
            host_joy_instance instance{};
            instance.kind = d.kind;
            // These have no SDL device index; host_joy_create goes by the kind alone.
            instance.index = -1;
            std::snprintf(instance.instance_name, sizeof instance.instance_name, "%s", d.instance);
            std::snprintf(instance.product_name, sizeof instance.product_name, "%s", d.product);
            if (!callback(instance, context))
                return true;
        }
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        host_joy_instance instance{};
        instance.kind = HOST_JOY_KIND_JOYSTICK;
        // A position in SDL's current list, which shifts when devices come or go. The shown name
        // counts from one, so index 0 is "Joystick 1".
        instance.index = i;
        std::snprintf(instance.instance_name, sizeof instance.instance_name, "Joystick %d", i + 1);
        const char* product = SDL_JoystickNameForIndex(i);
        std::snprintf(instance.product_name, sizeof instance.product_name, "%s", product ? product : "Joystick");
        if (!callback(instance, context))
            return true;
    }
    return true;
}

host_joy* host_joy_create(const host_joy_instance& instance)
{
    SDL_Joystick* sdl = nullptr;
    // The mouse's layout is the default, replaced for the other two kinds.
    int axes = MOUSE_AXES, buttons = MOUSE_BUTTONS;
    if (instance.kind == HOST_JOY_KIND_KEYBOARD) {
        axes = 0;
        buttons = KEYBOARD_BUTTONS;
    } else if (instance.kind == HOST_JOY_KIND_JOYSTICK) {
        sdl = SDL_JoystickOpen(instance.index);
        if (!sdl)
            return nullptr;
        // SDL reports an error as a negative count, which would become a huge vector size.
        axes = std::max(0, SDL_JoystickNumAxes(sdl));
        buttons = std::max(0, SDL_JoystickNumButtons(sdl));
    }
    host_joy* joy = new host_joy();
    joy->refs = 1;
    joy->kind = instance.kind;
    joy->sdl = sdl;
    joy->sdl_id = sdl ? SDL_JoystickInstanceID(sdl) : -1;
    joy->axes = axes;
    joy->buttons = buttons;
    joy->axis_offset.assign(size_t(axes), -1);
    joy->button_offset.assign(size_t(buttons), -1);
    joy->range_min.assign(size_t(axes), 0);
    joy->range_max.assign(size_t(axes), 65535);
    // Starting from the real state keeps a joystick button already down at creation from being
    // reported as a new press when the device is acquired.
    joy->queued = raw_buttons(joy);
    joy->held.assign(size_t(buttons), 0);
    joy->moved.assign(size_t(axes), 0);
    joy->reported = raw_axes(joy);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Must come last: from here on the watch can reach the device, so its vectors have to be
    // filled in.
    g_open.push_back(joy);
    return joy;
}

// Hands back the same object with one more reference, which needs its own release.
host_joy* host_joy_query_polled(host_joy* joy)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    joy->refs++;
    return joy;
}

void host_joy_release(host_joy* joy)
{
    if (!joy)
        return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (--joy->refs > 0)
            return;
        // Done under the mutex, so the watch is not in the middle of using the device. Once off
        // the list it is out of the watch's reach and can be closed and deleted without the lock.
        g_open.erase(std::remove(g_open.begin(), g_open.end(), joy), g_open.end());
    }
    if (joy->sdl)
        SDL_JoystickClose(joy->sdl);
    delete joy;
}

bool host_joy_get_caps(host_joy* joy, host_joy_caps* caps)
{
    // The caller fills in the size first; a different one is refused before anything is written.
    if (caps->size != HOST_JOY_CAPS_SIZE)
        return false;
    // SDL keeps its devices up to date as it pumps; nothing needs polling.
    caps->flags = 0;
    caps->axes = uint32_t(joy->axes);
    caps->buttons = uint32_t(joy->buttons);
    return true;
}

bool host_joy_enum_objects(host_joy* joy, uint32_t kinds, int (*callback)(const host_joy_object&, void*), void* context)
{
    // The mouse has only relative axes, so a request for absolute axes alone lists none for it.
    uint32_t axis_kind = joy->kind == HOST_JOY_KIND_MOUSE ? HOST_JOY_RELAXIS : HOST_JOY_ABSAXIS;
    static const char* const MOUSE_AXIS_NAMES[MOUSE_AXES] = {"X-axis", "Y-axis", "Wheel"};
    if (kinds & axis_kind)
        for (int i = 0; i < joy->axes; i++) {
            host_joy_object object{};
            // The axis number sits from bit 8 up, above the kind bits: axis 2 adds 0x200.
            // host_joy_set_format takes types in this form and gets the number back through
            // host_joy_instance_of.
            object.type = axis_kind | uint32_t(i) << 8;
            if (joy->kind == HOST_JOY_KIND_MOUSE)
                std::snprintf(object.name, sizeof object.name, "%s", MOUSE_AXIS_NAMES[i]);
            else
                std::snprintf(object.name, sizeof object.name, "Axis %d", i);
            if (!callback(object, context))
                return true;
        }
    if (kinds & HOST_JOY_PSHBUTTON)
        for (int i = 0; i < joy->buttons; i++) {
            host_joy_object object{};
            object.type = HOST_JOY_PSHBUTTON | uint32_t(i) << 8;
            if (joy->kind == HOST_JOY_KIND_KEYBOARD)
                std::snprintf(object.name, sizeof object.name, "Key %d", i);
            else
                std::snprintf(object.name, sizeof object.name, "Button %d", i);
            if (!callback(object, context))
                return true;
        }
    return true;
}

bool host_joy_set_format(host_joy* joy, const host_joy_format& format)
{
    if (joy->acquired || format.object_data_size != sizeof(host_joy_element) || format.data_size % 4)
        return false;
    // The new mapping is built aside, so a refused format leaves the one in force untouched.
    std::vector<int> axis_offset(size_t(joy->axes), -1), button_offset(size_t(joy->buttons), -1);
    for (uint32_t i = 0; i < format.count; i++) {
        const host_joy_object_format& o = format.objects[i];
        uint32_t n = host_joy_instance_of(o.type);
        bool is_axis = o.type & HOST_JOY_AXIS;
        // Must match host_joy_get_state, which copies four bytes for an axis and one for a button.
        uint32_t width = is_axis ? 4 : 1;
        if (o.offset + width > format.data_size)
            return false;
        // If a format names the same object twice, the later offset wins. One object the device
        // lacks makes the whole format fail.
        if (is_axis && n < axis_offset.size())
            axis_offset[n] = int(o.offset);
        else if (!is_axis && n < button_offset.size())
            button_offset[n] = int(o.offset);
        else
            return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    joy->has_format = true;
    joy->relative = format.relative != 0;
    joy->data_size = format.data_size;
    joy->axis_offset = axis_offset;
    joy->button_offset = button_offset;
    return true;
}

bool host_joy_set_buffer_size(host_joy* joy, uint32_t events)
{
    // The size is fixed while acquired. Setting 0 turns buffering off, and host_joy_get_data then
    // fails.
    if (g_refuse_buffering || joy->acquired)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    joy->buffer_size = events;
    return true;
}

bool host_joy_set_axis_range(host_joy* joy, uint32_t type, int minimum, int maximum)
{
    uint32_t n = host_joy_instance_of(type);
    // Only joystick axes are scaled, so only they take a range. The minimum must be below the
    // maximum, which keeps the scale from collapsing or running backwards.
    if (!(type & HOST_JOY_ABSAXIS) || joy->kind != HOST_JOY_KIND_JOYSTICK || n >= uint32_t(joy->axes) ||
        minimum >= maximum)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    joy->range_min[n] = minimum;
    joy->range_max[n] = maximum;
    return true;
}

bool host_joy_set_cooperative(host_joy*, host_window*, bool)
{
    // No other program can take a device from us here; every level is granted.
    return true;
}

bool host_joy_acquire(host_joy* joy)
{
    if (!joy->has_format)
        return false;
    // Read before the mutex is taken, as it calls SDL; for the mouse and keyboard these are only
    // zeros.
    std::vector<uint8_t> raw = raw_buttons(joy);
    uint32_t stamp = in_order(now_ms());
    std::lock_guard<std::mutex> lock(g_mutex);
    // Acquiring twice succeeds and changes nothing, so no axis is reported afresh.
    if (joy->acquired)
        return true;
    joy->acquired = true;
    // The first read reports every axis where it rests, not only once it
    // moves: a pedal at one end would otherwise read as half way.
    std::fill(joy->reported.begin(), joy->reported.end(), INT_MIN);
    // Whatever happened while we were not listening: buffer the difference,
    // so a button let go meanwhile is seen released.
    if (joy->kind != HOST_JOY_KIND_JOYSTICK)
        raw = joy->held;
    // buffer_button drops buttons that match what the reader last saw, so only differences go in,
    // and presses only while there is room. Without a buffer this does nothing.
    for (int i = 0; i < joy->buttons; i++)
        buffer_button(joy, i, raw[size_t(i)] != 0, stamp);
    return true;
}

bool host_joy_unacquire(host_joy* joy)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The result tells whether the device was acquired before. Unread elements stay in the buffer
    // for the next acquire.
    bool was = joy->acquired;
    joy->acquired = false;
    return was;
}

bool host_joy_poll(host_joy* joy)
{
    // Reads nothing from the device; it only tells whether reading is possible.
    return joy->acquired;
}

bool host_joy_get_state(host_joy* joy, uint32_t size, void* data)
{
    // The caller's block must be exactly the size given in the format, since the offsets were
    // checked against that size.
    if (size != joy->data_size)
        return false;
    // SDL is asked before the mutex is taken, so these values are ready even if the device then
    // proves not to be acquired.
    std::vector<int> axes = raw_axes(joy);
    std::vector<uint8_t> buttons = raw_buttons(joy);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!joy->acquired)
        return false;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    // Bytes that no axis or button maps to read as 0.
    std::memset(bytes, 0, size);
    for (int i = 0; i < joy->axes; i++) {
        int offset = joy->axis_offset[size_t(i)];
        if (offset < 0)
            continue;
        int value;
        if (joy->kind == HOST_JOY_KIND_MOUSE) {
            // Mouse axes report movement since the previous read: moves of 3 and 4 read as 7, and
            // the next read gives 0. An axis outside the format is skipped above and keeps its
            // sum.
            value = joy->moved[size_t(i)];
            joy->moved[size_t(i)] = 0;
        } else {
            value = raw_to_range(joy, i, axes[size_t(i)]);
        }
        // Copied bytewise because the format does not require the offset to be aligned.
        std::memcpy(bytes + offset, &value, 4);
    }
    for (int i = 0; i < joy->buttons; i++) {
        int offset = joy->button_offset[size_t(i)];
        if (offset >= 0)
            bytes[offset] = joy->kind == HOST_JOY_KIND_JOYSTICK ? buttons[size_t(i)] : joy->held[size_t(i)];
    }
    return true;
}

bool host_joy_get_data(host_joy* joy, uint32_t element_size, host_joy_element* elements, uint32_t* count, bool peek)
{
    // On entry count is the room in elements, on return the number filled in; failures set it to
    // 0.
    if (element_size != sizeof(host_joy_element) || joy->buffer_size == 0) {
        *count = 0;
        return false;
    }
    std::vector<int> axes = raw_axes(joy);
    uint32_t stamp = now_ms();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!joy->acquired) {
        *count = 0;
        return false;
    }
    if (joy->kind == HOST_JOY_KIND_JOYSTICK)
        for (int i = 0; i < joy->axes; i++)
            if (axes[size_t(i)] != joy->reported[size_t(i)]) {
                // Compared as raw values, before scaling. Several moves between two reads show up
                // as one element with the latest position.
                joy->reported[size_t(i)] = axes[size_t(i)];
                buffer_axis(joy, i, raw_to_range(joy, i, axes[size_t(i)]), false, stamp);
            }
    // Limited both by the caller's room and by what is buffered; an empty buffer gives 0 elements
    // and still succeeds.
    uint32_t n = std::min<uint32_t>(*count, uint32_t(joy->buffer.size()));
    for (uint32_t i = 0; i < n; i++)
        elements[i] = joy->buffer[i];
    if (peek) {
        // A short peek after a longer one must not unmark elements the reader has already seen.
        joy->peeked = std::max<size_t>(joy->peeked, n);
    } else {
        joy->buffer.erase(joy->buffer.begin(), joy->buffer.begin() + n);
        // The indexes shift down with the elements taken: 3 seen and 2 taken leaves 1, 3 seen and
        // 5 taken leaves 0.
        joy->peeked = joy->peeked > n ? joy->peeked - n : 0;
    }
    *count = n;
    return true;
}

void host_joy_refuse_buffering_for_tests(bool refuse)
{
    // Affects later calls of host_joy_set_buffer_size; a buffer already set stays.
    g_refuse_buffering = refuse;
}

void host_joy_stamp_offset_for_tests(int ms)
{
    g_stamp_offset = ms;
}

int host_joy_attach_virtual_for_tests(int axes, int buttons)
{
    if (!host_joy_start())
        return -1;
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
    if (index < 0)
        return -1;
    // The list is indexed by SDL's device index, so slots of devices that are not ours stay null.
    if (g_virtual.size() <= size_t(index))
        g_virtual.resize(size_t(index) + 1, nullptr);
    // The setters below work on an open handle, so one is kept for as long as the device is
    // attached.
    g_virtual[size_t(index)] = SDL_JoystickOpen(index);
    return g_virtual[size_t(index)] ? index : -1;
}

void host_joy_detach_virtual_for_tests(int index)
{
    if (index < 0 || size_t(index) >= g_virtual.size() || !g_virtual[size_t(index)])
        return;
    SDL_JoystickClose(g_virtual[size_t(index)]);
    SDL_JoystickDetachVirtual(index);
    // Later virtual devices move down one index, as SDL renumbers them.
    g_virtual.erase(g_virtual.begin() + index);
    host_joy_pump_for_tests();
}

void host_joy_set_virtual_axis_for_tests(int index, int axis, int value)
{
    // SDL passes the new value on at its next joystick update, so a test pumps before it reads.
    if (index >= 0 && size_t(index) < g_virtual.size() && g_virtual[size_t(index)])
        SDL_JoystickSetVirtualAxis(g_virtual[size_t(index)], axis, Sint16(value));
}

void host_joy_set_virtual_button_for_tests(int index, int button, bool down)
{
    if (index >= 0 && size_t(index) < g_virtual.size() && g_virtual[size_t(index)])
        SDL_JoystickSetVirtualButton(g_virtual[size_t(index)], button, down ? SDL_PRESSED : SDL_RELEASED);
}

void host_joy_pump_for_tests()
{
    SDL_PumpEvents();
    // The watch has already seen the events by the time they are queued, so emptying the queue
    // loses nothing for the devices and keeps it from filling up.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
