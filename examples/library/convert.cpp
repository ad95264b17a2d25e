#include <cstring>
#include <iostream>
#include <icv/icv.hpp>

// Converts a GB18030 string to the code set argv[1] on standard output.
int main(int argc, char **argv) try {
    icv::Converter converter(argc > 1 ? argv[1] : "UTF-8", "GB18030");
    std::cout << converter.convert_all("\xBA\xBA\xD7\xD6 GB18030");
} catch (const icv::Error &e) {
    std::cerr << e.what() << ": " << std::strerror(e.code()) << '\n';
    return 1;
}
