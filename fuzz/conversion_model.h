/* SPDX-License-Identifier: MIT */
// A small, deliberately plain model of what the engine must do for the
// conversions GB18030 -> UCS-4BE and UCS-4BE -> GB18030, and for one pair
// composed of two other code sets' reader and writer, GBK <-> UTF-8, written
// from the rules and not from the engine's or the encodings' code.  The fuzz targets run
// the engine and the model side by side, call by call, and stop at the first
// difference in result, errno, bytes consumed or bytes written.
//
// The model works on whole byte strings with std::vector and has no fast
// paths; it only looks up the mapping tables, with a search of its own.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "encodings/gb18030_tables.h"
#include "encodings/gbk_gb2312_tables.h"
#include "generic_iconv/generic_iconv.h"

namespace icvfuzz {

using Bytes = std::vector<unsigned char>;

// gb18030_dense is the stream of the GB18030 locale's dense wide characters,
// four bytes each in host order, read and written through the wide-character
// slots of the GB18030 descriptor.
enum class Side { gb18030, ucs4be, gb18030_dense, gbk, utf8 };

// GB18030 in its bytes or its dense form: the codes of the GB18030 tables.
inline bool is_gb(Side s) { return s == Side::gb18030 || s == Side::gb18030_dense; }

constexpr uint32_t kNoChar = 0xFFFFFFFFu;
constexpr uint32_t kRestoreBits = FLAG_RESTORE_ILLEGAL_HEX | FLAG_RESTORE_NON_ID_HEX;

// One character as a reader frames it.
struct Framed {
    int error = 0;   // 0, EILSEQ or EINVAL
    size_t len = 0;  // bytes of the character or of the bad sequence; 0 with EINVAL
    uint32_t code = 0;
};

inline bool gb_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool gb_digit(unsigned char b) { return b >= 0x30 && b <= 0x39; }
inline bool gb_trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

inline Framed frame_gb18030(const unsigned char *p, size_t left) {
    Framed f;
    auto bad = [&](size_t n) {
        f.error = EILSEQ;
        f.len = n;
        return f;
    };
    auto cut = [&]() {
        f.error = EINVAL;
        f.len = 0;
        return f;
    };
    auto good = [&](size_t n) {
        f.len = n;
        for (size_t i = 0; i < n; ++i) f.code = f.code << 8 | p[i];
        return f;
    };
    if (p[0] < 0x80) return good(1);
    if (!gb_lead(p[0])) return bad(1);
    if (left < 2) return cut();
    if (gb_trail(p[1])) return good(2);
    if (!gb_digit(p[1])) return bad(2);
    if (left < 3) return cut();
    if (!gb_lead(p[2])) return bad(3);
    if (left < 4) return cut();
    if (!gb_digit(p[3])) return bad(4);
    return good(4);
}

inline Framed frame_ucs4be(const unsigned char *p, size_t left) {
    Framed f;
    if (left < 4) {
        f.error = EINVAL;
        return f;
    }
    uint32_t v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    f.len = 4;
    if (v == 0xFEFF)
        f.code = kNoChar;
    else if (v == 0xFFFE || v == 0xFFFF || v > 0x7FFFFFFF || (v >= 0xD800 && v <= 0xDFFF))
        f.error = EILSEQ;
    else
        f.code = v;
    return f;
}

// Dense wide character -> GB18030 bytes; 0 when it has none.
inline size_t dense_to_bytes(int32_t wc, unsigned char *b) {
    if (wc < 0 || (wc > 127 && wc < 256) || wc > 1611795) return 0;
    if (wc < 128) {
        b[0] = static_cast<unsigned char>(wc);
        return 1;
    }
    if (wc < 24196) {
        int a = wc - 256;
        int trail = 0x40 + a % 190;
        b[0] = static_cast<unsigned char>(0x81 + a / 190);
        b[1] = static_cast<unsigned char>(trail >= 0x7F ? trail + 1 : trail);
        return 2;
    }
    int v = wc - 24196;
    b[0] = static_cast<unsigned char>(0x81 + v / 12600);
    b[1] = static_cast<unsigned char>(0x30 + v / 1260 % 10);
    b[2] = static_cast<unsigned char>(0x81 + v / 10 % 126);
    b[3] = static_cast<unsigned char>(0x30 + v % 10);
    return 4;
}

// GB18030 bytes of a well-formed character -> dense wide character.
inline int32_t bytes_to_dense(const unsigned char *b, size_t n) {
    if (n == 1) return b[0];
    if (n == 2) return 256 + (b[0] - 0x81) * 190 + (b[1] - 0x40) - (b[1] >= 0x80 ? 1 : 0);
    return 24196 + (b[0] - 0x81) * 12600 + (b[1] - 0x30) * 1260 + (b[2] - 0x81) * 10 +
           (b[3] - 0x30);
}

inline Framed frame_dense(const unsigned char *p, size_t left) {
    Framed f;
    if (left < 4) {
        f.error = EINVAL;
        return f;
    }
    int32_t wc;
    std::memcpy(&wc, p, 4);
    f.len = 4;
    unsigned char b[4];
    size_t n = dense_to_bytes(wc, b);
    if (n == 0) {
        f.error = EILSEQ;
        return f;
    }
    for (size_t i = 0; i < n; ++i) f.code = f.code << 8 | b[i];
    return f;
}

// GBK: ASCII and 0x80 alone; a lead byte and a trail byte; a lead byte
// before anything else is one bad byte, and so is 0xFF.
inline Framed frame_gbk(const unsigned char *p, size_t left) {
    Framed f;
    if (p[0] <= 0x80) {
        f.len = 1;
        f.code = p[0];
    } else if (!gb_lead(p[0])) {
        f.error = EILSEQ;
        f.len = 1;
    } else if (left < 2) {
        f.error = EINVAL;
    } else if (gb_trail(p[1])) {
        f.len = 2;
        f.code = uint32_t{p[0]} << 8 | p[1];
    } else {
        f.error = EILSEQ;
        f.len = 1;
    }
    return f;
}

// UTF-8, by the table of well-formed byte sequences: a bad sequence is its
// longest start of a well-formed one, at least one byte.
inline Framed frame_utf8(const unsigned char *p, size_t left) {
    Framed f;
    const unsigned char b = p[0];
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80)
        n = 1;
    else if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b == 0xE0)
        n = 3, lo = 0xA0;
    else if (b == 0xED)
        n = 3, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF)
        n = 3;
    else if (b == 0xF0)
        n = 4, lo = 0x90;
    else if (b == 0xF4)
        n = 4, hi = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3)
        n = 4;
    else
        n = 0;
    if (n == 0) {
        f.error = EILSEQ;
        f.len = 1;
        return f;
    }
    uint32_t v = n == 1 ? b : n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
    for (size_t i = 1; i < n; ++i) {
        if (i == left) {
            f.error = EINVAL;
            return f;
        }
        const unsigned char c = p[i];
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) {
            f.error = EILSEQ;
            f.len = i;
            return f;
        }
        v = v << 6 | (c & 0x3Fu);
    }
    f.len = n;
    f.code = v;
    return f;
}

