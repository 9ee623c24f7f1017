/*
 * Encrypts and decrypts single 16-byte blocks with AES-256, working out the round keys as it goes
 * instead of storing all of them. The context holds the first 32 bytes of the key schedule for
 * encryption, the last 32 for decryption and a working copy that each block call overwrites, so
 * one context can't serve two calls at once. aes_init must come first: it builds the shared tables
 * and both starting keys.
 */
#include "core/aes.h"

#include <cstring>

namespace {

unsigned char g_sbox[256];
unsigned char g_inv_sbox[256];
bool g_tables_ready = false;

// Doubles x in GF(2^8): a bit shifted out at the top is folded back in as 0x1b, so 0x80 becomes
// 0x1b.
unsigned char xtime(unsigned char x)
{
    return static_cast<unsigned char>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Shift-and-add multiplication with XOR as the addition; for b = 3 the result is a ^ xtime(a).
unsigned char gmul(unsigned char a, unsigned char b)
{
    unsigned char r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

// The S-box from its definition: the inverse in GF(2^8) followed by the
// affine map. Built once; the same table as FIPS-197's figure 7.
void build_tables()
{
    if (g_tables_ready)
        return;
    for (int x = 0; x < 256; x++) {
        // Zero has no inverse and stays 0, so its entry is 0x63.
        unsigned char inv = 0;
        if (x) {
            for (int y = 1; y < 256; y++)
                if (gmul(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) == 1) {
                    inv = static_cast<unsigned char>(y);
                    break;
                }
        }
        unsigned char s = inv;
        unsigned char r = inv;
        // XORs the inverse with its rotations by 1 to 4 bits. For x = 1 that gives 0x1f, and 0x63
        // makes it 0x7c.
        for (int i = 0; i < 4; i++) {
            r = static_cast<unsigned char>((r << 1) | (r >> 7));
            s ^= r;
        }
        s ^= 0x63;
        g_sbox[x] = s;
        g_inv_sbox[s] = static_cast<unsigned char>(x);
    }
    g_tables_ready = true;
}

// One step of the key schedule: the next 32 bytes of round keys from the
// current ones; rcon is the round constant of this step.
void expand_forward(unsigned char* k, unsigned char* rcon)
{
    // The last word, rotated by one byte, feeds the first.
    k[0] ^= g_sbox[k[29]] ^ *rcon;
    k[1] ^= g_sbox[k[30]];
    k[2] ^= g_sbox[k[31]];
    k[3] ^= g_sbox[k[28]];
    *rcon = xtime(*rcon);
    // Goes upward because each word takes in the already updated word before it.
    for (int i = 4; i < 16; i += 4)
        for (int j = 0; j < 4; j++)
            k[i + j] ^= k[i + j - 4];
    // Halfway through, AES-256 substitutes once more, without rotation or constant.
    for (int j = 0; j < 4; j++)
        k[16 + j] ^= g_sbox[k[12 + j]];
    for (int i = 20; i < 32; i += 4)
        for (int j = 0; j < 4; j++)
            k[i + j] ^= k[i + j - 4];
}

// The same step undone: the previous 32 bytes from the current ones; rcon is
// the constant of the step being undone and is moved back one.
void expand_backward(unsigned char* k, unsigned char* rcon)
{
    // Goes downward so that each word is undone with its neighbour's current value, before that
    // neighbour changes too.
    for (int i = 28; i > 16; i -= 4)
        for (int j = 0; j < 4; j++)
            k[i + j] ^= k[i + j - 4];
    for (int j = 0; j < 4; j++)
        k[16 + j] ^= g_sbox[k[12 + j]];
    for (int i = 12; i > 0; i -= 4)
        for (int j = 0; j < 4; j++)
            k[i + j] ^= k[i + j - 4];
    // Comes last: the forward step used the old bytes 28 to 31, which are restored by now.
    k[0] ^= g_sbox[k[29]] ^ *rcon;
    k[1] ^= g_sbox[k[30]];
    k[2] ^= g_sbox[k[31]];
    k[3] ^= g_sbox[k[28]];
    // Halving in GF(2^8): the constants are 1, 2, 4, ... 0x40 for AES-256.
    *rcon = static_cast<unsigned char>((*rcon >> 1) ^ ((*rcon & 1) ? 0x8d : 0));
}

// XOR undoes itself, so both directions use this.
void add_round_key(unsigned char* b, const unsigned char* k)
{
    for (int i = 0; i < 16; i++)
        b[i] ^= k[i];
}

void sub_bytes(unsigned char* b, const unsigned char* table)
{
    for (int i = 0; i < 16; i++)
        b[i] = table[b[i]];
}

// Column-major state: byte r + 4c is row r of column c.
void shift_rows(unsigned char* b, bool inverse)
{
    unsigned char t[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // Row r moves r columns, left to encrypt and right to undo it; the + 4 keeps the index
            // from going negative.
            int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
            t[r + 4 * c] = b[r + 4 * from];
        }
    std::memcpy(b, t, 16);
}

void mix_columns(unsigned char* b, bool inverse)
{
    for (int c = 0; c < 4; c++) {
        unsigned char* col = b + 4 * c;
        // Copies are needed because every output byte depends on all four inputs.
        unsigned char a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        if (!inverse) {
            col[0] = gmul(a0, 2) ^ gmul(a1, 3) ^ a2 ^ a3;
            col[1] = a0 ^ gmul(a1, 2) ^ gmul(a2, 3) ^ a3;
            col[2] = a0 ^ a1 ^ gmul(a2, 2) ^ gmul(a3, 3);
            col[3] = gmul(a0, 3) ^ a1 ^ a2 ^ gmul(a3, 2);
        } else {
            col[0] = gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9);
            col[1] = gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13);
            col[2] = gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11);
            col[3] = gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14);
        }
    }
}

}  // namespace

