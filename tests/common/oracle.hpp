// What the reference's output must hold, for the drivers that hold the
// program to the reference scanner: a comparison passes only where the
// reference itself converted the listing.  Two programs that both fail,
// both fail to start (a cross-built program where it cannot run), or both
// write nothing agree on every input, and that is no pass.
//
// A conversion drops the header (everything up to the sixth LF) and, of
// the body, writes every byte but the spaces, CR and LF as it stands and
// in order, the separator's "PAGE" included; it adds only LF and FF.  So
// with spaces, CR, LF and FF left out of both, the body and the output
// hold the same bytes, whatever else the rules do with spaces and line
// ends, and a listing whose body holds any other byte has an output.
#pragma once

#include <string>

#include "harness.hpp"
#include "listings.hpp"

namespace oracle {

// Where the body of LISTING starts: after its sixth LF, or at its end
// when it has none.
inline size_t body_start(const std::string &listing)
{
    size_t at = 0;
    for (int lf = 0; lf < 6; ++lf) {
        at = listing.find('\n', at);
        if (at == std::string::npos)
            return listing.size();
        ++at;
    }
    return at;
}

inline bool dropped(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\f';
}

// BYTES without their spaces, CR, LF and FF.
inline std::string kept(const std::string &bytes)
{
    std::string rest;
    for (char c : bytes)
        if (!dropped(c))
            rest += c;
    return rest;
}

// Whether A and B hold the same bytes but spaces, CR, LF and FF: a walk
// through both, since the in-memory drivers ask it millions of times.
inline bool same_kept(const std::string &a, size_t from, const std::string &b)
{
    size_t i = from, j = 0;
    for (;;) {
        while (i < a.size() && dropped(a[i]))
            ++i;
        while (j < b.size() && dropped(b[j]))
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (a[i++] != b[j++])
            return false;
    }
}

// Why OUTPUT cannot be a conversion of LISTING ("" when it can be).
inline std::string output_fault(const std::string &listing, const std::string &output)
{
    if (same_kept(listing, body_start(listing), output))
        return "";
    std::string want = kept(listing.substr(body_start(listing))), got = kept(output);
    if (output.empty())
        return "it wrote nothing, though the listing's body holds " + std::to_string(want.size()) +
               " bytes that every conversion writes as they stand";
    return "its output is no conversion of the listing: the bytes other than space, CR, LF "
           "and FF differ from the body's, " + harness::first_difference(want, got);
}

// Why RUN, the reference program's run on LISTING, is not a conversion of
// it ("" when it can be): a conversion exits 0, says nothing on standard
// error, and writes what output_fault asks.
inline std::string run_fault(const std::string &listing, const harness::Run &run)
{
    if (std::string fault = harness::exit_fault(run, 0); !fault.empty())
        return fault + (run.err.empty() ? "" : ", with \"" + harness::show(run.err) + "\" on stderr");
    if (!run.err.empty())
        return "it wrote \"" + harness::show(run.err) + "\" on stderr";
    return output_fault(listing, run.out);
}

// The listing every run begins with: a reference that does not convert it
// is not the reference, and the run stops there.
inline std::string probe()
{
    return listings::pages(2000);
}

} // namespace oracle
