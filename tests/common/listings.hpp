// Generated listings shared by the tests: the six header lines, pages of a
// realistic listing, one long line, runs of one unit, and random listings
// biased toward what the rules match.  The same seed gives the same inputs
// on every platform.
#pragma once

#include <string>

#include "splitmix.hpp"

namespace listings {

inline const std::string header = "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n";
inline const std::string separator = "    \r\n    \r\n    PAGE";

// UNIT over and over, cut to BYTES bytes.
inline std::string repeat(const std::string &unit, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += unit;
    text.resize(bytes);
    return text;
}

// Pages of 60 lines, up to BYTES bytes or just past them: codes, padded
// columns, empty lines, separators.
inline std::string pages(size_t bytes)
{
    SplitMix random{9};
    std::string listing = header;
    for (int line = 1; listing.size() < bytes; ++line) {
        if (line % 60 == 0) {
            listing += "    \r\n    \r\n    PAGE " + std::to_string(line / 60 + 1) + "\r\n";
            continue;
        }
        if (random.below(8) == 0) {
            listing += "    \r\n";
            continue;
        }
        listing += "    E" + std::to_string(1000 + random.below(9000)) + "  ERROR     ";
        listing += std::string(1 + random.below(120), "abcdefgh"[random.below(8)]);
        listing += random.below(4) == 0 ? "    \r\n" : "\r\n";
    }
    return listing;
}

// The header, then one line of BYTES bytes of fields after its margin.
inline std::string one_line(size_t bytes)
{
    return header + "    " + repeat("a field   another field    ", bytes) + "\r\n";
}

// One piece of a listing, chosen with a bias toward what the rules match.
inline std::string piece(SplitMix &random)
{
    switch (random.below(16)) {
    case 0: return " ";
    case 1: return "    ";
    case 2: return std::string(1 + random.below(12), ' ');
    case 3: return "\r";
    case 4: return "\n";
    case 5: return "\r\n";
    case 6: return separator;
    case 7: return separator.substr(0, 1 + random.below(separator.size()));
    case 8: return "    \r\n";
    case 9: return std::string(1, "PAGEX"[random.below(5)]);
    case 10: return std::string(1, '\0');
    case 11: return "\xFF";
    case 12: return std::string(1, static_cast<char>(random.below(256)));
    case 13: return std::string(1 + random.below(300), "abc"[random.below(3)]);
    default: return "word";
    }
}

// A listing of random pieces: with six header lines, a few bare LF bytes or
// none (the pieces then make the header), and cut off at any point a third
// of the time.  Mostly up to 60 pieces, now and then up to MOST_PIECES.
inline std::string random_listing(SplitMix &random, size_t most_pieces = 400)
{
    std::string input;
    switch (random.below(4)) {
    case 0: input = header; break;
    case 1: input = std::string(random.below(8), '\n'); break;
    default: break;
    }
    size_t pieces = random.below(4) == 0 ? random.below(most_pieces) : random.below(60);
    while (pieces-- > 0)
        input += piece(random);
    if (random.below(3) == 0 && !input.empty())
        input.resize(random.below(input.size() + 1));
    return input;
}

} // namespace listings
