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
    uint64_t last = 0;
    for (size_t shift = 0; index < text.size(); ++index, shift += 8)
        last |= uint64_t(static_cast<unsigned char>(text[index])) << shift;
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
