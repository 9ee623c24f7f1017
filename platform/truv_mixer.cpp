/*
 * Plays sampled sounds by adding them into one block of output at a time. Creating a voice
 * resamples its data to the output rate; playing it links its nodes into the lists of their
 * levels, and truv_mixer_render walks those lists from loudest to quietest. The control calls set
 * flags, levels or speeds that the next render acts on, and the end of that render takes finished
 * voices out of the lists. A node's level picks its list, so the level may change only while the
 * node is unlinked. All voices and mix records share the lists and tables.
 */
#include "platform/truv_mixer.h"

#include "platform/truv_audio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Made on the first voice creation: the level lists of both channels and the
// scaling tables (level 0 has no row, its nodes are never mixed).
struct mixer_state {
    bool ready = false;
    mix_node* left_lists[MIX_LEVELS];
    mix_node* right_lists[MIX_LEVELS];
    int8_t table[MIX_LEVELS - 1][256];
};

mixer_state g_mixer;

void mixer_init()
{
    if (g_mixer.ready)
        return;
    for (int i = 0; i < MIX_LEVELS; i++) {
        g_mixer.left_lists[i] = nullptr;
        g_mixer.right_lists[i] = nullptr;
    }
    for (int level = 1; level < MIX_LEVELS; level++) {
        for (int u = 0; u < 256; u++) {
            // Unsigned samples are silent at 128. At level 16 the byte 228 gives v = 100 and (100
            // - 1) * 16 / 32 = 49; the byte 28 gives -49.
            int v = u - 128;
            // |v| - 1, so that the smallest steps either side of silence
            // vanish at every level instead of buzzing at the quiet ones.
            int mag = v == 0 ? 0 : ((v < 0 ? -v : v) - 1) * level / 32;
            g_mixer.table[level - 1][u] = int8_t(v < 0 ? -mag : mag);
        }
    }
    g_mixer.ready = true;
}

mix_node** list_head(const mix_node* node)
{
    const voice* v = node->owner;
    return node == &v->left ? &g_mixer.left_lists[node->level] : &g_mixer.right_lists[node->level];
}

void node_link(mix_node* node)
{
    mix_node** head = list_head(node);
    node->prev = nullptr;
    node->next = *head;
    if (*head)
        (*head)->prev = node;
    *head = node;
}

