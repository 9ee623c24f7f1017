/*
 * Turns a scrambled file back into plain bytes. The first use settles which key is in force, from
 * the file the environment names or else the built-in text, and keeps it in g_key with the
 * reduction data for both primes. scram_open deciphers the header with that key, checks tag and
 * length, and derives the AES key for the body. scram_read then pulls body blocks through
 * read_block, guided by the stream's position. The caller's FILE must stay open and unmoved
 * between reads.
 */
#include "core/scram.h"

#include "core/scram_test.h"
#include "platform/truv_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The project's own key pair. The public half is here too: it is public, and
// the writing tool then needs no second copy.
const char BUILTIN_KEY[] = "tag 0aa8494ff7ff\n"
                           "mask 6915e18db6dc64b5e73f94c91d6151179393199f4950ec5b5f6c98a3fc29ff5b\n"
                           "p fcbf784377096ab1f06acde4c11750b617d18db89f720cf503a33281e5d366b5\n"
                           "q f71141067fc610ea46ae8160f860d69ca3056e61982c30034d8c6740f14f5325\n"
                           "dp 44e6c5984eb92876fdbd80079e8406a2bd7789150d927fe9c36617fcc5748e09\n"
                           "dq d3eca9e140428e09d69d22ff21ae37085ed16ed029ee6534c0151a105bacd63d\n"
                           "qinv 67097fb62d95e69f697fd3a358efca9d6a739f812f11b11e2039d500784f3c12\n"
                           "n f3edc5f31c8179d3b3a4390abd797a4860144ec7393909aadb5e4d9ed680630a"
                           "b51072fadf591d477c009833e17d1816130f777164d95f116e90da76d8b58729\n"
                           "e 10001\n";

struct key_state {
    bool decided = false;
    scram_key key{};
    bn_modulus mod_p{}, mod_q{};
};

key_state g_key;

