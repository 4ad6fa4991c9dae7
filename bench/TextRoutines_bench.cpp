// Base64 over 1 MiB, next to a reference implementation (OpenSSL's EVP block coder).
// CRC-32 has no pair here: ours is zlib's crc32 itself.
#include "core/text/TextCodec.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace {

// One MiB of pseudo-random bytes from a fixed seed, built once on first use, so every run and both
// encoders work on the same input.
const std::string &megabyte()
{
    static const std::string data = [] {
        std::string s(1 << 20, '\0');
        std::mt19937 gen(42);
        for (char &c : s)
            c = static_cast<char>(gen());
        return s;
    }();
    return data;
}

// Encoded once with our encoder and shared by both decode benchmarks, so both decoders read the
// same text: 1048576 bytes give 4 * ceil(1048576 / 3) = 1398104 characters.
const std::string &megabyteBase64()
{
    static const std::string text = StrToBase64(megabyte());
    return text;
}

void Base64Encode_Ours(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToBase64(megabyte()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(megabyte().size()));
}

void Base64Encode_Reference(benchmark::State &state)
{
    const std::string &in = megabyte();
    for (auto _ : state) {
        // EVP_EncodeBlock writes 4 characters per started 3-byte group and then a terminating NUL,
        // hence the +1: 1048576 bytes give 349526 groups, 1398104 characters plus one.
        std::string out((in.size() + 2) / 3 * 4 + 1, '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(in.data()), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Base64Decode_Ours(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64ToStr(megabyteBase64()));
    // Throughput here counts the encoded text read, not the bytes produced, as the reference
    // decode does, so the two rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(megabyteBase64().size()));
}

void Base64Decode_Reference(benchmark::State &state)
{
    const std::string &in = megabyteBase64();
    for (auto _ : state) {
        // EVP_DecodeBlock writes 3 bytes for every 4 characters, padding included: 1398104 / 4 * 3
        // = 1048578, two more than the original megabyte.
        std::string out(in.size() / 4 * 3, '\0');
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(in.data()), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

} // namespace

BENCHMARK(Base64Encode_Ours)->Name("Base64Encode/Ours");
BENCHMARK(Base64Encode_Reference)->Name("Base64Encode/Reference");
BENCHMARK(Base64Decode_Ours)->Name("Base64Decode/Ours");
BENCHMARK(Base64Decode_Reference)->Name("Base64Decode/Reference");