void node_unlink(mix_node* node)
{
    // No predecessor means the node heads its list, so a node that is not linked must not come
    // here: it would empty the list of its level.
    if (node->prev)
        node->prev->next = node->next;
    else
        *list_head(node) = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

void voice_link(voice* v)
{
    node_link(&v->left);
    if (v->flags & VOICE_RIGHT)
        node_link(&v->right);
}

void voice_unlink(voice* v)
{
    node_unlink(&v->left);
    if (v->flags & VOICE_RIGHT)
        node_unlink(&v->right);
}

void node_reset(mix_node* node, voice* owner)
{
    node->owner = owner;
    node->next = node->prev = nullptr;
    node->position = owner->data->bytes();
    node->fraction = 0;
    node->level = 0;
    node->last_level = 0;
}

void voice_apply_levels(voice* v)
{
    int left, right;
    truv_mixer_levels(v->volume, v->pan, &left, &right);
    v->left.level = uint8_t(left);
    v->right.level = uint8_t(right);
}

// Mixes one node for `frames` frames into acc (see truv_mixer_render).
void mix_node_into(mix_node* node, int* acc, int frames, bool audible)
{
    voice* v = node->owner;
    uint8_t* start = v->data->bytes();
    const int64_t n = v->data->length;
    const bool loop = (v->flags & VOICE_LOOP) != 0;
    const bool restart = (v->flags & VOICE_RESTART) != 0;
    // A voice that is stopped or beyond the voice limit aims at level 0 and so fades like any
    // other level change.
    const int target = (audible && !(v->flags & VOICE_FINISHED)) ? node->level : 0;
    const int previous = node->last_level;

    const uint32_t rate = uint32_t(v->device_rate);
    const uint32_t freq = uint32_t(v->frequency);
    // The speed is whole bytes per frame plus a fraction in units of 1/2^32. 12000 Hz at a rate of
    // 8000 gives whole = 1 and step = 4000 * 268435 * 2 = 2147480000, just under a half. The
    // remainder is below rate, so the product stays within 32 bits.
    const uint32_t whole = freq / rate;
    const uint32_t step = ((freq % rate) * (0x80000000u / rate)) * 2u;

    // Positions are kept as offsets here so that a large step never forms a
    // pointer beyond the data.
    int64_t at = node->position - start;
    uint32_t fraction = node->fraction;
    auto advance = [&] {
        // An unsigned sum smaller than before has wrapped, which carries one byte into the
        // position.
        uint32_t grown = fraction + step;
        at += int64_t(whole) + (grown < fraction ? 1 : 0);
        fraction = grown;
    };

    int k = 0;
    if (previous != 0 && (target != previous || restart)) {
        // Finish the old loudness up to the next zero crossing.
        const int8_t* table = g_mixer.table[previous - 1];
        // Bit 0x80 is set from 128 upwards, so a change of it means the wave has crossed silence.
        const uint8_t side = start[at] & 0x80;
        while (k < frames && (start[at] & 0x80) == side) {
            acc[k++] += table[start[at]];
            advance();
            if (at >= n) {
                at = 0;
                fraction = 0;
                if (!loop)
                    v->flags |= VOICE_FINISHED;
                break;
            }
        }
    }
    // The wait lasts one block at most: the new level counts as reached even if no crossing came.
    node->last_level = uint8_t(target);
    if (restart) {
        at = 0;
        fraction = 0;
    }

    if (!(v->flags & VOICE_FINISHED) && k < frames) {
        if (target > 0) {
            const int8_t* table = g_mixer.table[target - 1];
            if (whole == 1 && step == 0) {
                while (k < frames) {
                    acc[k++] += table[start[at++]];
                    if (at >= n) {
                        if (!loop) {
                            v->flags |= VOICE_FINISHED;
                            at = 0;
                            break;
                        }
                        at = 0;
                    }
                }
            } else {
                while (k < frames) {
                    acc[k++] += table[start[at]];
                    advance();
                    if (at >= n) {
                        if (!loop) {
                            v->flags |= VOICE_FINISHED;
                            at = 0;
                            fraction = 0;
                            break;
                        }
                        // A fast voice may run past a short sound several times over: with n = 3,
                        // at = 8 becomes 2.
                        at %= n;
                    }
                }
            }
        } else {
            // Inaudible: jump to where the sound would be.
            int64_t offset = at + int64_t(frames - k) * int64_t(freq) / int64_t(rate);
            if (offset < n) {
                at = offset;
            } else if (loop) {
                at = offset % n;
            } else {
                v->flags |= VOICE_FINISHED;
                at = 0;
            }
            fraction = 0;
        }
    }
    node->position = start + at;
    node->fraction = fraction;
}

}  // namespace

void truv_mixer_levels(int volume, int pan, int* left, int* right)
{
    // Volume 32767 with pan 0 gives level 15 on both sides; pan -32768 gives 65535 * 32767 >> 26 =
    // 31 on the left and 0 on the right. The largest product is below 2^31, so 32 bits suffice.
    uint32_t v = uint32_t(volume);
    *left = int((uint32_t(32767 - pan) * v) >> 26);
    *right = int((v * uint32_t(pan + 32768)) >> 26);
}

int truv_mixer_table(int level, uint8_t sample)
{
    mixer_init();
    if (level < 1 || level >= MIX_LEVELS)
        return 0;
    return g_mixer.table[level - 1][sample];
}

