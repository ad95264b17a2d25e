// SPDX-License-Identifier: MIT
#include "support/slot_path.h"

#include <atomic>

#include "encodings/GB18030.h"
#include "encodings/UCS-4.h"

namespace icvtest {

namespace {

// Offers GB18030 to UCS-4BE conversions on two paths, the loaded module or the engine with a
// descriptor whose reader counts its calls and forwards to the real one. Comparing the count
// before and after a conversion shows whether the slots were used.
std::atomic<size_t> reads{0};

int32_t read_through_slot(generic_iconv_state *st, const unsigned char *in, size_t left,
                          uint32_t *inc) {
    // Counted before the read, so failed reads count too.
    reads.fetch_add(1, std::memory_order_relaxed);
    return read_gb18030_char(st, in, left, inc);
}

}  // namespace

const encoding_desc *slot_gb18030_desc() {
    // Static, so the returned address stays valid for states that keep it.
    static const encoding_desc copy = [] {
        encoding_desc d = gb18030_desc;
        d.read_char = read_through_slot;
        return d;
    }();
    return &copy;
}

size_t slot_gb18030_reads() { return reads.load(std::memory_order_relaxed); }

std::string path_name(Path path) { return path == Path::module ? "Module" : "EngineSlots"; }

std::unique_ptr<Conversion> open_gb18030_to_ucs4be(Path path, int32_t flags) {
    if (path == Path::module) return std::make_unique<ModuleConversion>(gb18030_to_ucs4be(), flags);
    return std::make_unique<EngineConversion>(slot_gb18030_desc(), &ucs4be_desc,
                                              static_cast<uint32_t>(flags));
}

}  // namespace icvtest
