#include "value/name.h"

#include "support/cell_pool.h"
#include "support/entropy.h"

#include <new>

namespace vorl::value {

namespace {

// Drawn once per thread, so hash-flooding inputs cannot be precomputed.
uint64_t thread_hash_seed()
{
    thread_local uint64_t const seed = support::random_word() ^ 0x9e3779b97f4a7c15ull;
    return seed;
}

uint64_t mix(uint64_t value)
{
    value ^= value >> 32;
    value *= 0xd6e8feb86659fd93ull;
    value ^= value >> 32;
    value *= 0xd6e8feb86659fd93ull;
    value ^= value >> 32;
    return value;
}

} // namespace

uint64_t hash_text(std::string_view text)
{
    uint64_t hash = thread_hash_seed() ^ (text.size() * 0x9e3779b97f4a7c15ull);
    size_t index = 0;
    for (; index + 8 <= text.size(); index += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + index, 8);
        hash = mix(hash ^ word);
    }
    // The last 0 to 7 bytes, the first of them lowest, read in at most
    // three loads: overlapping loads put the same byte at the same place.
    uint64_t last = 0;
    size_t left = text.size() - index;
    auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
    if (left >= 4) {
        uint32_t low, high;
        std::memcpy(&low, bytes + index, 4);
        std::memcpy(&high, bytes + text.size() - 4, 4);
        last = low | uint64_t(high) << (8 * (left - 4));
    } else if (left > 0) {
        last = uint64_t(bytes[index]) | uint64_t(bytes[index + left / 2]) << (8 * (left / 2))
            | uint64_t(bytes[text.size() - 1]) << (8 * (left - 1));
    }
    return mix(hash ^ last);
}

namespace {

// Short names, nearly all of them, come from cell pools by size.
using SmallNames = support::CellPool<32>;
using MediumNames = support::CellPool<64>;

void* allocate_name(size_t size)
{
    if (size <= 32)
        return SmallNames::allocate();
    if (size <= 64)
        return MediumNames::allocate();
    return ::operator new(size);
}

void free_name(void* name, size_t size)
{
    if (size <= 32)
        SmallNames::release(name);
    else if (size <= 64)
        MediumNames::release(name);
    else
        ::operator delete(name);
}

} // namespace

Ref<Name> Name::make(std::string_view text)
{
    void* memory = allocate_name(sizeof(Name) + text.size() + 1);
    auto* name = new (memory) Name(static_cast<uint32_t>(text.size()), hash_text(text));
    char* characters = reinterpret_cast<char*>(name + 1);
    if (!text.empty())
        std::memcpy(characters, text.data(), text.size());
    characters[text.size()] = '\0';
    return Ref<Name>(adopt, name);
}

void Name::last_release(Name* name)
{
    size_t size = sizeof(Name) + name->length() + 1;
    name->~Name();
    free_name(name, size);
}

} // namespace vorl::value
