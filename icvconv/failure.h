// A failure that ends the run with exit status 1.  The message is printed
// after "icvconv: ".
#pragma once

#include <stdexcept>
#include <string>

namespace icvconv {

class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "NAME: strerror(err)".
std::string errno_message(const std::string &name, int err);

}  // namespace icvconv
