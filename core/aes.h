// AES-256 (FIPS-197) on single 16-byte blocks, for the scrambled files.
#pragma once

struct aes_ctx {
    unsigned char key[32];     // working key: the round keys of the current pair of rounds
    unsigned char enckey[32];  // the cipher key
    unsigned char deckey[32];  // the last two round keys, where decryption starts
};

// Key set-up: keeps the key and expands it once to find the decryption start.
void aes_init(aes_ctx* ctx, const unsigned char key[32]);

// Enciphers or deciphers one block in place (ECB). The round keys are derived
// on the fly from the working key, forwards or backwards.
void aes_encrypt_block(aes_ctx* ctx, unsigned char block[16]);
void aes_decrypt_block(aes_ctx* ctx, unsigned char block[16]);

// Sets every byte of the context to 0.
void aes_clear(aes_ctx* ctx);
