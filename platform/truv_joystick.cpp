/*
 * Brings attached controllers in through DirectInput and turns what they report into axis values
 * and queued button events. truv_dinput_init runs the roll call, where truv_dinput_add_device lays
 * out a data format, settles on buffered or immediate reading and adds the device to the window.
 * From then on truv_dinput_poll is the path for data: it posts button changes to the window's
 * event ring and stores axes for dinput_read. A button's stored state changes only after its event
 * found room, so a change that met a full ring is left for a later poll.
 */
#include "platform/truv_joystick.h"

#include "platform/host/host_joystick.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_devices.h"
#include "platform/truv_event.h"
#include "platform/truv_joystick_test.h"
#include "platform/truv_log.h"
#include "platform/truv_mutex.h"
#include "platform/truv_options.h"
#include "platform/truv_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int MAX_AXES = 100;
const int MAX_BUTTONS = 500;
const int BUFFER_EVENTS = 25;
const int AXIS_RANGE = 32767;

enum : unsigned char {
    FLAG_POLLED = 1,    // the device must be asked to poll before reading
    FLAG_RELATIVE = 2,  // axes report movement, not position
};

// Must begin with common: callers hold a pointer to that member, and as_dinput turns it back into
// the whole record. axis_values heads a single allocation that button_states, state_buffer and
// state_buttons point into.
struct dinput_device {
    input_device common;
    host_joy* joy;
    int* axis_values;
    unsigned char* button_states;
    unsigned char* state_buffer;   // immediate mode only
    unsigned char* state_buttons;  // the button bytes inside state_buffer
    int adjustment;                // ms the device's stamps run ahead of our clock
    unsigned char flags;
    char name_text[1];
};

dinput_device* as_dinput(input_device* device)
{
    return reinterpret_cast<dinput_device*>(device);
}

int round_up4(int n)
{
    return (n + 3) & ~3;
}

// Must agree with the offsets given to host_joy_set_format: an int per axis, then a byte per
// button, padded to a multiple of 4. Two axes and ten buttons take 8 + 12 = 20 bytes.
uint32_t state_size(const dinput_device* d)
{
    return uint32_t(4 * d->common.axis_count + round_up4(d->common.button_count));
}

// Tries the cooperative level with true, then settles for false. No result is reported: if the
// device stays out of reach, the next read fails and the poll comes here again.
void acquire(dinput_device* d)
{
    if (!host_joy_set_cooperative(d->joy, d->common.owner->native, true))
        host_joy_set_cooperative(d->joy, d->common.owner->native, false);
    host_joy_acquire(d->joy);
}

// A full ring drops what is pushed into it. A device event that finds no
// room stays with the device until the next poll instead, so a release is
// never lost while its press got through.
bool post_if_room(window* w, uint32_t code, int pressed, int seconds, int microseconds)
{
    bool room = false;
    truv_mutex_lock(w->event_mutex);
    if (w->events.count < EVENT_RING_SIZE) {
        truv_evq_push(&w->events, code, pressed, seconds, microseconds);
        room = true;
    }
    truv_mutex_unlock(w->event_mutex);
    return room;
}

void poll_immediate(dinput_device* d)
{
    uint32_t size = state_size(d);
    // A device can lose its acquisition while in use, for instance to another program, so a failed
    // read gets one acquire and one more try.
    if (!host_joy_get_state(d->joy, size, d->state_buffer)) {
        acquire(d);
        host_joy_get_state(d->joy, size, d->state_buffer);
    }
    std::memcpy(d->axis_values, d->state_buffer, size_t(4) * size_t(d->common.axis_count));
    for (int i = 0; i < d->common.button_count; i++) {
        unsigned char now = d->state_buttons[i];
        if (now == d->button_states[i])
            continue;
        int s, u;
        truv_clock(&s, &u);
        if (!post_if_room(d->common.owner, d->common.id | uint32_t(i), now != 0, s, u))
            return;
        d->button_states[i] = now;
    }
}

