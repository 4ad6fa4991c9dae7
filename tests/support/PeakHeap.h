#pragma once
// The most heap the process held, while one of these exists, above what it held when it
// began: for tests that check a piece of work never holds a large file or message whole.
// Only the address-sanitizer build sees every allocation (through its allocation hook);
// elsewhere Supported() is false and Above() 0.
//
//   PeakHeap peak;
//   ExportSomething();
//   if (PeakHeap::Supported())
//       EXPECT_LT(peak.Above(), 8u << 20);

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_PEAK_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_PEAK_HEAP_ASAN 1
#endif

#ifdef ZELVO_PEAK_HEAP_ASAN
#include <sanitizer/allocator_interface.h>
#endif

class PeakHeap {
public:
    static constexpr bool Supported()
    {
#ifdef ZELVO_PEAK_HEAP_ASAN
        return true;
#else
        return false;
#endif
    }

    PeakHeap()
    {
#ifdef ZELVO_PEAK_HEAP_ASAN
        // The hooks stay for the process's life; they look only while a measure runs.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        (void)installed;
        m_start = __sanitizer_get_current_allocated_bytes();
        s_peak = m_start;
        s_active = true;
#endif
    }
    ~PeakHeap() { s_active = false; }
    PeakHeap(const PeakHeap &) = delete;
    PeakHeap &operator=(const PeakHeap &) = delete;

    size_t Above() const
    {
        const size_t peak = s_peak.load();
        return peak > m_start ? peak - m_start : 0;
    }

private:
#ifdef ZELVO_PEAK_HEAP_ASAN
    static void onMalloc(const volatile void *, size_t)
    {
        if (!s_active)
            return;
        const size_t now = __sanitizer_get_current_allocated_bytes();
        size_t peak = s_peak.load();
        while (now > peak && !s_peak.compare_exchange_weak(peak, now)) {
        }
    }
    static void onFree(const volatile void *) {}
#endif

    static inline std::atomic<bool> s_active{false};
    static inline std::atomic<size_t> s_peak{0};
    size_t m_start = 0;
};
