// SPDX-License-Identifier: MIT
// The public headers as a strict C++20 compiler sees them.
#include <icv/icv.h>
#include <icv/icv_module.h>
#include <icv/icv.hpp>

int icv_headers_cxx20() { return icv::bits(icv::Flags::illegal_replace | icv::Flags::skip_nul); }