// Takes one element at a time: peek, handle, then remove. Offsets below axis_bytes are axes; with
// two axes, offset 4 is axis 1 and offset 11 is button 3. A failed peek gets one acquire and one
// retry before the poll gives up.
void poll_buffered(dinput_device* d)
{
    uint32_t axis_bytes = uint32_t(4 * d->common.axis_count);
    for (;;) {
        host_joy_element e;
        uint32_t n = 1;
        // Peek first: a button that finds the ring full stays buffered.
        if (!host_joy_get_data(d->joy, sizeof e, &e, &n, true)) {
            acquire(d);
            n = 1;
            if (!host_joy_get_data(d->joy, sizeof e, &e, &n, true))
                return;
        }
        if (n == 0)
            return;
        if (e.offset < axis_bytes) {
            int i = int(e.offset / 4);
            // Relative data are steps, summed until dinput_read takes them.
            if (d->flags & FLAG_RELATIVE)
                d->axis_values[i] += int(e.data);
            else
                d->axis_values[i] = int(e.data);
        } else {
            uint32_t i = e.offset - axis_bytes;
            if (i < uint32_t(d->common.button_count) && (unsigned char)e.data != d->button_states[i]) {
                uint32_t stamp = e.time_ms - uint32_t(d->adjustment);
                uint32_t now = uint32_t(truv_clock_ms());
                int adjustment = d->adjustment;
                // No event may be stamped later than now. With adjustment 0, a device time of 5030
                // at clock 5000 sets the adjustment to 30 and the stamp to 5000; a later device
                // time of 5050 then becomes 5020, that is 5 s and 20000 microseconds.
                if (stamp > now) {
                    adjustment = int(e.time_ms - now);
                    stamp = now;
                }
                if (!post_if_room(d->common.owner, d->common.id | i, e.data != 0, int(stamp / 1000),
                                  int(stamp % 1000) * 1000))
                    return;
                d->adjustment = adjustment;
                d->button_states[i] = (unsigned char)e.data;
            }
        }
        n = 1;
        host_joy_get_data(d->joy, sizeof e, &e, &n, false);
    }
}

// Watching the buttons and opening an axis both only need the device
// acquired.
int dinput_acquire(input_device* device)
{
    acquire(as_dinput(device));
    return 1;
}

// A watched device must stay acquired after its axes are closed, since its buttons are still being
// polled.
void dinput_close(input_device* device)
{
    if (!device->watched)
        host_joy_unacquire(as_dinput(device)->joy);
}

// Polls first, which may also post button events. A relative axis restarts at 0 after the read, so
// its steps are not reported twice. The index is not checked and must be from 0 to axis_count - 1.
int dinput_read(input_device* device, int index)
{
    dinput_device* d = as_dinput(device);
    truv_dinput_poll(device);
    int value = d->axis_values[index];
    if (d->flags & FLAG_RELATIVE)
        d->axis_values[index] = 0;
    return value;
}

void dinput_destroy(input_device* device)
{
    dinput_device* d = as_dinput(device);
    truv_log("Killing %s\n", device->name);
    if (d->adjustment > 0)
        truv_log("Timestamp adjustment was %d\n", d->adjustment);
    std::free(d->axis_values);
    host_joy_unacquire(d->joy);
    host_joy_release(d->joy);
    std::free(d);
}

const input_device_ops DINPUT_OPS = {dinput_acquire, dinput_acquire,   dinput_close,
                                     dinput_read,    truv_dinput_poll, dinput_destroy};

struct object_list {
    std::vector<uint32_t>* types;
    int limit;
    const char* warning;
};

int collect_object(const host_joy_object& object, void* context)
{
    object_list* list = static_cast<object_list*>(context);
    if (int(list->types->size()) >= list->limit) {
        truv_log(list->warning, object.name);
        return 0;
    }
    list->types->push_back(object.type);
    return 1;
}

// The instance name without blanks and dots ("Joystick 1" -> "Joystick1"),
// made unique in the window with "#2", "#3" ...
void device_name(window* w, const char* instance, char* name, size_t size)
{
    size_t n = 0;
    for (const char* p = instance; *p && n + 1 < size; p++)
        if (*p != ' ' && *p != '.')
            name[n++] = *p;
    name[n] = 0;
    // Each try writes at the same place, so the suffixes replace one another: "#3" overwrites
    // "#2".
    for (int k = 2; truv_device_find(w, name); k++)
        std::snprintf(name + n, size - n, "#%d", k);
}

// Drops a device that could not be set up; the roll call goes on.
int drop(dinput_device* d, const char* why)
{
    truv_log("%s", why);
    host_joy_release(d->joy);
    std::free(d);
    return 1;
}

