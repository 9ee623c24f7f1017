/*
 * Synthesises engine sound into a ring of samples per bike and keeps that bike's looping stream
 * filled a little ahead of its play position. Each sample adds delayed, scaled output from the
 * ring, the pipe, to four oscillators that play recorded cells of a sound table. Every firing
 * picks the cells around the current rpm and torque and restarts the oscillators. After the
 * samples are written, the stream's frequency, volume and pan are set from the bike's place and
 * speed relative to the shared listener, so the listener should be up to date before the slots are
 * run.
 */
#include "game/engine_sound.h"

#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_engine.h"
#include "game/game_frame.h"
#include "platform/truv_audio.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstring>

engine_listener engine_sound_listener = {{0.0f, 0.0f, 0.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
engine_sound engine_sound_slots[RIDER_SLOTS];

namespace {

// A tenth of a second at 44100 samples a second; a pause between calls longer than this lets
// playback overtake the written samples.
const int LEAD = 4410;         // samples ahead of the play position
const int MOST_A_CALL = 8820;  // samples
const double SAMPLE_CLAMP = 16.0;
const double MIN_FIRING_HZ = 5.0;
const double PHASE_ONE = 16777216.0;  // one firing in firing-phase units

// One output buffer for every slot: the frame loop runs them in turn.
unsigned char output[MOST_A_CALL];

// Wraps any index into the ring. The remainder of a negative number is negative in C++, so -1 has
// to be lifted to ENGINE_RING - 1.
int ring_index(long long i)
{
    long long m = i % ENGINE_RING;
    return int(m < 0 ? m + ENGINE_RING : m);
}

// The part of a firing that passes in one sample: 441 Hz is a hundredth of a firing, or 167772
// units.
int32_t phase_step(double hz)
{
    return int32_t(std::lround(hz / 44100.0 * PHASE_ONE));
}

// The first index whose value exceeds x, or n when none does.
template <typename Value>
int first_above(int n, double x, Value value)
{
    // The negated test also stops nowhere for a NaN x, so the result is then n and the callers
    // clamp it to the last row or column.
    int i = 0;
    while (i < n && !(value(i) > x))
        i++;
    return i;
}

void fire(engine_sound* es, int k, int count, double rpm, double torque_position)
{
    engine_profile* p = &es->profile;
    const sound_table* t = p->table;
    uint32_t q = es->firing_counter;
    double bias = p->bias_count > 0 ? p->bias[q % uint32_t(p->bias_count)] : 0.0;
    double scale = p->scale_count > 0 ? p->scale[q % uint32_t(p->scale_count)] : 1.0;
    double prev = es->previous_rpm;
    // The rpm is spread over the call's samples: from 6000 to 6600, sample 100 of 400 fires at
    // 6150, before the profile's bias and scale for this firing.
    double d = (prev + (rpm - prev) * k / count + bias) * scale;
    // Written as a negation so that NaN also lands here and becomes the minimum rpm.
    if (!(d >= p->min_rpm))
        d = std::isnan(d) ? p->min_rpm : std::max<double>(p->min_rpm, d);
    float firing_rpm = float(d);

    int columns = t->columns;
    int i = first_above(t->rows, firing_rpm, [&](int r) { return t->cells[r * columns].row_value; });
    // F and G are the rows on either side of the rpm. With rows at 2000, 4000 and 6000, an rpm of
    // 5000 gives i = 2, F = 1 and G = 2; outside the table both clamp to the same edge row.
    int F = std::clamp(i - 1, 0, t->rows - 1), G = std::clamp(i, 0, t->rows - 1);
    int j = first_above(columns, torque_position, [&](int c) { return t->cells[c].column_value; });
    int I = std::clamp(j - 1, 0, columns - 1), J = std::clamp(j, 0, columns - 1);

    es->firing_counter = q + 1;
    // At most one firing a sample: the firing phase takes one off a sample.
    double hz = std::clamp(double(firing_rpm) * p->firings_per_rev / 60.0, MIN_FIRING_HZ, 44100.0);
    if (std::isnan(hz))
        hz = MIN_FIRING_HZ;
    es->firing_frequency = float(hz);
    double K = es->firing_frequency;

    double u = 1.0, tt = 1.0;
    if (F != G) {
        double lo = t->cells[F * columns].row_value, hi = t->cells[G * columns].row_value;
        u = std::clamp((firing_rpm - lo) / (hi - lo), 0.0, 1.0);
    }
    if (I != J) {
        double lo = t->cells[I].column_value, hi = t->cells[J].column_value;
        tt = std::clamp((torque_position - lo) / (hi - lo), 0.0, 1.0);
    }
    const int cell_of[ENGINE_OSCILLATORS] = {F * columns + I, G * columns + I, F * columns + J, G * columns + J};
    // Bilinear weights that add up to 1: u = 0.25 and tt = 0.5 give 0.375, 0.125, 0.375 and 0.125.
    const double weight[ENGINE_OSCILLATORS] = {(1 - u) * (1 - tt), u * (1 - tt), (1 - u) * tt, u * tt};
    for (int o = 0; o < ENGINE_OSCILLATORS; o++) {
        const sound_cell* c = &t->cells[cell_of[o]];
        engine_oscillator* osc = &es->oscillator[o];
        uint32_t m = q + 1;
        if (c->remap && c->remap_count > 0)
            m = c->remap[m % uint32_t(c->remap_count)];
        uint32_t firings = uint32_t(std::max(c->firings, 1));
        m %= firings;
        double n = c->sample_count;
        osc->samples = c->samples;
        osc->sample_count = c->sample_count;
        osc->weight = float(weight[o]);
        // A cell's recording holds several firings, and the phase starts at the chosen one, in
        // 1/1024 samples. With 8000 samples, 10 firings and m = 3 it starts at sample 2400.
        osc->phase = uint32_t(std::trunc(m * n / firings)) * 1024u;
        // Plays one recorded firing in the time of one real firing: 800 samples at 50 Hz must fit
        // 882 output samples, a step of 928.
        double step = std::trunc(1024.0 * (n / firings) * (K / 44100.0));
        osc->step = uint32_t(std::clamp(step, 0.0, 4294967295.0));
    }
}

void synthesize_samples(engine_sound* es, int count, double rpm, double torque_position)
{
    const engine_profile* p = &es->profile;
    int32_t step = phase_step(es->firing_frequency);
    bool finite = true;
    for (int k = 0; k < count; k++) {
        int w = es->write_position;
        double s = 0.0;
        // The mask wraps correctly only while ENGINE_RING is a power of two.
        for (int tap = 0; tap < ENGINE_PIPE_TAPS; tap++)
            s += double(p->tap_gain[tap]) * es->ring[(p->tap_offset[tap] + w) & (ENGINE_RING - 1)];
        for (engine_oscillator& o : es->oscillator) {
            if (o.samples && o.sample_count > 0) {
                // The phase is not wrapped, so an oscillator that runs past its recording holds
                // the last sample until the next firing.
                uint32_t at = std::min<uint32_t>(o.phase / 1024u, uint32_t(o.sample_count - 1));
                s += double(o.weight) * o.samples[at];
            }
            o.phase += o.step;
        }
        if (std::isnan(s))
            finite = false;
        es->ring[w] = float(std::clamp(s, -SAMPLE_CLAMP, SAMPLE_CLAMP));
        es->firing_phase += step;
        if (es->firing_phase > int32_t(PHASE_ONE) - 1) {
            fire(es, k, count, rpm, torque_position);
            step = phase_step(es->firing_frequency);
            // Subtracting keeps the remainder, so the firing rate does not drift. One subtraction
            // is enough because the frequency is capped at one firing a sample.
            es->firing_phase -= int32_t(PHASE_ONE);
        }
        es->write_position = (w + 1) & (ENGINE_RING - 1);
    }
    // One bad frame must not feed back through the pipe for the rest of the race.
    if (!finite)
        std::fill(es->ring, es->ring + ENGINE_RING, 0.0f);
}

void place(engine_sound* es, const rider* r, float volume)
{
    dBodyID frame = rider_get_frame_body(r);
    double p[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    if (frame) {
        const dReal* pos = dBodyGetPosition(frame);
        const dReal* vel = dBodyGetLinearVel(frame);
        for (int i = 0; i < 3; i++) {
            p[i] = pos[i];
            v[i] = vel[i];
        }
    }
    const engine_listener& ear = engine_sound_listener;
    double d[3], r2 = 0.0;
    for (int i = 0; i < 3; i++) {
        d[i] = ear.position[i] - p[i];
        r2 += d[i] * d[i];
    }
    double dist = std::sqrt(r2);
    double f = 1.0, q = 0.0;
    // Closer than 1/32 the direction is meaningless and the division could be by zero, so the
    // pitch stays unshifted and the pan centred.
    if (r2 >= 1.0 / 1024.0) {
        double u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
        // Doppler shift along the line from bike to ear. A bike closing at a tenth of the speed of
        // sound on a still listener plays at 1 / 0.9, about 49000 Hz.
        double num = 1.0 - (listener_velocity[0] * u[0] + listener_velocity[1] * u[1] + listener_velocity[2] * u[2]) /
                               ENGINE_SOUND_SPEED;
        double den = 1.0 - (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) / ENGINE_SOUND_SPEED;
        f = 8.0 * den >= num ? num / den : 0.125;
        // Minus u points from the ear to the bike; its dot product with the first column of the
        // orientation is the pan.
        q = -(u[0] * ear.orientation[0] + u[1] * ear.orientation[3] + u[2] * ear.orientation[6]);
    }
    double hz = std::clamp(44100.0 * f, 100.0, 1000000.0);
    truv_sample_set_frequency(es->stream, std::isnan(hz) ? 44100 : int(hz));
    // Full volume up to a distance of 1, half at 49.
    double a = std::max(1.0, 1.0 + (dist - 1.0) / 48.0);
    double vol = std::clamp(double(volume) * es->volume_factor * 32767.0 / a, 0.0, 32767.0);
    truv_sample_set_volume(es->stream, std::isnan(vol) ? 0 : int(vol));
    q = std::isnan(q) ? 0.0 : std::clamp(q, -1.0, 1.0);
    truv_sample_set_pan(es->stream, int(q * 32767.0));
}

}  // namespace

void engine_sound_set_listener(const float position[3], const float orientation[9])
{
    std::memcpy(engine_sound_listener.position, position, sizeof engine_sound_listener.position);
    std::memcpy(engine_sound_listener.orientation, orientation, sizeof engine_sound_listener.orientation);
}

void engine_sound_synthesize(rider* r, engine_sound* es, int, float volume)
{
    if (!r || !es->stream || !es->profile.table)
        return;
    float rpm = rider_get_rpm(r);
    int pos = truv_sample_position(es->stream);
    // Only what playback has used up is made: position 1000 and write position 5000 give 410
    // samples.
    int count = ring_index((long long)pos + LEAD - es->write_position);
    if (count > 0) {
        count = std::min(count, MOST_A_CALL);
        const engine_profile* p = &es->profile;
        double torque = rider_engine_torque(r);
        double b = (torque - p->low_torque) / (double(p->high_torque) - p->low_torque);
        b = std::isnan(b) ? 0.0 : std::clamp(b, 0.0, 1.0);
        synthesize_samples(es, count, rpm, b);
        // Must follow the synthesis, which still interpolates from the old value.
        es->previous_rpm = rpm;
        int start = ring_index((long long)es->write_position - count);
        for (int i = 0; i < count; i++) {
            // Unsigned 8-bit samples with silence at 127: -1 becomes 0 and 1 becomes 254, and
            // louder values are clipped.
            double v = std::nearbyint(127.0 * es->ring[(start + i) & (ENGINE_RING - 1)] + 127.0);
            output[i] = (unsigned char)std::clamp(v, 0.0, 255.0);
        }
        truv_sample_write(es->stream, count, output, start);
    }
    place(es, r, volume);
}

int engine_sound_playing(int slot)
{
    return slot >= 0 && slot < RIDER_SLOTS && engine_sound_slots[slot].stream ? 1 : 0;
}

void engine_sound_free(int slot)
{
    if (slot < 0 || slot >= RIDER_SLOTS || !engine_sound_slots[slot].stream)
        return;
    truv_sample_free(engine_sound_slots[slot].stream);
    // Clearing the pointer makes a second call harmless and engine_sound_playing report 0.
    engine_sound_slots[slot].stream = nullptr;
}