voice* truv_voice_create(mix_record* mix, int length, const void* data, int rate)
{
    if (!mix || !data || length < 1 || rate < 0 || mix->rate < 1)
        return nullptr;
    // 1000 bytes recorded at 11025 Hz become 2000 at 22050. The product needs 64 bits.
    int64_t n64 = rate ? int64_t(length) * mix->rate / rate : length;
    if (n64 < 1 || n64 > INT32_MAX)
        return nullptr;
    const int n = int(n64);
    mixer_init();

    audio_data* block = audio_data_create(n, nullptr);
    if (!block)
        return nullptr;
    voice* v = static_cast<voice*>(std::calloc(1, sizeof(voice)));
    if (!v) {
        audio_data_release(block);
        return nullptr;
    }

    // Nearest-sample resampling with an exact running remainder.
    const uint8_t* src = static_cast<const uint8_t*>(data);
    uint8_t* out = block->bytes();
    // Output byte k takes source byte k * length / n, rounded down, so index stays below length.
    // Stretching 1000 bytes to 2000 gives q = 0 and r = 1000: sum reaches 2000 on every second
    // step, and each source byte is used twice.
    const int q = length / n;
    const int r = length % n;
    int64_t index = 0;
    int sum = 0;
    for (int k = 0; k < n; k++) {
        out[k] = src[index];
        index += q;
        sum += r;
        if (sum >= n) {
            sum -= n;
            index++;
        }
    }

    v->data = block;
    v->device_rate = mix->rate;
    v->frequency = mix->rate;
    v->volume = 32767;
    v->pan = 0;
    v->flags = mix->stereo ? VOICE_RIGHT : 0;
    // A mono voice sends everything left, which reaches level 31 at full volume instead of the 15
    // of a centred one.
    if (!mix->stereo)
        v->pan = -32768;
    node_reset(&v->left, v);
    node_reset(&v->right, v);
    voice_apply_levels(v);
    return v;
}

// The copy shares the sample data and holds its own reference to it. It keeps volume, pan, speed
// and looping but starts out stopped.
voice* truv_voice_duplicate(voice* v)
{
    if (!v)
        return nullptr;
    voice* copy = static_cast<voice*>(std::malloc(sizeof(voice)));
    if (!copy)
        return nullptr;
    *copy = *v;
    audio_data_retain(copy->data);
    copy->flags &= uint8_t(~(VOICE_PLAYING | VOICE_RESTART | VOICE_FINISHED));
    // The copied links still point to the original's neighbours, and with the old owner list_head
    // would take the copy's left node for a right one.
    for (mix_node* node : {&copy->left, &copy->right}) {
        node->owner = copy;
        node->next = node->prev = nullptr;
        node->last_level = 0;
    }
    return copy;
}

void truv_voice_free(voice* v)
{
    if (!v)
        return;
    if (v->flags & VOICE_PLAYING)
        voice_unlink(v);
    audio_data_release(v->data);
    std::free(v);
}

int truv_voice_play(voice* v)
{
    // Clearing VOICE_FINISHED cancels a stop that no block has carried out yet. A voice already
    // playing is not linked again, since that would break its list.
    v->flags = uint8_t((v->flags & ~VOICE_FINISHED) | VOICE_RESTART);
    if (!(v->flags & VOICE_PLAYING)) {
        v->flags |= VOICE_PLAYING;
        voice_link(v);
    }
    return 1;
}

int truv_voice_stop(voice* v)
{
    v->flags |= VOICE_FINISHED;
    return 1;
}

int truv_voice_set_frequency(voice* v, int hz)
{
    // A negative speed would walk the position backwards out of the data.
    v->frequency = hz < 0 ? 0 : hz;
    return 1;
}

int truv_voice_set_volume(voice* v, int volume)
{
    v->volume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
    // list_head finds the list through the level, so the nodes must leave their old lists before
    // the level changes.
    const bool linked = (v->flags & VOICE_PLAYING) != 0;
    if (linked)
        voice_unlink(v);
    voice_apply_levels(v);
    if (linked)
        voice_link(v);
    return 1;
}