void aes_init(aes_ctx* ctx, const unsigned char key[32])
{
    build_tables();
    std::memcpy(ctx->enckey, key, 32);
    std::memcpy(ctx->deckey, key, 32);
    unsigned char rcon = 1;
    // Each step moves on by two round keys, so after seven the first half of deckey is round key
    // 14, where decryption begins.
    for (int i = 0; i < 7; i++)
        expand_forward(ctx->deckey, &rcon);
    std::memcpy(ctx->key, key, 32);
}

void aes_encrypt_block(aes_ctx* ctx, unsigned char block[16])
{
    std::memcpy(ctx->key, ctx->enckey, 32);
    unsigned char rcon = 1;
    add_round_key(block, ctx->key);
    for (int round = 1; round < 14; round++) {
        sub_bytes(block, g_sbox);
        shift_rows(block, false);
        mix_columns(block, false);
        // The 32-byte window holds two round keys: odd rounds use its second half, and even rounds
        // first move it on, then use the first.
        if (round & 1) {
            add_round_key(block, ctx->key + 16);
        } else {
            expand_forward(ctx->key, &rcon);
            add_round_key(block, ctx->key);
        }
    }
    // The last round has no column mixing.
    sub_bytes(block, g_sbox);
    shift_rows(block, false);
    expand_forward(ctx->key, &rcon);
    add_round_key(block, ctx->key);
}

void aes_decrypt_block(aes_ctx* ctx, unsigned char block[16])
{
    std::memcpy(ctx->key, ctx->deckey, 32);
    unsigned char rcon = 0x40;  // the constant of the seventh and last step
    add_round_key(block, ctx->key);
    shift_rows(block, true);
    sub_bytes(block, g_inv_sbox);
    for (int round = 13; round > 0; round--) {
        // Mirrors encryption: odd rounds step the window back and use its second half, even rounds
        // use the first. After round 1 the window is the original key again, and its first half is
        // the final XOR.
        if (round & 1) {
            expand_backward(ctx->key, &rcon);
            add_round_key(block, ctx->key + 16);
        } else {
            add_round_key(block, ctx->key);
        }
        mix_columns(block, true);
        shift_rows(block, true);
        sub_bytes(block, g_inv_sbox);
    }
    add_round_key(block, ctx->key);
}

void aes_clear(aes_ctx* ctx)
{
    // Volatile writes keep the compiler from dropping the wipe as dead stores. The context needs
    // aes_init again before further use.
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(ctx);
    for (size_t i = 0; i < sizeof *ctx; i++)
        p[i] = 0;
}
