// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace icvtest {

// Builds and prints byte strings for tests, and makes single iconv-style calls on a loaded module
// or on the engine. Calls and flushes alike end in run, which supplies a guarded output buffer,
// checks the pointers against the counts and packs what happened into a CallResult. States from
// open_state go back through close_state.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

std::string hex(const Bytes &b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", b[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

Bytes ucs4be(std::initializer_list<uint32_t> code_points) {
    Bytes out;
    for (uint32_t c : code_points)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(c >> shift));
    return out;
}

Bytes ucs4be_of(const std::string &ascii) {
    Bytes out;
    // Unsigned, so a byte such as 0x80 becomes 00 00 00 80 with no sign extension.
    for (unsigned char c : ascii) {
        Bytes one = ucs4be({c});
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

template <typename Fn>
static CallResult run(Fn fn, const Bytes &input, size_t room, bool null_input) {
    CallResult r;
    constexpr size_t kGuard = 8;
    std::vector<unsigned char> out(room + kGuard, 0xEE);  // guard bytes past the room
    // An empty vector's data() may be null, which would mean a flush.
    static const char no_input = 0;
    const char *in = input.empty() ? &no_input : reinterpret_cast<const char *>(input.data());
    size_t in_left = input.size();
    char *o = reinterpret_cast<char *>(out.data());
    size_t o_left = room;
    // Preset so that a stale errno cannot pass for this call's error; r.error reads 12345 if fn
    // leaves errno alone.
    errno = 12345;
    r.result = fn(null_input ? nullptr : &in, &in_left, &o, &o_left);
    r.error = errno;
    r.consumed = null_input ? 0 : input.size() - in_left;
    size_t written = room - o_left;
    EXPECT_EQ(o, reinterpret_cast<char *>(out.data()) + written)
        << "output pointer and count disagree";
    // Stops at the first damaged guard byte, so one overrun gives one failure.
    for (size_t i = room; i < room + kGuard; ++i)
        if (out[i] != 0xEE) {
            ADD_FAILURE() << "wrote past the room given (" << room << " bytes)";
            break;
        }
    // In a flush fn never received &in, so there is no input pointer to check.
    if (!null_input) {
        const char *start =
            input.empty() ? &no_input : reinterpret_cast<const char *>(input.data());
        EXPECT_EQ(in, start + r.consumed);
    }
    r.output.assign(out.begin(), out.begin() + static_cast<long>(written));
    return r;
}

CallResult call(const Module &m, void *cd, const Bytes &input, size_t room) {
    return run([&](const char **in, size_t *il, char **o,
                   size_t *ol) { return m.iconv(cd, in, il, o, ol); },
               input, room, false);
}

CallResult call_through(const IconvCall &fn, const Bytes &input, size_t room) {
    return run(fn, input, room, false);
}

CallResult engine_call(generic_iconv_state *st, const Bytes &input, size_t room) {
    return run([&](const char **in, size_t *il, char **o,
                   size_t *ol) { return _generic_iconv(st, in, il, o, ol); },
               input, room, false);
}

CallResult flush(const Module &m, void *cd, size_t room) {
    return run([&](const char **in, size_t *il, char **o,
                   size_t *ol) { return m.iconv(cd, in, il, o, ol); },
               Bytes{}, room, true);
}

CallResult engine_flush(generic_iconv_state *st, size_t room) {
    return run([&](const char **in, size_t *il, char **o,
                   size_t *ol) { return _generic_iconv(st, in, il, o, ol); },
               Bytes{}, room, true);
}

CallResult convert_once(const Module &m, const Bytes &input, int32_t flags, size_t room) {
    void *cd = m.open_attr(flags, nullptr);
    EXPECT_NE(cd, reinterpret_cast<void *>(-1));
    // Ten input bytes get 10 * 4 * 32 + 64 = 1344 bytes of room. As 0 selects this default, a test
    // of zero room has to use call instead.
    if (room == 0) room = input.size() * 4 * 32 + 64;
    CallResult r = call(m, cd, input, room);
    m.close(cd);
    return r;
}

generic_iconv_state *open_state(const encoding_desc *from, const encoding_desc *to,
                                uint32_t flags) {
    // Zero-filled, so optional fields that the engine's open does not set, such as a table
    // pointer, start out null.
    auto *st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
    // Only the pointers are stored: both descriptors must outlive the state. They are set before
    // the open call, which receives nothing but the state.
    st->from_enc = from;
    st->to_enc = to;
    EXPECT_EQ(_generic_iconv_open(st), 1);
    // Set after the open call, so the caller's flags stand whatever that call left there.
    st->flags = flags;
    return st;
}

void close_state(generic_iconv_state *st) {
    // The engine's close needs the state's memory, so it comes before the free that matches
    // open_state's calloc.
    _generic_iconv_close(st);
    std::free(st);
}

const char *death_test_style() {
    // Only the variable's presence counts; even an empty value selects "fast".
    return std::getenv("ICV_TEST_UNDER_EMULATOR") != nullptr ? "fast" : "threadsafe";
}

}  // namespace icvtest
