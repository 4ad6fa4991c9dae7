#pragma once
// BlockArena: objects made side by side in a few large blocks instead of one allocation
// each, at addresses that stay put for as long as the arena lives (other code keeps
// pointers to them). A released object is reset and made again first; the memory goes
// back only when the arena is cleared. A block is raw memory and a slot is constructed
// only when first made, so room reserved and never used is never written to.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <class T>
class BlockArena {
public:
    BlockArena() = default;
    BlockArena(const BlockArena &) = delete;
    BlockArena &operator=(const BlockArena &) = delete;
    ~BlockArena() { clear(); }

    // Room for count more objects with at most one new block. What is left of the
    // current block is then given up.
    void reserve(size_t count)
    {
        const size_t spare = m_free.size() + (m_blocks.empty() ? 0 : m_blocks.back().capacity - m_blocks.back().used);
        if (spare < count)
            addBlock(count - m_free.size());
    }

    // An object made by its default constructor (default-initialised: T must set its members).
    T *make()
    {
        if (!m_free.empty()) {
            T *item = m_free.back();
            m_free.pop_back();
            return item;
        }
        if (m_blocks.empty() || m_blocks.back().used == m_blocks.back().capacity) {
            // Blocks grow with the arena, so a list that grows one by one still costs
            // few allocations, and a small one little memory.
            addBlock(std::clamp<size_t>(m_made / 2, kMinBlock, kMaxGrownBlock));
        }
        Block &block = m_blocks.back();
        T *item = new (block.items + block.used) T;
        ++block.used;
        ++m_made;
        return item;
    }

    // The object is reset to a default one and made again by a later make().
    void release(T *item)
    {
        *item = T();
        m_free.push_back(item);
    }

    void clear()
    {
        for (Block &block : m_blocks) {
            std::destroy_n(block.items, block.used);
            std::allocator<T>().deallocate(block.items, block.capacity);
        }
        m_blocks.clear();
        m_free.clear();
        m_made = 0;
    }

private:
    struct Block {
        T *items;
        size_t capacity;
        size_t used;
    };
    static constexpr size_t kMinBlock = 16;
    static constexpr size_t kMaxGrownBlock = 4096;

    void addBlock(size_t capacity)
    {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back({std::allocator<T>().allocate(capacity), capacity, 0});
    }

    std::vector<Block> m_blocks; // made from the last one
    std::vector<T *> m_free;     // released, ready to be made again
    size_t m_made = 0;           // objects constructed in all blocks
};