int truv_voice_set_pan(voice* v, int pan)
{
    if (!(v->flags & VOICE_RIGHT) || pan < -32768)
        v->pan = -32768;
    else if (pan > 32767)
        v->pan = 32767;
    else
        v->pan = pan;
    return truv_voice_set_volume(v, v->volume);
}

int truv_voice_set_loop(voice* v, int flag)
{
    // Bit 0 of flag lands directly on VOICE_LOOP, so an even flag such as 2 turns looping off.
    v->flags = uint8_t((v->flags & ~VOICE_LOOP) | (flag & 1));
    return 1;
}

int truv_voice_position(voice* v)
{
    // A pending restart counts as position 0 although the nodes still stand at the old place.
    if ((v->flags & VOICE_PLAYING) && !(v->flags & VOICE_RESTART))
        return int(v->left.position - v->data->bytes());
    return 0;
}

int truv_voice_write(voice* v, int length, const void* source, int position)
{
    audio_data_write(v->data, length, source, position);
    return 1;
}

void truv_mixer_render(mix_record* mix)
{
    const int frames = mix->samples_per_block;
    std::memset(mix->left, 0, sizeof(int) * size_t(frames));
    if (mix->stereo)
        std::memset(mix->right, 0, sizeof(int) * size_t(frames));

    if (g_mixer.ready) {
        int budget = mix->voice_limit;
        for (int level = MIX_LEVELS - 1; level >= 0; level--) {
            mix_node* l = g_mixer.left_lists[level];
            mix_node* r = g_mixer.right_lists[level];
            while (l || r) {
                if (l) {
                    // The limit counts nodes, so a stereo voice heard on both sides uses two.
                    // Nodes of level 0 use none.
                    bool audible = budget > 0 && level >= 1;
                    mix_node_into(l, mix->left, frames, audible);
                    if (audible)
                        budget--;
                    l = l->next;
                }
                if (r) {
                    bool audible = budget > 0 && level >= 1;
                    // A right node only exists on a stereo record.
                    mix_node_into(r, mix->right ? mix->right : mix->left, frames, audible);
                    if (audible)
                        budget--;
                    r = r->next;
                }
            }
        }

        // Every playing voice has its left node in one of these lists, so this reaches each once.
        // VOICE_RESTART is cleared only now because both nodes had to see it, and next is read
        // first because voice_unlink clears it.
        for (int level = 0; level < MIX_LEVELS; level++) {
            mix_node* node = g_mixer.left_lists[level];
            while (node) {
                mix_node* next = node->next;
                voice* v = node->owner;
                v->flags &= uint8_t(~VOICE_RESTART);
                // Keeps the channels together, since their tails may have ended at different
                // crossings.
                v->right.position = v->left.position;
                v->right.fraction = v->left.fraction;
                if (v->flags & VOICE_FINISHED) {
                    v->flags &= uint8_t(~(VOICE_FINISHED | VOICE_PLAYING));
                    voice_unlink(v);
                }
                node = next;
            }
        }
    }

    if (mix->bits16) {
        int16_t* out = reinterpret_cast<int16_t*>(mix->output);
        // Silence is 0 here and 128 in the 8-bit form; the loudest sample becomes 127 * 256 =
        // 32512.
        for (int k = 0; k < frames; k++) {
            *out++ = int16_t(std::clamp(mix->left[k], -127, 127) * 256);
            if (mix->stereo)
                *out++ = int16_t(std::clamp(mix->right[k], -127, 127) * 256);
        }
    } else {
        uint8_t* out = mix->output;
        for (int k = 0; k < frames; k++) {
            *out++ = uint8_t(std::clamp(mix->left[k], -128, 127) + 128);
            if (mix->stereo)
                *out++ = uint8_t(std::clamp(mix->right[k], -128, 127) + 128);
        }
    }
}
