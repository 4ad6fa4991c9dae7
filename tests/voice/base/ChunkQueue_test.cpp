// The chunked queue reads across chunk boundaries and answers the next chunk's size.
#include "voice/base/ChunkQueue.h"

#include <gtest/gtest.h>

// Two writes of 3 and 2 bytes make two chunks. Reading 2 bytes leaves one byte of the first chunk,
// so nextChunkSize is 1 and a size-0 read returns just that byte.
TEST(ChunkQueue, ReadsAcrossChunksAndByChunk)
{
    ChunkQueue q;
    const uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5};
    ASSERT_TRUE(q.write(a, 3));
    ASSERT_TRUE(q.write(b, 2));
    EXPECT_EQ(q.available(), 5u);
    uint8_t out[8] = {};
    EXPECT_EQ(q.read(out, 2), 2u);
    EXPECT_EQ(q.nextChunkSize(), 1u);
    EXPECT_EQ(q.read(out, 0), 1u) << "size 0 reads the rest of the next chunk";
    EXPECT_EQ(out[0], 3);
    // The last chunk's bytes 4 and 5 land in out[0] and out[1]. After that a read returns 0, and
    // clear empties the queue.
    EXPECT_EQ(q.read(out, 8), 2u);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(q.available(), 0u);
    EXPECT_EQ(q.read(out, 8), 0u);
    q.write(a, 3);
    q.clear();
    EXPECT_EQ(q.available(), 0u);
}
