// C++ over the C API of <icv/icv.h>: a move-only conversion handle, results
// as values, typed behaviour flags.  Header-only; link libicv.
//
//   icv::Converter c("UCS-4BE", "GB18030");
//   std::string ucs4 = c.convert_all(gb18030_text);
#pragma once

#include <cerrno>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

// How a conversion call ended.
enum class Status {
    ok,          // all input used
    output_full, // E2BIG: make room and call again
    incomplete,  // EINVAL: input ends inside a character
    illegal,     // EILSEQ: the input stops at an illegal sequence
    failed,      // any other errno (EBADF, ...)
};

struct Result {
    Status status = Status::ok;
    int error = 0;         // errno when status is not ok
    size_t read = 0;       // input bytes consumed
    size_t written = 0;    // output bytes written
    size_t count = 0;      // non-identical conversions, on success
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
    size_t r = flush ? icv_convert(cd, nullptr, nullptr, &op, &ol)
                     : icv_convert(cd, &ip, &il, &op, &ol);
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
        : cd_(std::exchange(other.cd_, failed_handle())), to_(std::move(other.to_)),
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

    // All of in, flushed, as a std::string (or std::vector<char>); throws
    // Error at illegal or incomplete input.
    template <class Bytes = std::string>
    Bytes convert_all(std::span<const char> in) {
        Bytes out(in.size() * 4 + 16, '\0');
        size_t used = 0;
        for (bool flushing = false;;) {
            std::span<char> room(out.data() + used, out.size() - used);
            Result r = flushing ? flush(room) : convert(in, room);
            used += r.written;
            in = in.subspan(r.read);
            if (r.status == Status::output_full) {
                out.resize(out.size() * 2);
            } else if (!r.ok()) {
                throw Error(r.status == Status::illegal      ? "illegal input sequence"
                            : r.status == Status::incomplete ? "incomplete character at end of input"
                                                             : "conversion failed",
                            r.error);
            } else if (flushing) {
                break;
            } else {
                flushing = true;
            }
        }
        out.resize(used);
        return out;
    }
    std::string convert_all(std::string_view in) {
        return convert_all<std::string>(std::span<const char>(in.data(), in.size()));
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

}  // namespace icv
