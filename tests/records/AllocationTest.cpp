// Loading allocates only for what needs heap memory: no allocation per
// scalar field, one per text too long for the string's own buffer, per byte
// array and per list.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "HexBytes.h"
#include "records/DBSave.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// Not inlined, so the compiler does not pair the free() with a `new` it sees.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace olvek::records {
namespace {

// Allocations made while constructing a character and loading `bytes` into it.
int AllocationsToLoad(const TBytes& bytes) {
    gAllocations = 0;
    gCounting = true;
    {
        THumRecord record;
        test::Load(record, bytes);
    }
    gCounting = false;
    return gAllocations;
}

TEST(AllocationTest, ScalarsAndShortTextsAllocateNothing) {
    THumRecord record;
    record.serverId = 7;
    record.chrName = "short name";
    record.exp = -1;
    record.bodyLuck = 1.5;
    record.allowDeal = true;
    record.unknow.NGLevel = 4;
    record.binData1.nPaoDianPoint = 2;
    record.playerId = 1ull << 50;
    EXPECT_EQ(AllocationsToLoad(record.SaveToBytes()), 0);
}

TEST(AllocationTest, LongTextsByteArraysAndListsAllocateOnceEach) {
    THumRecord record;
    record.account = std::string(40, 'a');
    record.defValue = std::string(40, 'd');
    record.ability = TBytes(64, 1);
    record.questflag = TBytes(64, 2);
    record.batterMagicOrder.orderList = {1, 2, 3, -1};
    record.bagItems.itemsList.Add().makeIndex = 5;
    // 2 texts + 2 byte arrays + 1 packed list + 1 item list.
    EXPECT_EQ(AllocationsToLoad(record.SaveToBytes()), 6);
}

}  // namespace
}  // namespace olvek::records
