/* SPDX-License-Identifier: MIT */
// A conversion that a test drives call by call, whether it is an open
// conversion of a loaded module or an engine state bound to descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "generic_iconv/generic_iconv.h"
#include "support/test_support.h"

namespace icvtest {

class Conversion {
public:
    virtual ~Conversion() = default;

    // The conversion's arguments passed through unchanged.
    virtual size_t iconv(const char **in, size_t *in_left, char **out, size_t *out_left) = 0;
    // One call with the checks of icvtest::call; empty input is a call with
    // no input bytes, not a flush.
    virtual CallResult call(const Bytes &input, size_t room) = 0;
    // A flush (null input) with `room` bytes of output.
    virtual CallResult flush(size_t room) = 0;
    // The state behind the conversion: a module's handle is its state.
    virtual generic_iconv_state *state() const = 0;
};

// An open conversion of a loaded module.
class ModuleConversion : public Conversion {
public:
    // Opens one with _icv_open_attr and closes it at the end.
    ModuleConversion(const Module &m, int32_t flags);
    // Drives one that the caller opened and will close.
    ModuleConversion(const Module &m, void *cd) : m_(m), cd_(cd), owned_(false) {}
    ~ModuleConversion() override;
    ModuleConversion(const ModuleConversion &) = delete;
    ModuleConversion &operator=(const ModuleConversion &) = delete;

    size_t iconv(const char **in, size_t *in_left, char **out, size_t *out_left) override;
    CallResult call(const Bytes &input, size_t room) override {
        return icvtest::call(m_, cd_, input, room);
    }
    CallResult flush(size_t room) override { return icvtest::flush(m_, cd_, room); }
    generic_iconv_state *state() const override { return static_cast<generic_iconv_state *>(cd_); }
    void *handle() const { return cd_; }

private:
    const Module &m_;
    void *cd_;
    bool owned_;
};

// An engine state bound to two descriptors (open_state), closed at the end.
class EngineConversion : public Conversion {
public:
    EngineConversion(const encoding_desc *from, const encoding_desc *to, uint32_t flags = 0)
        : st_(open_state(from, to, flags)) {}
    ~EngineConversion() override { close_state(st_); }
    EngineConversion(const EngineConversion &) = delete;
    EngineConversion &operator=(const EngineConversion &) = delete;

    size_t iconv(const char **in, size_t *in_left, char **out, size_t *out_left) override {
        return _generic_iconv(st_, in, in_left, out, out_left);
    }
    CallResult call(const Bytes &input, size_t room) override {
        return engine_call(st_, input, room);
    }
    CallResult flush(size_t room) override { return engine_flush(st_, room); }
    generic_iconv_state *state() const override { return st_; }

private:
    generic_iconv_state *st_;
};

}  // namespace icvtest
