#include <cstring>
#include <iostream>
#include <icv/icv.hpp>

// Converts GB18030 on standard input to the code set argv[1] on standard output.
int main(int argc, char **argv) try {
    icv::Converter converter(argc > 1 ? argv[1] : "UTF-8", "GB18030");
    icv::convert_stream(converter, std::cin, std::cout);
} catch (const icv::ConversionError &e) {
    // e.kind(): illegal, incomplete or unmappable; e.bytes(): the bytes at e.offset().
    std::cerr << e.what() << " (the " << e.offset() << " bytes before it are converted)\n";
    return 1;
} catch (const icv::Error &e) {
    std::cerr << e.what() << ": " << std::strerror(e.code()) << '\n';
    return 1;
}
