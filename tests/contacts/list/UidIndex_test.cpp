// The flat UID index against a standard map: random insertions and removals over a
// small key range, so runs of neighbouring slots form, wrap around the table's end and
// get shifted back by removals, and the table grows under them.
#include "contacts/list/UidIndex.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

TEST(UidIndex, AgreesWithAMapThroughRandomInsertionsAndRemovals)
{
    // Values are addresses of these; a key's value tells which insertion made it.
    std::vector<int> values(20000);
    std::vector<int32_t> keys = {INT32_MIN, INT32_MAX, -1, 0};
    for (int32_t k = 1; k <= 60; ++k)
        keys.push_back(k * 16); // ids a fixed step apart
    UidIndex<int> index;
    std::unordered_map<int32_t, int *> reference;
    std::mt19937 random(7);
    for (size_t step = 0; step < values.size(); ++step) {
        const int32_t key = keys[random() % keys.size()];
        // Insert more often than remove early on, the other way round later, so the
        // table fills up, grows, then empties through long runs of removals.
        const bool insert = random() % 100 < (step < values.size() / 2 ? 70u : 30u);
        if (insert) {
            const bool fresh = !reference.count(key);
            EXPECT_EQ(index.insert(key, &values[step]), fresh) << "step " << step;
            if (fresh)
                reference[key] = &values[step];
        } else {
            EXPECT_EQ(index.erase(key), reference.erase(key) == 1) << "step " << step;
        }
        ASSERT_EQ(index.size(), reference.size());
        for (const int32_t probe : keys) {
            const auto it = reference.find(probe);
            ASSERT_EQ(index.find(probe), it == reference.end() ? nullptr : it->second)
                << "key " << probe << " after step " << step;
        }
    }
    index.clear();
    EXPECT_EQ(index.find(-1), nullptr);
    EXPECT_FALSE(index.erase(-1));
    int one = 0;
    EXPECT_TRUE(index.insert(-1, &one));
    EXPECT_EQ(index.find(-1), &one);
}

TEST(UidIndex, KeepsTenThousandIdsThroughGrowthAndHalfOfThemRemoved)
{
    std::vector<int> values(10000);
    UidIndex<int> index;
    index.reserve(100); // less than needed: the table grows while filled
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(index.insert(1000000 + i, &values[static_cast<size_t>(i)]));
    for (int i = 0; i < 10000; i += 2)
        ASSERT_TRUE(index.erase(1000000 + i));
    EXPECT_EQ(index.size(), 5000u);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(index.find(1000000 + i), i % 2 ? &values[static_cast<size_t>(i)] : nullptr) << i;
}

} // namespace
