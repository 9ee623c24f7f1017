// Formatted reading: the program's own scanf over a stream, as every text
// reader uses it. The input's first eight bytes choose a sequence of the
// conversions the readers use; the rest is the file "f" they read.
#include "core/fs_stream.h"
#include "fuzz_files.h"

#include <cstring>

// seed: text:"\x00\x01\x02\x03\x04\x05\x06\x0712 -7 0x1f 3.5e2 word [ 1 2 ] 4 5 6 name\n# comment\n99\n"
// seed: text:"\x08\x09\x0a\x0b\x0c\x0d\x0e\x0fZM2 3 skel\nabc%def 1e400 -0 .5 077 nan\n"
// seed: text:"\x10\x11\x12\x13\x14\x15\x16\x17\tline one\nline two\n\"quoted\" 1.5e-45 123456789012345678901\n"
// seed: archive:models/marker.zm
// seed: archive:shapes/*

namespace {

// One conversion or reading call per entry, with the argument types the
// format needs.
void step(stream* s, int which)
{
    int i[4];
    short h;
    long long ll;
    unsigned u;
    float f[6];
    double d;
    long double ld;
    char text[64], c[8];
    int n;
    switch (which % 24) {
    case 0: fs_scanf(s, "%d", &i[0]); break;
    case 1: fs_scanf(s, "%i %o", &i[0], &u); break;
    case 2: fs_scanf(s, "%x %X", &u, &u); break;
    case 3: fs_scanf(s, "%f", &f[0]); break;
    case 4: fs_scanf(s, "%lf %Lf", &d, &ld); break;
    case 5: fs_scanf(s, "%63s", text); break;
    case 6: fs_scanf(s, " [ %f %f ] %f %f %f %63s ", &f[0], &f[1], &f[2], &f[3], &f[4], text); break;
    case 7: fs_scanf(s, "%1[#]%*[^\n]", c); break;
    case 8: fs_scanf(s, "ZM%d", &i[0]); break;
    case 9: fs_scanf(s, "%d %63s", &i[0], text); break;
    case 10: fs_scanf(s, "%5c", c); break;
    case 11: fs_scanf(s, "%%%n", &n); break;
    case 12: fs_scanf(s, "%hd %lld", &h, &ll); break;
    case 13: fs_scanf(s, "%qd", &ll); break;
    case 14: fs_scanf(s, "%63[^\n]", text); break;
    case 15: fs_scanf(s, "%*d %*f %*s"); break;
    case 16: fs_scanf(s, "%3[]a-z-]", text); break;
    case 17: fs_read_int(s); break;
    case 18: fs_skip_comments(s); break;
    case 19: fs_gets(s, text, sizeof text); break;
    case 20: fs_getc(s); break;
    case 21: fs_scanf(s, "%d %d %d %d", &i[0], &i[1], &i[2], &i[3]); break;
    case 22: fs_scanf(s, "%c%n", c, &n); break;
    case 23: fs_scanf(s, "%[^"); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char program[8] = {};
    size_t head = size < 8 ? size : 8;
    std::memcpy(program, data, head);
    fuzz_files({{"f", std::string(reinterpret_cast<const char*>(data) + head, size - head)}});
    stream* s = fs_open("@f", "rb");
    if (!s)
        return 0;
    for (int k = 0; k < 64 && fs_peekc(s) >= 0; k++)
        step(s, program[k % 8] + k / 8);
    fs_close(s);
    return 0;
}
