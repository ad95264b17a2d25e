/*
 * Converts GB18030 text on standard input to UCS-4BE on standard output with
 * the conversion module, loaded by its file name.
 *
 *   cc -I/usr/local/include gb18030_to_ucs4be.c -ldl -o gb18030_to_ucs4be
 *   ./gb18030_to_ucs4be [MODULE] < text.gb18030 > text.ucs4
 */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <icv/icv_module.h>

#define DEFAULT_MODULE "/usr/local/lib/icv/modules/GB18030@UCS-4BE.so"

/* Converts (or, with null in and left, flushes) into stdout, one output buffer
 * at a time.  Returns 0 when all input is used, EINVAL when it ends inside a
 * character (*in points at it), EILSEQ at illegal input, EIO on a write error. */
static int convert(const icv_entry_points *ep, void *cd, const char **in, size_t *left) {
    char out[1024];
    for (;;) {
        char *o = out;
        size_t room = sizeof out;
        size_t r = ep->iconv(cd, in, left, &o, &room);
        int err = errno;
        size_t written = sizeof out - room;
        if (fwrite(out, 1, written, stdout) != written) return EIO;
        if (r != (size_t)-1) return 0;
        if (err != E2BIG) return err;
    }
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : DEFAULT_MODULE;
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    icv_entry_points ep;
    if (!icv_find_entry_points(module, &ep) || ep.open_attr == NULL) {
        fprintf(stderr, "%s: not a conversion module\n", path);
        return 2;
    }
    void *cd = ep.open_attr(0 /* FLAG_ bits, for example FLAG_ILLEGAL_REPLACE */, NULL);
    if (cd == ICV_HANDLE_FAILED) {
        perror("_icv_open_attr");
        return 2;
    }

    char in[1024];
    size_t held = 0; /* the start of a character cut by the end of the last read */
    size_t done = 0; /* input bytes converted before in[0] */
    size_t got;
    int err = 0;
    while (err == 0 && (got = fread(in + held, 1, sizeof in - held, stdin)) > 0) {
        const char *next = in;
        size_t left = held + got;
        err = convert(&ep, cd, &next, &left);
        if (err == EINVAL) err = 0; /* read on and present the cut character again */
        done += (size_t)(next - in);
        memmove(in, next, left);
        held = left;
    }
    if (err == 0 && ferror(stdin)) err = EIO;
    if (err == 0 && held > 0) err = EINVAL;
    if (err == 0) err = convert(&ep, cd, NULL, NULL);
    if (err != 0) fprintf(stderr, "at input byte %lu: %s\n", (unsigned long)done, strerror(err));

    ep.close(cd);
    dlclose(module);
    return err == 0 ? 0 : 1;
}