inline Framed frame(Side s, const unsigned char *p, size_t left) {
    switch (s) {
    case Side::gb18030: return frame_gb18030(p, left);
    case Side::ucs4be: return frame_ucs4be(p, left);
    case Side::gbk: return frame_gbk(p, left);
    case Side::utf8: return frame_utf8(p, left);
    default: return frame_dense(p, left);
    }
}

inline bool table_lookup(const mapping_record *tab, size_t n, uint32_t key, uint32_t *value) {
    const mapping_record *end = tab + n;
    const mapping_record *it = std::lower_bound(
        tab, end, key, [](const mapping_record &r, uint32_t k) { return r.key < k; });
    if (it == end || it->key != key) return false;
    *value = it->value;
    return true;
}

// Whether GBK holds the two-byte code: its bit in the set, counted over the
// 190 trail bytes of each lead byte.
inline bool gbk_holds(uint32_t code) {
    const uint32_t lead = code >> 8, trail = code & 0xFF;
    const uint32_t i = (lead - 0x81) * 190 + (trail < 0x80 ? trail - 0x40 : trail - 0x41);
    return (gbk_two_byte_set[i / 64] >> (i % 64) & 1) != 0;
}

// Source code -> code point; false when the code has no value.
inline bool to_ucs4(Side s, uint32_t code, uint32_t *u) {
    if (s == Side::ucs4be || s == Side::utf8 || code < 0x80) {
        *u = code;
        return true;
    }
    if (s == Side::gbk) {
        if (code == 0x80) {
            *u = 0x20AC;
            return true;
        }
        return gbk_holds(code) && table_lookup(gbk_unicode_tab, GBK_UNICODE_TAB_LEN, code, u);
    }
    if (code <= 0xFFFF) return table_lookup(gbk_unicode_tab, GBK_UNICODE_TAB_LEN, code, u);
    return table_lookup(gbk4_unicode_tab, GBK4_UNICODE_TAB_LEN, code, u);
}