// Builds the device of one attached controller. 1 goes on with the next one
// (also when this one was dropped), 0 stops the roll call (out of memory).
int truv_dinput_add_device(const host_joy_instance& instance, void* context)
{
    window* w = static_cast<window*>(context);
    truv_log("%s (%s)\n", instance.instance_name, instance.product_name);

    // Room for the longest instance name and a suffix, placed behind the record in the same
    // allocation. The zero fill also matters: a null state_buffer stands for buffered mode.
    const size_t NAME_ROOM = sizeof instance.instance_name + 16;
    dinput_device* d = static_cast<dinput_device*>(std::calloc(1, sizeof(dinput_device) + NAME_ROOM));
    if (!d) {
        truv_log("Out of memory\n");
        return 0;
    }
    device_name(w, instance.instance_name, d->name_text, NAME_ROOM);
    d->common.owner = w;
    d->common.name = d->name_text;
    d->common.id = truv_device_make_id(w, d->name_text);
    d->common.ops = DINPUT_OPS;

    d->joy = host_joy_create(instance);
    if (!d->joy) {
        truv_log("Can't create \"%s\"\n", instance.instance_name);
        std::free(d);
        return 1;
    }
    host_joy_caps caps{};
    caps.size = HOST_JOY_CAPS_SIZE;
    if (!host_joy_get_caps(d->joy, &caps))
        return drop(d, "Can't get device caps\n");
    if (caps.axes == 0 && caps.buttons == 0)
        return drop(d, "Ignoring Dunsel device\n");
    if (caps.flags & (HOST_JOY_CAPS_POLLED | HOST_JOY_CAPS_POLLEDDATAFORMAT)) {
        host_joy* polled = host_joy_query_polled(d->joy);
        if (!polled)
            return drop(d, "Can't get IDirectInputDevice2 interface\n");
        host_joy_release(d->joy);
        d->joy = polled;
        d->flags |= FLAG_POLLED;
    }
    truv_log("%d axes, %d keys\n", int(caps.axes), int(caps.buttons));

    std::vector<uint32_t> axis_types, button_types;
    object_list axes{&axis_types, MAX_AXES,
                     "Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n"};
    if (!host_joy_enum_objects(d->joy, HOST_JOY_AXIS, collect_object, &axes))
        return drop(d, "Can't get axis list\n");
    object_list buttons{&button_types, MAX_BUTTONS,
                        "Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n"};
    if (!host_joy_enum_objects(d->joy, HOST_JOY_BUTTON, collect_object, &buttons))
        return drop(d, "Can't get button list\n");

    int axis_count = int(axis_types.size());
    int button_count = int(button_types.size());
    // The caps are only compared; the counts of objects found decide, as they match the format and
    // may have been cut at the limits.
    if (uint32_t(axis_count) != caps.axes)
        truv_log("Axis count (%d) doesn't match actual number of axes (%d)\n", int(caps.axes), axis_count);
    if (uint32_t(button_count) != caps.buttons)
        truv_log("Button count (%d) doesn't match actual number of buttons (%d)\n", int(caps.buttons), button_count);
    d->common.axis_count = axis_count;
    d->common.button_count = button_count;

    // The format has one relative flag for the whole device, so the first axis decides and a mixed
    // device is only logged.
    bool relative = axis_count > 0 && (axis_types[0] & HOST_JOY_RELAXIS);
    if (relative)
        d->flags |= FLAG_RELATIVE;
    for (int i = 0; i < axis_count; i++) {
        bool rel = (axis_types[size_t(i)] & HOST_JOY_RELAXIS) != 0;
        truv_log("axis %d is %s\n", i, rel ? "relative" : "absolute");
        if (rel != relative)
            truv_log("'%s' has both absolute and relative axes\n", d->name_text);
    }

    // This order sets the offsets poll_buffered decodes. With two axes and ten buttons the axes
    // lie at 0 and 4, the buttons at 8 to 17.
    std::vector<host_joy_object_format> objects;
    for (int i = 0; i < axis_count; i++)
        objects.push_back({uint32_t(4 * i), axis_types[size_t(i)]});
    for (int j = 0; j < button_count; j++)
        objects.push_back({uint32_t(4 * axis_count + j), button_types[size_t(j)]});
    host_joy_format format{sizeof(host_joy_element), relative ? 1u : 0u, state_size(d), uint32_t(objects.size()),
                           objects.data()};
    if (!host_joy_set_format(d->joy, format))
        return drop(d, "Can't set device data format\n");

    // Decides the mode of the device; a refusal means reading whole states instead of single
    // changes.
    bool buffered = host_joy_set_buffer_size(d->joy, BUFFER_EVENTS);
    if (!buffered)
        truv_log("Can't set buffer size\n");
    // Both blocks zero-filled: the poll compares each button against its
    // stored state from the first read on. Immediate mode keeps the state
    // buffer behind the values, each part padded to whole ints.
    size_t values = size_t(4 * axis_count + round_up4(button_count));
    // For two axes and ten buttons values is 20: buffered mode takes 20 bytes, immediate mode 40,
    // with state_buffer at byte 20 and state_buttons at byte 28.
    d->axis_values = static_cast<int*>(std::calloc(1, buffered ? values : 2 * values));
    if (!d->axis_values)
        return drop(d, "Out of memory\n");
    d->button_states = reinterpret_cast<unsigned char*>(d->axis_values + axis_count);
    if (!buffered) {
        d->state_buffer = reinterpret_cast<unsigned char*>(d->axis_values) + values;
        d->state_buttons = d->state_buffer + 4 * axis_count;
    }

    if (!relative)
        for (int i = 0; i < axis_count; i++) {
            char name[256];
            std::snprintf(name, sizeof name, "%.200s axis %d", d->name_text, i);
            truv_log("Adding axis \"%s\"\n", name);
            truv_axis_name_add(w, name);
            if (!host_joy_set_axis_range(d->joy, axis_types[size_t(i)], -AXIS_RANGE, AXIS_RANGE))
                truv_log("Can't set range for axis %d\n", i);
        }

    // Comes last, once every step that can drop the device is past: drop would free a record the
    // window still lists.
    truv_device_add(w, &d->common);
    return 1;
}

}  // namespace

