/*
 * Stores bindings in one flat array of slots and keeps the mask, hint count and flags that the
 * header's inline lookups rely on in step with it. A step that places a name also adds its bits to
 * the mask, because a missing bit would make a bound name look unbound. Bits are not removed when
 * a name is overwritten, which costs at most a needless scan. The header's insert comes here only
 * when it cannot append directly, while the image decoder's two writers can leave empty places and
 * names bound twice.
 */
#include "evaluator/scope.h"


#include <new>

namespace vorl::evaluator {

// The layout is not copied: the new scope starts at 0, meaning none, until set_layout is called on
// it.
Scope::Scope(Scope const& other)
    : RefCounted<Scope>()
    , m_names(other.m_names)
    , m_holes(other.m_holes)
    , m_duplicates(other.m_duplicates)
{
    if (other.m_count > INLINE_SLOTS) {
        m_heap = std::make_unique<Slot[]>(other.m_count);
        m_slots = m_heap.get();
        // The copied array is exactly full, so the next append grows it: 9 bindings give capacity
        // 9, then 18.
        m_capacity = other.m_count;
    }
    Slot* slots = this->slots();
    Slot const* from = other.slots();
    for (uint32_t index = 0; index < other.m_count; ++index)
        slots[index] = from[index];
    m_count = other.m_count;
    sync_hints();
}

void Scope::reserve_one()
{
    if (m_count < m_capacity)
        return;
    uint32_t capacity = m_capacity * 2;
    auto grown = std::make_unique<Slot[]>(capacity);
    Slot* slots = this->slots();
    for (uint32_t index = 0; index < m_count; ++index)
        grown[index] = std::move(slots[index]);
    // Frees any earlier heap array, so the slots must have been moved out by now; m_slots would
    // dangle if it were not reset next.
    m_heap = std::move(grown);
    m_slots = m_heap.get();
    m_capacity = capacity;
}

void Scope::append(Ref<Name> name, Value value)
{
    // May replace the array, so slots() is read only afterwards.
    reserve_one();
    m_names |= name_bits(*name);
    Slot& slot = slots()[m_count++];
    slot.name = std::move(name);
    slot.value = std::move(value);
    sync_hints();
}

void Scope::insert_slow(Ref<Name> name, Value value)
{
    Slot* slots = this->slots();
    uint64_t bits = name_bits(*name);
    bool maybe_bound = (m_names & bits) == bits;
    uint32_t first = m_count < 2 ? m_count : 2;
    for (uint32_t index = 0; index < first; ++index) {
        Slot& slot = slots[index];
        // A chance mask hit sets m_duplicates as well; that only turns off the hint shortcut, and
        // lookups still find the right slot.
        if (slot.is_empty()) {
            // The name may be bound further on too.
            m_duplicates = m_duplicates || maybe_bound;
            sync_hints();
            m_names |= bits;
            slot.name = std::move(name);
            slot.value = std::move(value);
            note_holes();
            return;
        }
        if (maybe_bound && slot.name->same_text(*name)) {
            slot.value = std::move(value);
            return;
        }
    }
    if (maybe_bound) {
        // Places from 2 on are taken to be filled, so their names are read without an empty check.
        for (uint32_t index = 2; index < m_count; ++index) {
            if (slots[index].name->same_text(*name)) {
                slots[index].value = std::move(value);
                return;
            }
        }
    }
    append(std::move(name), std::move(value));
}

Value const* Scope::find_by_text(Name const& name) const
{
    Slot const* slots = this->slots();
    for (uint32_t index = 0; index < m_count; ++index) {
        if (!slots[index].is_empty() && slots[index].name->same_text(name))
            return &slots[index].value;
    }
    return nullptr;
}

// Looks for the same storage in all slots before comparing text, the order find uses, so both
// return the same binding. After a text match the hint gives no shortcut for this Name object,
// since find_hinted compares storage.
Value const* Scope::find_and_hint(Name const& name, uint32_t& hint) const
{
    Slot const* slots = this->slots();
    for (uint32_t index = 0; index < m_count; ++index) {
        if (slots[index].name.ptr() == &name) {
            hint = index;
            return &slots[index].value;
        }
    }
    for (uint32_t index = 0; index < m_count; ++index) {
        if (!slots[index].is_empty() && slots[index].name->same_text(name)) {
            hint = index;
            return &slots[index].value;
        }
    }
    return nullptr;
}

Value const* Scope::find(std::string_view name) const
{
    Slot const* slots = this->slots();
    for (uint32_t index = 0; index < m_count; ++index) {
        if (!slots[index].is_empty() && slots[index].name->same_text(name))
            return &slots[index].value;
    }
    return nullptr;
}

size_t Scope::size() const
{
    size_t count = 0;
    Slot const* slots = this->slots();
    for (uint32_t index = 0; index < m_count; ++index)
        count += !slots[index].is_empty();
    return count;
}

Scope::Slot const& Scope::slot(size_t index) const
{
    static Slot const empty;
    return index < m_count ? slots()[index] : empty;
}

void Scope::set_slot(size_t index, Ref<Name> name, Value value)
{
    m_layout = 0;
    // Places skipped on the way stay empty: set_slot(1) on a new scope gives m_count 2 with slot 0
    // as a hole.
    while (m_count <= index) {
        reserve_one();
        ++m_count;
    }
    Slot* slots = this->slots();
    for (uint32_t other = 0; other < m_count; ++other) {
        if (other != index && !slots[other].is_empty() && slots[other].name->same_text(*name))
            m_duplicates = true;
    }
    m_names |= name_bits(*name);
    Slot& slot = slots[index];
    slot.name = std::move(name);
    slot.value = std::move(value);
    note_holes();
    sync_hints();
}

void Scope::map_insert(Ref<Name> name, Value value)
{
    m_layout = 0;
    // Pads to two places so that the appended binding lands at index 2 or later, where map()
    // begins.
    while (m_count < 2) {
        reserve_one();
        ++m_count;
    }
    Slot* slots = this->slots();
    for (uint32_t index = 2; index < m_count; ++index) {
        if (slots[index].name->same_text(*name)) {
            slots[index].value = std::move(value);
            // Skipping note_holes is fine here: a match means the map already had entries, so
            // nothing was padded.
            return;
        }
    }
    for (uint32_t index = 0; index < 2; ++index) {
        if (!slots[index].is_empty() && slots[index].name->same_text(*name))
            m_duplicates = true;
    }
    append(std::move(name), std::move(value));
    note_holes();
    sync_hints();
}

void Scope::note_holes()
{
    Slot const* slots = this->slots();
    m_holes = false;
    for (uint32_t index = 0; index < m_count; ++index)
        m_holes = m_holes || slots[index].is_empty();
}

void Scope::last_release(Scope* scope)
{
    // The values are handed over before the delete and drained after it, so the drain runs when
    // the scope is already gone.
    Slot* slots = scope->slots();
    for (uint32_t index = 0; index < scope->m_count; ++index)
        value::detail::defer_release(std::move(slots[index].value));
    delete scope;
    value::detail::drain_releases();
}

} // namespace vorl::evaluator
