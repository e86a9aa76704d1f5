// Writes a benchmark input for listfilter to standard output.
//
//   genlisting KIND SIZE [SEED]
//
// SIZE is a byte count with an optional K, M or G (powers of 1024).  KIND:
//   listing          a realistic listing: pages of 60 lines up to 132 columns,
//                    column-aligned fields padded with spaces, empty lines,
//                    the four-space margin, CR LF, a separator between pages
//   line             the same text as one line with no line end
//   spaces, cr, lf   one byte over and over
//   near-separators  separators that fail at their last byte (PAGX)
//   nul              NUL bytes only
//   nul-text         listing lines with a NUL every 1 to 8 bytes
//   random           bytes drawn uniformly from 0x00 to 0xFF
// Every kind but listing starts with six header lines, so that all of SIZE
// is body.  The same KIND, SIZE and SEED always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "listings.hpp"

namespace {

using Random = SplitMix;

const char *const programs[] = {"PAYCALC", "BANKOUT", "LEDGER", "ARCHIVE", "SCHED", "TAXRATE"};
const char *const severities[] = {"ERROR", "WARNING", "INFO", "FATAL"};
const char *const words[] = {"record", "amount", "account", "posting", "refused", "closed",
                             "employee", "volume", "full", "step", "ended", "rc=8", "held",
                             "checksum", "failed", "value", "date", "moved", "rate", "table"};

// Stops the output at exactly SIZE bytes and shows progress on big runs.
class Sink {
public:
    explicit Sink(uint64_t size) : left_(size), size_(size) {}
    bool full() const { return left_ == 0; }
    void put(const std::string &bytes)
    {
        size_t n = bytes.size() < left_ ? bytes.size() : static_cast<size_t>(left_);
        if (std::fwrite(bytes.data(), 1, n, stdout) != n) {
            std::perror("genlisting: write");
            std::exit(1);
        }
        left_ -= n;
        uint64_t done = size_ - left_;
        if (size_ >= (256u << 20) && done / (64u << 20) != (done - n) / (64u << 20))
            std::fprintf(stderr, "\r  generating: %llu of %llu MiB", (unsigned long long)(done >> 20),
                         (unsigned long long)(size_ >> 20));
        if (left_ == 0 && size_ >= (256u << 20))
            std::fputc('\n', stderr);
    }

private:
    uint64_t left_, size_;
};

std::string pad(std::string field, size_t width)
{
    if (field.size() < width)
        field.append(width - field.size(), ' ');
    return field;
}

// One line of listing text, without margin or line end.
std::string text_line(Random &random, unsigned number)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%06u 2026-12-%02zu %02zu:%02zu:%02zu", number % 1000000,
                  1 + random.below(28), random.below(24), random.below(60), random.below(60));
    std::string line = pad(stamp, 28);
    line += pad(severities[random.below(4)], 10);
    line += pad(programs[random.below(6)], 10);
    char amount[24];
    std::snprintf(amount, sizeof amount, "%12.2f", random.below(10000000) / 100.0);
    line += amount;
    line += "  ";
    size_t width = 60 + random.below(73); // up to 132 columns
    while (line.size() < width)
        line += std::string(words[random.below(20)]) + " ";
    line.resize(width);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (random.below(10) == 0) // some lines are padded to the full width
        line = pad(line, 132);
    return line;
}

void listing(Sink &out, Random &random)
{
    out.put("    JOURNAL DES ERREURS\r\n    Systeme : PAIE-BATCH\r\n    Imprime par : SPOOL01\r\n"
            "    \r\n    Numero Date       Heure    Gravite   Programme       Montant  Message\r\n"
            "    ------ ---------- -------- --------- --------- ------------  -------\r\n");
    for (unsigned page = 1, number = 1; !out.full(); ++page) {
        if (page > 1)
            out.put("    \r\n    \r\n    PAGE" + std::string(110, ' ') + std::to_string(page) + "\r\n");
        for (int row = 0; row < 57 && !out.full(); ++row) {
            unsigned kind = random.below(20);
            if (kind == 0)
                out.put("    \r\n");
            else if (kind == 1)
                out.put("\r\n");
            else
                out.put("    " + text_line(random, number++) + "\r\n");
        }
    }
}

void repeated(Sink &out, const std::string &unit)
{
    std::string block;
    while (block.size() < (1u << 20))
        block += unit;
    while (!out.full())
        out.put(block);
}

uint64_t parse_size(const char *text)
{
    char *end = nullptr;
    uint64_t size = std::strtoull(text, &end, 10);
    switch (*end) {
    case 'G': size <<= 10; [[fallthrough]];
    case 'M': size <<= 10; [[fallthrough]];
    case 'K': size <<= 10; break;
    case '\0': break;
    default: size = 0;
    }
    return size;
}

} // namespace

int main(int argc, char **argv)
{
    uint64_t size = argc >= 3 ? parse_size(argv[2]) : 0;
    if (size == 0) {
        std::fprintf(stderr, "usage: genlisting listing|line|spaces|cr|lf|near-separators|nul|nul-text|random "
                             "SIZE[K|M|G] [SEED]\n");
        return 2;
    }
    Random random{argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1};
    std::string kind = argv[1];
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    if (kind == "listing") {
        Sink out(size);
        listing(out, random);
        return 0;
    }
    std::fputs(listings::header.c_str(), stdout);
    Sink out(size);
    if (kind == "line") {
        while (!out.full())
            out.put("    " + text_line(random, 1) + "  ");
    } else if (kind == "spaces") {
        repeated(out, " ");
    } else if (kind == "cr") {
        repeated(out, "\r");
    } else if (kind == "lf") {
        repeated(out, "\n");
    } else if (kind == "near-separators") {
        repeated(out, "    \r\n    \r\n    PAGX\r\n");
    } else if (kind == "nul") {
        repeated(out, std::string(1, '\0'));
    } else if (kind == "nul-text") {
        while (!out.full()) {
            std::string line = "    " + text_line(random, 1);
            for (size_t at = 1 + random.below(8); at < line.size(); at += 1 + random.below(8))
                line[at] = '\0';
            out.put(line + "\r\n");
        }
    } else if (kind == "random") {
        std::string block(1 << 16, '\0');
        while (!out.full()) {
            for (char &c : block)
                c = static_cast<char>(random.next() >> 56);
            out.put(block);
        }
    } else {
        std::fprintf(stderr, "genlisting: unknown kind %s\n", kind.c_str());
        return 2;
    }
    return 0;
}