void truv_dinput_poll(input_device* device)
{
    dinput_device* d = as_dinput(device);
    if (d->flags & FLAG_POLLED)
        host_joy_poll(d->joy);
    if (d->state_buffer)
        poll_immediate(d);
    else
        poll_buffered(d);
}

// The poll function marks this module's devices; others have no dinput_device behind them and give
// 0.
int truv_dinput_adjustment(input_device* device)
{
    return device->ops.poll == truv_dinput_poll ? as_dinput(device)->adjustment : 0;
}

// 0 when switched off by option or when DirectInput cannot be started; 1 means the roll call ran,
// even if it found nothing.
int truv_dinput_init(window* w)
{
    if (!truv_option_bool("dinput", 1)) {
        truv_log("DirectInput disabled\n");
        return 0;
    }
    bool sticks_only = truv_option_bool("dinputsticksonly", 1) != 0;
    if (!host_joy_start()) {
        truv_log("Can't open direct input library\n");
        return 0;
    }
    truv_log("DirectInput roll call...\n");
    host_joy_enumerate(sticks_only, truv_dinput_add_device, w);
    truv_log("End of DirectInput roll call\n");

    // device_name drops blanks, so "Joystick 1" goes by Joystick1 here. The aliases are added
    // whether or not such a device turned up.
    static const char* const ALIASES[][2] = {
        {"mouse-x", "Mouse.axis[0]"},          {"mouse-y", "Mouse.axis[1]"},
        {"mouse-left", "Mouse.key[0]"},        {"mouse-right", "Mouse.key[1]"},
        {"mouse-middle", "Mouse.key[2]"},      {"joystick-a-x", "Joystick1.axis[0]"},
        {"joystick-a-y", "Joystick1.axis[1]"}, {"joystick-a-1", "Joystick1.key[0]"},
        {"joystick-a-2", "Joystick1.key[1]"},  {"joystick-b-x", "Joystick2.axis[0]"},
        {"joystick-b-y", "Joystick2.axis[1]"}, {"joystick-b-1", "Joystick2.key[0]"},
        {"joystick-b-2", "Joystick2.key[1]"},
    };
    for (const auto& alias : ALIASES)
        truv_alias_add(alias[0], alias[1]);
    return 1;
}
