/*
 * Takes one fixed string through a converter's whole life: open, convert, flush, write, close.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <icv/icv.h>

/* Converts a GB18030 string to the code set argv[1] on standard output. */
int main(int argc, char **argv) {
    char in[] = "\xBA\xBA\xD7\xD6 GB18030", out[64], *ip = in, *op = out;
    size_t inleft = strlen(in), outleft = sizeof out;
    icv_t cd = icv_open(argc > 1 ? argv[1] : "UTF-8", "GB18030", 0);
    if (cd == (icv_t)-1) return fprintf(stderr, "%s: %s\n", icv_last_error(), strerror(errno)), 1;
    if (icv_convert(cd, &ip, &inleft, &op, &outleft) == (size_t)-1) return perror("icv_convert"), 1;
    /* Null input flushes anything the converter still holds; op and outleft carry on, so it lands
       after the converted text. */
    if (icv_convert(cd, NULL, NULL, &op, &outleft) == (size_t)-1) return perror("icv_convert"), 1;
    fwrite(out, 1, sizeof out - outleft, stdout);
    return icv_close(cd);
}
