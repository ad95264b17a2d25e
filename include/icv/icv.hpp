// SPDX-License-Identifier: MIT
// C++ over the C API of <icv/icv.h>: a move-only conversion handle, results
// as values, typed behaviour flags, errors that say where the input went
// wrong, and a converter of whole streams.  Header-only; link libicv.
//
//   icv::Converter c("UTF-8", "GB18030");
//   std::string utf8 = c.convert_all(gb18030_text);   // throws icv::ConversionError
//   icv::convert_stream(c, std::cin, std::cout);
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <icv/icv.h>

namespace icv {

// The behaviour bits of the FLAG_ names.
enum class Flags : int {
    none = 0,
    skip_nul = FLAG_SKIP_NUL,
    illegal_replace = FLAG_ILLEGAL_REPLACE,
    illegal_discard = FLAG_ILLEGAL_DISCARD,
    illegal_hex = FLAG_ILLEGAL_HEX,
    restore_illegal_hex = FLAG_RESTORE_ILLEGAL_HEX,
    non_id_discard = FLAG_NON_ID_DISCARD,
    non_id_hex = FLAG_NON_ID_HEX,
    restore_non_id_hex = FLAG_RESTORE_NON_ID_HEX,
    transliterate = FLAG_TRANSLITERATE,
};

constexpr Flags operator|(Flags a, Flags b) {
    return static_cast<Flags>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr Flags operator&(Flags a, Flags b) {
    return static_cast<Flags>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr Flags &operator|=(Flags &a, Flags b) { return a = a | b; }
constexpr bool has(Flags word, Flags bit) { return (word & bit) != Flags::none; }
constexpr Flags flags_from_bits(int bits) { return static_cast<Flags>(bits); }
constexpr int bits(Flags word) { return static_cast<int>(word); }

// A failure to open a conversion or to carry out a request: what() says why,
// code() is the errno value.
class Error : public std::runtime_error {
public:
    Error(const std::string &what, int code) : std::runtime_error(what), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Why a conversion stopped at a place in its input.
enum class ErrorKind {
    illegal,     // an illegal input sequence
    incomplete,  // the input ends inside a character
    unmappable,  // a character the target code set does not have
};

// A conversion that stopped at a place in its input: why, the byte offset of
// the offending bytes from the start of the input (of the whole stream, for
// convert_stream) and those bytes.  code() is EILSEQ, or EINVAL for an
// incomplete character; what() says all three, for example "illegal input
// sequence at byte 5: ff".
class ConversionError : public Error {
public:
    ConversionError(ErrorKind kind, size_t offset, std::string bytes)
        : Error(describe(kind, offset, bytes), kind == ErrorKind::incomplete ? EINVAL : EILSEQ),
          kind_(kind),
          offset_(offset),
          bytes_(std::move(bytes)) {}
    ErrorKind kind() const noexcept { return kind_; }
    size_t offset() const noexcept { return offset_; }
    const std::string &bytes() const noexcept { return bytes_; }

private:
    static std::string describe(ErrorKind kind, size_t offset, const std::string &bytes) {
        std::string text = kind == ErrorKind::illegal      ? "illegal input sequence"
                           : kind == ErrorKind::incomplete ? "incomplete character at end of input"
                                                           : "character the target cannot hold";
        text += " at byte " + std::to_string(offset) + ":";
        static const char digits[] = "0123456789abcdef";
        for (unsigned char b : bytes) {
            text += ' ';
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    }

    ErrorKind kind_;
    size_t offset_;
    std::string bytes_;
};

// What convert_all does with a character the target code set does not have:
// what the handle's flags say (the target's replacement character unless a
// non-identical policy is set; Result::count counts them), or throw
// ConversionError of kind unmappable.
enum class Unmappable { substitute, fail };

// How a conversion call ended.
enum class Status {
    ok,           // all input used
    output_full,  // E2BIG: make room and call again
    incomplete,   // EINVAL: input ends inside a character
    illegal,      // EILSEQ: the input stops at an illegal sequence
    failed,       // any other errno (EBADF, ...)
};

struct Result {
    Status status = Status::ok;
    int error = 0;       // errno when status is not ok
    size_t read = 0;     // input bytes consumed
    size_t written = 0;  // output bytes written
    size_t count = 0;    // non-identical conversions, on success
    bool ok() const { return status == Status::ok; }
};

namespace detail {

inline Status status_of(int err) {
    switch (err) {
    case E2BIG: return Status::output_full;
    case EINVAL: return Status::incomplete;
    case EILSEQ: return Status::illegal;
    default: return Status::failed;
    }
}

// One icv_convert call; a null input means flush.
inline Result call(icv_t cd, const char *in, size_t inlen, bool flush, std::span<char> out) {
    // Never a null pointer: a null input pointer asks for a flush.
    char no_bytes[1] = {0};
    char *ip = in != nullptr ? const_cast<char *>(in) : no_bytes;
    size_t il = inlen;
    char *op = out.empty() ? no_bytes : out.data();
    size_t ol = out.size();
    errno = 0;
    size_t r =
        flush ? icv_convert(cd, nullptr, nullptr, &op, &ol) : icv_convert(cd, &ip, &il, &op, &ol);
    Result result;
    result.read = inlen - il;
    result.written = out.size() - ol;
    if (r == static_cast<size_t>(-1)) {
        result.error = errno;
        result.status = status_of(result.error);
    } else {
        result.count = r;
    }
    return result;
}

}  // namespace detail

// One open conversion; move-only, closed by the destructor.
class Converter {
public:
    // Opens a conversion from `from` to `to` (the order of the C API and of
    // iconv_open); throws Error with icv_last_error() as its message.
    Converter(const char *to, const char *from, Flags flags = Flags::none)
        : cd_(icv_open(to, from, bits(flags))) {
        if (cd_ == failed_handle()) {
            int err = errno;
            throw Error(icv_last_error(), err);
        }
        to_ = to;
        from_ = from;
    }
    Converter(const std::string &to, const std::string &from, Flags flags = Flags::none)
        : Converter(to.c_str(), from.c_str(), flags) {}

    Converter(Converter &&other) noexcept
        : cd_(std::exchange(other.cd_, failed_handle())),
          to_(std::move(other.to_)),
          from_(std::move(other.from_)) {}
    Converter &operator=(Converter &&other) noexcept {
        if (this != &other) {
            close();
            cd_ = std::exchange(other.cd_, failed_handle());
            to_ = std::move(other.to_);
            from_ = std::move(other.from_);
        }
        return *this;
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    ~Converter() { close(); }

    // Converts as much of in into out as fits.
    Result convert(std::span<const char> in, std::span<char> out) {
        return detail::call(cd_, in.data(), in.size(), false, out);
    }
    // Writes what the conversion holds and resets it.
    Result flush(std::span<char> out) { return detail::call(cd_, nullptr, 0, true, out); }
    // Resets without writing.
    void reset() { icv_convert(cd_, nullptr, nullptr, nullptr, nullptr); }

    // All of in, converted from the reset state and flushed, as a std::string
    // (or std::vector<char>).  Throws ConversionError at illegal input, at
    // input that ends inside a character and, with Unmappable::fail, at the
    // first character the target does not have; Error when the call fails
    // otherwise.
    template <class Bytes = std::string>
    Bytes convert_all(std::span<const char> in, Unmappable unmappable = Unmappable::substitute) {
        reset();
        const std::span<const char> all = in;
        Bytes out(in.size() * 4 + 16, '\0');
        size_t used = 0, count = 0;
        bool counted = true;  // a call that fills the output loses its count
        for (bool flushing = false;;) {
            std::span<char> room(out.data() + used, out.size() - used);
            Result r = flushing ? flush(room) : convert(in, room);
            used += r.written;
            in = in.subspan(r.read);
            if (r.status == Status::output_full) {
                out.resize(out.size() * 2);
                counted = false;
            } else if (!r.ok()) {
                size_t at = all.size() - in.size();
                ConversionError stop = error_at(r, all, at);
                if (unmappable == Unmappable::fail) throw_first_unmappable(all.first(at));
                throw stop;
            } else {
                count += r.count;
                if (flushing) break;
                flushing = true;
            }
        }
        if (unmappable == Unmappable::fail && (count > 0 || !counted)) throw_first_unmappable(all);
        out.resize(used);
        return out;
    }
    std::string convert_all(std::string_view in, Unmappable unmappable = Unmappable::substitute) {
        return convert_all<std::string>(std::span<const char>(in.data(), in.size()), unmappable);
    }

    // The error of a convert() that stopped with status illegal or incomplete
    // at byte `at` of `all`, or failed; the conversion is left past an
    // illegal sequence.
    ConversionError error_at(const Result &r, std::span<const char> all, size_t at) {
        if (r.status == Status::incomplete)
            return ConversionError(ErrorKind::incomplete, at,
                                   std::string(all.begin() + at, all.end()));
        if (r.status != Status::illegal) throw Error("conversion failed", r.error);
        size_t length = illegal_length(all.subspan(at));
        return ConversionError(ErrorKind::illegal, at,
                               std::string(all.begin() + at, all.begin() + at + length));
    }

    // The control requests, typed; throw Error when the module lacks them.
    Flags flags() const { return flags_from_bits(query(CTL_QUERY_FLAGS)); }
    void set_flags(Flags word) { change(CTL_CHANGE_FLAGS, bits(word)); }
    bool discards() const { return query(CTL_QUERY_DISCARD) != 0; }
    void set_discard(bool on) { change(CTL_CHANGE_DISCARD, on ? 1 : 0); }
    bool transliterates() const { return query(CTL_QUERY_TRANSLIT) != 0; }
    void set_transliterate(bool on) { change(CTL_CHANGE_TRANSLIT, on ? 1 : 0); }

    // A one-shot conversion of the same pair (icv_convert_string).
    Result convert_string(std::span<const char> in, std::span<char> out,
                          Flags flags = Flags::none) const;

    const std::string &to() const { return to_; }
    const std::string &from() const { return from_; }
    icv_t native_handle() const { return cd_; }

private:
    static icv_t failed_handle() { return reinterpret_cast<icv_t>(-1); }

    // The length of the illegal sequence at the start of in, where the last
    // convert() stopped: with the replacement policy on, a call with room
    // for one replacement character converts that sequence alone, so the
    // room grows from one byte until the call takes input.  1 when the
    // handle has no control requests.
    size_t illegal_length(std::span<const char> in) {
        int saved = 0;
        if (icv_control(cd_, CTL_QUERY_FLAGS, &saved) != 0) return 1;
        int replace = saved | FLAG_ILLEGAL_REPLACE;
        if (icv_control(cd_, CTL_CHANGE_FLAGS, &replace) != 0) return 1;
        char room[64];
        size_t length = 0;
        for (size_t size = 1; size <= sizeof room && length == 0; ++size)
            length = convert(in, std::span<char>(room, size)).read;
        icv_control(cd_, CTL_CHANGE_FLAGS, &saved);
        return length > 0 ? length : 1;
    }

    // The number of non-identical conversions in the whole characters of in,
    // converted from the reset state and flushed.  The room grows until no
    // call fills it, and a cut character at the end is left off, so that no
    // count is lost.
    size_t count_from_reset(std::span<const char> in) {
        std::vector<char> room(in.size() * 4 + 64);
        for (;;) {
            reset();
            Result r = convert(in, room);
            if (r.status == Status::incomplete) return count_from_reset(in.first(r.read));
            if (r.status == Status::ok) {
                Result f = flush(room);
                if (f.ok()) return r.count + f.count;
                r = f;
            }
            if (r.status != Status::output_full) throw Error("conversion failed", r.error);
            room.resize(room.size() * 2);
        }
    }

    // Throws ConversionError at the first character of in (the start of the
    // input, with no illegal sequence in it) that the target does not have,
    // if there is one: the shortest prefix with a non-identical conversion
    // ends with it, and the longest without one ends where it starts (inside
    // it when the character is cut, which the conversion leaves unread).
    void throw_first_unmappable(std::span<const char> in) {
        auto has = [&](size_t n) { return count_from_reset(in.first(n)) > 0; };
        if (in.empty() || !has(in.size())) return;
        size_t lo = 0, hi = in.size();  // in.first(lo) has none, in.first(hi) has one
        while (hi - lo > 1) {
            size_t mid = lo + (hi - lo) / 2;
            (has(mid) ? hi : lo) = mid;
        }
        reset();
        std::vector<char> room(lo * 4 + 64);
        size_t start = lo;
        for (std::span<const char> rest = in.first(lo);;) {
            Result r = convert(rest, room);
            rest = rest.subspan(r.read);
            if (r.status != Status::output_full) {
                start = lo - rest.size();
                break;
            }
        }
        throw ConversionError(ErrorKind::unmappable, start,
                              std::string(in.begin() + start, in.begin() + hi));
    }
    void close() {
        if (cd_ != failed_handle()) icv_close(cd_);
        cd_ = failed_handle();
    }
    int query(int request) const {
        int arg = 0;
        if (icv_control(cd_, request, &arg) != 0) throw Error("control request failed", errno);
        return arg;
    }
    void change(int request, int arg) {
        if (icv_control(cd_, request, &arg) != 0) throw Error("control request failed", errno);
    }

    icv_t cd_;
    std::string to_, from_;
};

// icv_convert_string over spans: one whole string in one call.
inline Result convert_string(const char *to, const char *from, std::span<const char> in,
                             std::span<char> out, Flags flags = Flags::none) {
    char no_bytes[1] = {0};
    size_t il = in.size(), ol = out.size();
    errno = 0;
    int r = icv_convert_string(to, from, in.empty() ? no_bytes : in.data(), &il,
                               out.empty() ? no_bytes : out.data(), &ol, bits(flags));
    Result result;
    result.read = in.size() - il;
    result.written = out.size() - ol;
    if (r < 0) {
        result.error = errno;
        result.status = detail::status_of(result.error);
    } else {
        result.count = static_cast<size_t>(r);
    }
    return result;
}

inline Result Converter::convert_string(std::span<const char> in, std::span<char> out,
                                        Flags flags) const {
    return icv::convert_string(to_.c_str(), from_.c_str(), in, out, flags);
}

// A file descriptor, for convert_stream.
struct Fd {
    int fd;
};

// Where convert_stream reads: a std::istream, a FILE * or a file descriptor.
class Input {
public:
    Input(std::istream &s) : source_(&s) {}
    Input(FILE *f) : source_(f) {}
    Input(Fd fd) : source_(fd) {}

    // Up to room.size() bytes; 0 at the end of the input.  Throws Error.
    size_t read(std::span<char> room) {
        if (auto *s = std::get_if<std::istream *>(&source_)) {
            (*s)->read(room.data(), static_cast<std::streamsize>(room.size()));
            if ((*s)->bad()) throw Error("cannot read the input stream", EIO);
            return static_cast<size_t>((*s)->gcount());
        }
        if (auto *f = std::get_if<FILE *>(&source_)) {
            size_t got = std::fread(room.data(), 1, room.size(), *f);
            if (got == 0 && std::ferror(*f)) throw Error("cannot read the input file", errno);
            return got;
        }
        for (;;) {
            ssize_t got = ::read(std::get<Fd>(source_).fd, room.data(), room.size());
            if (got >= 0) return static_cast<size_t>(got);
            if (errno != EINTR) throw Error(std::strerror(errno), errno);
        }
    }

private:
    std::variant<std::istream *, FILE *, Fd> source_;
};

// Where convert_stream writes: a std::ostream, a FILE * or a file descriptor.
class Output {
public:
    Output(std::ostream &s) : sink_(&s) {}
    Output(FILE *f) : sink_(f) {}
    Output(Fd fd) : sink_(fd) {}

    // All of bytes, or throws Error.
    void write(std::span<const char> bytes) {
        if (bytes.empty()) return;
        if (auto *s = std::get_if<std::ostream *>(&sink_)) {
            if (!(*s)->write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
                throw Error("cannot write the output stream", EIO);
        } else if (auto *f = std::get_if<FILE *>(&sink_)) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), *f) != bytes.size())
                throw Error(std::strerror(errno), errno);
        } else {
            while (!bytes.empty()) {
                ssize_t put = ::write(std::get<Fd>(sink_).fd, bytes.data(), bytes.size());
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) throw Error(std::strerror(errno), errno);
                bytes = bytes.subspan(static_cast<size_t>(put));
            }
        }
    }
    // Hands buffered bytes on (a stream's or FILE's buffer), or throws Error.
    void flush() {
        if (auto *s = std::get_if<std::ostream *>(&sink_)) {
            if (!(*s)->flush()) throw Error("cannot write the output stream", EIO);
        } else if (auto *f = std::get_if<FILE *>(&sink_)) {
            if (std::fflush(*f) != 0) throw Error(std::strerror(errno), errno);
        }
    }

private:
    std::variant<std::ostream *, FILE *, Fd> sink_;
};

struct StreamResult {
    size_t read = 0;     // input bytes
    size_t written = 0;  // output bytes
    // Characters the target does not have, converted by the handle's flags.
    // Calls that fill the output buffer lose their count, which only the
    // policies that write escapes make happen.
    size_t non_identical = 0;
};

// Converts all of in through c to out, flushes c and out.  Memory stays
// bounded whatever the length of the input: buffer_size bytes of input (at
// least 64) and four times that of output.  A character cut by the end of one
// read is completed by the next.  Throws ConversionError at illegal input or
// at input that ends inside a character, with the offset from the start of
// the stream, after writing everything converted before it; Error when
// reading or writing fails.
inline StreamResult convert_stream(Converter &c, Input in, Output out,
                                   size_t buffer_size = size_t{1} << 16) {
    std::vector<char> input(std::max<size_t>(buffer_size, 64));
    std::vector<char> output(4 * input.size() + 64);
    StreamResult result;
    size_t held = 0;  // the start of a cut character, at input[0]
    for (;;) {
        size_t got = in.read(std::span<char>(input).subspan(held));
        if (got == 0) break;
        std::span<const char> rest(input.data(), held + got);
        for (;;) {
            Result r = c.convert(rest, output);
            out.write(std::span<const char>(output.data(), r.written));
            result.written += r.written;
            result.read += r.read;
            rest = rest.subspan(r.read);
            if (r.status == Status::output_full) continue;
            if (r.ok()) {
                result.non_identical += r.count;
                break;
            }
            if (r.status == Status::incomplete) break;
            out.flush();
            // The error's offsets count from rest; the stream's from its start.
            ConversionError e = c.error_at(r, rest, 0);
            throw ConversionError(e.kind(), result.read, e.bytes());
        }
        held = rest.size();
        if (held == input.size()) throw Error("a character longer than the input buffer", EINVAL);
        std::memmove(input.data(), rest.data(), held);
    }
    if (held > 0) {
        out.flush();
        throw ConversionError(ErrorKind::incomplete, result.read, std::string(input.data(), held));
    }
    Result f = c.flush(output);
    if (!f.ok()) throw Error("conversion failed", f.error);
    out.write(std::span<const char>(output.data(), f.written));
    result.written += f.written;
    out.flush();
    return result;
}

}  // namespace icv
