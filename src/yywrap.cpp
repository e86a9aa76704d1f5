// The end-of-input hook for platforms whose flex has no support library
// (a mingw toolchain has none, nor Debian's arm64 cross toolchain).  It answers as the library's would: no
// further input follows, so the end of "error.log" ends the scan.
extern "C" int yywrap(void)
{
    return 1;
}