// Code point -> target code; false when the target has no identical form.
inline bool from_ucs4(Side t, uint32_t u, uint32_t *code) {
    if (t == Side::ucs4be || u < 0x80) {
        *code = u;
        return true;
    }
    if (t == Side::utf8) {
        *code = u;
        return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
    }
    if (t == Side::gbk) {
        if (u == 0x20AC) {
            *code = 0x80;
            return true;
        }
        return table_lookup(unicode_gbk_tab, UNICODE_GBK_TAB_LEN, u, code) && *code <= 0xFFFF &&
               gbk_holds(*code);
    }
    return table_lookup(unicode_gbk_tab, UNICODE_GBK_TAB_LEN, u, code);
}

// What a target writes for a character it cannot hold and for replaced
// illegal input: U+FFFD in a Unicode form, "?" elsewhere (UCS-4BE too).
inline uint32_t replacement(Side t) { return t == Side::utf8 ? 0xFFFD : '?'; }

inline void put_code(Side t, uint32_t code, Bytes *out) {
    if (t == Side::ucs4be) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out->push_back(static_cast<unsigned char>(code >> shift));
        return;
    }
    if (t == Side::utf8) {
        if (code < 0x80) {
            out->push_back(static_cast<unsigned char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<unsigned char>(0xC0 | code >> 6));
            out->push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out->push_back(static_cast<unsigned char>(0xE0 | code >> 12));
            out->push_back(static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F)));
            out->push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else {
            out->push_back(static_cast<unsigned char>(0xF0 | code >> 18));
            out->push_back(static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F)));
            out->push_back(static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F)));
            out->push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        }
        return;
    }
    size_t n = (code >> 24) ? 4 : (code >> 16) ? 3 : (code >> 8) ? 2 : 1;
    unsigned char b[4];
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(code >> (8 * (n - 1 - i)));
    if (t == Side::gb18030 || t == Side::gbk) {
        out->insert(out->end(), b, b + n);
        return;
    }
    int32_t wc = bytes_to_dense(b, n);
    unsigned char w[4];
    std::memcpy(w, &wc, 4);
    out->insert(out->end(), w, w + 4);
}