// Two digits make one byte, the high digit first: "a8" gives 10, then 10 * 16 + 8 = 168. On a bad
// digit the bytes before it are already in out, so its contents count only when the result is
// true.
bool hex_bytes(const std::string& hex, unsigned char* out, size_t count)
{
    if (hex.size() != 2 * count)
        return false;
    for (size_t i = 0; i < count; i++) {
        unsigned v = 0;
        for (int j = 0; j < 2; j++) {
            char c = hex[2 * i + j];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

// The key is copied only after both primes are accepted. The modulus records may be overwritten
// even on failure, so decide_key follows a refused file with the built-in key, which fills both
// again.
bool load_key(const scram_key& key)
{
    if (!bn_modulus_init(&g_key.mod_p, &key.p) || !bn_modulus_init(&g_key.mod_q, &key.q))
        return false;
    g_key.key = key;
    return true;
}

void decide_key()
{
    if (g_key.decided)
        return;
    // Set before the attempt, so a bad file is reported once and not tried again at each open.
    g_key.decided = true;
    const char* file = std::getenv("QV_SCRAM_KEY");
    if (file && file[0]) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        scram_key key{};
        std::string reason = "can't read the file";
        if (in && scram_parse_key(text.str(), &key, &reason) && load_key(key))
            return;
        truv_log("Scrambled-file key '%.900s' not used: %s\n", file, reason.c_str());
    }
    scram_key key{};
    std::string reason;
    scram_parse_key(BUILTIN_KEY, &key, &reason);
    load_key(key);
}

// The private-key operation: m = c^d mod pq through the two primes.
void decipher_header(const unsigned char* in, unsigned char* out)
{
    const scram_key& k = g_key.key;
    bignum c, m1, m2, h, t;
    bn_from_bytes(&c, in, SCRAM_HEADER_BYTES);
    // Two exponentiations modulo the primes replace one modulo pq, and the steps below join them:
    // h = qinv * (m1 - m2) mod p, then m = h * q + m2. With p = 5, q = 3 and m = 7: m1 = 2, m2 =
    // 1, qinv = 2, h = 2 * 1 = 2, and 2 * 3 + 1 = 7.
    bn_mod_exp(&g_key.mod_p, &m1, &c, &k.dp);
    bn_mod_exp(&g_key.mod_q, &m2, &c, &k.dq);
    bignum m2p;
    // m2 is below q, which may be larger than p, so it is brought below p before the modular
    // subtraction.
    bn_reduce(&g_key.mod_p, &m2p, &m2);
    bn_mod_sub(&g_key.mod_p, &t, &m1, &m2p);
    bn_mul(&h, &k.qinv, &t);
    bn_reduce(&g_key.mod_p, &h, &h);
    bignum m;
    bn_mul(&m, &h, &k.q);
    bignum sum;
    // m + m2 cannot carry out of the fixed width: both are below pq.
    uint64_t carry = 0;
    for (int i = 0; i < BN_WORDS; i++) {
        uint64_t s = static_cast<uint64_t>(m.w[i]) + m2.w[i] + carry;
        sum.w[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    bn_to_bytes(&sum, out, SCRAM_HEADER_BYTES);
}

// Expects s->position on a multiple of 16, since that offset goes into the XOR: at 0x120 byte 0 is
// XORed with 0x20 and byte 1 with 0x01. The caller advances the position by what it delivers.
bool read_block(scram_stream* s, unsigned char* out)
{
    // The last block must be complete in the file even when only part of it counts: 40 plain bytes
    // need 48 in the body.
    if (std::fread(out, 1, 16, s->file) != 16)
        return false;
    aes_decrypt_block(&s->cipher, out);
    uint32_t offset = static_cast<uint32_t>(s->position);
    for (int i = 0; i < 4; i++)
        out[i] ^= static_cast<unsigned char>(offset >> (8 * i));
    return true;
}

}  // namespace

// Lines are first gathered by name, so fields may come in any order and unknown names are ignored.
// A failure after that leaves key partly filled, so use it only when the result is 1.
int scram_parse_key(const std::string& text, scram_key* key, std::string* reason)
{
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string name, value;
        if (!(words >> name) || name[0] == '#')
            continue;
        if (!(words >> value)) {
            *reason = "no value for " + name;
            return 0;
        }
        if (!fields.emplace(name, value).second) {
            *reason = name + " given twice";
            return 0;
        }
    }
    std::memset(key, 0, sizeof *key);
    // A missing field comes out of the map as an empty string and fails the length test in
    // hex_bytes, so absent and malformed share one message.
    if (!hex_bytes(fields["tag"], key->tag, SCRAM_TAG_BYTES)) {
        *reason = "tag is not 6 bytes of hexadecimal";
        return 0;
    }
    if (!hex_bytes(fields["mask"], key->mask, sizeof key->mask)) {
        *reason = "mask is not 32 bytes of hexadecimal";
        return 0;
    }
    struct number_field {
        const char* name;
        bignum* value;
        bool needed;
    };
    const number_field numbers[] = {{"p", &key->p, true},   {"q", &key->q, true},       {"dp", &key->dp, true},
                                    {"dq", &key->dq, true}, {"qinv", &key->qinv, true}, {"n", &key->n, false},
                                    {"e", &key->e, false}};
    for (const number_field& f : numbers) {
        auto it = fields.find(f.name);
        if (it == fields.end() && !f.needed)
            continue;
        if (it == fields.end() || !bn_from_hex(f.value, it->second)) {
            *reason = std::string(f.name) + " is missing or not hexadecimal";
            return 0;
        }
    }
    // The primes are the halves of a 64-byte modulus; larger ones could not
    // decipher a 64-byte header, and the reduction of the header modulo a
    // smaller one (or of a product with a qinv not below p) would not end.
    if (bn_byte_length(&key->p) > 32 || bn_byte_length(&key->q) > 32 || bn_byte_length(&key->p) < 29 ||
        bn_byte_length(&key->q) < 29) {
        *reason = "p and q must be numbers of 29 to 32 bytes";
        return 0;
    }
    if (bn_compare(&key->qinv, &key->p) >= 0) {
        *reason = "qinv must be below p";
        return 0;
    }
    return 1;
}

// The pointer leads into g_key itself, so scram_reset_key_for_tests empties the record behind it.
const scram_key* scram_active_key()
{
    decide_key();
    return &g_key.key;
}

const char* scram_builtin_key_text()
{
    return BUILTIN_KEY;
}

scram_stream* scram_open(FILE* file)
{
    decide_key();
    scram_stream* s = static_cast<scram_stream*>(std::malloc(sizeof(scram_stream)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->file = file;
    unsigned char header[SCRAM_HEADER_BYTES];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        // A short read at the end of the file leaves errno as it was.
        if (!std::ferror(file))
            errno = EIO;
        std::perror("fread error");
        std::free(s);
        return nullptr;
    }
    unsigned char plain[SCRAM_HEADER_BYTES];
    decipher_header(header, plain);
    uint32_t length = static_cast<uint32_t>(plain[SCRAM_LENGTH_AT]) |
                      static_cast<uint32_t>(plain[SCRAM_LENGTH_AT + 1]) << 8 |
                      static_cast<uint32_t>(plain[SCRAM_LENGTH_AT + 2]) << 16 |
                      static_cast<uint32_t>(plain[SCRAM_LENGTH_AT + 3]) << 24;
    // Lengths beyond the int position could never be delivered whole.
    if (std::memcmp(plain + SCRAM_TAG_AT, g_key.key.tag, SCRAM_TAG_BYTES) != 0 || length > 0x7fffffffu) {
        std::memset(plain, 0, sizeof plain);
        std::free(s);
        return nullptr;
    }
    unsigned char body_key[32];
    for (int i = 0; i < 32; i++)
        body_key[i] = plain[i] ^ g_key.key.mask[i];
    aes_init(&s->cipher, body_key);
    std::memset(body_key, 0, sizeof body_key);
    std::memset(plain, 0, sizeof plain);
    s->plain_length = static_cast<int>(length);
    s->position = 0;
    return s;
}

// Uses up a partly read block, decodes whole blocks straight into the buffer, then goes through
// s->block for the rest. With 40 plain bytes and two reads of 20, the first takes 16 directly and
// 4 of the second block; the second takes that block's other 12, then 8 of the third.
int scram_read(scram_stream* s, void* buffer, int length)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int delivered = 0;
    while (delivered < length && s->position < s->plain_length && s->position % 16 != 0)
        out[delivered++] = s->block[s->position++ % 16];
    // Room for 16 bytes is required even for a short final block, because read_block writes 16
    // whatever take says. Bytes beyond the returned count may therefore be overwritten.
    while (delivered + 16 <= length && s->position < s->plain_length) {
        if (!read_block(s, out + delivered)) {
            // Ends the stream for good: later calls return 0 instead of reading on from a broken
            // block.
            s->position = s->plain_length;
            return delivered;
        }
        int take = s->plain_length - s->position < 16 ? s->plain_length - s->position : 16;
        s->position += take;
        delivered += take;
    }
    while (delivered < length && s->position < s->plain_length) {
        if (s->position % 16 == 0 && !read_block(s, s->block)) {
            s->position = s->plain_length;
            break;
        }
        out[delivered++] = s->block[s->position++ % 16];
    }
    return delivered;
}

void scram_free(scram_stream* s)
{
    if (!s)
        return;
    aes_clear(&s->cipher);
    std::memset(s->block, 0, sizeof s->block);
    std::free(s);
}

// Clearing decided makes the next decide_key read the environment again. Streams already open keep
// the cipher they were given.
void scram_reset_key_for_tests()
{
    g_key = key_state{};
}
