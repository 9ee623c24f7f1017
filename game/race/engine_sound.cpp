#include "game/race/engine_sound.h"

#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_engine.h"
#include "platform/truv_audio.h"

#include <emmintrin.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

engine_listener engine_sound_listener = {{0.0f, 0.0f, 0.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
float listener_velocity[3] = {0.0f, 0.0f, 0.0f};
engine_sound engine_sound_slots[RIDER_SLOTS];

namespace {

const int LEAD = 4410;         // samples ahead of the play position
const int MOST_A_CALL = 8820;  // samples
const double SAMPLE_CLAMP = 16.0;
const double MIN_FIRING_HZ = 5.0;
const double PHASE_ONE = 16777216.0;  // one firing in firing-phase units

// One output buffer for every slot: the frame loop runs them in turn.
unsigned char output[MOST_A_CALL];

int ring_index(long long i)
{
    long long m = i % ENGINE_RING;
    return int(m < 0 ? m + ENGINE_RING : m);
}

// The integer nearest to x, ties to even, as nearbyint gives it in the
// default rounding mode, without its library call: from 2^52 on a double
// holds integers only, so the sum rounds x and the difference is exact. For
// |x| below 2^51; a ring sample makes at most 127 × 16 + 127.
const double INTEGERS_ONLY = 6755399441055744.0;  // 1.5 × 2^52

double nearest_integer(double x)
{
    return (x + INTEGERS_ONLY) - INTEGERS_ONLY;
}

int32_t phase_step(double hz)
{
    return int32_t(std::lround(hz / 44100.0 * PHASE_ONE));
}

// The first index whose value exceeds x, or n when none does.
template <typename Value>
int first_above(int n, double x, Value value)
{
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
    double d = (prev + (rpm - prev) * k / count + bias) * scale;
    if (!(d >= p->min_rpm))
        d = std::isnan(d) ? p->min_rpm : std::max<double>(p->min_rpm, d);
    float firing_rpm = float(d);

    int columns = t->columns;
    int i = first_above(t->rows, firing_rpm, [&](int r) { return t->cells[r * columns].row_value; });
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
        osc->phase = uint32_t(std::trunc(m * n / firings)) * 1024u;
        double step = std::trunc(1024.0 * (n / firings) * (K / 44100.0));
        osc->step = uint32_t(std::clamp(step, 0.0, 4294967295.0));
    }
}

// Samples are made in runs that end with a firing or where the ring's end
// would break a tap's reads or the writes in two. Inside a run, when every
// tap reaches back at least a block (so none reads a sample of its own
// block), a block's samples are made side by side, two to an SSE2 register
// (the game's baseline); each still adds its taps and then its oscillators
// in the order one sample alone would, so the sums round alike.
const int BLOCK_PAIRS = 8;
const int BLOCK = 2 * BLOCK_PAIRS;  // samples; four loads of 4 per tap

// An oscillator that a run hears. One whose weight is 0 is left out: it
// would add a zero to a sum that starts at +0 and so is never -0, which
// changes nothing.
struct heard_oscillator {
    const float* samples;
    uint32_t last;  // the last sample index
    double weight;
    uint32_t phase;
    uint32_t step;
};

struct run {
    const float* tap[ENGINE_PIPE_TAPS];  // the sample each tap reads first
    double gain[ENGINE_PIPE_TAPS];
    heard_oscillator heard[ENGINE_OSCILLATORS];
    int heard_count;
    float* out;  // the run's first sample in the ring
};

// The samples from here up to and including the one after which the firing
// phase passes a whole firing.
int samples_to_firing(int32_t phase, int32_t step)
{
    if (step <= 0)
        return INT32_MAX;
    long long left = (long long)PHASE_ONE - 1 - phase;
    return left < 0 ? 1 : int(std::min<long long>(left / step + 1, INT32_MAX));
}

// The ring index a tap reads for the sample at w.
int tap_index(const engine_profile* p, int tap, int w)
{
    return int((uint32_t(p->tap_offset[tap]) + uint32_t(w)) & (ENGINE_RING - 1));
}

// Whether no tap reads a sample of its own block: each reaches back a block
// or more, or none at all (to the sample about to be overwritten).
bool blocks_side_by_side(const engine_profile* p)
{
    for (int tap = 0; tap < ENGINE_PIPE_TAPS; tap++) {
        const int delay = ENGINE_RING - 1 - tap_index(p, tap, ENGINE_RING - 1);
        if (delay > 0 && delay < BLOCK)
            return false;
    }
    return true;
}

// Sets the run up from ring index w; returns the most samples it may make.
int run_start(run* v, engine_sound* es, int w)
{
    const engine_profile* p = &es->profile;
    int most = ENGINE_RING - w;
    for (int tap = 0; tap < ENGINE_PIPE_TAPS; tap++) {
        const int from = tap_index(p, tap, w);
        most = std::min(most, ENGINE_RING - from);
        v->tap[tap] = es->ring + from;
        v->gain[tap] = p->tap_gain[tap];
    }
    v->heard_count = 0;
    for (const engine_oscillator& o : es->oscillator)
        if (o.samples && o.sample_count > 0 && o.weight != 0.0f)
            v->heard[v->heard_count++] = {o.samples, uint32_t(o.sample_count - 1), o.weight, o.phase, o.step};
    v->out = es->ring + w;
    return most;
}

double oscillator_next(heard_oscillator* o)
{
    double s = o->weight * o->samples[std::min(o->phase / 1024u, o->last)];
    o->phase += o->step;
    return s;
}

// Stores a sum in the ring; false when it is not a number.
bool store(float* out, double s)
{
    *out = float(std::clamp(s, -SAMPLE_CLAMP, SAMPLE_CLAMP));
    return !std::isnan(s);
}

// Stores two sums as store does each.
bool store_pair(float* out, __m128d s)
{
    if (_mm_movemask_pd(_mm_cmpunord_pd(s, s))) {
        double pair[2];
        _mm_storeu_pd(pair, s);
        const bool first = store(out, pair[0]);
        return store(out + 1, pair[1]) && first;
    }
    __m128d clamped = _mm_min_pd(_mm_max_pd(s, _mm_set1_pd(-SAMPLE_CLAMP)), _mm_set1_pd(SAMPLE_CLAMP));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(clamped));
    return true;
}

// A block of samples from the run's k-th on; false when one is not a number.
// The loops over its pairs are unrolled, also at -O2 (the game's usual
// build), which would not: so the sums stay in registers.
bool make_block(run* v, int k)
{
    __m128d s[BLOCK_PAIRS];
#pragma GCC unroll 8
    for (__m128d& pair : s)
        pair = _mm_setzero_pd();
    for (int tap = 0; tap < ENGINE_PIPE_TAPS; tap++) {
        const float* in = v->tap[tap] + k;
        const __m128d gain = _mm_set1_pd(v->gain[tap]);
#pragma GCC unroll 8
        for (int j = 0; j < BLOCK_PAIRS; j += 2) {
            __m128 four = _mm_loadu_ps(in + 2 * j);
            s[j] = _mm_add_pd(s[j], _mm_mul_pd(gain, _mm_cvtps_pd(four)));
            s[j + 1] = _mm_add_pd(s[j + 1], _mm_mul_pd(gain, _mm_cvtps_pd(_mm_movehl_ps(four, four))));
        }
    }
    for (int i = 0; i < v->heard_count; i++) {
        heard_oscillator o = v->heard[i];  // a copy, to stay in registers
#pragma GCC unroll 8
        for (int j = 0; j < BLOCK_PAIRS; j++) {
            double first = oscillator_next(&o);
            s[j] = _mm_add_pd(s[j], _mm_setr_pd(first, oscillator_next(&o)));
        }
        v->heard[i].phase = o.phase;
    }
    bool finite = true;
#pragma GCC unroll 8
    for (int j = 0; j < BLOCK_PAIRS; j++)
        finite = store_pair(v->out + k + 2 * j, s[j]) && finite;
    return finite;
}

// One sample, the run's k-th, summed as a block sums each of its own.
bool make_sample(run* v, int k)
{
    double s = 0.0;
    for (int tap = 0; tap < ENGINE_PIPE_TAPS; tap++)
        s += v->gain[tap] * v->tap[tap][k];
    for (int i = 0; i < v->heard_count; i++)
        s += oscillator_next(&v->heard[i]);
    return store(v->out + k, s);
}

void synthesize_samples(engine_sound* es, int count, double rpm, double torque_position)
{
    const bool side_by_side = blocks_side_by_side(&es->profile);
    int32_t step = phase_step(es->firing_frequency);
    bool finite = true;
    run v;
    for (int k = 0; k < count;) {
        const int to_firing = samples_to_firing(es->firing_phase, step);
        const int n = std::min({count - k, to_firing, run_start(&v, es, es->write_position)});
        int j = 0;
        for (; side_by_side && j + BLOCK <= n; j += BLOCK)
            finite = make_block(&v, j) && finite;
        for (; j < n; j++)
            finite = make_sample(&v, j) && finite;
        for (engine_oscillator& o : es->oscillator)
            o.phase += uint32_t(n) * o.step;
        es->write_position = (es->write_position + n) & (ENGINE_RING - 1);
        k += n;
        long long phase = es->firing_phase + (long long)n * step;
        if (n == to_firing) {
            fire(es, k - 1, count, rpm, torque_position);
            step = phase_step(es->firing_frequency);
            phase -= (long long)PHASE_ONE;
        }
        es->firing_phase = int32_t(phase);
    }
    // One bad frame must not feed back through the pipe for the rest of the race.
    if (!finite)
        std::fill(es->ring, es->ring + ENGINE_RING, 0.0f);
}

// The stream's unsigned 8-bit sample of a ring sample.
unsigned char stream_byte(float x)
{
    return (unsigned char)std::clamp(nearest_integer(127.0 * x + 127.0), 0.0, 255.0);
}

// stream_byte of n ring samples, four at a time as each alone.
void stream_bytes(const float* in, int n, unsigned char* out)
{
    const __m128d scale = _mm_set1_pd(127.0), integers_only = _mm_set1_pd(INTEGERS_ONLY);
    const __m128d low = _mm_setzero_pd(), high = _mm_set1_pd(255.0);
    auto bytes_of = [&](__m128d x) {
        __m128d v = _mm_add_pd(_mm_mul_pd(scale, x), scale);
        v = _mm_sub_pd(_mm_add_pd(v, integers_only), integers_only);
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, low), high));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 four = _mm_loadu_ps(in + i);
        __m128i whole =
            _mm_unpacklo_epi64(bytes_of(_mm_cvtps_pd(four)), bytes_of(_mm_cvtps_pd(_mm_movehl_ps(four, four))));
        whole = _mm_packs_epi32(whole, whole);
        int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(whole, whole));
        std::memcpy(out + i, &packed, sizeof packed);
    }
    for (; i < n; i++)
        out[i] = stream_byte(in[i]);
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
    if (r2 >= 1.0 / 1024.0) {
        double u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
        double num = 1.0 - (listener_velocity[0] * u[0] + listener_velocity[1] * u[1] + listener_velocity[2] * u[2]) /
                               ENGINE_SOUND_SPEED;
        double den = 1.0 - (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) / ENGINE_SOUND_SPEED;
        f = 8.0 * den >= num ? num / den : 0.125;
        q = -(u[0] * ear.orientation[0] + u[1] * ear.orientation[3] + u[2] * ear.orientation[6]);
    }
    double hz = std::clamp(44100.0 * f, 100.0, 1000000.0);
    truv_sample_set_frequency(es->stream, std::isnan(hz) ? 44100 : int(hz));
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
    int count = ring_index((long long)pos + LEAD - es->write_position);
    if (count > 0) {
        count = std::min(count, MOST_A_CALL);
        const engine_profile* p = &es->profile;
        double torque = rider_engine_torque(r);
        double b = (torque - p->low_torque) / (double(p->high_torque) - p->low_torque);
        b = std::isnan(b) ? 0.0 : std::clamp(b, 0.0, 1.0);
        synthesize_samples(es, count, rpm, b);
        es->previous_rpm = rpm;
        int start = ring_index((long long)es->write_position - count);
        int before_end = std::min(count, ENGINE_RING - start);
        stream_bytes(es->ring + start, before_end, output);
        stream_bytes(es->ring, count - before_end, output + before_end);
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
    engine_sound_slots[slot].stream = nullptr;
}
