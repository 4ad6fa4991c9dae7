#pragma once
// UidIndex: records by user id in one flat table (open addressing, linear probing), so a
// look-up costs one hash and a short run of neighbouring slots and a list of 10,000
// contacts costs one allocation instead of one per entry. A removal shifts the rest of
// its run back, so no tombstones pile up under many moves and removals. Every int32 is a
// key, -1 included; the values are non-null pointers that the caller owns.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

template <class T>
class UidIndex {
public:
    size_t size() const { return m_size; }

    // The record of uid, or nullptr.
    T *find(int32_t uid) const
    {
        if (m_size == 0)
            return nullptr;
        for (size_t i = home(uid);; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (!slot.value)
                return nullptr;
            if (slot.uid == uid)
                return slot.value;
        }
    }

    // Starts fetching the slot where a look-up of uid begins, for a look-up soon after.
    void prefetch(int32_t uid) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[home(uid)]);
    }

    // Adds uid -> value (value not null); false, and nothing changes, when uid is present.
    bool insert(int32_t uid, T *value)
    {
        if ((m_size + 1) * 4 > m_slots.size() * 3)
            rehash(std::max<size_t>(kMinSlots, m_slots.size() * 2));
        size_t i = home(uid);
        for (; m_slots[i].value; i = (i + 1) & m_mask)
            if (m_slots[i].uid == uid)
                return false;
        m_slots[i] = {value, uid};
        ++m_size;
        return true;
    }

    // False when uid is not present.
    bool erase(int32_t uid)
    {
        if (m_size == 0)
            return false;
        size_t hole = home(uid);
        for (;; hole = (hole + 1) & m_mask) {
            if (!m_slots[hole].value)
                return false;
            if (m_slots[hole].uid == uid)
                break;
        }
        // Each later entry of the run moves into the hole unless the hole lies before its
        // home slot (then a look-up starting at its home would never pass the hole).
        for (size_t next = (hole + 1) & m_mask; m_slots[next].value; next = (next + 1) & m_mask) {
            const size_t fromHome = (next - home(m_slots[next].uid)) & m_mask;
            const size_t fromHole = (next - hole) & m_mask;
            if (fromHome >= fromHole) {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole] = {};
        --m_size;
        return true;
    }

    // Room for count entries without a further allocation.
    void reserve(size_t count)
    {
        const size_t wanted = std::bit_ceil(std::max<size_t>(kMinSlots, count + count / 3 + 1));
        if (wanted > m_slots.size())
            rehash(wanted);
    }

    void clear()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_mask = 0;
        m_shift = 64;
        m_size = 0;
    }

private:
    struct Slot {
        T *value = nullptr; // nullptr: free
        int32_t uid = 0;
    };
    static constexpr size_t kMinSlots = 16;

    // Multiply-shift hashing: the top bits of the product with an odd multiplier, so ids
    // that follow each other (as the service hands them out) spread over the whole table.
    // The multiplier is drawn for each table: a list whose ids were chosen to share a slot
    // under a known multiplier cannot make every look-up walk the whole table.
    static uint64_t randomMultiplier()
    {
        std::random_device source;
        return ((static_cast<uint64_t>(source()) << 32) ^ source()) | 1u;
    }
    size_t home(int32_t uid) const
    {
        return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(uid)) * m_multiplier) >> m_shift);
    }

    void rehash(size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_shift = 64 - std::countr_zero(capacity);
        for (const Slot &slot : old) {
            if (!slot.value)
                continue;
            size_t i = home(slot.uid);
            while (m_slots[i].value)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    uint64_t m_multiplier = randomMultiplier();
    std::vector<Slot> m_slots; // a power of two of them, at most three quarters in use
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_size = 0;
};