inline int hex_value(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// What one call gives back.
struct Outcome {
    size_t result = 0;
    int error = 0;        // errno after the call (checked only when result is -1,
                          // and for conversion calls, which clear errno, always)
    size_t consumed = 0;  // input bytes consumed
    Bytes output;         // bytes written
};

constexpr size_t kFail = static_cast<size_t>(-1);

class Model {
public:
    Model(Side from, Side to) : from_(from), to_(to) {}

    uint32_t flags = 0;
    bool one_shot = false;

    size_t pending() const { return hex_buf_.size(); }

    // A call with input.
    Outcome convert(const unsigned char *in, size_t left, size_t room) {
        Outcome o;
        err_ = 0;
        non_id_ = 0;
        size_t pos = 0;
        if (left == 0) return o;
        // Characters held while restoring was on keep their place in the
        // text: with restoring now off they are written first.
        if (room > 0 && !(flags & kRestoreBits) && !hex_buf_.empty()) {
            Bytes text = as_text(hex_buf_);
            if (text.size() > room) {
                err_ = E2BIG;
            } else {
                o.output = text;
                room -= text.size();
                hex_buf_.clear();
            }
        }
        while (err_ == 0 && pos < left && room > 0) {
            if (flags & kRestoreBits) {
                Attempt a = try_escape(in, pos, left, room, &o);
                if (a == Attempt::stop) break;
                if (a == Attempt::done) continue;
            }
            if (!ordinary_step(in, &pos, left, &room, &o)) break;
        }
        o.consumed = pos;
        if (err_ != 0) {
            o.result = kFail;
            o.error = err_;
        } else if (pos < left && room == 0) {
            err_ = E2BIG;
            o.result = kFail;
            o.error = E2BIG;
        } else {
            o.result = non_id_;
        }
        return o;
    }

    // A call with no input and an output buffer of `room` bytes.
    Outcome flush(size_t room) {
        Outcome o;
        if (!hex_buf_.empty()) {
            Bytes text = as_text(hex_buf_);
            if (text.size() > room) {
                err_ = E2BIG;
                o.result = kFail;
                o.error = E2BIG;
                return o;
            }
            o.output = text;
            hex_buf_.clear();
        }
        err_ = 0;
        return o;
    }

    // A call with neither input nor output: held escape characters stay.
    void reset() { err_ = 0; }

    // The one-shot conversion of a whole string.
    Outcome iconvstr(const unsigned char *in, size_t left, size_t room, int32_t caller_flags) {
        flags = static_cast<uint32_t>(caller_flags) & FLAG_ICONVSTR_MASK;
        one_shot = true;
        Outcome o = convert(in, left, room);
        int saved = err_;
        if (saved == 0 || saved == EILSEQ || saved == EINVAL) {
            Outcome f = flush(room - o.output.size());
            o.output.insert(o.output.end(), f.output.begin(), f.output.end());
            if (saved == 0 && f.result == kFail) {
                o.result = kFail;
                o.error = f.error;
            }
            if (saved != 0) o.error = saved;
        }
        return o;
    }

private:
    enum class Attempt { done, ordinary, stop };

    Side from_, to_;
    int err_ = 0;
    size_t non_id_ = 0;
    std::vector<uint32_t> hex_buf_;

    static const uint32_t *prefix_for(uint32_t first, uint32_t flags) {
        static const uint32_t ni[4] = {'N', 'I', '-', '-'};
        static const uint32_t il[4] = {'I', 'L', '-', '-'};
        if ((flags & FLAG_RESTORE_NON_ID_HEX) && first == 'N') return ni;
        if ((flags & FLAG_RESTORE_ILLEGAL_HEX) && first == 'I') return il;
        return nullptr;
    }

    // Held characters (always ASCII letters, '-' and digits) as target text.
    Bytes as_text(const std::vector<uint32_t> &codes) const {
        Bytes out;
        for (uint32_t c : codes) put_code(to_, c, &out);
        return out;
    }

    // The escape attempt at the head of a step in restore mode.  Held
    // characters (from earlier calls) are matched first, then characters read
    // ahead.  A failed attempt with characters held gives up only the first
    // of them, as text, and tries again from the next; the input ending
    // inside a character ends the call with EINVAL and holds the match.  So
    // where the caller split its input never changes the output.
    Attempt try_escape(const unsigned char *in, size_t &pos, size_t left, size_t &room,
                       Outcome *o) {
        for (;;) {
            std::vector<uint32_t> buf;
            bool matched = true;
            const uint32_t *prefix = nullptr;
            for (uint32_t held : hex_buf_) {
                size_t k = buf.size();
                if (k == 0) prefix = prefix_for(held, flags);
                if (prefix == nullptr || (k < 4 ? held != prefix[k] : hex_value(held) < 0)) {
                    matched = false;
                    break;
                }
                buf.push_back(held);
            }
            size_t j = pos;
            while (matched && buf.size() < 6) {
                Framed f = frame(from_, in + j, left - j);
                size_t k = buf.size();
                if (f.error == EINVAL && !one_shot) {
                    // The input ends inside the next character: hold what
                    // matched and stop there; the next call decides.
                    pos = j;
                    hex_buf_ = buf;
                    err_ = EINVAL;
                    return Attempt::stop;
                }
                if (f.error != 0 || f.len == 0) {
                    matched = false;
                    break;
                }
                if (k == 0) prefix = prefix_for(f.code, flags);
                if (prefix == nullptr || (k < 4 ? f.code != prefix[k] : hex_value(f.code) < 0)) {
                    matched = false;
                    break;
                }
                buf.push_back(f.code);
                j += f.len;
                if (buf.size() < 6 && j == left) {  // cut by the end of this call's input: held
                    pos = j;
                    hex_buf_ = buf;
                    return Attempt::done;
                }
            }
            if (matched) {
                o->output.push_back(
                    static_cast<unsigned char>(hex_value(buf[4]) * 16 + hex_value(buf[5])));
                --room;
                pos = j;
                hex_buf_.clear();
                return Attempt::done;
            }
            err_ = 0;
            if (hex_buf_.empty()) return Attempt::ordinary;
            Bytes text = as_text({hex_buf_[0]});
            if (text.size() > room) {
                err_ = E2BIG;
                return Attempt::stop;
            }
            o->output.insert(o->output.end(), text.begin(), text.end());
            room -= text.size();
            hex_buf_.erase(hex_buf_.begin());
            if (room == 0) return Attempt::stop;
        }
    }

    // Appends one "XX--hh" escape per byte as target codes.
    static void escapes(const uint32_t prefix[4], const unsigned char *bytes, size_t n,
                        std::vector<uint32_t> *codes) {
        static const char digits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < n; ++i) {
            codes->insert(codes->end(), prefix, prefix + 4);
            codes->push_back(static_cast<unsigned char>(digits[bytes[i] >> 4]));
            codes->push_back(static_cast<unsigned char>(digits[bytes[i] & 15]));
        }
    }

    // One ordinary character; false when the call ends here.
    bool ordinary_step(const unsigned char *in, size_t *pos, size_t left, size_t *room,
                       Outcome *o) {
        static const uint32_t il[4] = {'I', 'L', '-', '-'};
        static const uint32_t ni[4] = {'N', 'I', '-', '-'};
        Framed f = frame(from_, in + *pos, left - *pos);
        std::vector<uint32_t> codes;
        size_t n = f.len;
        bool illegal = false;
        if (f.error == EILSEQ) {
            illegal = true;
        } else if (f.error == EINVAL) {
            if (!one_shot) {
                err_ = EINVAL;
                return false;
            }
            illegal = true;
        } else if (f.code == kNoChar) {
            *pos += n;
            return true;
        } else if (f.code == 0) {
            if (one_shot) {
                if (!(flags & FLAG_SKIP_NUL)) return false;
            } else {
                codes.push_back(0);
            }
        } else {
            uint32_t u, t;
            if (!to_ucs4(from_, f.code, &u)) {
                illegal = true;
            } else if (!from_ucs4(to_, u, &t)) {
                ++non_id_;
                if (flags & FLAG_NON_ID_DISCARD) {
                } else if (flags & FLAG_NON_ID_HEX) {
                    escapes(ni, in + *pos, n, &codes);
                } else {
                    codes.push_back(replacement(to_));  // no transliteration library is ever found
                }
            } else {
                codes.push_back(t);
            }
        }
        if (illegal) {
            int why = f.error == EINVAL ? EINVAL : EILSEQ;
            if (flags & FLAG_ILLEGAL_DISCARD) {
            } else if (flags & FLAG_ILLEGAL_REPLACE) {
                codes.push_back(replacement(to_));
            } else if (flags & FLAG_ILLEGAL_HEX) {
                escapes(il, in + *pos, n, &codes);
            } else {
                err_ = why;
                return false;
            }
            if (why == EINVAL) n = left - *pos;
        }
        Bytes text;
        for (uint32_t c : codes) put_code(to_, c, &text);
        if (text.size() > *room) {
            err_ = E2BIG;
            return false;
        }
        o->output.insert(o->output.end(), text.begin(), text.end());
        *room -= text.size();
        *pos += n;
        return true;
    }
};

}  // namespace icvfuzz
