// SPDX-License-Identifier: MIT
//! C entry points around encoding_rs's GB18030 decoder and encoder, for the
//! benchmark: the whole input decoded to UTF-16 or UTF-8, or UTF-8 encoded,
//! in one call, stopping at the first malformed sequence or unmappable
//! character.  Each returns the code units written, or usize::MAX when the
//! input was malformed or unmappable or the output too small.

use encoding_rs::{DecoderResult, EncoderResult, GB18030};

/// # Safety
/// `input` must point to `in_len` readable bytes and `output` to `out_len`
/// writable 16-bit units.
#[no_mangle]
pub unsafe extern "C" fn encoding_rs_gb18030_to_utf16(
    input: *const u8,
    in_len: usize,
    output: *mut u16,
    out_len: usize,
) -> usize {
    let src = std::slice::from_raw_parts(input, in_len);
    let dst = std::slice::from_raw_parts_mut(output, out_len);
    let mut decoder = GB18030.new_decoder_without_bom_handling();
    match decoder.decode_to_utf16_without_replacement(src, dst, true) {
        (DecoderResult::InputEmpty, read, written) if read == in_len => written,
        _ => usize::MAX,
    }
}

/// # Safety
/// `input` must point to `in_len` readable bytes and `output` to `out_len`
/// writable bytes.
#[no_mangle]
pub unsafe extern "C" fn encoding_rs_gb18030_to_utf8(
    input: *const u8,
    in_len: usize,
    output: *mut u8,
    out_len: usize,
) -> usize {
    let src = std::slice::from_raw_parts(input, in_len);
    let dst = std::slice::from_raw_parts_mut(output, out_len);
    let mut decoder = GB18030.new_decoder_without_bom_handling();
    match decoder.decode_to_utf8_without_replacement(src, dst, true) {
        (DecoderResult::InputEmpty, read, written) if read == in_len => written,
        _ => usize::MAX,
    }
}

/// # Safety
/// `input` must point to `in_len` readable bytes of UTF-8 and `output` to
/// `out_len` writable bytes.
#[no_mangle]
pub unsafe extern "C" fn encoding_rs_utf8_to_gb18030(
    input: *const u8,
    in_len: usize,
    output: *mut u8,
    out_len: usize,
) -> usize {
    let src = match std::str::from_utf8(std::slice::from_raw_parts(input, in_len)) {
        Ok(s) => s,
        Err(_) => return usize::MAX,
    };
    let dst = std::slice::from_raw_parts_mut(output, out_len);
    let mut encoder = GB18030.new_encoder();
    match encoder.encode_from_utf8_without_replacement(src, dst, true) {
        (EncoderResult::InputEmpty, read, written) if read == in_len => written,
        _ => usize::MAX,
    }
}
