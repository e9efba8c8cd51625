/*
 * Wraps OpenSSL EVP ciphers for AES. ECB and CBC share one routine that both encrypts and
 * decrypts, while GCM seal and open drive the context step by step so they can feed in associated
 * data and handle the tag. The key's byte length picks the cipher variant. Any failed check or EVP
 * call gives nullopt, and each call makes its own context, which its deleter frees on every path.
 */
#include "platform/foundation/aes.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace platform {

namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// Only 16, 24 or 32-byte keys map to a cipher; any other length yields null, which callers turn
// into nullopt.
const EVP_CIPHER* cipherFor(std::size_t keyLength, AESMode mode) {
    bool cbc = mode == AESMode::CBC;
    switch (keyLength) {
        case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default: return nullptr;
    }
}

const EVP_CIPHER* gcmFor(std::size_t keyLength) {
    switch (keyLength) {
        case 16: return EVP_aes_128_gcm();
        case 24: return EVP_aes_192_gcm();
        case 32: return EVP_aes_256_gcm();
        default: return nullptr;
    }
}

std::optional<Data> crypt(bool encrypt, const Data& key, const Data& iv, const Data& input, AESMode mode,
                          bool padding) {
    const EVP_CIPHER* cipher = cipherFor(key.size(), mode);
    // The margin keeps both the int cast of the input size and written plus last, which can be one
    // block more, within int.
    if (!cipher || (mode == AESMode::CBC && iv.size() != kAESBlockSize) || input.size() > INT_MAX - 2 * kAESBlockSize)
        return std::nullopt;
    // With padding off the input must be whole blocks: 32 bytes pass and 33 fail.
    if (!padding && input.size() % kAESBlockSize != 0) return std::nullopt;
    Context ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), mode == AESMode::CBC ? iv.data() : nullptr,
                                  encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // With padding on, Final adds PKCS#7 bytes when encrypting, and when decrypting checks and
    // strips them, failing on bad padding.
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    // Padding can add up to one block (20 bytes of plaintext encrypt to 32), so the buffer gets 16
    // spare bytes and is trimmed after Final.
    Data out(input.size() + kAESBlockSize);
    int written = 0, last = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), int(input.size())) != 1) return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) return std::nullopt;
    out.resize(std::size_t(written + last));
    return out;
}

}  // namespace

std::optional<Data> aesEncrypt(const Data& key, const Data& iv, const Data& plaintext, AESMode mode, bool pkcs7Padding) {
    return crypt(true, key, iv, plaintext, mode, pkcs7Padding);
}

std::optional<Data> aesDecrypt(const Data& key, const Data& iv, const Data& ciphertext, AESMode mode,
                               bool pkcs7Padding) {
    return crypt(false, key, iv, ciphertext, mode, pkcs7Padding);
}

std::optional<Data> aesGCMSeal(const Data& key, const Data& nonce, const Data& plaintext, const Data& associated) {
    const EVP_CIPHER* cipher = gcmFor(key.size());
    if (!cipher || nonce.size() != kAESGCMNonceSize || plaintext.size() > INT_MAX - kAESGCMTagSize ||
        associated.size() > INT_MAX)
        return std::nullopt;
    Context ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nonce.data()) != 1) return std::nullopt;
    int n = 0;
    // Associated data goes in with a null output buffer, so it is authenticated but produces no
    // ciphertext; empty associated data is skipped.
    if (!associated.empty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, associated.data(), int(associated.size())) != 1)
        return std::nullopt;
    Data out(plaintext.size() + kAESGCMTagSize);
    int written = 0, last = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &written, plaintext.data(), int(plaintext.size())) != 1)
        return std::nullopt;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) return std::nullopt;
    std::size_t length = std::size_t(written + last);
    // GCM adds no padding, so length equals the plaintext size, and the 16-byte tag is written
    // into the spare room right after the ciphertext.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kAESGCMTagSize), out.data() + length) != 1)
        return std::nullopt;
    out.resize(length + kAESGCMTagSize);
    return out;
}

std::optional<Data> aesGCMOpen(const Data& key, const Data& nonce, const Data& sealed, const Data& associated) {
    const EVP_CIPHER* cipher = gcmFor(key.size());
    if (!cipher || nonce.size() != kAESGCMNonceSize || sealed.size() < kAESGCMTagSize || sealed.size() > INT_MAX ||
        associated.size() > INT_MAX)
        return std::nullopt;
    // Everything but the last 16 bytes is ciphertext; a 16-byte input opens to empty plaintext if
    // its tag checks.
    std::size_t length = sealed.size() - kAESGCMTagSize;
    Context ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nonce.data()) != 1) return std::nullopt;
    int n = 0;
    if (!associated.empty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, associated.data(), int(associated.size())) != 1)
        return std::nullopt;
    Data out(length + kAESBlockSize);
    int written = 0, last = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, sealed.data(), int(length)) != 1) return std::nullopt;
    Data tag(sealed.end() - kAESGCMTagSize, sealed.end());
    // The expected tag must be set before Final, which compares it with the computed one.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kAESGCMTagSize), tag.data()) != 1)
        return std::nullopt;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) return std::nullopt;  // tag mismatch
    out.resize(std::size_t(written + last));
    return out;
}

}  // namespace platform
